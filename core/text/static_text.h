// Static text: a block of glyphs laid out when the movie was made, read again from its tag
// on every draw, records of style changes and bit-packed glyph entries, drawn with the
// fonts' own outlines through the rasterizer like any shape.
#pragma once

#include <cstdint>

#include "core/base/geometry.h"
#include "core/base/tag_reader.h"
#include "core/graphics/render_edge.h"
#include "core/text/font.h"

namespace vexel {

class RasterContext;

enum StaticTextTag : uint8_t { kTextTagRgb = 11, kTextTagRgba = 33 };

// Flags of a text record.
enum TextRecordFlag : uint8_t {
    kRecordHasX = 0x01,
    kRecordHasY = 0x02,
    kRecordHasColour = 0x04,
    kRecordHasFont = 0x08,
};

// The fonts a text's records name, by id.
class FontSource {
public:
    virtual ~FontSource() = default;
    // Null when the id is unknown or not a font.
    virtual const Font* fontById(uint16_t id) const = 0;
};

// The tag body after the bounds.
struct StaticText {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    uint8_t tagCode = kTextTagRgb;
};

// The style a record leaves in force: what it does not give carries over.
struct TextRunStyle {
    int32_t fontId = -1;  // -1 until a record names a font
    Rgba colour = makeRgba(0, 0, 0);
    int32_t x = 0;
    int32_t y = 0;
    int32_t height = 0;
};

struct PlacedGlyph {
    uint32_t index = 0;
    int32_t advance = 0;
    int32_t x = 0;
};

// Walks a static text record by record and glyph by glyph, inside the tag.
class StaticTextCursor {
public:
    explicit StaticTextCursor(const StaticText& text);

    Matrix textMatrix() const { return matrix; }
    // Reads the next record's style changes; false at the end of the text.
    bool nextRecord();
    // The next glyph entry of the record and the pen x it is drawn at (the advance then
    // moves the pen, into later records too); false when the record has no more.
    bool nextGlyph(PlacedGlyph& glyph);
    const TextRunStyle& style() const { return run; }
    uint8_t recordFlags() const { return flags; }
    int32_t recordGlyphCount() const { return glyphCount; }

private:
    TagReader reader;
    Matrix matrix;
    int glyphBits = 0;
    int advanceBits = 0;
    bool alpha = false;
    TextRunStyle run;
    uint8_t flags = 0;
    int32_t glyphCount = 0;
    int32_t glyphsLeft = 0;
};

// The glyph's matrix: em units scaled by height / 1024 at (x, y) of text space, then `run`.
Matrix glyphMatrix(int32_t height, int32_t x, int32_t y, const Matrix& run);

// Appends the edges of one glyph outline, filled with `fill`, drawn through `matrix`
// (em units to device sub-pixels). False when the pools ran out.
bool addGlyphEdges(RasterContext& context, const Font& font, int32_t index, const Matrix& matrix,
                   RenderFill* fill, EdgeList& out);

// Appends every glyph of the text drawn through the object's matrix (twips to device
// sub-pixels) and colour transform: one fill per colour run. Records naming an unknown font,
// and glyph indexes past their font, draw nothing but still move the pen. False when the
// pools ran out (what was built is kept).
bool buildStaticTextEdges(RasterContext& context, const StaticText& text, const FontSource& fonts,
                          const Matrix& objectMatrix, const ColorTransform& colorTransform,
                          EdgeList& out);

}  // namespace vexel
