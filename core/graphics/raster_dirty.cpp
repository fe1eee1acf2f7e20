/*
 * Collects changed areas in sub-pixels and renders them again as a few pixel rectangles.
 * invalidate grows and clips an area, appends it to a short list and merges at most one pair per
 * call; renderDirty has prepareDirtyList finish the merging and recut overlaps, then runs
 * beginFrame, addObjects and scan, in that order, for each rectangle. A rectangle and its stored
 * area must change together, since the choice of merges reads the stored areas.
 */
#include <algorithm>
#include <cassert>

#include "core/graphics/raster_context.h"

namespace vexel {

namespace {

int64_t area(const Rect& r) { return int64_t(r.xmax - r.xmin) * int64_t(r.ymax - r.ymin); }

Rect bounding(const Rect& a, const Rect& b) {
    return Rect::make(std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin),
                      std::max(a.ymax, b.ymax));
}

bool intersects(const Rect& a, const Rect& b) {
    return a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
}

}  // namespace

// One rectangle over the whole screen replaces whatever was pending; invalidate grows it and clips
// it back to the same size.
void RasterContext::invalidateAll() {
    int32_t w = pixels && pixels->hasPixels() ? pixels->width : 2000;
    int32_t h = pixels && pixels->hasPixels() ? pixels->height : 2000;
    dirtyUsed = 0;
    dirtyBounds = Rect();
    invalidate(Rect::make(0, w << factorShift, 0, h << factorShift));
}

// Finds the pair whose union wastes least; returns its waste, or a huge value for none.
static int64_t cheapestPair(const Rect* rects, const int64_t* areas, int used, int& first,
                            int& second) {
    int64_t best = INT64_MAX;
    for (int i = 0; i < used; i++) {
        for (int j = i + 1; j < used; j++) {
            // Negative waste means the union is cheaper to draw than the two apart. Two 10 by 10
            // squares on the same rows at x 0 and x 5 give 150 - 100 - 100 = -50; side by side
            // they give 0.
            int64_t waste = area(bounding(rects[i], rects[j])) - areas[i] - areas[j];
            if (waste < best) {
                best = waste;
                first = i;
                second = j;
            }
        }
    }
    return best;
}

void RasterContext::invalidate(const Rect& r) {
    if (r.isEmpty() || r.xmax <= r.xmin || r.ymax <= r.ymin) return;
    // A margin of two pixels on each side. It also absorbs renderDirty rounding the right and
    // bottom edges down: at factor 4 an xmax of 13 grows to 21, which ends at pixel 5, still past
    // pixel 3 where the edge lies.
    int32_t grow = 2 * factor;
    int32_t w = pixels && pixels->hasPixels() ? pixels->width : 2000;
    int32_t h = pixels && pixels->hasPixels() ? pixels->height : 2000;
    Rect screen = Rect::make(0, w << factorShift, 0, h << factorShift);
    Rect g = Rect::make(int32_t(std::max<int64_t>(int64_t(r.xmin) - grow, INT32_MIN)),
                        int32_t(std::min<int64_t>(int64_t(r.xmax) + grow, INT32_MAX)),
                        int32_t(std::max<int64_t>(int64_t(r.ymin) - grow, INT32_MIN)),
                        int32_t(std::min<int64_t>(int64_t(r.ymax) + grow, INT32_MAX)));
    if (!intersects(g, screen)) return;
    g = Rect::make(std::max(g.xmin, screen.xmin), std::min(g.xmax, screen.xmax),
                   std::max(g.ymin, screen.ymin), std::min(g.ymax, screen.ymax));
    assert(dirtyUsed <= kMaxDirty);
    // The list can hold kMaxDirty + 1 entries until the merge below, so the arrays need that extra
    // slot.
    dirty[dirtyUsed] = g;
    dirtyArea[dirtyUsed] = area(g);
    dirtyUsed++;
    dirtyBounds = dirtyBounds.isEmpty() ? g : bounding(dirtyBounds, g);
    if (dirtyUsed < 2) return;
    int i = 0, j = 0;
    int64_t waste = cheapestPair(dirty, dirtyArea, dirtyUsed, i, j);
    // An overfull list takes the cheapest merge even at a loss; otherwise a merge must save area.
    // i is below j, so closing the gap at j leaves the merged entry in place.
    if (dirtyUsed > kMaxDirty || waste < 0) {
        dirty[i] = bounding(dirty[i], dirty[j]);
        dirtyArea[i] = area(dirty[i]);
        for (int k = j; k + 1 < dirtyUsed; k++) {
            dirty[k] = dirty[k + 1];
            dirtyArea[k] = dirtyArea[k + 1];
        }
        dirtyUsed--;
    }
}

