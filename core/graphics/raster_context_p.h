// Records private to the rasterizer: active edges and coverage runs.
#pragma once

#include <cstdint>

#include "core/graphics/raster_context.h"
#include "core/graphics/render_edge.h"

namespace vexel {

// The fields a sub-scanline walk touches come first.
struct ActiveEdge {
    ActiveEdge* next = nullptr;
    ActiveEdge* prev = nullptr;
    // Straight edges: fx in 16.16 plus slope per row. Curves: forward differences with the
    // position in 16.16 and the differences in 8.24.
    int64_t fx = 0;
    int64_t slope = 0;
    int32_t x = 0;
    int32_t lastRow = 0;
    uint32_t rankA = kNoRank;
    uint32_t rankB = kNoRank;
    int8_t direction = 1;
    uint8_t rule = kRuleEvenOdd;
    bool curve = false;
    bool exact = false;
    int32_t steps = 0;
    int64_t fy = 0;
    int64_t dx = 0, dy = 0, ddx = 0, ddy = 0;
    int64_t prevX = 0, prevY = 0;
};

struct CoverageRun {
    int32_t xs = 0;
    int32_t xe = 0;
    CoverageRun* next = nullptr;
    uint8_t slots = 0;
    uint8_t kinds = 0;
    bool identical = true;
    bool layered = false;
    uint8_t counts[4] = {};
    RenderFill* fills[4][RasterContext::kRunSlotFills];
};

// How far a stepped edge may stray outside its control hull: the forward differences of a
// curve lag the true curve by up to |x0 + x1 - 2cx| / N (N = 2 * height), plus rounding.
inline int32_t stepSlack(const Edge& e) {
    if (e.straight) return 1;
    int32_t bend = e.x0 + e.x1 - 2 * e.cx;
    return (bend < 0 ? -bend : bend) / (2 * (e.y1 - e.y0)) + 2;
}

// Sets up an active edge for sub-scanline `row` (y0 <= row < y1 of the edge).
void setupActiveEdge(ActiveEdge& a, const Edge& e, int32_t row, bool exactCurves);
// Advances to `row`; the edge's current x is updated.
void stepActiveEdge(ActiveEdge& a, int32_t row);

// Advances one row, inline as the walk steps every edge of every row. Only the exact
// curves of A = 1 need the previous point, so the others step without keeping it.
inline void stepToRow(ActiveEdge& a, int32_t row) {
    if (!a.curve) {
        a.fx += a.slope;
        a.x = int32_t((a.fx + 0x8000) >> 16);
        return;
    }
    if (a.exact) {
        stepActiveEdge(a, row);
        return;
    }
    const int64_t target = int64_t(row) * 65536;
    int64_t fx = a.fx, fy = a.fy, dx = a.dx, dy = a.dy;
    int32_t steps = a.steps;
    while (fy < target && steps > 0) {
        fy += dy >> 8;
        dy += a.ddy;
        fx += dx >> 8;
        dx += a.ddx;
        steps--;
    }
    a.fx = fx, a.fy = fy, a.dx = dx, a.dy = dy;
    a.steps = steps;
    a.x = int32_t((fx + 0x8000) >> 16);
}

}  // namespace vexel
