#include <gtest/gtest.h>

#include <cmath>

#include "core/graphics/stroker.h"
#include "tests/graphics/raster_helpers.h"

namespace vexel {
namespace {

using testing::Canvas;

Edge* stroke(Canvas& canvas, RenderFill* fill, int32_t width, const std::vector<Point>& pts,
             bool curve = false) {
    Edge* list = nullptr;
    EdgeBuilder out;
    out.pools = &canvas.context.pools();
    out.head = &list;
    Stroker s;
    s.beginStroke(out, width, fill, canvas.context.antialias());
    if (curve) {
        s.strokeSegment(curveSegment(pts[0], pts[1], pts[2]));
    } else {
        for (size_t i = 0; i + 1 < pts.size(); i++) s.strokeSegment(lineSegment(pts[i], pts[i + 1]));
    }
    s.endStroke();
    return list;
}

int rowCoverage(const Canvas& c, int x, int y) { return c.at(x, y).alpha; }

// A one-pixel stroke at A = 4 along a pixel boundary snaps to the pixel centre and covers
// exactly one pixel row.
TEST(Stroke, OnePixelLineSnapsToOneRow) {
    Canvas canvas(20, 10, 4);
    RenderFill* f = canvas.fill(0, 0, 0);
    canvas.draw({{stroke(canvas, f, 4, {{8, 16}, {72, 16}}), f}});
    for (int y = 0; y < 10; y++) {
        EXPECT_EQ(rowCoverage(canvas, 10, y), y == 4 ? 255 : 0) << y;
    }
}

struct WidthCase {
    int a;
    int32_t width;  // sub-pixels
};

// Horizontal strokes of several widths cover their width (in samples) across the line,
// with round caps reaching half the width beyond the ends.
TEST(Stroke, WidthsCoverTheirWidth) {
    for (WidthCase c : {WidthCase{4, 8}, WidthCase{4, 20}, WidthCase{4, 40}, WidthCase{2, 10}, WidthCase{1, 5}}) {
        Canvas canvas(40, 40, c.a);
        RenderFill* f = canvas.fill(0, 0, 0);
        int32_t y = 20 * c.a + c.a / 2;
        canvas.draw({{stroke(canvas, f, c.width, {{8 * c.a, y}, {30 * c.a, y}}), f}});
        int total = 0;
        for (int py = 0; py < 40; py++) total += rowCoverage(canvas, 20, py);
        double pixels = total / 255.0;
        EXPECT_NEAR(pixels, double(c.width) / c.a, 1.0) << c.a << " width " << c.width;
        // Round cap: the pixel half a width beyond the end on the centre line is covered,
        // one a full width beyond is not.
        int r = c.width / 2 / c.a;
        if (r >= 2) {
            EXPECT_GT(rowCoverage(canvas, 30 + r / 2, 20), 0) << c.width;
            EXPECT_EQ(rowCoverage(canvas, 30 + r + 2, 20), 0) << c.width;
        }
    }
}

// A thick right-angle polyline gets a round join on the outer corner and a filled inner
// corner; overlapping parts do not cancel.
TEST(Stroke, RoundJoinAndInnerCorner) {
    Canvas canvas(40, 40, 4);
    RenderFill* f = canvas.fill(0, 0, 0);
    int32_t w = 40;  // 10 pixels
    canvas.draw({{stroke(canvas, f, w, {{20, 80}, {80, 80}, {80, 140}}), f}});
    EXPECT_EQ(rowCoverage(canvas, 12, 20), 255);  // on the first leg
    EXPECT_EQ(rowCoverage(canvas, 20, 28), 255);  // on the second leg
    EXPECT_EQ(rowCoverage(canvas, 18, 22), 255);  // inner corner
    // Outer corner: within the radius around the vertex (20, 20) diagonally is covered,
    // the square corner of a mitre (24, 16) is not.
    EXPECT_EQ(rowCoverage(canvas, 22, 18), 255);
    EXPECT_EQ(rowCoverage(canvas, 24, 16), 0);
}

// A closed square outline is joined at its start: all four sides are drawn, the inside is
// empty, and the start corner is as round as the others.
TEST(Stroke, ClosedPathIsJoined) {
    Canvas canvas(40, 40, 4);
    RenderFill* f = canvas.fill(0, 0, 0);
    canvas.draw({{stroke(canvas, f, 16, {{40, 40}, {120, 40}, {120, 120}, {40, 120}, {40, 40}}), f}});
    EXPECT_EQ(rowCoverage(canvas, 20, 10), 255);
    EXPECT_EQ(rowCoverage(canvas, 30, 20), 255);
    EXPECT_EQ(rowCoverage(canvas, 20, 30), 255);
    EXPECT_EQ(rowCoverage(canvas, 10, 20), 255);
    EXPECT_EQ(rowCoverage(canvas, 20, 20), 0);
    EXPECT_EQ(rowCoverage(canvas, 10, 10), rowCoverage(canvas, 30, 30));
}

// Thin strokes at A = 1 cover one, two or three pixels across.
TEST(Stroke, ThinWidthsAtFactorOne) {
    for (int width : {1, 2, 3}) {
        Canvas canvas(20, 20, 1);
        RenderFill* f = canvas.fill(0, 0, 0);
        canvas.draw({{stroke(canvas, f, width, {{2, 10}, {18, 10}}), f},
                     {stroke(canvas, f, width, {{5, 2}, {5, 18}}), f}});
        int across = 0, down = 0;
        for (int i = 0; i < 20; i++) {
            across += rowCoverage(canvas, 12, i) == 255;
            down += rowCoverage(canvas, i, 14) == 255;
        }
        EXPECT_EQ(across, width);
        EXPECT_EQ(down, width);
    }
}

// A stroked curve follows the curve: its centre line is covered along the way.
TEST(Stroke, CurveFollowsItsPath) {
    Canvas canvas(40, 40, 4);
    RenderFill* f = canvas.fill(0, 0, 0);
    Point p0 = {16, 16}, c = {140, 16}, p1 = {140, 140};
    canvas.draw({{stroke(canvas, f, 12, {p0, c, p1}, true), f}});
    for (double t = 0.05; t < 0.96; t += 0.05) {
        double x = (1 - t) * (1 - t) * p0.x + 2 * t * (1 - t) * c.x + t * t * p1.x;
        double y = (1 - t) * (1 - t) * p0.y + 2 * t * (1 - t) * c.y + t * t * p1.y;
        EXPECT_EQ(rowCoverage(canvas, int(x / 4), int(y / 4)), 255) << t;
    }
    EXPECT_EQ(rowCoverage(canvas, 20, 20), 0);  // inside the bend, away from the stroke
}

}  // namespace
}  // namespace vexel