void RasterContext::prepareDirtyList() {
    // A merged rectangle can make a further merge worthwhile, so the search starts again after
    // each one.
    for (;;) {
        int i = 0, j = 0;
        if (dirtyUsed < 2 || cheapestPair(dirty, dirtyArea, dirtyUsed, i, j) >= 0) break;
        dirty[i] = bounding(dirty[i], dirty[j]);
        dirtyArea[i] = area(dirty[i]);
        for (int k = j; k + 1 < dirtyUsed; k++) {
            dirty[k] = dirty[k + 1];
            dirtyArea[k] = dirtyArea[k + 1];
        }
        dirtyUsed--;
    }
    for (int i = 0; i < dirtyUsed; i++) {
        for (int j = i + 1; j < dirtyUsed; j++) {
            Rect& a = dirty[i];
            Rect& b = dirty[j];
            if (!intersects(a, b)) continue;
            // Three bands: above the overlap, the overlap rows across both, below it.
            const Rect& upper = a.ymin <= b.ymin ? a : b;
            const Rect& lower = a.ymax >= b.ymax ? a : b;
            int32_t top = std::max(a.ymin, b.ymin), bottom = std::min(a.ymax, b.ymax);
            Rect high = Rect::make(upper.xmin, upper.xmax, upper.ymin, top);
            Rect mid = Rect::make(std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), top, bottom);
            Rect low = Rect::make(lower.xmin, lower.xmax, bottom, lower.ymax);
            Rect withHigh = high.ymax > high.ymin ? bounding(high, mid) : mid;
            Rect withLow = low.ymax > low.ymin ? bounding(mid, low) : mid;
            // The middle band joins the neighbour that gives the smaller total, leaving two
            // rectangles with no common row. Squares spanning 0..10 and 5..15 on both axes cost
            // 150 + 50 = 200 either way; the tie goes to the upper band, giving x 0..15, y 0..10
            // and x 5..15, y 10..15.
            int64_t costHigh = area(withHigh) + (low.ymax > low.ymin ? area(low) : 0);
            int64_t costLow = area(withLow) + (high.ymax > high.ymin ? area(high) : 0);
            bool joinHigh = costHigh <= costLow;
            Rect one = joinHigh ? withHigh : high;
            Rect two = joinHigh ? low : withLow;
            a = one;
            b = two;
            dirtyArea[i] = area(a);
            dirtyArea[j] = area(b);
        }
    }
    // Drop bands that came out empty.
    int kept = 0;
    for (int i = 0; i < dirtyUsed; i++) {
        if (dirty[i].xmax > dirty[i].xmin && dirty[i].ymax > dirty[i].ymin) {
            dirty[kept] = dirty[i];
            dirtyArea[kept++] = area(dirty[i]);
        }
    }
    dirtyUsed = kept;
}

PixelRect RasterContext::renderDirty(RenderSource& source, HostServices* host) {
    prepareDirtyList();
    PixelRect total;
    for (int i = 0; i < dirtyUsed; i++) {
        PixelRect p;
        // Both edges round down, so bands that meet on a sub-pixel row also meet on a pixel row,
        // without gap or overlap.
        p.left = dirty[i].xmin >> factorShift;
        p.right = dirty[i].xmax >> factorShift;
        p.top = dirty[i].ymin >> factorShift;
        p.bottom = dirty[i].ymax >> factorShift;
        if (!beginFrame(p)) continue;
        source.addObjects(*this);
        scan();
        const PixelRect& done = clipPixelRect;
        if (total.isEmpty()) {
            total = done;
        } else {
            total.left = std::min(total.left, done.left);
            total.top = std::min(total.top, done.top);
            total.right = std::max(total.right, done.right);
            total.bottom = std::max(total.bottom, done.bottom);
        }
    }
    dirtyUsed = 0;
    dirtyBounds = Rect();
    // The host gets one call with the box around the frames drawn, which can include pixels
    // between them that were not redrawn.
    if (host && !total.isEmpty()) host->present(total.left, total.top, total.width(), total.height());
    return total;
}

}  // namespace vexel
