#include <gtest/gtest.h>

#include <cstring>

#include "core/graphics/raster_context.h"
#include "tests/graphics/raster_helpers.h"

namespace vexel {
namespace {

using testing::Canvas;
using testing::expectedAlpha;
using testing::referenceSamples;

struct RectCase {
    int a;
    int32_t x0, y0, x1, y1;  // sub-pixels
};

class RectCoverage : public ::testing::TestWithParam<RectCase> {};

// Axis-aligned rectangles cover exactly the samples inside them, at every factor.
TEST_P(RectCoverage, MatchesAnalyticCoverage) {
    const RectCase& c = GetParam();
    Canvas canvas(12, 10, c.a);
    RenderFill* red = canvas.fill(255, 0, 0);
    canvas.draw({{canvas.rect(c.x0, c.y0, c.x1, c.y1, red), red}});
    for (int py = 0; py < 10; py++) {
        for (int px = 0; px < 12; px++) {
            int ox = std::max(0, std::min(c.x1, (px + 1) * c.a) - std::max(c.x0, px * c.a));
            int oy = std::max(0, std::min(c.y1, (py + 1) * c.a) - std::max(c.y0, py * c.a));
            RgbaWide got = canvas.at(px, py);
            int want = expectedAlpha(ox * oy, c.a);
            ASSERT_EQ(got.alpha, want) << "pixel " << px << "," << py;
            ASSERT_EQ(got.red, want) << "pixel " << px << "," << py;
            ASSERT_EQ(got.green, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Factors, RectCoverage,
                         ::testing::Values(RectCase{1, 2, 1, 7, 5}, RectCase{2, 3, 1, 14, 9},
                                           RectCase{2, 4, 4, 8, 8}, RectCase{4, 5, 3, 30, 21},
                                           RectCase{4, 2, 0, 6, 4}, RectCase{4, 0, 0, 48, 40},
                                           RectCase{4, 7, 7, 9, 9}));

// 8 of 16 samples give alpha 128; an edge one sub-scanline tall covers one sub-scanline.
TEST(RasterEdgeCases, HalfCoverageAndSingleSubScanline) {
    Canvas canvas(4, 2, 4);
    RenderFill* white = canvas.fill(255, 255, 255);
    RenderFill* white2 = canvas.fill(255, 255, 255);
    white->next = nullptr;
    canvas.draw({{canvas.rect(2, 0, 6, 4, white), white}, {canvas.rect(0, 4, 8, 5, white2), white2}});
    EXPECT_EQ(canvas.at(0, 0).alpha, 128);
    EXPECT_EQ(canvas.at(1, 0).alpha, 128);
    EXPECT_EQ(canvas.at(2, 0).alpha, 0);
    EXPECT_EQ(canvas.at(0, 1).alpha, 64);  // 4 of 16 samples
    EXPECT_EQ(canvas.at(1, 1).alpha, 64);
}

// At A = 1 an edge on a pixel boundary starts painting at that pixel: [x0, x1) paints
// x0 .. x1 - 1, and rows y0 .. y1 - 1.
TEST(RasterEdgeCases, BoundaryEdgesAtFactorOne) {
    Canvas canvas(8, 6, 1);
    RenderFill* f = canvas.fill(0, 0, 255);
    canvas.draw({{canvas.rect(2, 1, 5, 4, f), f}});
    for (int y = 0; y < 6; y++) {
        for (int x = 0; x < 8; x++) {
            bool inside = x >= 2 && x < 5 && y >= 1 && y < 4;
            EXPECT_EQ(canvas.at(x, y).blue, inside ? 255 : 0) << x << "," << y;
        }
    }
}

// Slanted polygons agree with a slow reference sampler, sample for sample.
TEST(RasterEdgeCases, TriangleMatchesReferenceSampler) {
    for (int a : {1, 2, 4}) {
        Canvas canvas(16, 16, a);
        std::vector<Point> tri = {{3 * a, 1 * a}, {15 * a - 1, 6 * a + 1}, {5 * a + 2, 15 * a - 3}};
        RenderFill* f = canvas.fill(255, 255, 255);
        canvas.draw({{canvas.polygon(tri, f), f}});
        int mismatches = 0;
        for (int py = 0; py < 16; py++) {
            for (int px = 0; px < 16; px++) {
                int want = expectedAlpha(referenceSamples({tri}, px, py, a, false), a);
                int got = canvas.at(px, py).alpha;
                // 16.16 slopes may round a sample that sits exactly on an edge.
                EXPECT_LE(std::abs(got - want), a == 1 ? 255 : 255 / (a * a) + 1) << a << ":" << px << "," << py;
                mismatches += got != want;
            }
        }
        EXPECT_LE(mismatches, 3) << "factor " << a;
    }
}

// Two squares drawn with the same direction overlap: even-odd leaves a hole, non-zero
// fills it; a two-fill edge between two fills switches both.
TEST(RasterRules, EvenOddNonZeroAndTwoFill) {
    std::vector<Point> s1 = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
    std::vector<Point> s2 = {{4, 4}, {12, 4}, {12, 12}, {4, 12}};
    for (uint8_t rule : {kRuleEvenOdd, kRuleNonZero}) {
        Canvas canvas(12, 12, 1);
        RenderFill* f = canvas.fill(255, 0, 0);
        Edge* edges = canvas.polygon(s1, f, rule);
        edges = canvas.polygon(s2, f, rule, edges);
        canvas.draw({{edges, f}});
        EXPECT_EQ(canvas.at(2, 2).red, 255);
        EXPECT_EQ(canvas.at(10, 10).red, 255);
        EXPECT_EQ(canvas.at(6, 6).red, rule == kRuleNonZero ? 255 : 0);
    }
    Canvas canvas(12, 4, 1);
    RenderFill* left = canvas.fill(255, 0, 0);
    RenderFill* right = canvas.fill(0, 255, 0);
    left->next = right;
    Edge* edges = nullptr;
    EdgeBuilder b;
    b.pools = &canvas.context.pools();
    b.head = &edges;
    b.fillA = left;
    addCurve(b, lineSegment({0, 0}, {0, 4}));
    b.fillA = right;
    addCurve(b, lineSegment({12, 0}, {12, 4}));
    b.fillA = left;
    b.fillB = right;
    b.rule = kRuleTwoFill;
    addCurve(b, lineSegment({5, 0}, {5, 4}));
    canvas.draw({{edges, left}});
    EXPECT_EQ(canvas.at(4, 1).red, 255);
    EXPECT_EQ(canvas.at(4, 1).green, 0);
    EXPECT_EQ(canvas.at(5, 1).green, 255);
    EXPECT_EQ(canvas.at(5, 1).red, 0);
}

// A transparent fill blends over an opaque one with the premultiplied over rule; later
// objects lie above earlier ones whatever their style order.
TEST(RasterStacking, OverRuleAndObjectOrder) {
    Canvas canvas(6, 2, 1);
    RenderFill* blue = canvas.fill(0, 0, 255);
    blue->order = 9;  // a high style index in the earlier object
    RenderFill* red = canvas.fill(255, 0, 0, 128);
    red->order = 1;
    RenderFill* red2 = canvas.fill(255, 0, 0, 128);
    red2->order = 1;
    canvas.draw({{canvas.rect(0, 0, 6, 2, blue), blue},
                 {canvas.rect(2, 0, 6, 2, red), red},
                 {canvas.rect(4, 0, 6, 2, red2), red2}});
    int premulRed = (129 * 255) >> 8;  // 128
    RgbaWide one = canvas.at(2, 0);
    EXPECT_EQ(one.red, premulRed);
    EXPECT_EQ(one.blue, (255 * (256 - 128)) >> 8);
    EXPECT_EQ(one.alpha, 255);
    RgbaWide two = canvas.at(4, 0);
    EXPECT_GT(two.red, one.red);
    EXPECT_LT(two.blue, one.blue);
    EXPECT_EQ(canvas.at(0, 0).blue, 255);
}

// Without a background, a see-through fill blends with what the host left in the buffer;
// with one, the old pixels never show.
TEST(RasterBackground, DestinationReadOnlyWithoutBackground) {
    for (bool background : {false, true}) {
        Canvas canvas(4, 4, 4);
        std::memset(canvas.buffer.bits, 0xFF, size_t(canvas.buffer.stride) * 4);
        canvas.context.setBackground(background, makeRgba(0, 0, 0));
        RenderFill* f = canvas.fill(255, 0, 0, 128);
        canvas.draw({{canvas.rect(0, 0, 16, 16, f), f}});
        RgbaWide c = canvas.at(1, 1);
        EXPECT_EQ(c.red, background ? 128 : 128 + (255 * 128 >> 8));
        EXPECT_EQ(c.green, background ? 0 : (255 * 128) >> 8);
        EXPECT_EQ(c.alpha, 255);
    }
}

// A clip layer's mask is never drawn; clipped fills show only inside it, and nested masks
// need every mask up the chain.
TEST(RasterClipLayers, MaskLimitsClippedFills) {
    Canvas canvas(10, 4, 1);
    RenderFill* mask = canvas.fill(0, 0, 0);
    mask->kind = kFillMask;
    mask->transparent = true;
    RenderFill* inner = canvas.fill(0, 0, 0);
    inner->kind = kFillMask;
    inner->transparent = true;
    RenderFill* green = canvas.fill(0, 255, 0);
    RenderFill* blue = canvas.fill(0, 0, 255);
    canvas.draw({{canvas.rect(2, 0, 8, 4, mask), mask, clipRootMarker()},
                 {canvas.rect(0, 0, 10, 2, green), green, mask},
                 {canvas.rect(5, 0, 10, 4, inner), inner, mask},
                 {canvas.rect(0, 2, 10, 4, blue), blue, inner}});
    for (int x = 0; x < 10; x++) {
        EXPECT_EQ(canvas.at(x, 0).green, x >= 2 && x < 8 ? 255 : 0) << x;
        EXPECT_EQ(canvas.at(x, 3).blue, x >= 5 && x < 8 ? 255 : 0) << x;
        EXPECT_EQ(canvas.at(x, 3).alpha, x >= 5 && x < 8 ? 255 : 0) << x;
    }
}

// The focus rectangle is a three-pixel yellow frame at every factor.
TEST(RasterFocus, ThreePixelsWideAtEveryFactor) {
    for (int a : {1, 2, 4}) {
        Canvas canvas(20, 20, a);
        canvas.context.setFocusRect(Rect::make(2 * a, 18 * a, 2 * a, 18 * a));
        canvas.draw({});
        for (int x = 0; x < 20; x++) {
            bool bar = x >= 2 && x < 5;
            EXPECT_EQ(canvas.at(x, 10).red, bar || (x >= 15 && x < 18) ? 255 : 0) << a << ":" << x;
            EXPECT_EQ(canvas.at(10, x).green, bar || (x >= 15 && x < 18) ? 255 : 0) << a << ":" << x;
        }
        EXPECT_EQ(canvas.at(10, 10).alpha, 0);
        EXPECT_EQ(canvas.at(3, 3).blue, 0);
    }
}

// Curves are stepped to within a sub-pixel of the true curve.
TEST(RasterCurves, StepsCloseToTheTrueCurve) {
    for (int a : {1, 4}) {
        Canvas canvas(64, 64, a);
        RenderFill* f = canvas.fill(255, 255, 255);
        Edge* edges = nullptr;
        EdgeBuilder b;
        b.pools = &canvas.context.pools();
        b.head = &edges;
        b.fillA = f;
        Point p0 = {2 * a, 0}, c = {60 * a, 32 * a}, p1 = {2 * a, 64 * a};
        addCurve(b, curveSegment(p0, c, p1));
        addCurve(b, lineSegment(p1, p0));
        ASSERT_TRUE(edges && edges->next);
        canvas.draw({{edges, f}});
        for (int py = 1; py < 63; py++) {
            // Width of the painted run on the pixel row versus the exact curve at the row's
            // sample rows, averaged over the pixel's sub-scanlines.
            double exact = 0;
            for (int s = 0; s < a; s++) {
                double y = py * a + s;
                double t = y / (64.0 * a);
                exact += (1 - t) * (1 - t) * p0.x + 2 * t * (1 - t) * c.x + t * t * p1.x - p0.x;
            }
            exact /= a * a;
            double painted = 0;
            for (int px = 0; px < 64; px++) painted += canvas.at(px, py).alpha / 255.0;
            // One sub-pixel of stepping error plus the rounding of the crossing to a sample.
            EXPECT_NEAR(painted, exact, a == 1 ? 1.5 : 0.5) << "factor " << a << " row " << py;
        }
    }
}

// The sound service runs every 32 sub-scanlines.
TEST(RasterService, CalledEvery32SubScanlines) {
    Canvas canvas(8, 40, 4);
    struct CountingService final : RasterService {
        void serviceDuringRender() override { ++calls; }
        int calls = 0;
    } counter;
    canvas.context.setService(&counter);
    RenderFill* f = canvas.fill(1, 2, 3);
    canvas.draw({{canvas.rect(0, 0, 32, 160, f), f}});
    EXPECT_EQ(counter.calls, 5);  // sub-scanlines 0, 32, 64, 96, 128
}

// A buffer without pixels renders nothing; pools are empty again after a frame.
TEST(RasterLifecycle, NoBufferAndNoLeaks) {
    RasterContext context;
    EXPECT_FALSE(context.beginFrame({0, 0, 10, 10}));
    Canvas canvas(8, 8, 4);
    canvas.context.setBackground(true, makeRgba(1, 2, 3));
    canvas.context.setFocusRect(Rect::make(0, 16, 0, 16));
    int fills = canvas.context.pools().liveFills();
    int edges = canvas.context.pools().liveEdges();
    canvas.draw({});
    EXPECT_EQ(canvas.context.pools().liveFills(), fills);
    EXPECT_EQ(canvas.context.pools().liveEdges(), edges);
    EXPECT_EQ(canvas.at(7, 7).red, 1);
    EXPECT_EQ(canvas.at(7, 7).blue, 3);
}

}  // namespace
}  // namespace vexel
