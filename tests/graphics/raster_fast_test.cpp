// Checks of the rasterizer's fast paths against its slower ones on random scenes: row
// accumulation against coverage runs, a dirty rectangle against a full render, and the
// rank sets of the fill stack against an ordered set.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "core/graphics/fill_procs.h"
#include "core/graphics/raster_rank_set_p.h"
#include "core/graphics/stroker.h"
#include "tests/graphics/raster_helpers.h"

namespace vexel {
namespace {

using testing::Canvas;

struct SceneOptions {
    bool gradients = true;
    bool masks = true;
    int objects = 40;
};

// Random closed paths of straight and curved segments (some flat and wide, whose stepping
// strays furthest from their hull), some stroked, in solid, translucent, highlighted and
// gradient fills, one group of them under a clip layer. Edges reach past every side.
class RandomScene {
public:
    RandomScene(Canvas& canvas, uint32_t seed, const SceneOptions& options)
        : canvas(canvas), rng(seed), options(options) {
        int masked = 0;
        RenderFill* mask = nullptr;
        for (int i = 0; i < options.objects; i++) {
            if (options.masks && !mask && pick(8) == 0) {
                mask = canvas.context.pools().newFill();
                mask->kind = kFillMask;
                mask->transparent = true;
                prepareFill(*mask, Matrix());
                objects.push_back({path(mask, false), mask, clipRootMarker()});
                masked = 1 + pick(6);
                continue;
            }
            RenderFill* f = fill();
            f->order = uint32_t(pick(4));
            objects.push_back({path(f, pick(3) == 0), f, mask});
            if (mask && --masked == 0) mask = nullptr;
        }
    }

    void draw(const PixelRect& rect) {
        ASSERT_TRUE(canvas.context.beginFrame(rect));
        for (const Canvas::Object& o : objects) canvas.context.addObjectEdges(o.edges, o.fills, o.clip);
        canvas.context.scan();
    }

private:
    int pick(int n) { return int(rng() % uint32_t(n)); }
    int32_t coordinate(int32_t extent) { return int32_t(rng() % uint32_t(extent + 80)) - 40; }

    RenderFill* fill() {
        int a = canvas.context.antialias();
        if (options.gradients && pick(5) == 0) {
            RenderFill* f = canvas.context.pools().newFill();
            f->context = &canvas.context;
            f->kind = kFillGradient;
            f->typeByte = pick(2) ? 0x10 : 0x12;
            f->gradient.count = 2;
            f->gradient.ratio[1] = 255;
            for (auto& rgba : f->gradient.rgba) {
                for (uint8_t& channel : rgba) channel = uint8_t(rng());
            }
            f->gradient.rgba[0][3] = 255;
            f->transparent = f->gradient.rgba[1][3] < 255;
            f->fillMatrix.a = Fixed(500 + pick(4000));
            f->fillMatrix.d = Fixed(500 + pick(4000));
            f->fillMatrix.b = Fixed(pick(2000) - 1000);
            f->fillMatrix.tx = pick(canvas.buffer.width);
            f->fillMatrix.ty = pick(canvas.buffer.height);
            Matrix device;
            device.setScale(a * kFixedOne, a * kFixedOne);
            prepareFill(*f, device);
            return f;
        }
        RenderFill* f = canvas.fill(pick(256), pick(256), pick(256), pick(3) == 0 ? pick(255) : 255);
        if (pick(12) == 0) f->highlight = FillHighlight(1 + pick(3));
        return f;
    }

    Edge* path(RenderFill* f, bool stroked) {
        int a = canvas.context.antialias();
        Edge* list = nullptr;
        EdgeBuilder b;
        b.pools = &canvas.context.pools();
        b.head = &list;
        b.fillA = f;
        b.rule = pick(2) ? kRuleNonZero : kRuleEvenOdd;
        std::vector<CurveSegment> segments;
        Point start = {coordinate(canvas.buffer.width) * a, coordinate(canvas.buffer.height) * a};
        Point pen = start;
        int n = 3 + pick(5), reach = (10 + pick(50)) * a;
        for (int i = 0; i < n; i++) {
            Point next = i == n - 1 ? start : Point{pen.x + pick(2 * reach) - reach, pen.y + pick(2 * reach) - reach};
            if (pick(2)) {
                // Flat curves: a control point far out sideways over a short rise.
                Point c = {(pen.x + next.x) / 2 + pick(4 * reach) - 2 * reach, (pen.y + next.y) / 2 + pick(8) - 4};
                segments.push_back(curveSegment(pen, c, next));
            } else {
                segments.push_back(lineSegment(pen, next));
            }
            pen = next;
        }
        if (stroked) {
            Stroker s;
            s.beginStroke(b, 1 + pick(6 * a), f, a);
            for (size_t i = 0; i + 1 < segments.size(); i++) s.strokeSegment(segments[i]);
            s.endStroke();
        } else {
            for (const CurveSegment& s : segments) addCurve(b, s);
        }
        return list;
    }

