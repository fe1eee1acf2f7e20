/*
 * Collects the screen areas that must be drawn again, in sub-pixels, and keeps the list short by
 * joining the pair whose union adds the least area. Each invalidate clips its rectangle, appends
 * it and runs one merge step, so the array's spare slot is in use only inside that call. Before
 * rendering, prepareForRender merges and cuts the list, and pixelRect and pixelBounds then read it
 * in window pixels. The bounds in `all` take in each addition until clear empties both.
 */
#include "core/movie/display_list_dirty.h"

#include <algorithm>
#include <cassert>

namespace vexel {

DirtyRect unite(const DirtyRect& a, const DirtyRect& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

bool rectsOverlap(const DirtyRect& a, const DirtyRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void DirtyRegion::setScreen(int32_t widthPixels, int32_t heightPixels) {
    screenWidth = std::max(widthPixels, 0);
    screenHeight = std::max(heightPixels, 0);
}

// Stored rectangles are in units of the old factor, so setting a factor has to drop them.
void DirtyRegion::setAntialias(int f) {
    assert(f == 1 || f == 2 || f == 4);
    factor = f;
    clear();
}

void DirtyRegion::invalidate(DirtyRect r) {
    const int32_t grow = 2 * factor;
    // Coordinates near the limits of int32 come from hostile matrices; widen before growing.
    const int64_t left = int64_t(r.left) - grow, top = int64_t(r.top) - grow;
    const int64_t right = int64_t(r.right) + grow, bottom = int64_t(r.bottom) + grow;
    const int64_t w = int64_t(screenWidth) * factor, h = int64_t(screenHeight) * factor;
    if (right <= 0 || bottom <= 0 || left >= w || top >= h || right <= left || bottom <= top) return;
    DirtyRect clipped{int32_t(std::max<int64_t>(left, 0)), int32_t(std::max<int64_t>(top, 0)),
                      int32_t(std::min(right, w)), int32_t(std::min(bottom, h))};
    // At most three rectangles are held here, so the append fits the four slots; a fourth entry
    // forces a merge that brings the count back to three.
    rects[n++] = clipped;
    all = unite(all, clipped);
    mergeStep(n > kMaxRects);
}

void DirtyRegion::invalidateAll() {
    DirtyRect whole{0, 0, screenWidth * factor, screenHeight * factor};
    clear();
    if (whole.isEmpty()) return;
    rects[n++] = whole;
    all = whole;
}

bool DirtyRegion::bestPair(int& first, int& second, int64_t& waste) const {
    bool found = false;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            // Negative when joining covers less than drawing both: two equal 10 x 10 rectangles
            // give 100 - 200 = -100, two side by side give 0 and stay apart unless a merge is
            // forced.
            const int64_t w = unite(rects[i], rects[j]).area() - rects[i].area() - rects[j].area();
            if (!found || w < waste) {
                found = true;
                waste = w;
                first = i;
                second = j;
            }
        }
    }
    return found;
}

void DirtyRegion::mergeStep(bool forced) {
    int first = 0, second = 0;
    int64_t waste = 0;
    if (!bestPair(first, second, waste)) return;
    if (forced || waste < 0) mergePair(first, second);
}

void DirtyRegion::mergePair(int first, int second) {
    rects[first] = unite(rects[first], rects[second]);
    removeAt(second);
}

void DirtyRegion::removeAt(int i) {
    for (int k = i; k + 1 < n; ++k) rects[k] = rects[k + 1];
    --n;
}

// Replaces two overlapping rectangles by bands cut at the overlap's top and bottom. For (0, 0, 10,
// 10) and (5, 5, 20, 20) both ways of joining the middle band cover 350, the tie goes to the top,
// and (0, 0, 20, 10) and (5, 10, 20, 20) remain; one union would cover 400.
void DirtyRegion::recut(int first, int second) {
    const DirtyRect& a = rects[first];
    const DirtyRect& b = rects[second];
    const DirtyRect& upper = a.top <= b.top ? a : b;
    const DirtyRect& lower = a.bottom >= b.bottom ? a : b;
    const int32_t midTop = std::max(a.top, b.top), midBottom = std::min(a.bottom, b.bottom);
    const int32_t left = std::min(a.left, b.left), right = std::max(a.right, b.right);
    const DirtyRect top{upper.left, upper.top, upper.right, midTop};
    const DirtyRect mid{left, midTop, right, midBottom};
    const DirtyRect bottom{lower.left, midBottom, lower.right, lower.bottom};
    // Join the overlap band to the top or the bottom band, whichever covers less.
    const DirtyRect topJoined = unite(top, mid), bottomJoined = unite(mid, bottom);
    if (topJoined.area() + bottom.area() <= top.area() + bottomJoined.area()) {
        rects[first] = topJoined;
        rects[second] = bottom;
    } else {
        rects[first] = top;
        rects[second] = bottomJoined;
    }
    // The higher index goes first; removing the lower one would shift it.
    if (rects[second].isEmpty()) removeAt(second);
    if (rects[first].isEmpty()) removeAt(first);
}

void DirtyRegion::prepareForRender() {
    int first = 0, second = 0;
    int64_t waste = 0;
    while (bestPair(first, second, waste) && waste < 0) mergePair(first, second);
    // Each cut leaves the pair disjoint; a bounded number of rounds settles three rectangles,
    // and whatever still overlaps after that is merged.
    for (int round = 0; round < 8; ++round) {
        bool cut = false;
        for (int i = 0; i < n && !cut; ++i)
            for (int j = i + 1; j < n && !cut; ++j)
                if (rectsOverlap(rects[i], rects[j])) {
                    recut(i, j);
                    cut = true;
                }
        if (!cut) return;
    }
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (rectsOverlap(rects[i], rects[j])) {
                mergePair(i, j);
                j = i;
            }
}

PixelRect DirtyRegion::pixelRect(int i) const {
    assert(i >= 0 && i < n);
    const DirtyRect& r = rects[i];
    // Clipped coordinates are not negative, so the division rounds down. What that takes off the
    // right edge is less than a pixel, which the two-pixel growth covers: with factor 4, 40 to 50
    // is stored as 32 to 58 and gives pixels 8 to 14.
    return {r.left / factor, r.top / factor, r.right / factor, r.bottom / factor};
}

PixelRect DirtyRegion::pixelBounds() const {
    PixelRect out;
    for (int i = 0; i < n; ++i) {
        const PixelRect p = pixelRect(i);
        if (p.isEmpty()) continue;
        if (out.isEmpty()) {
            out = p;
            continue;
        }
        out = {std::min(out.left, p.left), std::min(out.top, p.top), std::max(out.right, p.right),
               std::max(out.bottom, p.bottom)};
    }
    return out;
}

void DirtyRegion::clear() {
    n = 0;
    all = DirtyRect();
}

}  // namespace vexel
