// Embedded fonts: the record of pointers a font tag leaves (glyph offsets, codes, layout),
// read again from the tag bytes on every use, and the font-info record that names a
// version 1 font and supplies its codes. Every read stays inside the tag.
#pragma once

#include <cstdint>

#include "core/base/geometry.h"

namespace vexel {

enum FontTag : uint8_t { kFontTagV1 = 10, kFontTagV2 = 48, kFontInfoTagV1 = 13, kFontInfoTagV2 = 62 };

// Flags of a version 2 font tag.
enum FontFlag : uint8_t {
    kFontBold = 0x01,
    kFontItalic = 0x02,
    kFontWideCodes = 0x04,
    kFontWideOffsets = 0x08,
    kFontSmallText = 0x20,
    kFontShiftJis = 0x40,
    kFontHasLayout = 0x80,
};

// Flags of a font-info record.
enum FontInfoFlag : uint8_t {
    kInfoWideCodes = 0x01,
    kInfoBold = 0x02,
    kInfoItalic = 0x04,
    kInfoShiftJis = 0x20,
    kInfoAnsiV1 = 0x40,
};

// The em square glyph outlines and layout values are drawn in.
constexpr int32_t kEmUnits = 1024;
// A glyph index meaning "the font has no glyph for this character".
constexpr uint16_t kNoGlyph = 0xFFFF;

// A span of tag bytes; empty when absent.
struct ByteSpan {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    bool empty() const { return data == nullptr || length <= 0; }
};

struct FontInfoRecord {
    ByteSpan name;
    uint8_t flags = 0;
    uint8_t language = 1;
    ByteSpan codes;  // the code table as stored (version 6 layout)
    uint8_t tagCode = 0;
    bool wideCodes() const { return (flags & kInfoWideCodes) != 0; }
};

struct Font {
    uint16_t id = 0;
    uint8_t tagCode = 0;
    uint8_t flags = 0;
    uint8_t language = 1;
    ByteSpan name;
    // From the offset table to the end of the tag; glyph offsets count from its start.
    ByteSpan table;
    // Glyphs whose offsets lie inside the tag; a glyph index at or past this draws nothing.
    int32_t glyphCount = 0;
    // Version 2: the code table, glyphCount codes inside the tag, else empty.
    ByteSpan codes;
    bool hasLayout = false;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t leading = 0;
    ByteSpan advances;    // glyphCount u16 entries
    ByteSpan boundsData;  // one RECT per glyph, carried for tools
    int32_t kerningCount = 0;
    ByteSpan kerning;
    // The first font-info record seen for this font.
    bool hasInfo = false;
    FontInfoRecord info;

    bool wideOffsets() const { return (flags & kFontWideOffsets) != 0; }
    bool wideCodes() const { return (flags & kFontWideCodes) != 0; }
    bool shiftJis() const { return (flags & kFontShiftJis) != 0; }
};

// One glyph's outline: shape records starting with the two index bit counts.
struct GlyphOutline {
    const uint8_t* data = nullptr;
    int32_t start = 0;  // offset of the outline from data
    int32_t limit = 0;  // end of the font tag, relative to data
    bool present() const { return data != nullptr; }
};

// The code table a font's characters are looked up in, with its width.
struct CodeTable {
    ByteSpan codes;
    bool wide = false;
    bool shiftJis = false;
    int32_t count = 0;
};

// Reads a font tag body (after the id) of `length` bytes. `version` is the movie's version.
// False when the body is too short to hold its header; a table that disagrees with the tag
// is cut to what lies inside it.
bool readFont(uint16_t id, int tagCode, const uint8_t* body, int32_t length, int version, Font& out);
// Reads a font-info body (after the id); false when it is too short for its header.
bool readFontInfo(int tagCode, const uint8_t* body, int32_t length, FontInfoRecord& out);
// Keeps the info record on the font when it is the font's first.
void attachFontInfo(Font& font, const FontInfoRecord& info);

// The outline of glyph `index`, or an absent outline when the font has no such glyph.
GlyphOutline glyphOutline(const Font& font, int32_t index);
// The codes characters map through: the font's own (version 2) or its info record's.
CodeTable codeTable(const Font& font);
// The character code of glyph `index`, or -1.
int32_t glyphCode(const CodeTable& table, int32_t index);
// The glyph of a character code by binary search of the ascending code table, or kNoGlyph.
uint16_t glyphForCode(const CodeTable& table, uint32_t code);
// Layout advance of a glyph in em units; 0 without a layout block or past the table.
int32_t glyphAdvance(const Font& font, int32_t index);
// The glyph's layout bounds in em units; empty when absent.
Rect glyphBounds(const Font& font, int32_t index);
// The kerning adjustment of a pair of codes in em units; 0 when not listed.
int32_t kerningAdjustment(const Font& font, uint32_t left, uint32_t right);
// The glyph's cell in em units: from the pen, ascent above to descent below, one advance wide.
Rect glyphCell(const Font& font, int32_t index);

}  // namespace vexel
