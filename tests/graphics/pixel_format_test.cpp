#include <gtest/gtest.h>

#include <cstring>

#include "core/graphics/pixel_format_p.h"
#include "tests/graphics/raster_helpers.h"

namespace vexel {
namespace {

using testing::Canvas;

struct PackCase {
    int format;
    int r, g, b;
    std::vector<uint8_t> bytes;  // the first pixel as stored, no dither
};

class PackTest : public ::testing::TestWithParam<PackCase> {};

// Each format packs a known colour as its layout says.
TEST_P(PackTest, PacksKnownColours) {
    const PackCase& c = GetParam();
    Canvas canvas(8, 2, 1, c.format);
    canvas.context.ditherMode = kDitherNone;
    RenderFill* f = canvas.fill(c.r, c.g, c.b);
    canvas.draw({{canvas.rect(0, 0, 8, 2, f), f}});
    const uint8_t* row = canvas.buffer.row(0);
    for (size_t i = 0; i < c.bytes.size(); i++) EXPECT_EQ(row[i], c.bytes[i]) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PackTest,
    ::testing::Values(PackCase{kFormat555, 255, 0, 0, {0x00, 0x7C}}, PackCase{kFormat555, 0, 255, 0, {0xE0, 0x03}},
                      PackCase{kFormat565, 0, 255, 0, {0xE0, 0x07}}, PackCase{kFormat565, 255, 255, 255, {0xFF, 0xFF}},
                      PackCase{kFormat565, 8, 4, 8, {0x21, 0x08}}, PackCase{kFormatBgr24, 1, 2, 3, {3, 2, 1, 3, 2, 1}},
                      PackCase{kFormatBgra32, 1, 2, 3, {3, 2, 1, 255}},
                      PackCase{kFormatBgra32Plain, 10, 20, 30, {30, 20, 10, 255}},
                      // Grey-ramp palettes: white is the last entry.
                      PackCase{kFormat1Bit, 255, 255, 255, {0xFF}}, PackCase{kFormat2Bit, 255, 255, 255, {0xFF, 0xFF}},
                      PackCase{kFormat4Bit, 255, 255, 255, {0xFF, 0xFF}}, PackCase{kFormat8Bit, 0, 0, 0, {0, 0}}));

// The 5-6-5 ordered dither adds D4 (half for green) before truncating.
TEST(PixelDither, OrderedDitherFor16Bit) {
    Canvas canvas(4, 4, 1, kFormat565);
    RenderFill* f = canvas.fill(4, 4, 4);
    canvas.draw({{canvas.rect(0, 0, 4, 4, f), f}});
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            uint16_t v;
            std::memcpy(&v, canvas.buffer.row(y) + 2 * x, 2);
            int d = kDither4[y][x];
            EXPECT_EQ(v >> 11, (4 + d) >> 3) << x << "," << y;
            EXPECT_EQ((v >> 5) & 63, (4 + d / 2) >> 2) << x << "," << y;
        }
    }
}

// With a black and white palette, mid grey dithers to about half white in both modes,
// and the inverse map picks the nearest entry without dither.
TEST(PixelDither, PaletteModes) {
    for (uint8_t mode : {kDitherNone, kDitherOrdered, kDitherDiffusion}) {
        Canvas canvas(32, 32, 1, kFormat1Bit);
        canvas.context.ditherMode = mode;
        RenderFill* f = canvas.fill(120, 120, 120);
        canvas.draw({{canvas.rect(0, 0, 32, 32, f), f}});
        int white = 0;
        for (int y = 0; y < 32; y++) {
            for (int x = 0; x < 32; x++) white += canvas.at(x, y).red == 255;
        }
        if (mode == kDitherNone) {
            EXPECT_EQ(white, 0);
        } else {
            EXPECT_NEAR(white, 32 * 32 * 120 / 255, 32 * 32 / 8) << int(mode);
        }
    }
    PaletteBlock p;
    p.entryCount = 3;
    p.setEntry(0, 0, 0, 0);
    p.setEntry(1, 250, 0, 0);
    p.setEntry(2, 0, 0, 250);
    p.buildInverseMap();
    EXPECT_EQ(p.inverse[PaletteBlock::key(240, 10, 10)], 1);
    EXPECT_EQ(p.inverse[PaletteBlock::key(10, 10, 240)], 2);
    EXPECT_EQ(p.inverse[PaletteBlock::key(20, 20, 20)], 0);
}

