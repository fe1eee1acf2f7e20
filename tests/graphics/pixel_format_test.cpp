#include <gtest/gtest.h>

#include <cstring>

#include "core/graphics/pixel_format_p.h"
#include "core/graphics/raster_colour_p.h"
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

// Whether pixel (x, y) of a 4x4 solid-colour mask takes the mask's first entry.
bool maskSelectsFirst(uint16_t mask, int x, int y) { return (mask >> (15 - 4 * (y & 3) - (x & 3))) & 1; }

struct MonochromeCase {
    int r, g, b;
    uint16_t blackMask;  // the pixels of each 4x4 tile that are black
};

// At one bit per pixel a solid colour is a pattern of black and white at level
// (r + g + b + 3) / 48, aligned to the buffer: at A = 1 (ordered dither) and at A = 4 with a
// background (error diffusion, where summed rows would otherwise write the area). At A = 4
// the first pixel of a run is resolved from its samples, so the pattern starts at x = 1.
TEST(PixelDither, MonochromeSolidPattern) {
    const MonochromeCase cases[] = {{0, 0, 0, 0xFFFF},       {120, 120, 120, 0x5A5E}, {200, 100, 50, 0x5A5E},
                                    {250, 250, 250, 0x0008}, {255, 255, 255, 0x0000}, {16, 16, 16, 0x7FFF}};
    for (int a : {1, 4}) {
        for (const MonochromeCase& c : cases) {
            Canvas canvas(16, 12, a, kFormat1Bit);
            canvas.context.setBackground(a > 1, makeRgba(0, 0, 0));
            RenderFill* f = canvas.fill(c.r, c.g, c.b);
            canvas.draw({{canvas.rect(0, 0, 16 * a, 12 * a, f), f}});
            for (int y = 0; y < 12; y++) {
                for (int x = a > 1 ? 1 : 0; x < 16; x++) {
                    const bool black = canvas.at(x, y).red == 0;
                    ASSERT_EQ(black, maskSelectsFirst(c.blackMask, x, y))
                        << "A " << a << " colour " << c.r << "," << c.g << "," << c.b << " at " << x << "," << y;
                }
            }
        }
    }
}

struct PaletteCase {
    int r, g, b;
    int first, second;
    uint16_t mask;  // the pixels of each tile that take `first`
};

// At 8 bits a colour far from its nearest entry mixes it with the entry nearest to the
// colour pushed away from it, at level min(15, 16 E1 / (E1 + E2)); a close one is drawn
// with its nearest entry alone.
TEST(PixelDither, PaletteSolidPattern) {
    PaletteBlock palette;
    palette.entryCount = 3;
    palette.setEntry(0, 0, 0, 0);
    palette.setEntry(1, 250, 0, 0);
    palette.setEntry(2, 0, 0, 250);
    palette.buildInverseMap();
    const PaletteCase cases[] = {
        {100, 0, 0, 0, 1, 0x5B5E},  // black, E1 100; pushed to 200: red, E2 150; level 6
        {180, 0, 0, 1, 0, 0x5F5F},  // red, E1 70; pushed to 110: black, E2 180; level 4
        {0, 0, 70, 0, 2, 0x5F5F},   // black, E1 70; pushed to 140: blue, E2 180; level 4
        {248, 2, 0, 1, 1, 0xFFFF},  // red, E1 4: the nearest entry alone
    };
    for (const PaletteCase& c : cases) {
        SolidPattern p = solidPattern(palette, kFormat8Bit, makeWide(uint32_t(c.r), uint32_t(c.g), uint32_t(c.b), 255));
        EXPECT_EQ(p.first, c.first) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(p.second, c.second) << c.r << "," << c.g << "," << c.b;
        if (c.first != c.second) {
            EXPECT_EQ(p.mask, c.mask) << c.r << "," << c.g << "," << c.b;
        }

        // Written from x = 1, the pattern still follows the buffer's columns and rows.
        std::vector<uint8_t> pixels(size_t(8) * 8, 0xEE);
        PixelBuffer buffer;
        buffer.attach(pixels.data(), 8, 8, 8, kFormat8Bit);
        buffer.palette = &palette;
        DitherState dither;
        dither.mode = kDitherOrdered;
        PixelTarget target;
        target.buffer = &buffer;
        target.dither = &dither;
        for (int y = 0; y < 8; y++) {
            target.row = y;
            target.rowBits = buffer.row(y);
            writeSolid(target, 1, 6, makeWide(uint32_t(c.r), uint32_t(c.g), uint32_t(c.b), 255));
            EXPECT_EQ(pixels[size_t(y) * 8], 0xEE);
            EXPECT_EQ(pixels[size_t(y) * 8 + 7], 0xEE);
            for (int x = 1; x < 7; x++) {
                const int want = maskSelectsFirst(c.mask, x, y) ? c.first : c.second;
                ASSERT_EQ(pixels[size_t(y) * 8 + size_t(x)], want) << c.r << "," << c.g << "," << c.b << " at " << x << "," << y;
            }
        }
    }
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

}  // namespace
}  // namespace vexel
