// The records that shapes, glyphs, morph shapes and drawings hand to the rasterizer: one
// `RenderFill` per style of a decoded instance and the `Edge`s of its outline, both from
// fixed-size pools that the display owns.
#pragma once

#include <cstdint>

#include "core/base/geometry.h"
#include "core/base/memory_pool.h"

namespace vexel {

class RasterContext;
struct RenderFill;
struct FillPaint;
struct BitmapCharacter;

enum FillKind : uint8_t { kFillSolid = 0, kFillBitmap = 1, kFillGradient = 2, kFillMask = 3 };

// How a highlighted fill's colours are lightened: half way to white and opaque, a quarter
// of the way on a fixed 4x4 pattern of pixels, or a quarter of the way everywhere.
enum FillHighlight : uint8_t {
    kHighlightNone = 0,
    kHighlightLightened = 1,
    kHighlightPatterned = 2,
    kHighlightEverywhere = 3,
};

// Fill procedures (filled in per kind when a fill is prepared): a span of premultiplied
// colours for pixels x .. x + count - 1 of a pixel row (count at most 256), or one colour.
using FillSpanProc = void (*)(const RenderFill& fill, int32_t x, int32_t count, int32_t row,
                              RgbaWide* out);
using FillPixelProc = RgbaWide (*)(const RenderFill& fill, int32_t x, int32_t row);

struct RenderFill {
    RasterContext* context = nullptr;
    RenderFill* next = nullptr;
    uint32_t order = 0;
    uint8_t kind = kFillSolid;
    bool transparent = false;
    // Premultiplied when `transparent`.
    RgbaWide colour;
    uint8_t typeByte = 0;
    FillHighlight highlight = kHighlightNone;
    Matrix fillMatrix;
    // The bitmap character of a bitmap fill (owned by the dictionary).
    BitmapCharacter* bitmap = nullptr;
    uint16_t bitmapId = 0;
    GradientColorList gradient;
    ColorTransform colorTransform;
    Matrix inverse;
    FillSpanProc spanProc = nullptr;
    FillPixelProc pixelProc = nullptr;
    // Sampling state of a gradient or bitmap fill (ramp, bitmap, colour tables), from the
    // pools' paint pool; released, and its bitmap unlocked, when the fill is freed.
    FillPaint* paint = nullptr;
    // Version of the movie whose shape made the fill; it decides where the mapping rounds.
    uint8_t version = 7;

    // Rasterizer state for one frame.
    // The mask fill that must be inside for this fill to show, `clipRootMarker()` for a mask
    // that no other mask clips, or null.
    const RenderFill* clip = nullptr;
    // The fill's place in the frame's back-to-front order, given when its object is added.
    uint32_t rank = 0;
    // The colour cached for one pixel during row resolution.
    int32_t cacheX = -1;
    int32_t cacheRow = -1;
    RgbaWide cacheColour;
};

// The clip reference of a mask fill that no enclosing mask clips.
const RenderFill* clipRootMarker();

enum EdgeRule : uint8_t { kRuleTwoFill = 0, kRuleEvenOdd = 1, kRuleNonZero = 2 };

struct Edge {
    Edge* next = nullptr;
    Edge* bucketNext = nullptr;
    RenderFill* fillA = nullptr;
    RenderFill* fillB = nullptr;
    int16_t x0 = 0, y0 = 0, cx = 0, cy = 0, x1 = 0, y1 = 0;
    uint8_t straight = 0;
    uint8_t rule = kRuleEvenOdd;
    int8_t direction = 1;
    int16_t spare = 0;
};

// What the decoder gives the edge builder: device points; a line has its control point at
// the midpoint of start and anchor.
struct CurveSegment {
    Point start;
    Point control;
    Point anchor;
    bool isLine = false;
};

// The pools of edges and fills that a display owns.
class RenderPools {
public:
    static constexpr int32_t kEdgesPerBlock = 600;
    static constexpr int32_t kFillsPerBlock = 64;

    RenderPools() = default;
    RenderPools(const RenderPools&) = delete;
    RenderPools& operator=(const RenderPools&) = delete;

    // Null when the pool is exhausted (or past `edgeLimit` / `fillLimit`, which tests and
    // callers that bound memory set; 0 means no limit).
    Edge* newEdge();
    RenderFill* newFill();
    void freeFill(RenderFill* f);
    // Frees whole lists linked through `next`.
    void freeEdges(Edge* list);
    void freeFills(RenderFill* list);
    void reset();

    int32_t liveEdges() const { return edges.liveCount(); }
    int32_t liveFills() const { return fills.liveCount(); }

    int32_t edgeLimit = 0;
    int32_t fillLimit = 0;
    // Ramps and bitmap sampling state of gradient and bitmap fills.
    FixedPool paints;

private:
    FixedPool edges;
    FixedPool fills;
};

// The decoded outline of one instance: its edges and its fills.
struct EdgeList {
    Edge* edges = nullptr;
    RenderFill* fills = nullptr;

    bool isEmpty() const { return edges == nullptr && fills == nullptr; }
};

void freeEdgeList(RenderPools& pools, EdgeList& list);
// The union of every edge's box (start, end and control point); empty for no edges.
Rect edgeBounds(const Edge* list);
// The rasterizer's work for a list: the sub-pixel rows each edge spans, summed.
int64_t edgeRows(const Edge* list);

}  // namespace vexel
