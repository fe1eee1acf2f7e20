// The display walk through a real player: stacking across depths and sprites, clip layers,
// inherited colour transforms, outline caching and the bounds used for invalidation.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "core/movie/display_render.h"
#include "core/movie/player.h"
#include "host/headless/headless_host.h"
#include "tools/moviewriter/bitmaps.h"
#include "tools/moviewriter/definitions.h"
#include "tools/moviewriter/display.h"
#include "tools/moviewriter/movie_writer.h"
#include "tools/moviewriter/shapes.h"

namespace vexel {
namespace {

using writer::FillStyle;
using writer::MovieWriter;
using writer::Place2;
using writer::ShapeBuilder;

constexpr Rgba kRed = makeRgba(255, 0, 0);
constexpr Rgba kGreen = makeRgba(0, 255, 0);
constexpr Rgba kBlue = makeRgba(0, 0, 255);
constexpr Rgba kWhite = makeRgba(255, 255, 255);

// A 100 x 100 pixel stage (2000 twips square), white background.
writer::MovieHeader smallStage() {
    writer::MovieHeader h;
    h.stage = Rect::make(0, 2000, 0, 2000);
    return h;
}

// A filled rectangle in pixels (times 20 for twips).
void defineRect(MovieWriter& w, uint16_t id, int x0, int y0, int x1, int y1, Rgba colour) {
    ShapeBuilder s(2);
    s.setFill0(s.addFill(FillStyle::solid(colour)));
    s.rect(x0 * 20, y0 * 20, x1 * 20, y1 * 20);
    s.writeTag(w, id);
}

void place(MovieWriter& w, uint16_t id, uint16_t depth, const Matrix* m = nullptr,
           const ColorTransform* ct = nullptr, int clipDepth = -1) {
    Place2 p;
    p.depth = depth;
    p.characterId = id;
    p.matrix = m;
    p.colorTransform = ct;
    p.clipDepth = clipDepth;
    writer::placeObject2(w, p);
}

void move(MovieWriter& w, uint16_t depth, const Matrix& m) {
    Place2 p;
    p.depth = depth;
    p.move = true;
    p.matrix = &m;
    writer::placeObject2(w, p);
}

Matrix translation(int px, int py) {
    Matrix m;
    m.tx = px * 20;
    m.ty = py * 20;
    return m;
}

struct Rig {
    HeadlessHost host;
    Player player{&host};
    HeadlessDriver driver{host, player};

