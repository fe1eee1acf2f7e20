/*
 * Parses font tags into spans that point into the caller's bytes, then answers glyph, code and
 * layout queries by decoding those bytes again. The spans copy nothing, so the tag body must
 * outlive the Font and its info record. The readers cut counts to what the tag holds, and the
 * queries rely on those counts. A character code goes through codeTable and glyphForCode to a
 * glyph index, which glyphOutline, glyphAdvance and glyphCell take.
 */
#include "core/text/font.h"

#include <algorithm>

#include "core/base/tag_reader.h"

namespace vexel {

namespace {

uint32_t readU16At(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

uint32_t readU32At(const uint8_t* p) { return readU16At(p) | readU16At(p + 2) << 16; }

// Does not move the reader: callers advance by the returned length, so a span that does not fit
// moves them by nothing. A count of zero also gives an empty span, which is why callers compare
// against the expected count.
ByteSpan spanAt(const TagReader& r, int32_t count) {
    if (!r.has(count)) return {};
    return {r.data + r.pos, count};
}

// Glyph offset `index` of a table whose entries are `width` bytes wide.
uint32_t tableEntry(const ByteSpan& table, int32_t width, int32_t index) {
    const uint8_t* p = table.data + int64_t(index) * width;
    return width == 4 ? readU32At(p) : readU16At(p);
}

// The glyphs whose offsets lie inside the tag; the first entry past it ends the font.
int32_t glyphsInside(const ByteSpan& table, int32_t width, int32_t claimed) {
    // Only whole entries inside the table are read: 100 bytes of 2-byte entries cap a claim of 60
    // at 50. If entry 7 then holds 100 or more, the font keeps glyphs 0 to 6.
    const int32_t entries = std::min(claimed, table.length / width);
    for (int32_t i = 0; i < entries; ++i)
        if (tableEntry(table, width, i) >= uint32_t(table.length)) return i;
    return entries;
}

// A first offset of 20 means ten 2-byte entries. With no room for that offset the count stays 0.
void readV1(Font& out, const ByteSpan& table) {
    out.table = table;
    if (table.length < 2) return;
    // The first outline starts right after the table, so its offset counts the entries.
    out.glyphCount = glyphsInside(table, 2, int32_t(readU16At(table.data) / 2));
}

// hasLayout is set last, so a block cut short may leave some fields filled, but the advance,
// bounds and cell queries still treat the layout as absent.
void readLayout(Font& out, TagReader& r) {
    out.ascent = r.readU16();
    out.descent = r.readU16();
    out.leading = r.readS16();
    out.advances = spanAt(r, out.glyphCount * 2);
    if (r.overrun || (out.advances.empty() && out.glyphCount > 0)) return;
    r.pos += out.advances.length;
    const int32_t boundsStart = r.pos;
    // Rectangles vary in length, so they must be read one by one to find where the kerning count
    // starts.
    for (int32_t i = 0; i < out.glyphCount && !r.overrun; ++i) r.readRect();
    if (r.overrun) return;
    out.boundsData = {r.data + boundsStart, r.pos - boundsStart};
    const int32_t count = r.readU16();
    // Two codes and a 2-byte adjustment: 2 + 2 + 2 bytes with wide codes, 1 + 1 + 2 without.
    const int32_t pairSize = out.wideCodes() ? 6 : 4;
    out.kerning = spanAt(r, count * pairSize);
    if (r.overrun || (out.kerning.empty() && count > 0)) return;
    out.kerningCount = count;
    out.hasLayout = true;
}

void readV2(Font& out, TagReader& r, int version) {
    out.flags = r.readU8();
    uint8_t language = r.readU8();
    // Up to version 5 the stored byte is read, to keep the position right, but replaced by a value
    // from the Shift-JIS flag.
    if (version <= 5) language = out.shiftJis() ? 2 : 1;
    out.language = language == 0 ? 1 : language;
    const int32_t nameLength = r.readU8();
    out.name = spanAt(r, nameLength);
    r.pos += out.name.length;
    const int32_t claimed = r.readU16();
    if (r.overrun || out.name.length != nameLength) return;
    out.table = {r.data + r.pos, r.limit - r.pos};
    const int32_t width = out.wideOffsets() ? 4 : 2;
    out.glyphCount = glyphsInside(out.table, width, claimed);
    // The entry after the last glyph gives the code table; without it there are no codes.
    if (out.glyphCount != claimed || out.table.length < (claimed + 1) * width) return;
    const uint32_t codesAt = tableEntry(out.table, width, claimed);
    const int32_t codeBytes = claimed * (out.wideCodes() ? 2 : 1);
    // Added in 64 bits because a 4-byte offset near the top of its range would wrap in 32; past
    // this test the sum fits an int32_t.
    if (int64_t(codesAt) + codeBytes > out.table.length) return;
    out.codes = {out.table.data + codesAt, codeBytes};
    if (!(out.flags & kFontHasLayout)) return;
    // The layout follows the codes directly: codes at 200 with 50 wide entries put it at 300.
    TagReader layout(out.table.data, int32_t(codesAt) + codeBytes, out.table.length);
    readLayout(out, layout);
}

}  // namespace

bool readFont(uint16_t id, int tagCode, const uint8_t* body, int32_t length, int version, Font& out) {
    out = Font();
    out.id = id;
    out.tagCode = uint8_t(tagCode);
    if (body == nullptr || length < 0) return false;
    if (tagCode == kFontTagV1) {
        readV1(out, {body, length});
        return true;
    }
    // Flags, language, name length and the 2-byte glyph count take five bytes even with an empty
    // name. Passing this does not promise codes or layout; readV2 keeps what it reached.
    if (length < 5) return false;
    TagReader r(body, 0, length);
    readV2(out, r, version);
    return true;
}

bool readFontInfo(int tagCode, const uint8_t* body, int32_t length, FontInfoRecord& out) {
    out = FontInfoRecord();
    out.tagCode = uint8_t(tagCode);
    if (body == nullptr || length < 2) return false;
    TagReader r(body, 0, length);
    const int32_t nameLength = r.readU8();
    out.name = spanAt(r, nameLength);
    r.pos += out.name.length;
    out.flags = r.readU8();
    if (tagCode == kFontInfoTagV2) out.language = r.readU8();
    else out.language = (out.flags & kInfoAnsiV1) ? 2 : 1;
    if (r.overrun || out.name.length != nameLength) return false;
    out.codes = {body + r.pos, length - r.pos};
    return true;
}

void attachFontInfo(Font& font, const FontInfoRecord& info) {
    if (font.hasInfo) return;
    font.info = info;
    font.hasInfo = true;
}

GlyphOutline glyphOutline(const Font& font, int32_t index) {
    if (index < 0 || index >= font.glyphCount) return {};
    // The offset is below the table length for any index under glyphCount, so it fits the int32_t.
    const uint32_t offset = tableEntry(font.table, font.wideOffsets() ? 4 : 2, index);
    return {font.table.data, int32_t(offset), font.table.length};
}

CodeTable codeTable(const Font& font) {
    CodeTable t;
    if (font.tagCode == kFontTagV2) {
        t.codes = font.codes;
        t.wide = font.wideCodes();
        t.shiftJis = font.shiftJis();
    } else if (font.hasInfo) {
        t.codes = font.info.codes;
        t.wide = font.info.wideCodes();
        t.shiftJis = (font.info.flags & kInfoShiftJis) != 0;
    }
    // Whole codes only, and no more than there are glyphs: 150 bytes of wide codes for 95 glyphs
    // give 75. A version 1 font without an info record gets 0, so its lookups fail.
    t.count = t.codes.empty() ? 0 : std::min(font.glyphCount, t.codes.length / (t.wide ? 2 : 1));
    return t;
}

int32_t glyphCode(const CodeTable& table, int32_t index) {
    if (index < 0 || index >= table.count) return -1;
    return table.wide ? int32_t(readU16At(table.codes.data + index * 2)) : table.codes.data[index];
}

// Among codes 65, 66, 70, 80, a search for 70 tries index 1, then finds it at 2. An empty table
// starts with high at -1 and skips the loop.
uint16_t glyphForCode(const CodeTable& table, uint32_t code) {
    int32_t low = 0, high = table.count - 1;
    while (low <= high) {
        const int32_t mid = (low + high) / 2;
        const uint32_t c = uint32_t(glyphCode(table, mid));
        if (c == code) return uint16_t(mid);
        if (c < code) low = mid + 1;
        else high = mid - 1;
    }
    return kNoGlyph;
}

int32_t glyphAdvance(const Font& font, int32_t index) {
    if (!font.hasLayout || index < 0 || index >= font.advances.length / 2) return 0;
    return int32_t(readU16At(font.advances.data + index * 2));
}

// There is no index into the variable-length rectangles, so each call reads from the first one up
// to the glyph asked for.
Rect glyphBounds(const Font& font, int32_t index) {
    if (!font.hasLayout || index < 0 || index >= font.glyphCount) return Rect();
    TagReader r(font.boundsData.data, 0, font.boundsData.length);
    Rect bounds;
    for (int32_t i = 0; i <= index && !r.overrun; ++i) bounds = r.readRect();
    return r.overrun ? Rect() : bounds;
}

// Each pair is read in full even when its left code differs, to stay aligned with the next. The
// first match wins.
int32_t kerningAdjustment(const Font& font, uint32_t left, uint32_t right) {
    const bool wide = font.wideCodes();
    TagReader r(font.kerning.data, 0, font.kerning.length);
    for (int32_t i = 0; i < font.kerningCount && !r.overrun; ++i) {
        const uint32_t a = wide ? r.readU16() : r.readU8();
        const uint32_t b = wide ? r.readU16() : r.readU8();
        const int32_t adjustment = r.readS16();
        if (!r.overrun && a == left && b == right) return adjustment;
    }
    return 0;
}

// Advance 512, ascent 900 and descent 200 give x 0 to 512 and y -900 to 200, y growing downwards.
Rect glyphCell(const Font& font, int32_t index) {
    if (!font.hasLayout) return Rect();
    return Rect::make(0, glyphAdvance(font, index), -font.ascent, font.descent);
}

}  // namespace vexel
