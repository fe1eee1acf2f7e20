/*
 * Decodes a static text tag and turns its glyphs into rasterizer edges. The cursor's constructor
 * takes the matrix and the two bit widths off the front; nextRecord and nextGlyph then advance one
 * shared reader, so they only work in stream order. buildStaticTextEdges drives that loop: a
 * record changes the style, glyphMatrix places each glyph, and addGlyphEdges hands its outline to
 * decodeShape. A failure returns at once and leaves the edges and fills already added in the list.
 */
#include "core/text/static_text.h"

#include <algorithm>

#include "core/graphics/raster_context.h"
#include "core/graphics/shape.h"
#include "core/text/text_fill.h"

namespace vexel {

// Null data is read as zero length, whatever length the text states.
StaticTextCursor::StaticTextCursor(const StaticText& text)
    : reader(text.data, 0, text.data != nullptr ? text.length : 0), alpha(text.tagCode == kTextTagRgba) {
    matrix = reader.readMatrix();
    glyphBits = reader.readU8();
    advanceBits = reader.readU8();
}

bool StaticTextCursor::nextRecord() {
    // Entries the caller left unread are skipped bit by bit, so the next record is found.
    PlacedGlyph skipped;
    while (nextGlyph(skipped)) {}
    reader.startBits();
    flags = reader.readU8();
    // Only a zero byte ends the text: flags of 0x80 set none of the four known bits, yet the
    // record is read and keeps the previous style.
    if (flags == 0 || reader.overrun) return false;
    // The font id comes before the colour and position but its height after them, so the id is
    // held until both can be stored.
    const uint16_t font = (flags & kRecordHasFont) ? reader.readU16() : 0;
    if (flags & kRecordHasColour) run.colour = alpha ? reader.readRgba() : reader.readRgb();
    if (flags & kRecordHasX) run.x = reader.readS16();
    if (flags & kRecordHasY) run.y = reader.readS16();
    if (flags & kRecordHasFont) {
        run.fontId = font;
        run.height = reader.readU16();
    }
    glyphCount = glyphsLeft = reader.readU8();
    reader.startBits();
    return !reader.overrun;
}

bool StaticTextCursor::nextGlyph(PlacedGlyph& glyph) {
    if (glyphsLeft <= 0 || reader.overrun) return false;
    --glyphsLeft;
    glyph.index = reader.readUBits(glyphBits);
    glyph.advance = reader.readSBits(advanceBits);
    glyph.x = run.x;
    // Pens of extreme advances wrap rather than overflow.
    run.x = int32_t(uint32_t(run.x) + uint32_t(glyph.advance));
    return !reader.overrun;
}

Matrix glyphMatrix(int32_t height, int32_t x, int32_t y, const Matrix& run) {
    // Heights past what 16.16 holds are drawn at the largest scale it does.
    constexpr int32_t kMaxHeight = 0x7FFFFFFF / 64;
    Matrix m;
    // A height of 240 gives 15360, which is 0.234 in 16.16; negative heights become 0.
    m.a = m.d = std::clamp(height, int32_t(0), kMaxHeight) * 64;  // height / 1024 in 16.16
    m.tx = x;
    m.ty = y;
    return concat(m, run);
}

bool addGlyphEdges(RasterContext& context, const Font& font, int32_t index, const Matrix& matrix,
                   RenderFill* fill, EdgeList& out) {
    const GlyphOutline outline = glyphOutline(font, index);
    // A missing outline counts as success, because callers stop the whole text on false.
    if (!outline.present()) return true;
    ShapeDefinition shape;
    shape.id = font.id;
    shape.data = outline.data;
    shape.stylesPos = outline.start;
    shape.limit = outline.limit;
    // No bounds: the edge builder then keeps every point inside what 16-bit edges hold.
    RenderFill* const table[2] = {nullptr, fill};
    ShapeOptions options;
    options.glyphFills = table;
    options.glyphFillCount = 2;
    return decodeShape(context, shape, matrix, ColorTransform(), kShapeGlyph, out, options);
}

bool buildStaticTextEdges(RasterContext& context, const StaticText& text, const FontSource& fonts,
                          const Matrix& objectMatrix, const ColorTransform& colorTransform,
                          EdgeList& out) {
    StaticTextCursor cursor(text);
    const Matrix run = concat(cursor.textMatrix(), objectMatrix);
    RenderFill* fill = nullptr;
    while (cursor.nextRecord()) {
        const TextRunStyle& style = cursor.style();
        if (fill == nullptr || (cursor.recordFlags() & kRecordHasColour)) {
            fill = newTextFill(context, style.colour, colorTransform);
            if (fill == nullptr) return false;
            fill->next = out.fills;
            out.fills = fill;
        }
        // The sign test keeps the initial -1 from being cast to id 65535.
        const Font* font = style.fontId >= 0 ? fonts.fontById(uint16_t(style.fontId)) : nullptr;
        PlacedGlyph g;
        while (cursor.nextGlyph(g)) {
            if (font == nullptr) continue;
            const Matrix m = glyphMatrix(style.height, g.x, style.y, run);
            if (!addGlyphEdges(context, *font, int32_t(g.index), m, fill, out)) return false;
        }
    }
    return true;
}

}  // namespace vexel
