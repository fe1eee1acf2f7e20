/*
 * Sets up a raster frame and sorts its edges by starting row. Antialiasing, buffer and background
 * are set first; beginFrame() then clips the area, scales it to sub-pixel units, empties the
 * buckets and adds the background. After that addObjectEdges() takes each object in painting
 * order, and addFocusEdges() can add a border. Edges and fills that the frame makes for itself
 * come from renderPools and stay on the temporary lists until freeTemporaries() returns them.
 */
#include "core/graphics/raster_context.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "core/graphics/fill_procs.h"
#include "core/graphics/raster_colour_p.h"
#include "core/graphics/raster_context_p.h"

namespace vexel {

RasterContext::RasterContext() = default;

RasterContext::~RasterContext() { reset(); }

void RasterContext::reset() {
    // An open frame still holds edges, runs and temporaries, so these are released before the
    // pools they belong to are reset.
    if (frameOpen) {
        releaseActive();
        freeRuns();
        freeTemporaries();
        frameOpen = false;
    }
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<Edge*>().swap(buckets);
    bucketCount = 0;
    dither = DitherState();
    target = PixelTarget();
    pixels = nullptr;
    factor = 4;
    factorShift = 2;
    ditherMode = kDitherDiffusion;
    noBackground = false;
    hasBackground = false;
    noSmoothingFlag = false;
    smoothing = true;
    focus = Rect();
    layerCounter = 0;
    service = nullptr;
    serviceCalls = 0;
    printPath = false;
    accumulateRows = true;
    accumulating = false;
    insideSet.reset();
    occluderSet.reset();
    topOccluder = RankSet::kNone;
    rankCount = 0;
    leftEdgeCount = 0;
    std::vector<RenderFill*>().swap(rankFills);
    std::vector<RenderFill*>().swap(objectFills);
    std::vector<RankState>().swap(rankStates);
    std::vector<uint32_t>().swap(leftRanks);
    std::vector<ActiveEdge*>().swap(newcomers);
    std::vector<Edge*>().swap(leftEnds);
    std::vector<uint64_t>().swap(rowSums);
    std::vector<uint64_t>().swap(rowSteps);
    renderPools.reset();
    activePool.reset();
    runPool.reset();
}

void RasterContext::setAntialias(int a) {
    // Any value other than 1 or 2 counts as 4. The shift must match the factor, because pixel
    // positions are scaled by shifting.
    factor = (a == 1 || a == 2) ? a : 4;
    factorShift = factor == 4 ? 2 : (factor == 2 ? 1 : 0);
    ditherMode = factor == 1 ? kDitherOrdered : kDitherDiffusion;
    smoothing = factor != 1 && !noSmoothingFlag;
}

void RasterContext::setNoSmoothing(bool flag) {
    noSmoothingFlag = flag;
    // Worked out the same way as in setAntialias, so the two setters may be called in either
    // order.
    smoothing = factor != 1 && !noSmoothingFlag;
}

void RasterContext::setBuffer(PixelBuffer* b) {
    pixels = b;
    target = PixelTarget();
    target.buffer = b;
    target.dither = &dither;
    if (b && b->hasPixels()) dither.prepare(b->width);
}

void RasterContext::setBackground(bool present, Rgba colour) {
    hasBackground = present;
    backgroundColour = colour;
}

// Fails without opening a frame when there is no usable buffer or the clipped area is empty; no
// frame state has been changed by then.
bool RasterContext::beginFrame(const PixelRect& rect) {
    assert(!frameOpen);
    if (!pixels || !pixels->hasPixels()) return false;
    // The coordinate limit is brought down to whole pixels, so that the clip edges stay within it
    // after they are shifted up again.
    int32_t limit = kCoordinateLimit >> factorShift;
    PixelRect r;
    r.left = std::max(rect.left, 0);
    r.top = std::max(rect.top, 0);
    r.right = std::min({rect.right, pixels->width, limit});
    r.bottom = std::min({rect.bottom, pixels->height, limit});
    if (r.isEmpty()) return false;
    clipPixelRect = r;
    clipLeft = r.left << factorShift;
    clipRight = r.right << factorShift;
    clipTop = r.top << factorShift;
    clipBottom = r.bottom << factorShift;
    // One bucket more than there are sub-pixel rows, because an edge starting exactly at
    // clipBottom is still accepted. At factor 4, pixel rows 10 to 20 give 40 to 80 and so 41
    // buckets.
    bucketCount = clipBottom - clipTop + 1;
    if (int32_t(buckets.size()) < bucketCount) buckets.resize(size_t(bucketCount));
    std::fill(buckets.begin(), buckets.begin() + bucketCount, nullptr);
    if (int32_t(leftEnds.size()) < bucketCount) leftEnds.resize(size_t(bucketCount));
    std::fill(leftEnds.begin(), leftEnds.begin() + bucketCount, nullptr);
    leftEdgeCount = 0;
    size_t rowWidth = size_t(r.right - r.left) + 1;
    if (rowSums.size() < rowWidth) {
        rowSums.assign(rowWidth, 0);
        rowSteps.assign(rowWidth, 0);
    }
    // Solid areas of a dithered palette buffer take their pattern only where a run covers
    // whole pixels, which the summed rows no longer tell.
    const bool patterned = isPaletteFormat(pixels->format) && ditherMode != kDitherNone;
    accumulating = factor > 1 && hasBackground && accumulateRows && !patterned;
    rankCount = 0;
    topOccluder = RankSet::kNone;
    activeHead = nullptr;
    runHead = runCursor = nullptr;
    // The range starts out inverted, with the lowest row above the highest, so the first bucketed
    // edge sets lowestRow whatever its row.
    highestRow = 0;
    lowestRow = 0x7FFFFFFF;
    layerCounter = 0;
    dither.mode = ditherMode;
    dither.prepare(pixels->width);
    frameOpen = true;
    noBackground = !hasBackground;
    if (hasBackground) {
        RenderFill* fill = renderPools.newFill();
        if (fill) {
            fill->colour = makeWide(rgbaRed(backgroundColour), rgbaGreen(backgroundColour),
                                    rgbaBlue(backgroundColour), 255);
            prepareFill(*fill, Matrix());
            Edge* before = temporaryEdges;
            addTemporaryRect(clipLeft, clipRight, clipTop, clipBottom, fill, kRuleEvenOdd);
            // New edges are put at the head of the list, so walking back to the old head touches
            // only those of the background.
            for (Edge* e = temporaryEdges; e != before; e = e->next) e->direction = 0;
            // The layer counter is still 0 here, so the background is ordered below every object
            // added later.
            addTemporaryFill(fill);
        }
    }
    return true;
}

// A rectangle needs only its two vertical sides, with opposite directions; its top and bottom are
// given by where they start and end. The coordinates must fit in 16 bits.
void RasterContext::addTemporaryRect(int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                                     RenderFill* fill, uint8_t rule) {
    if (x1 <= x0 || y1 <= y0) return;
    int32_t xs[2] = {x0, x1};
    for (int side = 0; side < 2; side++) {
        Edge* e = renderPools.newEdge();
        if (!e) return;
        e->x0 = e->cx = e->x1 = int16_t(xs[side]);
        e->y0 = int16_t(y0);
        e->y1 = int16_t(y1);
        e->cy = int16_t((y0 + y1) >> 1);
        e->straight = 1;
        e->rule = rule;
        e->direction = int8_t(side == 0 ? 1 : -1);
        e->fillA = fill;
        e->next = temporaryEdges;
        temporaryEdges = e;
        // Temporary edges are bucketed at once; addObjectEdges then only orders the fill.
        int32_t bucket = std::max(y0 - clipTop, 0);
        if (y0 <= clipBottom && y1 > clipTop) {
            e->bucketNext = buckets[size_t(bucket)];
            buckets[size_t(bucket)] = e;
            lowestRow = std::min(lowestRow, bucket);
            highestRow = std::max(highestRow, y1 - clipTop);
        }
    }
}

void RasterContext::freeTemporaries() {
    renderPools.freeEdges(temporaryEdges);
    renderPools.freeFills(temporaryFills);
    temporaryEdges = nullptr;
    temporaryFills = nullptr;
}

void RasterContext::addObjectEdges(Edge* edges, RenderFill* fills, const RenderFill* clipFill) {
    if (!frameOpen) return;
    for (RenderFill* f = fills; f; f = f->next) {
        // The object's layer goes in the high half and the fill's own order stays in the low half.
        // With the counter at 0x20000, fill 5 becomes 0x20005. Masking the old value drops the
        // layer of an earlier use.
        f->order = layerCounter | (f->order & 0xFFFF);
        f->clip = clipFill;
    }
    rankObjectFills(fills);
    for (Edge* e = edges; e; e = e->next) {
        // Leaves out edges that start below the clip, end at or above its top, or have no height.
        if (e->y0 > clipBottom || e->y1 <= clipTop || e->y1 <= e->y0) continue;
        // Crossings right of the clip only change what lies beyond it.
        int32_t left = std::min({e->x0, e->cx, e->x1});
        // Only edges beyond the right side are dropped. Those left of the clip are kept, as they
        // decide what is already inside where the clip begins.
        if (left >= clipRight && left - stepSlack(*e) >= clipRight) continue;
        // A fill that reaches us only through edges takes its place with their object.
        if (e->fillA && !isRegistered(e->fillA)) registerFill(e->fillA);
        if (e->fillB && !isRegistered(e->fillB)) registerFill(e->fillB);
        int32_t bucket = std::max(e->y0 - clipTop, 0);
        assert(bucket < bucketCount);
        e->bucketNext = buckets[size_t(bucket)];
        buckets[size_t(bucket)] = e;
        lowestRow = std::min(lowestRow, bucket);
        highestRow = std::max(highestRow, e->y1 - clipTop);
    }
    layerCounter += 0x10000;
}

// Draws a frame three pixels thick as four bars along the inside of the focus rectangle. The bars
// overlap at the corners, so they use the non-zero rule; under even-odd, areas covered twice would
// become holes.
void RasterContext::addFocusEdges() {
    if (focus.isEmpty() || focus.xmax <= focus.xmin || focus.ymax <= focus.ymin) return;
    RenderFill* fill = renderPools.newFill();
    if (!fill) return;
    fill->colour = makeWide(255, 255, 0, 255);
    prepareFill(*fill, Matrix());
    int32_t t = 3 * factor;
    // Used for both axes. It keeps the values within the coordinate limit before addTemporaryRect
    // narrows them to 16 bits.
    auto clampX = [&](int32_t v) { return std::clamp(v, -kCoordinateLimit, kCoordinateLimit); };
    int32_t x0 = clampX(focus.xmin), x1 = clampX(focus.xmax);
    int32_t y0 = clampX(focus.ymin), y1 = clampX(focus.ymax);
    // Each bar is cut off at the opposite side, so a rectangle narrower than the border does not
    // spill over. At factor 4 the border is 12 units, and a focus 8 units wide gets bars of 8.
    addTemporaryRect(x0, std::min(x0 + t, x1), y0, y1, fill, kRuleNonZero);
    addTemporaryRect(std::max(x1 - t, x0), x1, y0, y1, fill, kRuleNonZero);
    addTemporaryRect(x0, x1, y0, std::min(y0 + t, y1), fill, kRuleNonZero);
    addTemporaryRect(x0, x1, std::max(y1 - t, y0), y1, fill, kRuleNonZero);
    addTemporaryFill(fill);
}

// A frame's own fill is added as an object of its own, then kept on the temporaries list;
// added while linked to the others it would re-order them too.
void RasterContext::addTemporaryFill(RenderFill* fill) {
    fill->next = nullptr;
    addObjectEdges(nullptr, fill, nullptr);
    fill->next = temporaryFills;
    temporaryFills = fill;
}

}  // namespace vexel
