// The font a movie's character records keep, and the per-movie map from a style byte and a
// font name to the first font registered under them, through which text finds fonts by name.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/base/decoded_character.h"
#include "core/text/font.h"

namespace vexel {

// The decoded form of a font character: its record of pointers into the tag.
class FontCharacter final : public DecodedCharacter {
public:
    Font font;
};

// The style byte of a registry key: 0x20 with bold 0x01, italic 0x02 and Shift-JIS 0x40.
enum FontKeyStyle : uint8_t {
    kKeyBase = 0x20,
    kKeyBold = 0x01,
    kKeyItalic = 0x02,
    kKeyShiftJis = 0x40,
    kKeyStyleMask = 0x43,
};

// The key style of a version 2 font's flags, and of a font-info record's flags.
uint8_t fontKeyStyle(const Font& font);
uint8_t infoKeyStyle(const FontInfoRecord& info);

class FontRegistry {
public:
    // Registers the font id under the key; a key already present keeps its first font.
    void add(uint8_t style, const ByteSpan& name, uint16_t fontId);
    // The font id under the key, or -1.
    int32_t find(uint8_t style, const char* name, int32_t nameLength) const;
    int32_t size() const { return int32_t(entries.size()); }
    void reset() { std::unordered_map<std::string, uint16_t>().swap(entries); }

private:
    std::unordered_map<std::string, uint16_t> entries;
};

}  // namespace vexel
