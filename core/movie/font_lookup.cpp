/*
 * Both the lookup by id and the lookup by name end in fontOf, which points at the font inside a
 * character's decoded data, so the result lasts no longer than that data. The lookup by id hands
 * out any decoded font. The named paths also go through usable, and an unsuitable hit sends the
 * search on to the next place.
 */
#include "core/movie/font_lookup.h"

#include <cstring>

#include "core/movie/character_dictionary.h"
#include "core/movie/movie_stream.h"
#include "core/movie/stream_owner.h"
#include "core/text/font_registry.h"

namespace vexel {

namespace {

const Font* fontOf(const Character* c) {
    if (c == nullptr || c->kind != kKindFont || c->decoded == nullptr) return nullptr;
    return &static_cast<const FontCharacter*>(c->decoded)->font;
}

// Edit text only takes fonts that carry their own layout.
const Font* usable(const Font* font) {
    return font != nullptr && font->tagCode == kFontTagV2 && font->hasLayout ? font : nullptr;
}

const Font* fromRegistry(const MovieStream& movie, uint8_t style, const char* name) {
    // A negative id means no match and is tested before narrowing, since -1 would become 65535.
    const int32_t id = movie.dictionary.fonts.find(style, name, int32_t(std::strlen(name)));
    return id < 0 ? nullptr : usable(findFontById(movie.dictionary, uint16_t(id)));
}

}  // namespace

const Font* findFontById(const CharacterDictionary& dictionary, uint16_t id) {
    return fontOf(dictionary.findCharacter(id));
}

const Font* MovieFontSource::fontById(uint16_t id) const {
    return dictionary != nullptr ? findFontById(*dictionary, id) : nullptr;
}

const Font* findFontForStyle(MovieStream& movie, const char* name, uint8_t styleFlags) {
    if (name == nullptr) return nullptr;
    // For an export the name alone decides; the style flags are not compared.
    if (const Character* e = movie.dictionary.findExport(name))
        if (const Font* f = usable(findFontById(movie.dictionary, e->id))) return f;
    const uint8_t style = uint8_t((styleFlags & kKeyStyleMask) | kKeyBase);
    if (const Font* f = fromRegistry(movie, style, name)) return f;
    if (movie.owner == nullptr) return nullptr;
    for (MovieStream* level = movie.owner->firstLevel(); level != nullptr; level = level->nextLevel) {
        // This movie's registry was already searched above.
        if (level == &movie) continue;
        if (const Font* f = fromRegistry(*level, style, name)) return f;
    }
    return nullptr;
}

}  // namespace vexel