// Bottom-up buffers store row y at height - 1 - y; reads go through the same mapping.
TEST(PixelBufferLayout, BottomUpRows) {
    PixelBuffer b;
    ASSERT_TRUE(b.allocate(4, 3, kFormatBgra32, true));
    EXPECT_EQ(b.row(0), b.bits + 2 * b.stride);
    RasterContext context;
    context.setAntialias(1);
    context.setBuffer(&b);
    RenderFill* f = context.pools().newFill();
    f->colour = {9, 8, 7, 255};
    Edge* list = nullptr;
    EdgeBuilder builder;
    builder.pools = &context.pools();
    builder.head = &list;
    builder.fillA = f;
    addCurve(builder, lineSegment({0, 0}, {0, 1}));
    addCurve(builder, lineSegment({4, 0}, {4, 1}));
    ASSERT_TRUE(context.beginFrame({0, 0, 4, 3}));
    context.addObjectEdges(list, f, nullptr);
    context.scan();
    EXPECT_EQ(b.bits[2 * b.stride], 9);  // row 0 lives in the last stored row
    EXPECT_EQ(b.bits[0], 0);
    EXPECT_EQ(b.pixelAt(0, 0).red, 7);
    EXPECT_FALSE(b.allocate(0, 3, kFormatBgra32));
    EXPECT_FALSE(b.allocate(3, 3, 9));
}

// Four separate invalidations leave three rectangles; renderDirty paints only them.
TEST(DirtyRects, MergeAndRenderOnlyDirtyArea) {
    Canvas canvas(100, 100, 4);
    canvas.context.invalidate(Rect::make(0, 8, 0, 8));
    canvas.context.invalidate(Rect::make(200, 208, 0, 8));
    canvas.context.invalidate(Rect::make(0, 8, 200, 208));
    EXPECT_EQ(canvas.context.dirtyCount(), 3);
    canvas.context.invalidate(Rect::make(380, 390, 380, 390));
    EXPECT_EQ(canvas.context.dirtyCount(), 3);
    // Overlapping rectangles with negative waste merge at once.
    Canvas other(100, 100, 4);
    other.context.invalidate(Rect::make(0, 100, 0, 100));
    other.context.invalidate(Rect::make(10, 110, 0, 100));
    EXPECT_EQ(other.context.dirtyCount(), 1);

    struct Everything : RenderSource {
        RenderFill* fill = nullptr;
        Edge* edges = nullptr;
        void addObjects(RasterContext& c) override { c.addObjectEdges(edges, fill, nullptr); }
    } source;
    source.fill = canvas.fill(0, 255, 0);
    source.edges = canvas.rect(0, 0, 400, 400, source.fill);
    PixelRect done = canvas.context.renderDirty(source);
    EXPECT_EQ(canvas.context.dirtyCount(), 0);
    EXPECT_EQ(canvas.at(1, 1).green, 255);
    EXPECT_EQ(canvas.at(96, 96).green, 255);
    EXPECT_EQ(canvas.at(50, 50).green, 0);
    EXPECT_EQ(done.left, 0);
    EXPECT_EQ(done.bottom, 99);
}

// Overlapping dirty rectangles are re-cut so that no pixel is rendered twice.
TEST(DirtyRects, RecutLeavesNoOverlap) {
    Canvas canvas(200, 200, 1);
    canvas.context.invalidate(Rect::make(0, 100, 0, 20));
    canvas.context.invalidate(Rect::make(90, 110, 0, 100));
    canvas.context.prepareDirtyList();
    int n = canvas.context.dirtyCount();
    int64_t total = 0;
    for (int i = 0; i < n; i++) {
        const Rect& a = canvas.context.dirtyRect(i);
        total += int64_t(a.width()) * a.height();
        for (int j = i + 1; j < n; j++) {
            const Rect& b = canvas.context.dirtyRect(j);
            bool overlap = a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
            EXPECT_FALSE(overlap);
        }
    }
    EXPECT_GT(total, 0);
}

}  // namespace
}  // namespace vexel