    void load(const std::function<void(MovieWriter&)>& tags, const writer::MovieHeader& header = smallStage()) {
        MovieWriter w(header);
        writer::backgroundColour(w, kWhite);
        tags(w);
        auto bytes = w.finish();
        player.level0.load(bytes.data(), int32_t(bytes.size()), 0, kLoadKeepOpen);
        player.updateScreen();
    }
    void nextFrame() { driver.advanceFrames(1); }
    Rgba at(int x, int y) const {
        const RgbaWide c = host.buffer->pixelAt(x, y);
        return makeRgba(c.red, c.green, c.blue, c.alpha);
    }
};

// Later depths lie above earlier ones, and a sprite's children sit at the sprite's depth.
TEST(DisplayRender, StackingAcrossDepthsAndNestedSprites) {
    Rig rig;
    rig.load([](MovieWriter& w) {
        defineRect(w, 1, 0, 0, 60, 60, kRed);
        defineRect(w, 2, 40, 40, 100, 100, kBlue);
        defineRect(w, 3, 20, 0, 80, 30, kGreen);
        MovieWriter sprite;
        place(sprite, 3, 1);
        sprite.showFrame();
        writer::defineSprite(w, 10, sprite);
        place(w, 2, 3);    // blue above red
        place(w, 1, 2);    // red placed later but deeper
        place(w, 10, 1);   // the sprite's green lies under both
        MovieWriter top;   // a second sprite above everything at depth 9
        place(top, 3, 1, nullptr);
        top.showFrame();
        writer::defineSprite(w, 11, top);
        const Matrix down = translation(0, 60);
        place(w, 11, 9, &down);
        w.showFrame();
    });
    struct Case {
        int x, y;
        Rgba expected;
    } cases[] = {
        {10, 10, kRed},    // red only
        {50, 50, kBlue},   // blue over red
        {70, 10, kGreen},  // green of the low sprite where nothing covers it
        {30, 10, kRed},    // red over the low sprite's green
        {50, 70, kGreen},  // the high sprite's green over blue
        {90, 95, kBlue},
        {5, 95, kWhite},
    };
    for (const Case& c : cases) EXPECT_EQ(rig.at(c.x, c.y), c.expected) << c.x << "," << c.y;
}

// A mask clips the depths up to its clip depth, is never drawn itself, and leaves deeper
// and later depths alone; a sprite can serve as the mask too.
TEST(DisplayRender, ClipLayerMasksOnlyTheDepthsItCovers) {
    for (bool spriteMask : {false, true}) {
        Rig rig;
        rig.load([&](MovieWriter& w) {
            defineRect(w, 1, 0, 0, 50, 100, kGreen);  // the mask: left half
            defineRect(w, 2, 0, 0, 100, 40, kRed);    // clipped
            defineRect(w, 3, 0, 60, 100, 100, kBlue); // above the clipped range
            defineRect(w, 4, 80, 0, 100, 100, kGreen);  // below the mask's depth
            uint16_t maskId = 1;
            if (spriteMask) {
                MovieWriter sprite;
                place(sprite, 1, 1);
                sprite.showFrame();
                writer::defineSprite(w, 20, sprite);
                maskId = 20;
            }
            place(w, 4, 1);
            place(w, maskId, 2, nullptr, nullptr, 3);
            place(w, 2, 3);
            place(w, 3, 4);
            w.showFrame();
        });
        struct Case {
            int x, y;
            Rgba expected;
        } cases[] = {
            {20, 20, kRed},    // inside the mask
            {60, 20, kWhite},  // clipped away, the mask itself not drawn
            {90, 20, kGreen},  // the depth below the mask is not clipped
            {20, 50, kWhite},  // the mask shape is never drawn
            {60, 80, kBlue},   // a depth past the clip depth is drawn everywhere
        };
        for (const Case& c : cases)
            EXPECT_EQ(rig.at(c.x, c.y), c.expected) << (spriteMask ? "sprite " : "shape ") << c.x << "," << c.y;
    }
}

// A parent's colour transform applies after the child's own: mult then add differs from
// add then mult.
TEST(DisplayRender, ParentColourTransformsApplyAfterTheChildsOwn) {
    Rig rig;
    rig.load([](MovieWriter& w) {
        defineRect(w, 1, 0, 0, 100, 100, makeRgba(100, 0, 0));
        ColorTransform half;
        half.rMult = 128;
        half.classify();
        ColorTransform plus;
        plus.rAdd = 100;
        plus.bAdd = 40;
        plus.classify();
        MovieWriter inner;
        place(inner, 1, 1, nullptr, &half);
        inner.showFrame();
        writer::defineSprite(w, 10, inner);
        MovieWriter outer;
        place(outer, 10, 1, nullptr, &plus);
        outer.showFrame();
        writer::defineSprite(w, 11, outer);
        place(w, 11, 1);
        w.showFrame();
    });
    EXPECT_EQ(rig.at(50, 50), makeRgba(150, 0, 40));
}

// Moving an instance decodes it again and repaints both places; a frame that leaves it
// alone reuses the outline; removing it frees the outline.
TEST(DisplayRender, MovedInstanceIsDecodedAgain) {
    Rig rig;
    rig.load([](MovieWriter& w) {
        defineRect(w, 1, 0, 0, 20, 20, kRed);
        place(w, 1, 1);
        w.showFrame();
        w.showFrame();
        const Matrix right = translation(50, 0);
        move(w, 1, right);
        w.showFrame();
        writer::removeObject2(w, 1);
        w.showFrame();
    });
    DisplayRenderer& renderer = rig.player.displayRenderer;
    EXPECT_EQ(rig.at(10, 10), kRed);
    EXPECT_EQ(renderer.cachedInstances(), 1);
    const int32_t decoded = renderer.decodeCount;
    rig.nextFrame();
    EXPECT_EQ(renderer.decodeCount, decoded) << "an unchanged instance keeps its outline";
    rig.nextFrame();
    EXPECT_GT(renderer.decodeCount, decoded);
    EXPECT_EQ(rig.at(10, 10), kWhite);
    EXPECT_EQ(rig.at(60, 10), kRed);
    rig.nextFrame();
    EXPECT_EQ(rig.at(60, 10), kWhite);
    EXPECT_EQ(renderer.cachedInstances(), 0);
    EXPECT_EQ(renderer.rasterContext().pools().liveEdges(), 0);
    EXPECT_EQ(renderer.rasterContext().pools().liveFills(), 0);
}

// Every pixel an instance changes lies inside its drawnBounds (sub-pixels over the factor),
// whatever the quality; strokes and rotation included.
TEST(DisplayRender, DrawnBoundsContainTheDrawnPixels) {
    for (int quality : {kQualityLow, kQualityMedium, kQualityHigh}) {
        Rig rig;
        rig.player.frameDriver.quality = quality;
        rig.load([](MovieWriter& w) {
            ShapeBuilder s(2);
            s.setFill0(s.addFill(FillStyle::solid(kBlue)));
            s.setLine(s.addLine({120, kRed}));
            s.moveTo(0, 0);
            s.lineTo(600, 100);
            s.curveTo(700, 500, 200, 600);
            s.lineTo(0, 0);
            s.writeTag(w, 1);
            Matrix m;
            m.setRotation(30 << 16);
            m.tx = 800;
            m.ty = 300;
            place(w, 1, 1, &m);
            w.showFrame();
        });
        const DisplayObject* shape = rig.player.frameDriver.stage.root.firstChild->firstChild;
        ASSERT_NE(shape, nullptr);
        ASSERT_TRUE(shape->hasDrawnBounds);
        const int a = antialiasForQuality(quality);
        const Rect& b = shape->drawnBounds;
        int drawn = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                if (rig.at(x, y) == kWhite) continue;
                ++drawn;
                EXPECT_TRUE(x >= b.xmin / a && x <= b.xmax / a && y >= b.ymin / a && y <= b.ymax / a)
                    << "quality " << quality << " pixel " << x << "," << y;
            }
        }
        EXPECT_GT(drawn, 200) << quality;
    }
}

