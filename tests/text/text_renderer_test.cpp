// The text renderer seam: the embedded variant measures and maps with the font's layout
// and draws the glyphs a static text would; the device variant draws a system font's
// outlines inside the box its metrics give.
#include "core/text/text_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/graphics/pixel_buffer.h"
#include "core/graphics/raster_context.h"
#include "core/text/static_text.h"
#include "host/platform/device_fonts.h"
#include "tests/text/text_fixtures.h"

// Fontconfig keeps its configuration cache for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace vexel {
namespace {

using namespace vexel::testing;

// A font read straight from the writer's tag body.
struct OwnedFont {
    // The font is parsed from these bytes, so they live beside it; members are destroyed in
    // reverse order, which lets the font go first.
    std::vector<uint8_t> body;
    Font font;
    explicit OwnedFont(const writer::FontDefinition& def) : body(writer::font2Body(def)) {
        readFont(def.id, kFontTagV2, body.data(), int32_t(body.size()), 7, font);
    }
};

// Gives null for an id other than its font's. It keeps a reference, so the font must outlive it.
class OneFont final : public FontSource {
public:
    explicit OneFont(const Font& font) : font(font) {}
    const Font* fontById(uint16_t id) const override { return id == font.id ? &font : nullptr; }
    const Font& font;
};

// Draws what `add` builds into a 200 x 60 buffer and returns its pixels.
template <class Add>
std::vector<uint32_t> render(Add add) {
    PixelBuffer buffer;
    buffer.allocate(200, 60, kFormatBgra32);
    RasterContext context;
    context.setAntialias(4);
    context.setBuffer(&buffer);
    TextDrawTarget target;
    target.context = &context;
    // In 16.16 the scale is about 0.2, so 20 twips become 4 quarter pixels, one whole pixel; it
    // has to agree with the antialias factor of 4 set above.
    target.toDevice.setScale(13107, 13107);  // twips to quarter pixels
    EdgeList list;
    target.out = &list;
    add(target);
    EXPECT_TRUE(context.beginFrame({0, 0, buffer.width, buffer.height}));
    context.addObjectEdges(list.edges, list.fills, nullptr);
    context.scan();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < buffer.height; ++y)
        for (int x = 0; x < buffer.width; ++x) {
            const RgbaWide c = buffer.pixelAt(x, y);
            pixels.push_back(makeRgba(c.red, c.green, c.blue, c.alpha));
        }
    // The edges go back to the context's pools, so this has to come after the scan and while the
    // context still exists.
    freeEdgeList(context.pools(), list);
    return pixels;
}

TEST(EmbeddedTextRenderer, MetricsAdvancesAndGlyphMapping) {
    // Advances are 700, 800 and 900 on a 1024 em: at height 512 the A gives 700 * 512 / 1024 =
    // 350, and a negative height measures the same. At height 100 it gives 68.36, cut to 68; with
    // small text set, version 7 makes that 80 while version 6 leaves 68. X adds nothing.
    struct Case {
        uint8_t flags;
        int version;
        int32_t height;
        int32_t measured;  // "ABXC": X is not in the font
    } cases[] = {
        {0, 7, 512, 350 + 400 + 450},
        {0, 7, -512, 350 + 400 + 450},
        {kFontSmallText, 7, 100, 80 + 80 + 100},  // 68, 78, 87 rounded up to twentieths
        {kFontSmallText, 6, 100, 68 + 78 + 87},
    };
    for (const Case& c : cases) {
        writer::FontDefinition def = threeGlyphFont(1);
        def.flags = c.flags;
        OwnedFont f(def);
        EmbeddedTextRenderer r(f.font);
        r.prepare(c.version);
        TextStyleRequest style;
        style.height = c.height;
        ASSERT_TRUE(r.selectStyle(style));
        const std::u16string text = u"ABXC";
        EXPECT_EQ(r.measureRun(text.data(), 4), c.measured) << int(c.flags) << " v" << c.version;
        uint16_t glyphs[4];
        // The count includes characters the font lacks: X keeps its slot as kNoGlyph, so C is
        // still found at index 3.
        EXPECT_EQ(r.mapGlyphs(text.data(), 4, glyphs), 4);
        EXPECT_EQ(glyphs[0], 0);
        EXPECT_EQ(glyphs[2], kNoGlyph);
        EXPECT_EQ(glyphs[3], 2);
        EXPECT_EQ(r.embeddedFont(), &f.font);
        EXPECT_EQ(r.styleHeight(), c.height);
        if (c.height == 512) {
            const TextMetrics m = r.metrics();
            EXPECT_EQ(m.ascent, 400);
            EXPECT_EQ(m.descent, 100);
            EXPECT_EQ(m.averageWidth, 250);
        }
    }
}

