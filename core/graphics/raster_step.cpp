/*
 * Finds where an active edge crosses a sub-scanline and moves it on to later ones. setupActiveEdge
 * takes the line or the curve form, and stepActiveEdge advances it: a line by one row per call
 * whatever row is passed, a curve until it reaches that row. Positions are 16.16 fixed point,
 * rounded to the nearest x.
 */
#include <cassert>

#include "core/graphics/raster_context_p.h"

namespace vexel {

namespace {

void setupStraight(ActiveEdge& a, const Edge& e, int32_t row) {
    int32_t height = e.y1 - e.y0;
    a.slope = (int64_t(e.x1 - e.x0) * 65536) / height;
    a.fx = int64_t(e.x0) * 65536;
    // An edge that starts above the first row walked is moved down along its slope.
    if (row > e.y0) a.fx += int64_t(row - e.y0) * a.slope;
    a.x = int32_t((a.fx + 0x8000) >> 16);
}

void setupCurve(ActiveEdge& a, const Edge& e, int32_t row) {
    int64_t n = 2 * int64_t(e.y1 - e.y0);
    // Two steps per row, with the step size in 24 fraction bits: a height of 4 gives n = 8, h =
    // 0x200000 and h2 = 0x40000, or 1/64.
    int64_t h = 0x1000000 / n;
    int64_t h2 = (h * h + 0x800000) >> 24;
    a.curve = true;
    a.steps = int32_t(n);
    a.dx = h * 2 * (e.cx - e.x0);
    a.dy = h * 2 * (e.cy - e.y0);
    a.ddx = 2 * int64_t(e.x0 + e.x1 - 2 * e.cx) * h2;
    a.ddy = 2 * int64_t(e.y0 + e.y1 - 2 * e.cy) * h2;
    a.fx = a.prevX = int64_t(e.x0) * 65536;
    a.fy = a.prevY = int64_t(e.y0) * 65536;
    stepActiveEdge(a, row);
}

}  // namespace

void setupActiveEdge(ActiveEdge& a, const Edge& e, int32_t row, bool exactCurves) {
    assert(e.y0 < e.y1 && row >= e.y0 && row < e.y1);
    a = ActiveEdge();
    a.lastRow = e.y1;
    a.rankA = e.fillA ? e.fillA->rank : kNoRank;
    a.rankB = e.fillB ? e.fillB->rank : kNoRank;
    a.direction = e.direction;
    a.rule = e.rule;
    a.exact = exactCurves;
    if (e.straight) {
        setupStraight(a, e, row);
    } else {
        setupCurve(a, e, row);
    }
}

void stepActiveEdge(ActiveEdge& a, int32_t row) {
    if (!a.curve) {
        a.fx += a.slope;
        a.x = int32_t((a.fx + 0x8000) >> 16);
        return;
    }
    int64_t target = int64_t(row) * 65536;
    bool moved = false;
    while (a.fy < target && a.steps > 0) {
        // The start of the last step is kept for the exact correction below.
        a.prevX = a.fx;
        a.prevY = a.fy;
        a.fy += a.dy >> 8;
        a.dy += a.ddy;
        a.fx += a.dx >> 8;
        a.dx += a.ddx;
        a.steps--;
        moved = true;
    }
    int64_t x = a.fx;
    int64_t run = a.fx - a.prevX;
    if (a.exact && moved && a.fy != a.prevY && a.fy > target && run > -0x40000000 && run < 0x40000000) {
        // Back from the overshooting step to the exact row along the last chord.
        Fixed t = fixedDiv(Fixed(target - a.fy), Fixed(a.fy - a.prevY));
        x += fixedMul(Fixed(run), t);
    }
    a.x = int32_t((x + 0x8000) >> 16);
}

}  // namespace vexel
