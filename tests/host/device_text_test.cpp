// Device text drawn through the rasterizer: a string in an installed system font covers
// pixels only inside the box its metrics and advance give, and enough of them to be text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/graphics/pixel_buffer.h"
#include "core/graphics/raster_context.h"
#include "core/text/device_text.h"
#include "host/platform/device_fonts.h"

namespace vexel {
namespace {

struct Coverage {
    int covered = 0;
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
};

Coverage drawString(FontconfigFontService& fonts, const char* name, const char* text,
                    DeviceFontMetrics& metrics, int32_t& advance) {
    DeviceFontRequest request;
    request.name = name;
    request.height = 400;  // 20 px
    request.version = 7;
    request.script = TextScript::latin;
    DeviceFont* font = fonts.createDeviceFont(request);
    EXPECT_NE(font, nullptr) << name;
    Coverage c;
    if (!font) return c;
    metrics = fonts.fontMetrics(font);

    PixelBuffer buffer;
    buffer.allocate(400, 60, kFormatBgra32);
    RasterContext context;
    context.setAntialias(4);
    context.setBuffer(&buffer);
    DeviceTextRun run;
    run.font = font;
    run.text = DeviceString(text, int32_t(std::strlen(text)));
    run.origin = {200, 800};  // 10 px right, baseline 40 px down
    run.colour = makeRgba(255, 0, 0);
    Matrix toDevice;
    toDevice.setScale(13107, 13107);  // twips to quarter pixels: 4/20
    EdgeList list;
    advance = buildDeviceTextEdges(context, fonts, run, toDevice, ColorTransform(), list);
    EXPECT_NE(list.edges, nullptr);
    EXPECT_TRUE(context.beginFrame({0, 0, buffer.width, buffer.height}));
    context.addObjectEdges(list.edges, list.fills, nullptr);
    context.scan();
    for (int y = 0; y < buffer.height; ++y) {
        for (int x = 0; x < buffer.width; ++x) {
            if (buffer.pixelAt(x, y).red < 64) continue;
            ++c.covered;
            c.minX = std::min(c.minX, x), c.maxX = std::max(c.maxX, x);
            c.minY = std::min(c.minY, y), c.maxY = std::max(c.maxY, y);
        }
    }
    freeEdgeList(context.pools(), list);
    fonts.releaseFont(font);
    return c;
}

TEST(DeviceText, StringsCoverPixelsInsideTheirBox) {
    FontconfigFontService fonts;
    for (const char* name : {"_sans", "_serif", "_typewriter"}) {
        SCOPED_TRACE(name);
        DeviceFontMetrics m;
        int32_t advance = 0;
        Coverage c = drawString(fonts, name, "HxgH", m, advance);
        ASSERT_GT(advance, 0);
        // Inside the pen box: from the origin to the advance, ascent above and descent
        // below the baseline (one pixel of anti-aliasing allowed around it).
        EXPECT_GE(c.minX, 10 - 1);
        EXPECT_LE(c.maxX, 10 + advance / 20 + 1);
        EXPECT_GE(c.minY, 40 - m.ascent / 20 - 1);
        EXPECT_LE(c.maxY, 40 + m.descent / 20 + 1);
        // The capital H reaches well above the baseline and the g below it.
        EXPECT_LE(c.maxY - 40, m.descent / 20 + 1);
        EXPECT_LT(c.minY, 40 - 10);
        EXPECT_GT(c.maxY, 40);
        // Four glyphs of 20 px leave a good number of pixels, far fewer than the box.
        int box = (advance / 20) * ((m.ascent + m.descent) / 20);
        EXPECT_GT(c.covered, 60);
        EXPECT_LT(c.covered, box);
    }
}

}  // namespace
}  // namespace vexel
