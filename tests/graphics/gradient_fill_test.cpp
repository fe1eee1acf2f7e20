/*
 * Checks gradient fills in two stages: the colour ramp built from a list of records, then the
 * fills that look up ramp entries by position. The fixture prepares a black to white fill with a
 * chosen size, centre and angle, and the tests compare its pixel and span procedures with float
 * models, with the ramp itself or with each other. The remaining tests cover the fallback to a
 * solid colour and the return of paint records to the pools.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/graphics/fill_paint.h"
#include "core/graphics/fill_procs.h"
#include "core/graphics/gradient_fill.h"
#include "core/graphics/gradient_ramp.h"
#include "core/graphics/raster_context.h"

namespace vexel {
namespace {

// Ratios are stored in a byte, so they run from 0 to 255. The count is not checked against the
// arrays, so the list has to fit them.
GradientColorList records(std::initializer_list<std::pair<int, Rgba>> list) {
    GradientColorList g;
    for (const auto& [ratio, c] : list) {
        g.ratio[g.count] = uint8_t(ratio);
        g.rgba[g.count][0] = uint8_t(rgbaRed(c));
        g.rgba[g.count][1] = uint8_t(rgbaGreen(c));
        g.rgba[g.count][2] = uint8_t(rgbaBlue(c));
        g.rgba[g.count][3] = uint8_t(rgbaAlpha(c));
        g.count++;
    }
    return g;
}

constexpr uint32_t packed(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return b | g << 8 | r << 16 | a << 24; }

TEST(GradientRamp, EndpointsMidpointsAndPremultiplication) {
    const struct {
        const char* name;
        GradientColorList list;
        int index;
        // Premultiplied, like the ramp. At the midpoint, entry 128 between ratios 0 and 255 has
        // blue 255 * 128 / 255 = 128 and red 127. With three records, entry 64 is halfway to ratio
        // 128, which halves (200, 100, 50).
        uint32_t want;
    } cases[] = {
        {"one record is flat", records({{100, makeRgba(10, 20, 30)}}), 0, packed(10, 20, 30)},
        {"one record is flat at the end", records({{100, makeRgba(10, 20, 30)}}), 256, packed(10, 20, 30)},
        {"first colour before the first ratio", records({{64, makeRgba(255, 0, 0)}, {192, makeRgba(0, 0, 255)}}), 10, packed(255, 0, 0)},
        {"start", records({{0, makeRgba(255, 0, 0)}, {255, makeRgba(0, 0, 255)}}), 0, packed(255, 0, 0)},
        {"midpoint", records({{0, makeRgba(255, 0, 0)}, {255, makeRgba(0, 0, 255)}}), 128, packed(127, 0, 128)},
        {"entry 256 is the last colour", records({{0, makeRgba(255, 0, 0)}, {255, makeRgba(0, 0, 255)}}), 256, packed(0, 0, 255)},
        {"middle of three", records({{0, makeRgba(0, 0, 0)}, {128, makeRgba(200, 100, 50)}, {255, makeRgba(0, 0, 0)}}), 128, packed(200, 100, 50)},
        {"quarter of three", records({{0, makeRgba(0, 0, 0)}, {128, makeRgba(200, 100, 50)}, {255, makeRgba(0, 0, 0)}}), 64, packed(100, 50, 25)},
        {"half alpha is premultiplied", records({{0, makeRgba(255, 255, 255, 127)}}), 3, packed(127, 127, 127, 127)},
        {"zero alpha clears the colour", records({{0, makeRgba(255, 255, 255, 0)}}), 3, 0},
    };
    for (const auto& c : cases) {
        uint32_t ramp[FillPaint::kRampEntries];
        buildGradientRamp(c.list, ramp);
        EXPECT_EQ(ramp[c.index], c.want) << c.name;
    }
}

// A context, and a gradient fill from black to white whose square (-16384..16384) covers
// `size` pixels centred on (cx, cy), rotated by `degrees`.
struct GradientFixture {
    RasterContext context;
    // Bound to the context, which therefore has to be declared first.
    RenderPools& pools = context.pools();
    RenderFill* fill = nullptr;

    RenderFill* make(uint8_t type, int factor, double degrees, int size, int cx, int cy) {
        context.setAntialias(factor);
        fill = pools.newFill();
        fill->context = &context;
        fill->kind = kFillGradient;
        fill->typeByte = type;
        // Black at 0 to white at 255 makes red equal to the ramp index, capped at 255, so the
        // tests can read the index straight from the colour.
        fill->gradient = records({{0, makeRgba(0, 0, 0)}, {255, makeRgba(255, 255, 255)}});
        // The gradient square is 32768 units wide, so size 256 gives a scale of 1/128, or 512 in
        // 16.16 fixed point. Rounding turns the tiny cosine of 90 degrees into an exact 0.
        const double scale = size / 32768.0, r = degrees * M_PI / 180.0;
        fill->fillMatrix.a = Fixed(std::lround(scale * std::cos(r) * 65536));
        fill->fillMatrix.b = Fixed(std::lround(scale * std::sin(r) * 65536));
        fill->fillMatrix.c = -fill->fillMatrix.b;
        fill->fillMatrix.d = fill->fillMatrix.a;
        fill->fillMatrix.tx = cx;
        fill->fillMatrix.ty = cy;
        Matrix device;  // twips straight to sub-pixels
        device.setScale(factor * kFixedOne, factor * kFixedOne);
        prepareFill(*fill, device);
        return fill;
    }
    ~GradientFixture() {
        if (fill) pools.freeFill(fill);
    }
};

// The ramp index a float model gives: the pixel centre mapped back into gradient space.
double modelLinear(double degrees, int size, int cx, int cy, int x, int y) {
    const double r = degrees * M_PI / 180.0, dx = x - cx, dy = y - cy;
    // Turns the offset back by the angle and keeps only the x part, since a linear gradient does
    // not vary along y. With size 256, a pixel 64 left of the centre gives -8192, which is entry
    // 64.
    const double gx = (dx * std::cos(r) + dy * std::sin(r)) * 32768.0 / size;
    return std::clamp((gx / 32768.0 + 0.5) * 256.0, 0.0, 256.0);
}

double modelRadial(int size, int cx, int cy, int x, int y) {
    // The rim lies at 16384 units. With size 200, a pixel 50 away from the centre gives 8192,
    // which is entry 128.
    const double d = std::hypot(x - cx, y - cy) * 32768.0 / size;
    return std::clamp(d / 16384.0 * 256.0, 0.0, 256.0);
}

TEST(GradientFill, LinearAtKnownPositions) {
    GradientFixture f;
    RenderFill* g = f.make(0x10, 1, 0, 256, 128, 0);
    EXPECT_EQ(g->pixelProc(*g, 0, 0).red, 0);
    EXPECT_EQ(g->pixelProc(*g, 128, 7).red, 128);  // the centre
    EXPECT_EQ(g->pixelProc(*g, 256, 0).red, 255);  // gradient x = 16384 gives entry 256
    EXPECT_EQ(g->pixelProc(*g, 1000, 0).red, 255);
    EXPECT_EQ(g->pixelProc(*g, -1000, 0).red, 0);
    EXPECT_EQ(g->pixelProc(*g, 64, 0).alpha, 255);
    EXPECT_NE(g->pixelProc, solidPixel);
}

TEST(GradientFill, SpansAndPixelsFollowRotatedMatrices) {
    for (double degrees : {0.0, 30.0, 90.0, 135.0, 250.0}) {
        for (uint8_t type : {uint8_t(0x10), uint8_t(0x12)}) {
            SCOPED_TRACE(::testing::Message() << "angle " << degrees << " type " << int(type));
            GradientFixture f;
            RenderFill* g = f.make(type, 1, degrees, 200, 100, 60);
            for (int row : {0, 37, 60, 119}) {
                RgbaWide span[256];
                g->spanProc(*g, -20, 240, row, span);
                for (int i = 0; i < 240; i += 3) {
                    const int x = i - 20;
                    // The radial model takes no angle, because turning the square leaves distances
                    // from its centre unchanged.
                    const double want = type == 0x10 ? modelLinear(degrees, 200, 100, 60, x, row)
                                                     : modelRadial(200, 100, 60, x, row);
                    const int entry = std::min(int(want), 255);  // ramp entries 255 and 256 are both white
                    EXPECT_NEAR(span[i].red, entry, 2) << "x " << x << " row " << row;
                    EXPECT_NEAR(g->pixelProc(*g, x, row).red, entry, 2) << "x " << x << " row " << row;
                }
            }
        }
    }
}

// Linear spans are cut in runs of one ramp entry when the gradient is wide: every pixel must
// still get the entry of its own stepped position, at both clamped ends, stepping backwards
// and not stepping at all.
TEST(GradientFill, LinearRunsMatchPerPixelLookup) {
    // At size 60 one pixel crosses about four ramp entries; at 40000 one entry lasts about 156
    // pixels, so a run can fill most of a span. 180 degrees makes the position step backwards and
    // 90 degrees keeps it still. Starts such as -30000 lie wholly in the clamped part.
    for (int size : {60, 200, 520, 2000, 40000}) {
        for (double degrees : {0.0, 90.0, 180.0, 200.0, 340.0}) {
            SCOPED_TRACE(::testing::Message() << "size " << size << " angle " << degrees);
            GradientFixture f;
            RenderFill* g = f.make(0x10, 1, degrees, size, 100, 50);
            const uint32_t* ramp = g->paint->ramp;
            for (int x0 : {-30000, -700, -3, 90, 5000}) {
                RgbaWide span[256];
                g->spanProc(*g, x0, 256, 7, span);
                // Positions have 8 fraction bits, so one pixel is 256 units and moves px by
                // inverse.a * 256 / 65536, which is inverse.a >> 8. The start is transformed once
                // and then stepped, because the shift drops low bits; transforming every pixel
                // anew could land on a neighbouring entry and break the exact comparison.
                int64_t px = transformPoint(g->inverse, {x0 * 256, 7 * 256}).x;
                for (int i = 0; i < 256; i++, px += g->inverse.a >> 8) {
                    const RgbaWide want = unpackColour(ramp[linearIndex(px)]);
                    ASSERT_EQ(span[i].red, want.red) << "x " << x0 + i;
                }
            }
        }
    }
}

TEST(GradientFill, RadialSearchTracksTheDistanceAcrossARow) {
    GradientFixture f;
    // Size 512 gives a radius of 256 pixels, and row 256 runs through the centre, so the index
    // falls by about one entry per pixel.
    RenderFill* g = f.make(0x12, 1, 0, 512, 256, 256);
    RgbaWide span[256];
    g->spanProc(*g, 0, 256, 256, span);
    EXPECT_EQ(span[0].red, 255);   // 256 pixels out: the rim
    EXPECT_EQ(span[255].red, 1);   // one pixel from the centre: entry 1
    for (int i = 0; i < 256; i++) EXPECT_NEAR(span[i].red, 256 - i, 2) << i;
}

TEST(GradientFill, AntialiasFactorDoesNotChangeColours) {
    // The factor changes only the device matrix, so the same pixel coordinates have to give the
    // same colour, give or take one for rounding.
    GradientFixture one, four;
    RenderFill* a = one.make(0x10, 1, 40, 300, 50, 50);
    RenderFill* b = four.make(0x10, 4, 40, 300, 50, 50);
    for (int x = -10; x < 200; x += 11)
        EXPECT_NEAR(a->pixelProc(*a, x, 33).red, b->pixelProc(*b, x, 33).red, 1) << x;
}

TEST(GradientFill, NoRecordsOrNoContextKeepsTheSolidColour) {
    RasterContext context;
    RenderFill empty;
    empty.context = &context;
    empty.kind = kFillGradient;
    empty.colour = {0, 0, 255, 255};
    prepareFill(empty, Matrix());
    EXPECT_EQ(empty.pixelProc, solidPixel);
    // Has records but no context, and so no pools to take a paint record from; paint stays null.
    // The fill above is the reverse case, a context without records.
    RenderFill detached;
    detached.kind = kFillGradient;
    detached.gradient = records({{0, makeRgba(1, 2, 3)}});
    prepareFill(detached, Matrix());
    EXPECT_EQ(detached.pixelProc, solidPixel);
    EXPECT_EQ(detached.paint, nullptr);
}

TEST(GradientFill, PaintRecordsGoBackWithTheirFills) {
    GradientFixture f;
    f.make(0x10, 1, 0, 100, 0, 0);
    EXPECT_EQ(f.pools.paints.liveCount(), 1);
    // A second preparation must reuse or replace the paint record, or each one would leave another
    // live in the pool.
    prepareFill(*f.fill, Matrix());  // prepared again: one record still
    EXPECT_EQ(f.pools.paints.liveCount(), 1);
    f.pools.freeFill(f.fill);
    // Keeps the fixture's destructor from freeing the same fill twice.
    f.fill = nullptr;
    EXPECT_EQ(f.pools.paints.liveCount(), 0);
}

}  // namespace
}  // namespace vexel
