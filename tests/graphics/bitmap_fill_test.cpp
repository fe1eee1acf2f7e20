/*
 * Samples bitmap fills pixel by pixel and in spans, and compares the colours with values worked
 * out by hand. A fixture owns a small bitmap and a raster context, fills in a RenderFill from the
 * context's pools and passes it to prepareFill, which sets up the paint record and the pixel and
 * span procedures the tests then call. The last test takes the longer way, from written tags
 * through defineShape and decodeShape to the fills of an edge list. Fills go back to their pools
 * while the context is still alive.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/graphics/bitmap_fill.h"
#include "core/graphics/bitmap_image.h"
#include "core/graphics/fill_paint.h"
#include "core/graphics/fill_procs.h"
#include "core/graphics/raster_context.h"
#include "core/graphics/shape.h"
#include "tests/graphics/bitmap_test_support.h"
#include "tools/moviewriter/shapes.h"

namespace vexel {
namespace {

using testing::bgra;

constexpr uint32_t kRed = bgra(255, 0, 0), kGreen = bgra(0, 255, 0), kBlue = bgra(0, 0, 255),
                   kWhite = bgra(255, 255, 255);

// Alpha is cast before the shift because 255 << 24 does not fit a signed int.
uint32_t pack(RgbaWide c) { return c.blue | c.green << 8 | c.red << 16 | uint32_t(c.alpha) << 24; }

// A 2 x 2 bitmap (red, green / blue, white) drawn `scale` device pixels per bitmap pixel.
struct BitmapFixture {
    RasterContext context;
    BitmapCharacter bitmap;
    // Holds one fill, so make is called once per fixture; a second call would overwrite the
    // pointer and the first fill would not be returned.
    RenderFill* fill = nullptr;

    explicit BitmapFixture(std::initializer_list<uint32_t> texels = {kRed, kGreen, kBlue, kWhite}, int w = 2, int h = 2) {
        bitmap.image.allocate(kPixels32Bit, w, h);
        int i = 0;
        for (uint32_t t : texels) {
            std::memcpy(bitmap.image.row(i / w) + 4 * (i % w), &t, 4);
            i++;
        }
    }
    // Runs before the members are destroyed, so the pools and the bitmap still exist. A test that
    // frees the fill itself has to set the pointer to null first.
    ~BitmapFixture() {
        if (fill) context.pools().freeFill(fill);
    }

    // scale is in device pixels per bitmap pixel, and the matrix multiplies it by the antialias
    // factor because it maps to sub-pixels: scale 4 at factor 4 gives 16 sub-pixels per bitmap
    // pixel. The coordinates given to at are still whole pixels.
    RenderFill* make(uint8_t type, int factor, double scale, Fixed rotate = 0, ColorTransform ct = {}) {
        context.setAntialias(factor);
        fill = context.pools().newFill();
        fill->context = &context;
        fill->kind = kFillBitmap;
        fill->typeByte = type;
        fill->bitmap = &bitmap;
        fill->colorTransform = ct;
        // One bitmap pixel per twip keeps the mapping exact.
        fill->fillMatrix.setIdentity();
        Matrix device;
        device.setScale(Fixed(scale * factor * kFixedOne), Fixed(scale * factor * kFixedOne));
        if (rotate) {
            Matrix r;
            r.setRotation(rotate);
            device = concat(r, device);
        }
        // Comes last because it works from the fields set above; changing the fill afterwards
        // calls for another prepareFill.
        prepareFill(*fill, device);
        return fill;
    }
    uint32_t at(int x, int y) const { return pack(fill->pixelProc(*fill, x, y)); }
};

TEST(BitmapFill, BilinearWeights) {
    // fx and fy count eighths of a texel, and the weights belong to the texel itself, its right
    // neighbour, the one below and the diagonal one. They are whole numbers, so (2, 6), exactly
    // 1.5, 0.5, 4.5 and 1.5, can only be approximated.
    const struct {
        int fx, fy;
        uint8_t w[4];
    } cases[] = {{0, 0, {8, 0, 0, 0}}, {4, 4, {2, 2, 2, 2}}, {4, 0, {4, 4, 0, 0}}, {2, 6, {2, 1, 3, 2}}, {8, 8, {0, 0, 0, 8}}};
    for (const auto& c : cases) {
        uint8_t w[4];
        bilinearWeights(c.fx, c.fy, w);
        EXPECT_EQ(0, std::memcmp(w, c.w, 4)) << c.fx << "," << c.fy << ": " << int(w[0]) << " " << int(w[1]) << " "
                                             << int(w[2]) << " " << int(w[3]);
    }
    // A total other than 8 would brighten or darken even a bitmap of one colour.
    for (int fx = 0; fx <= 8; fx++)
        for (int fy = 0; fy <= 8; fy++) {
            uint8_t w[4];
            bilinearWeights(fx, fy, w);
            EXPECT_EQ(w[0] + w[1] + w[2] + w[3], 8);
        }
}

TEST(BitmapFill, NearestAndBilinearOnATwoByTwoBitmap) {
    BitmapFixture nearest;
    nearest.make(0x43, 4, 4.0);  // clipped, not smoothed, 4 pixels per texel
    EXPECT_EQ(nearest.at(1, 1), kRed);
    EXPECT_EQ(nearest.at(5, 1), kGreen);
    EXPECT_EQ(nearest.at(1, 6), kBlue);
    EXPECT_EQ(nearest.at(7, 7), kWhite);

    BitmapFixture smooth;
    // Four pixels per texel make each pixel two eighths, so x = 1 gives fx = 2. Blends are cut
    // down and not rounded: 255 * 6 / 8 = 191.25 gives 191, 255 * 2 / 8 = 63.75 gives 63.
    smooth.make(0x41, 4, 4.0);  // clipped, smoothed
    EXPECT_EQ(smooth.at(0, 0), kRed);                       // fx = fy = 0
    EXPECT_EQ(smooth.at(2, 0), bgra(127, 127, 0));          // half way to green
    EXPECT_EQ(smooth.at(2, 2), bgra(127, 127, 127));        // the four texels equally
    EXPECT_EQ(smooth.at(1, 0), bgra(191, 63, 0));           // weights 6 and 2
    EXPECT_EQ(smooth.at(6, 6), kWhite);                     // past the last texel: the edge
}

TEST(BitmapFill, ClippedExtendsEdgesRepeatingTiles) {
    BitmapFixture clipped, repeating;
    clipped.make(0x43, 1, 1.0);
    repeating.make(0x42, 1, 1.0);
    // Clipped coordinates are clamped to 0..1, repeating ones taken modulo 2 with a result that is
    // never negative. For (100, -7) that means texel (1, 0), green, when clipped and (0, 1), blue,
    // when repeating. A plain % would give -1 for -7.
    const struct {
        int x, y;
        uint32_t clipped, repeating;
    } cases[] = {{-3, 0, kRed, kGreen},   {-1, 0, kRed, kGreen}, {2, 0, kGreen, kRed},  {5, 1, kWhite, kWhite},
                 {0, -1, kRed, kBlue},    {-2, -2, kRed, kRed},  {3, 3, kWhite, kWhite}, {100, -7, kGreen, kBlue}};
    for (const auto& c : cases) {
        EXPECT_EQ(clipped.at(c.x, c.y), c.clipped) << c.x << "," << c.y;
        EXPECT_EQ(repeating.at(c.x, c.y), c.repeating) << c.x << "," << c.y;
    }
}

TEST(BitmapFill, SpansMatchPixelsAcrossEdgesAndRotations) {
    const struct {
        uint8_t type;
        int factor;
        double scale;
        Fixed rotate;
    } cases[] = {{0x43, 1, 1.0, 0}, {0x42, 1, 1.0, 0}, {0x43, 4, 3.5, 30 << 16}, {0x42, 4, 2.25, -70 << 16},
                 {0x41, 4, 3.5, 30 << 16}, {0x40, 2, 0.7, 200 << 16}, {0x40, 4, 5.0, 0}, {0x42, 1, 0.3, 45 << 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << int(c.type) << " scale " << c.scale << " angle " << (c.rotate >> 16));
        // Three texels across, so wrapping cannot be done by masking bits.
        BitmapFixture f({kRed, kGreen, kBlue, kWhite, kBlue, kRed}, 3, 2);
        RenderFill* fill = f.make(c.type, c.factor, c.scale, c.rotate);
        for (int row = -9; row < 20; row += 4) {
            RgbaWide span[256];
            // The span starts 40 pixels left of the origin and has to equal the single-pixel
            // result exactly, so stepping along a row may not drift from the directly computed
            // position, even when rotated.
            fill->spanProc(*fill, -40, 256, row, span);
            for (int i = 0; i < 256; i++) ASSERT_EQ(pack(span[i]), f.at(i - 40, row)) << "x " << i - 40 << " row " << row;
        }
    }
}

TEST(BitmapFill, SmoothingDecisions) {
    const struct {
        const char* name;
        uint8_t type;
        int factor;
        double scale;
        bool noSmoothing;
        bool smooth;
    } cases[] = {
        {"scaled at high quality", 0x41, 4, 2.0, false, true},
        {"natural size is never smoothed", 0x41, 4, 1.0, false, false},
        {"mirrored natural size", 0x41, 4, -1.0, false, false},
        {"type asks for no smoothing", 0x43, 4, 2.0, false, false},
        {"factor 1 never smooths", 0x41, 1, 2.0, false, false},
        {"player's no-smoothing flag", 0x41, 4, 2.0, true, false},
    };
    for (const auto& c : cases) {
        BitmapFixture f;
        // Set before make, since the smoothing decision is taken while the fill is prepared.
        f.context.setNoSmoothing(c.noSmoothing);
        f.make(c.type, c.factor, c.scale);
        ASSERT_NE(f.fill->paint, nullptr);
        EXPECT_EQ(f.fill->paint->smooth, c.smooth) << c.name;
    }
}

TEST(BitmapFill, ColourTransformTables) {
    ColorTransform half;
    // 256 is a multiplier of one, so 128 halves alpha: 255 * 128 / 256 gives 127. Red drops to 127
    // too, because colours come out premultiplied.
    half.aMult = 128;
    half.classify();
    BitmapFixture f;
    f.make(0x43, 1, 1.0, 0, half);
    EXPECT_TRUE(f.fill->transparent);
    EXPECT_EQ(f.at(0, 0), bgra(127, 0, 0, 127));

    ColorTransform tint;
    tint.rMult = 0;
    // White at (1, 1) shows the clamp: blue 255 + 100 stops at 255. Alpha is untouched, so the
    // fill stays opaque.
    tint.bAdd = 100;
    tint.classify();
    BitmapFixture g;
    g.make(0x43, 1, 1.0, 0, tint);
    EXPECT_FALSE(g.fill->transparent);
    EXPECT_EQ(g.at(0, 0), bgra(0, 0, 100));
    EXPECT_EQ(g.at(1, 1), bgra(0, 255, 255));

    uint8_t tables[FillPaint::kTableBytes];
    buildColorTables(half, true, tables);
    EXPECT_EQ(tables[3 * 256], 0);  // alpha 0 stays 0
    EXPECT_EQ(tables[1024], 1);
    // Half-transparent premultiplied grey (64 of alpha 128) at half alpha: 64 of alpha 64.
    EXPECT_EQ(applyColorTables(tables, 0x80404040u), 0x40202020u);
    EXPECT_EQ(applyColorTables(tables, 0x00000000u), 0u);
}

TEST(BitmapFill, BitmapWithoutPixelsKeepsThePresetColour) {
    RasterContext context;
    BitmapCharacter empty;  // no tag: it cannot decode
    RenderFill* f = context.pools().newFill();
    f->context = &context;
    f->kind = kFillBitmap;
    f->bitmap = &empty;
    f->colour = {0, 0, 255, 255};
    prepareFill(*f, Matrix());
    EXPECT_EQ(f->pixelProc, solidPixel);
    context.pools().freeFill(f);
}

// The lock protects the pixels the fill procedures read: an owner purging for the bitmap budget
// may free only unlocked images.
TEST(BitmapFill, FillsLockTheirBitmapUntilFreed) {
    BitmapFixture f;
    f.make(0x40, 4, 2.0);
    EXPECT_TRUE(f.bitmap.image.locked());
    f.context.pools().freeFill(f.fill);
    f.fill = nullptr;
    EXPECT_FALSE(f.bitmap.image.locked());
}

// Type 6: the host supplies each pixel; such bitmaps are never smoothed.
class Checker : public HostPixelSource {
public:
    uint32_t pixelAt(int32_t x, int32_t y) override {
        ++asked;
        return (x + y) % 2 ? kWhite : kBlue;
    }
    int asked = 0;
};

TEST(BitmapFill, HostSuppliedPixels) {
    // Declared before the fixture, so it is destroyed after the image that refers to it.
    Checker checker;
    BitmapFixture f;
    f.bitmap.image.attachHost(&checker, 4, 4);
    // Type, factor and scale would all allow smoothing here, so only the host source can be what
    // turns it off.
    f.make(0x40, 4, 3.0);
    EXPECT_FALSE(f.fill->paint->smooth);
    EXPECT_EQ(f.at(0, 0), kBlue);
    EXPECT_EQ(f.at(4, 0), kWhite);   // texel (1, 0)
    EXPECT_EQ(f.at(13, 0), kBlue);   // texel (4, 0) wraps to (0, 0)
    RgbaWide span[16];
    f.fill->spanProc(*f.fill, 0, 16, 3, span);
    EXPECT_EQ(pack(span[3]), kBlue);   // texel (1, 1)
    EXPECT_EQ(pack(span[6]), kWhite);  // texel (2, 1)
    // The three single lookups cannot reach this count alone; the span has to ask the host as
    // well.
    EXPECT_GT(checker.asked, 16);
}

// Through the shape decoder: a fill naming a bitmap of the movie samples it; one naming a
// missing character is opaque red.
TEST(BitmapFill, ShapeFillsNameMovieBitmaps) {
    testing::BitmapMovie movie;
    movie.add(1, [](writer::MovieWriter& w) {
        writer::defineBitsLossless(w, 1, {5, 1, 1, 0, {0xFF, 0, 0, 200}}, false);
    });
    writer::ShapeBuilder shape(2);
    // 20 twips per bitmap pixel and the device scale of 1/20 below cancel out, so one bitmap pixel
    // covers one device pixel.
    const Matrix bitmapScale = [] { Matrix m; m.setScale(20 * kFixedOne, 20 * kFixedOne); return m; }();
    shape.setFill0(shape.addFill(writer::FillStyle::bitmap(1, bitmapScale, 0x43)));
    shape.rect(0, 0, 200, 200);
    shape.setFill0(shape.addFill(writer::FillStyle::bitmap(7, bitmapScale, 0x43)));
    shape.rect(300, 0, 500, 200);
    writer::MovieWriter w;
    shape.writeTag(w, 2);
    const std::vector<uint8_t> tag = w.tags();
    TagReader r(tag.data(), 0, int32_t(tag.size()));
    const int code = r.nextTag(int32_t(tag.size()));
    // Narrows the reader to this tag, so defineShape cannot read beyond its end.
    r.limit = r.tagEnd;
    ShapeDefinition def;
    ASSERT_TRUE(defineShape(r, code, def));

    RasterContext context;
    context.setAntialias(1);
    MovieBitmapResources resources(&movie.dictionary);
    ShapeOptions options;
    options.resources = &resources;
    EdgeList out;
    Matrix device;
    device.setScale(kFixedOne / 20, kFixedOne / 20);
    ASSERT_TRUE(decodeShape(context, def, device, ColorTransform(), kShapeNormal, out, options));
    int bitmaps = 0, reds = 0;
    for (RenderFill* f = out.fills; f; f = f->next) {
        if (f->kind == kFillBitmap) {
            bitmaps++;
            EXPECT_EQ(pack(f->pixelProc(*f, 3, 3)), bgra(0, 0, 200));
        } else {
            reds++;
            EXPECT_EQ(pack(f->colour), bgra(255, 0, 0));
        }
    }
    EXPECT_EQ(bitmaps, 1);
    EXPECT_EQ(reds, 1);
    // Returns the fills walked above to the pools, which the context still owns at this point.
    freeEdgeList(context.pools(), out);
}

}  // namespace
}  // namespace vexel
