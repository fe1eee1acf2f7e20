// Shape characters: the definition tags 2, 22 and 32 are kept as they came and decoded anew
// for each placed instance, straight into pooled edges and fills in device sub-pixels.
#pragma once

#include <cstdint>

#include "core/base/geometry.h"
#include "core/graphics/render_edge.h"
#include "core/base/tag_reader.h"

namespace vexel {

class RasterContext;

// What a shape definition tag leaves: its bounds and where its styles start.
struct ShapeDefinition {
    uint16_t id = 0;
    int tagCode = 2;
    Rect bounds;
    const uint8_t* data = nullptr;
    int32_t stylesPos = 0;
    int32_t limit = 0;
    // Version of the movie that defined the shape; it decides where fill mappings round.
    uint8_t version = 7;

    bool hasAlpha() const { return tagCode == 32; }
};

// Reads the id and bounds of a shape tag whose body starts at reader.pos and ends at
// reader.limit, and records where the styles begin and the reader's movie version (7 when
// the reader has none); false when the body is too short.
bool defineShape(TagReader& reader, int tagCode, ShapeDefinition& out);

enum ShapeMode : uint8_t { kShapeNormal = 0, kShapeFillsOnly = 1, kShapeClipLayer = 2, kShapeGlyph = 3 };

// The bitmap characters a bitmap fill may name.
class ShapeResources {
public:
    virtual ~ShapeResources() = default;
    // The bitmap character with this id, or null when the id is unknown or not a bitmap.
    virtual BitmapCharacter* findBitmap(uint16_t id) = 0;
};

struct ShapeOptions {
    ShapeResources* resources = nullptr;
    // Glyph mode: the fill table the font supplies (slot 0 is "no fill") and its rule.
    RenderFill* const* glyphFills = nullptr;
    int32_t glyphFillCount = 0;
    bool glyphNonZero = false;
};

// Edge records of one definition past this many are not decoded: no real outline has so
// many, and each costs the rasterizer on every row it spans.
constexpr int32_t kMaxShapeEdgeRecords = 1 << 17;

// Decodes one instance through its full matrix (twips to device sub-pixels) and colour
// transform. The fills made are prepended to out.fills, the edges to out.edges. Returns
// false when the pools ran out (what was built so far is kept and can be drawn).
bool decodeShape(RasterContext& context, const ShapeDefinition& shape, const Matrix& matrix,
                 const ColorTransform& colorTransform, ShapeMode mode, EdgeList& out,
                 const ShapeOptions& options = {});

}  // namespace vexel
