// The dirty region: at most three device rectangles (in sub-pixels of the anti-aliasing
// factor) that must be rendered again, merged by least added area.
#pragma once

#include <cstdint>

#include "core/host/host_services.h"

namespace vexel {

// [left, right) x [top, bottom) in sub-pixels.
struct DirtyRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int64_t area() const { return int64_t(right - left) * (bottom - top); }
    bool isEmpty() const { return right <= left || bottom <= top; }
};

DirtyRect unite(const DirtyRect& a, const DirtyRect& b);
bool rectsOverlap(const DirtyRect& a, const DirtyRect& b);

class DirtyRegion {
public:
    static constexpr int kMaxRects = 3;
    static constexpr int32_t kDefaultScreen = 2000;  // pixels, when there is no buffer

    // Grows r by two pixels, drops it when it misses the screen, clips it, appends and merges.
    void invalidate(DirtyRect r);
    void invalidateAll();
    // Merges overlapping pairs that waste nothing, then re-cuts the remaining overlaps so
    // that no pixel belongs to two rectangles.
    void prepareForRender();
    // The rectangle in window pixels of dirty rectangle i (coordinates divided by the factor).
    PixelRect pixelRect(int i) const;
    PixelRect pixelBounds() const;
    void clear();

    // The screen in pixels (the buffer size; 2000 x 2000 without a buffer) and the factor.
    void setScreen(int32_t widthPixels, int32_t heightPixels);
    void setAntialias(int factor);

    int count() const { return n; }
    const DirtyRect& rect(int i) const { return rects[i]; }
    const DirtyRect& bounds() const { return all; }
    int antialias() const { return factor; }

private:
    void mergeStep(bool forced);
    bool bestPair(int& first, int& second, int64_t& waste) const;
    void mergePair(int first, int second);
    void recut(int first, int second);
    void removeAt(int i);

    DirtyRect rects[kMaxRects + 1];
    int n = 0;
    DirtyRect all;
    int32_t screenWidth = kDefaultScreen;
    int32_t screenHeight = kDefaultScreen;
    int factor = 1;
};

}  // namespace vexel