    Canvas& canvas;
    std::mt19937 rng;
    SceneOptions options;
    std::vector<Canvas::Object> objects;
};

std::vector<uint8_t> bytesOf(const PixelBuffer& b) {
    return std::vector<uint8_t>(b.bits, b.bits + size_t(b.stride) * size_t(b.height));
}

void fillPattern(PixelBuffer& b) {
    for (int32_t y = 0; y < b.height; y++) {
        uint8_t* row = b.row(y);
        for (int32_t i = 0; i < b.stride; i++) row[i] = uint8_t(i * 7 + y * 13);
    }
}

struct FormatCase {
    int format;
    bool background;
};

// With a background, spans of solid fills are summed straight into the row; the pixels
// must be exactly those of the coverage-run path, gradients, masks and palettes included.
TEST(RasterFastPaths, RowAccumulationMatchesCoverageRuns) {
    const FormatCase cases[] = {{kFormatBgra32, true}, {kFormat565, true}, {kFormat8Bit, true}, {kFormatBgra32, false}};
    for (const FormatCase& c : cases) {
        for (int a : {2, 4}) {
            for (uint32_t seed = 1; seed <= 12; seed++) {
                std::vector<uint8_t> results[2];
                for (int fast = 0; fast < 2; fast++) {
                    Canvas canvas(96, 64, a, c.format);
                    fillPattern(canvas.buffer);
                    canvas.context.accumulateRows = fast == 1;
                    canvas.context.setBackground(c.background, makeRgba(30, 60, 90));
                    RandomScene scene(canvas, seed, SceneOptions());
                    scene.draw({0, 0, 96, 64});
                    results[fast] = bytesOf(canvas.buffer);
                }
                ASSERT_EQ(results[0], results[1]) << "format " << c.format << " A " << a << " seed " << seed;
            }
        }
    }
}

// Rendering only a dirty rectangle gives the pixels of a full render inside it and leaves
// everything outside alone, also where edges lie wholly left or right of the rectangle.
TEST(RasterFastPaths, DirtyRectangleMatchesFullRender) {
    const PixelRect rects[] = {{30, 10, 70, 50}, {0, 20, 17, 64}, {81, 0, 96, 33}, {47, 31, 48, 32}};
    SceneOptions solid;
    solid.gradients = false;  // a gradient span starts where its piece starts
    for (int a : {1, 2, 4}) {
        for (uint32_t seed = 1; seed <= 10; seed++) {
            Canvas full(96, 64, a);
            full.context.setBackground(true, makeRgba(200, 10, 10));
            RandomScene(full, seed, solid).draw({0, 0, 96, 64});
            for (const PixelRect& r : rects) {
                Canvas part(96, 64, a);
                fillPattern(part.buffer);
                std::vector<uint8_t> before = bytesOf(part.buffer);
                part.context.setBackground(true, makeRgba(200, 10, 10));
                RandomScene(part, seed, solid).draw(r);
                for (int32_t y = 0; y < 64; y++) {
                    for (int32_t x = 0; x < 96; x++) {
                        bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                        const uint8_t* want = inside ? full.buffer.row(y) + 4 * x : before.data() + size_t(y) * size_t(part.buffer.stride) + 4 * size_t(x);
                        ASSERT_EQ(std::memcmp(part.buffer.row(y) + 4 * x, want, 4), 0)
                            << "A " << a << " seed " << seed << " rect " << r.left << "," << r.top << " pixel " << x << "," << y;
                    }
                }
            }
        }
    }
}

// A flat curve whose control hull ends left of the rectangle while its stepped crossings
// reach into it: it must be walked, not taken as wholly left of the rectangle.
TEST(RasterFastPaths, SteppedCurveStraysPastItsHull) {
    std::vector<uint8_t> results[2];
    for (int dirty = 0; dirty < 2; dirty++) {
        Canvas canvas(400, 100, 4);
        canvas.context.setBackground(true, makeRgba(0, 0, 0));
        RenderFill* f = canvas.fill(255, 255, 255);
        Edge* edges = nullptr;
        EdgeBuilder b;
        b.pools = &canvas.context.pools();
        b.head = &edges;
        b.fillA = f;
        addCurve(b, curveSegment({1155, 330}, {1244, 330}, {1225, 332}));
        addCurve(b, lineSegment({1225, 332}, {1225, 360}));
        addCurve(b, lineSegment({1225, 360}, {1155, 360}));
        addCurve(b, lineSegment({1155, 360}, {1155, 330}));
        canvas.draw({});  // a frame of background only; the rectangle render follows
        ASSERT_TRUE(canvas.context.beginFrame(dirty ? PixelRect{312, 80, 320, 92} : PixelRect{0, 0, 400, 100}));
        canvas.context.addObjectEdges(edges, f, nullptr);
        canvas.context.scan();
        for (int32_t y = 80; y < 92; y++) {
            const uint8_t* row = canvas.buffer.row(y) + 4 * 312;
            results[dirty].insert(results[dirty].end(), row, row + 4 * 8);
        }
    }
    EXPECT_EQ(results[0], results[1]);
}

// More overlapping fills than one or many bit words hold, and more than a run slot keeps:
// the top twelve visible fills of a deep stack still resolve to the same pixels.
TEST(RasterFastPaths, DeepStacksAcrossWords) {
    for (int layers : {70, 300}) {
        std::vector<uint8_t> results[2];
        for (int fast = 0; fast < 2; fast++) {
            Canvas canvas(24, 8, 4);
            canvas.context.accumulateRows = fast == 1;
            canvas.context.setBackground(true, makeRgba(0, 0, 0));
            std::vector<Canvas::Object> objects;
            for (int i = 0; i < layers; i++) {
                RenderFill* f = canvas.fill(i * 37 % 256, i * 11 % 256, 255 - i % 256, i % 5 == 0 ? 255 : 40);
                objects.push_back({canvas.rect(i % 7, i % 5, 96 - i % 9, 32 - i % 3, f), f});
            }
            canvas.draw(objects);
            results[fast] = bytesOf(canvas.buffer);
        }
        EXPECT_EQ(results[0], results[1]) << layers;
    }
    // The topmost of 300 translucent layers decides the colour the most.
    Canvas canvas(4, 4, 4);
    canvas.context.setBackground(true, makeRgba(0, 0, 0));
    std::vector<Canvas::Object> objects;
    for (int i = 0; i < 300; i++) {
        RenderFill* f = i == 299 ? canvas.fill(0, 255, 0, 200) : canvas.fill(255, 0, 0, 200);
        objects.push_back({canvas.rect(0, 0, 16, 16, f), f});
    }
    canvas.draw(objects);
    EXPECT_GT(canvas.at(1, 1).green, 190);
    EXPECT_LT(canvas.at(1, 1).red, 60);
}

// The focus frame lies above the picture, and the picture above the background.
TEST(RasterFocus, BackgroundStaysBelowThePicture) {
    for (int a : {1, 4}) {
        Canvas canvas(20, 20, a);
        canvas.context.setBackground(true, makeRgba(0, 0, 255));
        canvas.context.setFocusRect(Rect::make(0, 20 * a, 0, 20 * a));
        RenderFill* red = canvas.fill(255, 0, 0);
        canvas.draw({{canvas.rect(0, 0, 20 * a, 20 * a, red), red}});
        EXPECT_EQ(canvas.at(10, 10).red, 255) << a;
        EXPECT_EQ(canvas.at(10, 10).blue, 0) << a;
        EXPECT_EQ(canvas.at(1, 10).green, 255) << a;
        EXPECT_EQ(canvas.at(1, 10).red, 255) << a;
    }
}

// A colour composited from an unpremultiplied source can exceed 255 per channel; the
// palette key must stay inside the 4096-entry inverse map (the sanitizer build checks).
TEST(RasterPalette, OverbrightColoursMapToTheBrightestEntry) {
    Canvas canvas(8, 2, 1, kFormat8Bit);
    canvas.context.ditherMode = kDitherNone;
    canvas.context.setBackground(true, makeRgba(255, 255, 255));
    RenderFill* f = canvas.fill(255, 255, 255, 0);
    f->highlight = kHighlightEverywhere;  // c / 4 + 191 on a colour of alpha 0: added in full over white
    canvas.draw({{canvas.rect(0, 0, 8, 2, f), f}});
    EXPECT_EQ(canvas.at(3, 1).red, 255);
    EXPECT_EQ(canvas.at(3, 1).blue, 255);
}

// Random inserts and erases agree with an ordered set on membership order, the highest
// member and every member below a rank, over one word, many words and many summary words.
TEST(RasterRankSet, MatchesAnOrderedSet) {
    for (uint32_t ranks : {50u, 5000u, 300000u}) {
        std::mt19937 rng(ranks);
        RankSet set;
        set.prepare(ranks);
        std::set<uint32_t> reference;
        for (int step = 0; step < 20000; step++) {
            uint32_t r = rng() % ranks;
            if (reference.count(r)) {
                set.erase(r);
                reference.erase(r);
            } else {
                set.insert(r);
                reference.insert(r);
            }
            int64_t want = reference.empty() ? RankSet::kNone : int64_t(*reference.rbegin());
            ASSERT_EQ(set.highest(), want) << ranks;
            uint32_t probe = rng() % (ranks + 1);
            auto it = reference.lower_bound(probe);
            int64_t below = it == reference.begin() ? RankSet::kNone : int64_t(*std::prev(it));
            ASSERT_EQ(set.below(probe), below) << ranks << " probe " << probe;
        }
        std::vector<uint32_t> drained;
        set.drain([&](uint32_t r) { drained.push_back(r); });
        EXPECT_EQ(drained, std::vector<uint32_t>(reference.begin(), reference.end()));
        EXPECT_TRUE(set.empty());
        EXPECT_EQ(set.highest(), RankSet::kNone);
    }
}

}  // namespace
}  // namespace vexel
