/*
 * Builds the bodies of font, font-info and static-text tags. Fonts encode their glyph outlines
 * first, because the offset table and the choice of offset width depend on the encoded sizes.
 * Outlines, codes, advances and bounds are separate runs that all follow the order of font.glyphs,
 * so an entry's position is what ties them together. Text measures its glyph entries before
 * writing, since one pair of bit widths is stored ahead of the records and applies to them all.
 */
#include "tools/moviewriter/text.h"

#include <algorithm>

namespace vexel::writer {

namespace {

constexpr uint8_t kWideCodes = 0x04;
constexpr uint8_t kWideOffsets = 0x08;
constexpr uint8_t kHasLayout = 0x80;

std::vector<std::vector<uint8_t>> outlines(const FontDefinition& font) {
    std::vector<std::vector<uint8_t>> all;
    for (const GlyphDefinition& g : font.glyphs) all.push_back(g.outline.glyphRecords());
    return all;
}

// Bits are only added to the font's own flags, so a caller can ask for wide codes or offsets that
// the data does not need.
uint8_t flagsFor(const FontDefinition& font, const std::vector<std::vector<uint8_t>>& glyphs) {
    uint8_t flags = font.flags;
    // The sum equals the last offset of a two-byte table. With 100 glyphs of 700 bytes it is 202 +
    // 70000 = 70202, too large for 16 bits, so the offsets become four bytes wide.
    size_t size = (glyphs.size() + 1) * 2;
    for (const auto& g : glyphs) size += g.size();
    if (size > 0xFFFF) flags |= kWideOffsets;
    for (const GlyphDefinition& g : font.glyphs)
        if (g.code > 0xFF) flags |= kWideCodes;
    if (font.layout) flags |= kHasLayout;
    return flags;
}

void writeCode(ByteWriter& out, uint32_t code, bool wide) {
    if (wide) out.u16(code);
    else out.u8(code);
}

// The advances of all glyphs come before the first bounds rectangle, and kerning pairs use the
// same code width as the glyph table.
void writeLayout(ByteWriter& out, const FontDefinition& font, bool wide) {
    out.u16(font.ascent);
    out.u16(font.descent);
    out.u16(uint16_t(font.leading));
    for (const GlyphDefinition& g : font.glyphs) out.u16(g.advance);
    for (const GlyphDefinition& g : font.glyphs) out.rect(g.bounds);
    out.u16(uint32_t(font.kerning.size()));
    for (const KerningPair& k : font.kerning) {
        writeCode(out, k.left, wide);
        writeCode(out, k.right, wide);
        out.u16(uint16_t(k.adjustment));
    }
}

void writeRecord(ByteWriter& out, const TextRecord& r, bool alpha, int glyphBits, int advanceBits) {
    // The high bit is set in every record, which keeps the flags byte from being zero, the value
    // that ends the list. The optional fields are tested for presence, not value, so an x of 0 is
    // still written.
    uint8_t flags = 0x80;
    if (r.font) flags |= 0x08;
    if (r.colour) flags |= 0x04;
    if (r.y) flags |= 0x02;
    if (r.x) flags |= 0x01;
    out.u8(flags);
    if (r.font) out.u16(*r.font);
    if (r.colour) alpha ? out.rgba(*r.colour) : out.rgb(*r.colour);
    // The order differs from the flag bits: x precedes y, and the height belongs to the font but
    // follows both offsets. A record with font and x has flags 0x89, then font, x and height.
    if (r.x) out.u16(uint16_t(*r.x));
    if (r.y) out.u16(uint16_t(*r.y));
    if (r.font) out.u16(r.height);
    out.u8(uint32_t(r.glyphs.size()));
    for (const GlyphEntry& g : r.glyphs) {
        out.ubits(g.index, glyphBits);
        out.sbits(g.advance, advanceBits);
    }
    // Glyph entries are bit-packed, but the next flags byte must start on a byte boundary.
    out.align();
}

}  // namespace

std::vector<uint8_t> font2Body(const FontDefinition& font) {
    const auto glyphs = outlines(font);
    const uint8_t flags = flagsFor(font, glyphs);
    const bool wideOffsets = flags & kWideOffsets, wideCodes = flags & kWideCodes;
    ByteWriter out;
    out.u8(flags);
    out.u8(font.language);
    out.u8(uint32_t(font.name.size()));
    out.bytes(font.name.data(), font.name.size());
    out.u16(uint32_t(glyphs.size()));
    // Offsets count from the start of the table itself. Two glyphs of 10 and 12 bytes with narrow
    // offsets give 6, 16 and 28; the extra last entry marks where the outlines end and the codes
    // begin.
    uint32_t offset = uint32_t((glyphs.size() + 1) * (wideOffsets ? 4 : 2));
    for (size_t i = 0; i <= glyphs.size(); ++i) {
        wideOffsets ? out.u32(offset) : out.u16(offset);
        if (i < glyphs.size()) offset += uint32_t(glyphs[i].size());
    }
    for (const auto& g : glyphs) out.bytes(g);
    for (const GlyphDefinition& g : font.glyphs) writeCode(out, g.code, wideCodes);
    if (font.layout) writeLayout(out, font, wideCodes);
    return out.data();
}

std::vector<uint8_t> font1Body(const FontDefinition& font) {
    const auto glyphs = outlines(font);
    ByteWriter out;
    // This table has no closing entry, so half the first offset is the glyph count: sizes 10 and
    // 12 give offsets 4 and 14. Offsets are two bytes here whatever the size, so table and
    // outlines must stay within 16 bits.
    uint32_t offset = uint32_t(glyphs.size() * 2);
    for (const auto& g : glyphs) {
        out.u16(offset);
        offset += uint32_t(g.size());
    }
    for (const auto& g : glyphs) out.bytes(g);
    return out.data();
}

void defineFont2(MovieWriter& out, const FontDefinition& font) {
    ByteWriter body;
    body.u16(font.id);
    body.bytes(font2Body(font));
    out.tag(48, body);
}

void defineFont1(MovieWriter& out, const FontDefinition& font) {
    ByteWriter body;
    body.u16(font.id);
    body.bytes(font1Body(font));
    out.tag(10, body);
}

void defineFontInfo(MovieWriter& out, int code, const FontDefinition& font, uint8_t flags) {
    bool wide = flags & 0x01;
    // The caller's flag can request wide codes, and a glyph code above 0xFF forces them; the flag
    // byte below records the final choice.
    for (const GlyphDefinition& g : font.glyphs) wide = wide || g.code > 0xFF;
    ByteWriter body;
    body.u16(font.id);
    body.u8(uint32_t(font.name.size()));
    body.bytes(font.name.data(), font.name.size());
    body.u8(flags | (wide ? 0x01 : 0x00));
    if (code == 62) body.u8(font.language);
    for (const GlyphDefinition& g : font.glyphs) writeCode(body, g.code, wide);
    out.tag(code, body);
}

TextRecord textRecord(std::optional<uint16_t> font, std::optional<Rgba> colour, std::optional<int16_t> x,
                      std::optional<int16_t> y, uint16_t height, std::vector<GlyphEntry> glyphs) {
    TextRecord r;
    r.font = font;
    r.colour = colour;
    r.x = x;
    r.y = y;
    r.height = height;
    r.glyphs = std::move(glyphs);
    return r;
}

std::vector<uint8_t> staticTextBody(const StaticTextDefinition& text) {
    uint32_t maxIndex = 0;
    int advanceBits = 0;
    for (const TextRecord& r : text.records)
        for (const GlyphEntry& g : r.glyphs) {
            maxIndex = std::max(maxIndex, g.index);
            advanceBits = std::max(advanceBits, signedBits({g.advance}));
        }
    // A negative setting means the measured width is used: indexes up to 5 and advances up to 200
    // need 3 and 9 bits. An explicit width is taken as given, even if it is too narrow for the
    // values.
    const int glyphBits = text.glyphBits >= 0 ? text.glyphBits : unsignedBits({maxIndex});
    if (text.advanceBits >= 0) advanceBits = text.advanceBits;
    ByteWriter out;
    out.rect(text.bounds);
    out.matrix(text.matrix);
    out.u8(uint32_t(glyphBits));
    out.u8(uint32_t(advanceBits));
    for (const TextRecord& r : text.records) writeRecord(out, r, text.tagCode == 33, glyphBits, advanceBits);
    // A zero where the next flags byte would stand ends the records.
    out.u8(0);
    return out.data();
}

void defineText(MovieWriter& out, const StaticTextDefinition& text) {
    ByteWriter body;
    body.u16(text.id);
    body.bytes(staticTextBody(text));
    out.tag(text.tagCode, body);
}

}  // namespace vexel::writer
