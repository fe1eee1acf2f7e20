// How the rasterizer asks a fill for its colours: through its procedures, with the
// highlight mode applied and, per pixel, a one-pixel cache.
#pragma once

#include "core/graphics/fill_procs.h"
#include "core/graphics/render_edge.h"

namespace vexel {

// A fill whose colour is the same at every pixel.
inline bool isSolidFill(const RenderFill& f) {
    return f.pixelProc == nullptr || f.pixelProc == solidPixel;
}

inline RgbaWide highlightColour(RgbaWide c, FillHighlight mode, int32_t x, int32_t row) {
    if (mode == kHighlightLightened) {
        return {uint16_t(c.blue / 2 + 128), uint16_t(c.green / 2 + 128), uint16_t(c.red / 2 + 128), 255};
    }
    if (mode == kHighlightPatterned) {
        int bit = ((row & 3) << 2) | (x & 3);
        if ((0x7FDF >> (15 - bit)) & 1) return c;
    }
    return {uint16_t(c.blue / 4 + 191), uint16_t(c.green / 4 + 191), uint16_t(c.red / 4 + 191), c.alpha};
}

inline RgbaWide fetchPixel(RenderFill& f, int32_t x, int32_t row) {
    RgbaWide c;
    if (isSolidFill(f)) {
        c = f.colour;
    } else if (f.cacheX == x && f.cacheRow == row) {
        c = f.cacheColour;
    } else {
        c = f.pixelProc(f, x, row);
        f.cacheX = x;
        f.cacheRow = row;
        f.cacheColour = c;
    }
    return f.highlight != kHighlightNone ? highlightColour(c, f.highlight, x, row) : c;
}

inline void fetchSpan(const RenderFill& f, int32_t x, int32_t count, int32_t row, RgbaWide* out) {
    if (f.spanProc) {
        f.spanProc(f, x, count, row, out);
    } else {
        solidSpan(f, x, count, row, out);
    }
    if (f.highlight != kHighlightNone) {
        for (int32_t i = 0; i < count; i++) out[i] = highlightColour(out[i], f.highlight, x + i, row);
    }
}

}  // namespace vexel
