/*
 * Checks how a dirty region collects changed rectangles and turns them into areas to render. Each
 * rectangle passed to invalidate is grown, clipped to the screen, and then kept or merged with
 * another, so that at most three remain in these tests. prepareForRender runs after the last
 * invalidate and cuts overlaps apart, and the pixel rectangles are then read for drawing. With an
 * antialias factor set, the region works in subpixels and divides on the way out.
 */
#include <gtest/gtest.h>

#include "core/movie/display_list_dirty.h"
#include "tests/graphics/raster_helpers.h"

namespace vexel {
namespace {

// Rectangles are given before the two-pixel growth; the screen is 2000 x 2000 pixels.
DirtyRect r(int32_t l, int32_t t, int32_t rr, int32_t b) { return {l, t, rr, b}; }

// Returns how many pixels of a w x h area lie in at least one rectangle, and fails the test for a
// pixel that lies in two. Right and bottom edges are exclusive, so rectangles that only touch do
// not count as overlapping.
int64_t coveredPixels(const DirtyRegion& region, int32_t w, int32_t h) {
    int64_t covered = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            int hits = 0;
            for (int i = 0; i < region.count(); ++i) {
                const DirtyRect& d = region.rect(i);
                hits += x >= d.left && x < d.right && y >= d.top && y < d.bottom;
            }
            EXPECT_LE(hits, 1) << "pixel " << x << "," << y << " rendered twice";
            covered += hits > 0;
        }
    return covered;
}

TEST(DirtyRegion, GrowsByTwoPixelsAndClipsToTheScreen) {
    DirtyRegion region;
    region.setScreen(100, 50);
    region.invalidate(r(10, 10, 20, 20));
    // Growth comes before clipping: the left edge goes from -30 to -32 and is cut to 0, while the
    // right edge goes from 1 to 3.
    region.invalidate(r(-30, -30, 1, 1));
    ASSERT_EQ(region.count(), 2);
    EXPECT_EQ(region.rect(0).left, 8);
    EXPECT_EQ(region.rect(0).bottom, 22);
    EXPECT_EQ(region.rect(1).left, 0);
    EXPECT_EQ(region.rect(1).right, 3);
    region.invalidate(r(200, 10, 300, 20));  // misses the screen even when grown
    EXPECT_EQ(region.count(), 2);
}

TEST(DirtyRegion, OverlappingPairMergesWhenUnionIsSmallerThanTheSum) {
    DirtyRegion region;
    region.invalidate(r(0, 0, 100, 100));
    // After growth and clipping the areas are 102 * 102 = 10404 and 104 * 104 = 10816, together
    // 21220. Their union is 112 * 112 = 12544, so one rectangle costs less than two.
    region.invalidate(r(10, 10, 110, 110));
    ASSERT_EQ(region.count(), 1);
    EXPECT_EQ(region.rect(0).left, 0);
    EXPECT_EQ(region.rect(0).right, 112);
}

TEST(DirtyRegion, FourDistantRectanglesMergeTheCheapestPair) {
    DirtyRegion region;
    region.invalidate(r(0, 0, 10, 10));
    region.invalidate(r(1000, 0, 1010, 10));
    region.invalidate(r(0, 1000, 10, 1010));
    // Grown, this one spans 18 to 32 and the first 0 to 12, both 12 high. Their union of 32 * 12 =
    // 384 adds only 72 to the 144 + 168 they cover apart, while the other pairs lie almost a
    // thousand pixels away.
    region.invalidate(r(20, 0, 30, 10));  // next to the first: the cheapest union
    ASSERT_EQ(region.count(), 3);
    EXPECT_EQ(region.rect(0).left, 0);
    EXPECT_EQ(region.rect(0).right, 32);
    EXPECT_EQ(region.rect(1).left, 998);
    EXPECT_EQ(region.rect(2).top, 998);
}

// At A = 4 a fourth distant rectangle still leaves three; rendering each prepared rectangle
// the way the screen update does paints only them.
TEST(DirtyRegion, RenderingThePreparedRectanglesPaintsOnlyThem) {
    DirtyRegion overlapping;
    overlapping.setAntialias(4);
    overlapping.setScreen(100, 100);
    overlapping.invalidate(r(0, 0, 100, 100));
    overlapping.invalidate(r(10, 0, 110, 100));
    EXPECT_EQ(overlapping.count(), 1);

    DirtyRegion region;
    region.setAntialias(4);
    region.setScreen(100, 100);
    region.invalidate(r(0, 0, 8, 8));
    region.invalidate(r(200, 0, 208, 8));
    region.invalidate(r(0, 200, 8, 208));
    EXPECT_EQ(region.count(), 3);
    // The merge adds the first rectangle to one of its two neighbours: a union of 216 * 16 = 3456
    // against 256 + 384 apart. Both choices cost the same, and the pixels checked below suit
    // either.
    region.invalidate(r(380, 380, 390, 390));
    ASSERT_EQ(region.count(), 3);
    region.prepareForRender();

    testing::Canvas canvas(100, 100, 4);
    RenderFill* green = canvas.fill(0, 255, 0);
    // The shape covers the whole canvas, so only the rectangle given to beginFrame limits what
    // gets painted.
    Edge* everything = canvas.rect(0, 0, 400, 400, green);
    for (int i = 0; i < region.count(); ++i) {
        ASSERT_TRUE(canvas.context.beginFrame(region.pixelRect(i)));
        canvas.context.addObjectEdges(everything, green, nullptr);
        canvas.context.scan();
    }
    EXPECT_EQ(canvas.at(1, 1).green, 255);
    EXPECT_EQ(canvas.at(52, 1).green, 255);
    EXPECT_EQ(canvas.at(1, 52).green, 255);
    EXPECT_EQ(canvas.at(96, 96).green, 255);
    // These two pixels lie outside the prepared rectangles and would turn green if the region had
    // grown into one large area.
    EXPECT_EQ(canvas.at(50, 50).green, 0);
    EXPECT_EQ(canvas.at(60, 2).green, 0);
    const PixelRect done = region.pixelBounds();
    EXPECT_EQ(done.left, 0);
    // The bottom comes from the fourth rectangle: (390 + 8) / 4 = 99.5, truncated to 99.
    EXPECT_EQ(done.bottom, 99);
}

TEST(DirtyRegion, RecutLeavesNoPixelRenderedTwiceAndLosesNone) {
    struct Case {
        DirtyRect a, b;
    } cases[] = {
        {r(10, 10, 60, 40), r(50, 30, 90, 80)},   // corner overlap
        {r(10, 10, 30, 90), r(0, 40, 100, 50)},   // a cross
        {r(10, 10, 60, 60), r(55, 10, 90, 30)},   // same top edge
        {r(0, 0, 100, 20), r(90, 0, 110, 100)},  // an L sharing the top edge
    };
    for (const Case& c : cases) {
        DirtyRegion region;
        region.setScreen(120, 120);
        region.invalidate(c.a);
        region.invalidate(c.b);
        // A merged pair would have no overlap left to cut. The shapes are chosen so that the union
        // is larger than the sum: for the cross, 102 * 84 = 8568 against 2016 + 1428.
        ASSERT_EQ(region.count(), 2) << "the pair should not have been merged";
        // The overlap is cut here, so this must come before the pixels are counted.
        region.prepareForRender();
        const int64_t covered = coveredPixels(region, 120, 120);
        // Every pixel of both grown rectangles is still covered.
        DirtyRegion check;
        check.setScreen(120, 120);
        check.invalidate(c.a);
        int64_t union_ = 0;
        for (int32_t y = 0; y < 120; ++y)
            for (int32_t x = 0; x < 120; ++x) {
                // Repeats the two-pixel growth by hand from the original rectangles, so the
                // expected area does not depend on the region. The loop bounds stand in for
                // clipping to the screen.
                const auto in = [&](const DirtyRect& d) {
                    return x >= d.left - 2 && x < d.right + 2 && y >= d.top - 2 && y < d.bottom + 2;
                };
                if (!in(c.a) && !in(c.b)) continue;
                ++union_;
                bool hit = false;
                for (int i = 0; i < region.count(); ++i) {
                    const DirtyRect& d = region.rect(i);
                    hit |= x >= d.left && x < d.right && y >= d.top && y < d.bottom;
                }
                EXPECT_TRUE(hit) << x << "," << y;
            }
        // The cut pieces may cover more than the two rectangles, but not less.
        EXPECT_GE(covered, union_);
    }
}

TEST(DirtyRegion, PixelRectanglesDivideByTheAntialiasFactor) {
    DirtyRegion region;
    region.setAntialias(4);
    region.setScreen(100, 100);
    // Coordinates are in subpixels at this factor, so the growth of two pixels is 8 units on each
    // side.
    region.invalidate(r(40, 40, 81, 83));
    ASSERT_EQ(region.count(), 1);
    const PixelRect p = region.pixelRect(0);
    EXPECT_EQ(p.left, 8);     // (40 - 8) / 4
    EXPECT_EQ(p.right, 22);   // (81 + 8) / 4 truncated
    EXPECT_EQ(p.bottom, 22);  // (83 + 8) / 4 truncated
}

}  // namespace
}  // namespace vexel