// Freeing a bitmap while a drawn shape's cached fill samples it: the cache lets go first,
// and the shape draws again with the placeholder colour of a missing bitmap.
TEST(DisplayRender, FreedBitmapLeavesNoCachedFillBehind) {
    Rig rig;
    rig.load([](MovieWriter& w) {
        writer::LosslessBitmap green;
        green.format = 5;
        green.width = green.height = 2;
        for (int i = 0; i < 4; ++i) green.data.insert(green.data.end(), {255, 0, 255, 0});
        writer::defineBitsLossless(w, 1, green, true);
        ShapeBuilder s(2);
        Matrix scale;
        scale.setScale(50 * 20 * kFixedOne / 2, 50 * 20 * kFixedOne / 2);
        s.setFill0(s.addFill(FillStyle::bitmap(1, scale, 0x43)));
        s.rect(0, 0, 1000, 1000);
        s.writeTag(w, 2);
        place(w, 2, 1);
        w.showFrame();
        writer::freeCharacter(w, 1);
        w.showFrame();
        w.showFrame();
    });
    EXPECT_EQ(rig.at(25, 25), kGreen);
    rig.nextFrame();
    rig.nextFrame();
    EXPECT_EQ(rig.at(25, 25), kRed) << "a fill of a missing bitmap is opaque red";
    EXPECT_EQ(rig.at(75, 75), kWhite);
}

// The texel of a 4 x 2 bitmap that pixel `p` of an axis samples when the bitmap starts at
// pixel 10 of a 240 pixel wide movie shown `window` pixels wide: the texel holding the
// pixel's corner, clamped or repeated outside the bitmap.
int texelOnAxis(int p, int window, int size, bool clipped) {
    const int numerator = 240 * p - 10 * window;
    const int t = numerator >= 0 ? numerator / window : -((window - 1 - numerator) / window);
    return clipped ? std::clamp(t, 0, size - 1) : ((t % size) + size) % size;
}

// A 240 x 180 movie shown `width` pixels wide at `quality`, with one shape past the stage's
// edges filled by a `w` x `h` bitmap of `texel` colours whose texels are `twipsPerTexel` wide
// and whose origin lies at (10, 10) pixels of the movie.
void loadBitmapOverStage(Rig& rig, int quality, int version, int width, int w, int h,
                         const std::function<Rgba(int, int)>& texel, int twipsPerTexel, uint8_t type) {
    rig.player.frameDriver.quality = quality;
    rig.host.fixedClientSize = true;
    rig.host.clientWidth = width;
    // An even height: centring an odd one puts the stage's top a pixel up at factor 1.
    rig.host.clientHeight = (width * 3 / 4 + 1) & ~1;
    writer::MovieHeader header;
    header.version = version;
    header.stage = Rect::make(0, 4800, 0, 3600);
    rig.load([&](MovieWriter& movie) {
        writer::LosslessBitmap bitmap;
        bitmap.width = w;
        bitmap.height = h;
        for (int i = 0; i < w * h; ++i) {
            const Rgba c = texel(i % w, i / w);
            bitmap.data.insert(bitmap.data.end(), {255, uint8_t(rgbaRed(c)), uint8_t(rgbaGreen(c)), uint8_t(rgbaBlue(c))});
        }
        writer::defineBitsLossless(movie, 1, bitmap, false);
        Matrix m;
        m.setScale(twipsPerTexel * kFixedOne, twipsPerTexel * kFixedOne);
        m.tx = m.ty = 200;
        ShapeBuilder s(2);
        s.setFill0(s.addFill(FillStyle::bitmap(1, m, type)));
        s.rect(-200, -200, 5000, 3800);  // past the stage, so no window pixel is an edge pixel
        s.writeTag(movie, 2);
        place(movie, 2, 1);
        movie.showFrame();
    }, header);
}

