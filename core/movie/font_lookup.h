// Finding a movie's fonts: by character id for static text, and by name and style for text
// that names its font, in this movie first, then in the other loaded levels.
#pragma once

#include <cstdint>

#include "core/text/font.h"
#include "core/text/static_text.h"

namespace vexel {

class CharacterDictionary;
class MovieStream;

// The font with this id (imports followed), or null when the id is unknown or no font.
const Font* findFontById(const CharacterDictionary& dictionary, uint16_t id);

// The fonts of one movie's dictionary, for the texts it defines.
class MovieFontSource final : public FontSource {
public:
    explicit MovieFontSource(const CharacterDictionary* dictionary) : dictionary(dictionary) {}
    const Font* fontById(uint16_t id) const override;

private:
    const CharacterDictionary* dictionary;
};

// The first version 2 font with a layout block found under `name` with the style flags
// (bold 0x01, italic 0x02, Shift-JIS 0x40): an export of this movie, then the movie's own
// registry, then the registries of the other loaded levels. Null when none is; the text then
// falls back to device fonts.
const Font* findFontForStyle(MovieStream& movie, const char* name, uint8_t styleFlags);

}  // namespace vexel