// A run drawn through the seam is the static text of the same glyphs and advances.
TEST(EmbeddedTextRenderer, RunsDrawAsTheStaticTextOfTheirGlyphs) {
    OwnedFont f(threeGlyphFont(1));
    EmbeddedTextRenderer r(f.font);
    TextStyleRequest style;
    style.height = 600;
    r.selectStyle(style);
    const Rgba colour = makeRgba(20, 40, 200);
    const std::u16string text = u"CA?B";
    // The question mark has no glyph in the font. drawRun must return the width measureRun gives,
    // so a caller can move on by either.
    const auto viaSeam = render([&](TextDrawTarget& t) {
        EXPECT_EQ(r.drawRun(t, text.data(), int32_t(text.size()), {200, 900}, colour), r.measureRun(text.data(), 4));
    });
    writer::StaticTextDefinition def;
    def.records = {writer::TextRecord{}};
    def.records[0].font = 1;
    def.records[0].colour = colour;
    def.records[0].x = 200;
    def.records[0].y = 900;
    def.records[0].height = 600;
    // C, A and B are glyphs 2, 0 and 1. The unmapped character is left out, which matches the run
    // only if it takes no room there either.
    for (uint16_t g : {2, 0, 1}) def.records[0].glyphs.push_back({g, r.advance(g)});
    const std::vector<uint8_t> body = writer::staticTextBody(def);
    // StaticText starts after the bounds, so the rectangle is read just to find where it ends; the
    // text points into body, which must stay alive.
    TagReader skip(body.data(), 0, int32_t(body.size()));
    skip.readRect();
    const StaticText st{body.data() + skip.pos, int32_t(body.size()) - skip.pos, kTextTagRgb};
    OneFont fonts(f.font);
    const auto viaText = render([&](TextDrawTarget& t) {
        buildStaticTextEdges(*t.context, st, fonts, t.toDevice, t.colorTransform, *t.out);
    });
    EXPECT_EQ(viaSeam, viaText);
    // Two blank pictures would also compare equal, so enough pixels must hold the full text
    // colour.
    EXPECT_GT(std::count(viaSeam.begin(), viaSeam.end(), colour), 100);
}

TEST(DeviceTextRenderer, RunsDrawInsideTheirBoxAndNothingOutside) {
    FontconfigFontService fonts;
    DeviceTextRenderer r(fonts);
    TextStyleRequest style;
    style.fontName = "_sans";
    style.height = 400;
    ASSERT_TRUE(r.selectStyle(style));
    const TextMetrics m = r.metrics();
    EXPECT_GT(m.ascent, 0);
    EXPECT_GT(m.descent, 0);
    const std::u16string text = u"Wide text";
    const int32_t width = r.measureRun(text.data(), int32_t(text.size()));
    EXPECT_GT(width, 1000);
    const Point origin{200, 800};
    const Rgba red = makeRgba(255, 0, 0);
    const auto pixels = render([&](TextDrawTarget& t) {
        EXPECT_EQ(r.drawRun(t, text.data(), int32_t(text.size()), origin, red), width);
    });
    // An empty drawing gives the background value; a pixel that differs from it counts as ink,
    // faint edge pixels included.
    const uint32_t background = render([](TextDrawTarget&) {})[0];
    int inked = 0;
    // Pixels are compared in twips, 20 to a pixel. The box runs from origin.x across the measured
    // width, and from the ascent above the baseline at y 800 to the descent below it, since y
    // grows downwards.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            if (pixels[size_t(y * 200 + x)] == background) continue;
            ++inked;
            // A pixel of slack for anti-aliased edges.
            EXPECT_GE(x * 20, origin.x - 40);
            EXPECT_LE(x * 20, origin.x + width + 40);
            EXPECT_GE(y * 20, origin.y - m.ascent - 40);
            EXPECT_LE(y * 20, origin.y + m.descent + 40);
        }
    EXPECT_GT(inked, 100);
    style.fontName = nullptr;
    EXPECT_EQ(r.measureRun(text.data(), 0), 0);
}

}  // namespace
}  // namespace vexel
