/*
 * Finds bitmap characters by id and manages their decoded form. The first lookup attaches a record
 * that points at the character's tag data, and later lookups return that same record. Purging
 * frees pixels but leaves the records attached.
 */
#include "core/movie/bitmap_lookup.h"

#include <new>

#include "core/movie/character_dictionary.h"
#include "core/movie/movie_stream.h"

namespace vexel {

namespace {

// Only bitmap records are kept as the decoded form of bitmap characters.
BitmapCharacter* decodedBitmap(const Character& c) { return static_cast<BitmapCharacter*>(c.decoded); }

}  // namespace

BitmapCharacter* bitmapCharacterFor(Character& c, CharacterDictionary& dictionary) {
    // The kind is checked before `decoded` is cast, because other kinds may keep a different type
    // there.
    if (c.kind != kKindBitmap) return nullptr;
    if (c.decoded != nullptr) return decodedBitmap(c);
    auto* b = new (std::nothrow) BitmapCharacter();
    if (b == nullptr) return nullptr;
    b->tag = c.data;
    b->tagLength = c.dataLength;
    // The record keeps a pointer to the dictionary, which must therefore outlive its use.
    b->owner = &dictionary;
    c.decoded = b;
    return b;
}

BitmapCharacter* findBitmap(CharacterDictionary& dictionary, uint16_t id) {
    Character* c = dictionary.findCharacter(id);
    if (c == nullptr || c->kind != kKindBitmap) return nullptr;
    // An imported bitmap decodes with the tables of the movie that defined it.
    CharacterDictionary& owner = c->ownerStream != nullptr ? c->ownerStream->dictionary : dictionary;
    return bitmapCharacterFor(*c, owner);
}

int32_t purgeDecodedBitmaps(CharacterDictionary& dictionary) {
    int32_t freed = 0;
    dictionary.forEachCharacter([&freed](Character& c) {
        if (c.kind != kKindBitmap || c.decoded == nullptr) return;
        BitmapImage& image = decodedBitmap(c)->image;
        // Locked images are skipped, and those without pixels are not counted as freed.
        if (image.locked() || image.pixels == nullptr) return;
        image.freePixels();
        ++freed;
    });
    return freed;
}

BitmapCharacter* MovieBitmapResources::findBitmap(uint16_t id) {
    // Qualified so that the free function is called rather than this method.
    return dictionary != nullptr ? vexel::findBitmap(*dictionary, id) : nullptr;
}

}  // namespace vexel