const Rgba kTexelColours[4] = {kRed, kGreen, kBlue, makeRgba(0, 0, 0)};

// A 4 x 2 bitmap at natural size at (10, 10) pixels of the movie, shown at every quality, at
// window sizes from 0.4 to 4 times the movie's and in both orders of the fill mapping: the
// pixel whose corner lies on a texel's edge samples that texel, so the bitmap starts on the
// pixel at its origin, and a repeating fill keeps its texels on their pixels across the
// whole window.
TEST(DisplayRender, NaturalSizeBitmapTexelsStartOnThePixelsAtTheirEdges) {
    auto texel = [](int x, int y) { return kTexelColours[(x + 2 * y) % 4]; };  // the second row turned by two
    const int widths[] = {96, 120, 144, 180, 192, 240, 264, 288, 300, 360, 480, 624, 720, 960};
    for (int quality : {kQualityLow, kQualityMedium, kQualityHigh})
        for (int version : {6, 7})
            for (int width : widths)
                for (uint8_t type : {uint8_t(0x43), uint8_t(0x42)}) {
                    SCOPED_TRACE(::testing::Message() << "quality " << quality << " version " << version << " window "
                                                      << width << " type " << int(type));
                    Rig rig;
                    loadBitmapOverStage(rig, quality, version, width, 4, 2, texel, 20, type);
                    ASSERT_NE(rig.host.buffer, nullptr);
                    const bool clipped = type & 0x01;
                    const int origin = (10 * width + 239) / 240;
                    // Clamped texels repeat outside the bitmap, so a few pixels past its edges tell all.
                    const int first = clipped ? origin - 2 : 0;
                    const int lastX = clipped ? (14 * width + 239) / 240 + 2 : width;
                    const int lastY = clipped ? (12 * width + 239) / 240 + 2 : rig.host.clientHeight;
                    for (int p = first; p < lastX; p++)
                        EXPECT_EQ(rig.at(p, origin), texel(texelOnAxis(p, width, 4, clipped), 0)) << "x " << p;
                    for (int p = first; p < lastY; p++)
                        EXPECT_EQ(rig.at(origin, p), texel(0, texelOnAxis(p, width, 2, clipped))) << "y " << p;
                }
}

// A smoothed 4 x 4 bitmap two window pixels per texel, in a window half the movie's size
// where the stage scale rounds above its exact value (3277 and 6554 for 3276.8 and 6553.6):
// a pixel whose corner lies on a texel's corner shows that texel alone, and one half way
// between two texels of a row shows both in equal parts.
TEST(DisplayRender, SmoothedBitmapShowsWholeTexelsAtTheirCorners) {
    auto texel = [](int x, int y) { return kTexelColours[(x + y) % 4]; };
    auto half = [](Rgba a, Rgba b) {
        auto mix = [](uint32_t p, uint32_t q) { return (4 * p + 4 * q) >> 3; };
        return makeRgba(mix(rgbaRed(a), rgbaRed(b)), mix(rgbaGreen(a), rgbaGreen(b)), mix(rgbaBlue(a), rgbaBlue(b)));
    };
    for (int quality : {kQualityMedium, kQualityHigh})
        for (int version : {6, 7}) {
            SCOPED_TRACE(::testing::Message() << "quality " << quality << " version " << version);
            Rig rig;
            loadBitmapOverStage(rig, quality, version, 120, 4, 4, texel, 80, 0x41);
            ASSERT_NE(rig.host.buffer, nullptr);
            const int origin = 5;
            for (int j = 0; j < 4; j++)
                for (int i = 0; i < 4; i++) {
                    EXPECT_EQ(rig.at(origin + 2 * i, origin + 2 * j), texel(i, j)) << "texel " << i << "," << j;
                    if (i == 3) continue;
                    EXPECT_EQ(rig.at(origin + 2 * i + 1, origin + 2 * j), half(texel(i, j), texel(i + 1, j)))
                        << "between " << i << " and " << i + 1 << " in row " << j;
                }
        }
}

}  // namespace
}  // namespace vexel
