/*
 * Measures and draws text runs, either from a movie font's outlines or through the host's font
 * service. Both renderers append to the target's edge and fill lists and finish a run with the
 * shared underline, which goes through drawLine and fillRect. Results depend on state set
 * beforehand: prepare gives the movie version and selectStyle the height and underline, and the
 * device renderer also gets its font handle there. Without a context or an output list, drawing
 * does nothing and runs return 0.
 */
#include "core/text/text_renderer.h"

#include <algorithm>

#include "core/graphics/edge_builder.h"
#include "core/graphics/raster_context.h"
#include "core/text/device_text.h"
#include "core/text/static_text.h"
#include "core/text/text_fill.h"

namespace vexel {

namespace {

// Adds the fill to the target's list; null when the pool is exhausted.
RenderFill* targetFill(TextDrawTarget& target, Rgba colour) {
    RenderFill* fill = newTextFill(*target.context, colour, target.colorTransform);
    if (fill == nullptr) return nullptr;
    fill->next = target.out->fills;
    target.out->fills = fill;
    return fill;
}

// For values of zero or more: 40 stays 40 and 41 becomes 60.
int32_t roundUpToTwenty(int32_t a) { return (a + 19) / 20 * 20; }

// The double remainder keeps rest in 0 to 19 for negative x as well, and halves go up: -7 has rest
// 13 and gives 0, -13 has rest 7 and gives -20, 30 gives 40.
int32_t roundToTwenty(int32_t x) {
    const int32_t rest = ((x % 20) + 20) % 20;
    return rest < 10 ? x - rest : x - rest + 20;
}

}  // namespace

void TextRenderer::fillRect(TextDrawTarget& target, const Rect& box, Rgba colour) {
    if (target.context == nullptr || target.out == nullptr || box.isEmpty()) return;
    RenderFill* fill = targetFill(target, colour);
    if (fill == nullptr) return;
    EdgeBuilder builder;
    builder.pools = &target.context->pools();
    builder.head = &target.out->edges;
    builder.fillA = fill;
    builder.rule = kRuleNonZero;
    builder.clamp = true;
    // The corners run round the box and are transformed one by one, so a rotating matrix gives a
    // turned rectangle, and the modulo below closes the outline.
    const Point corners[4] = {{box.xmin, box.ymin}, {box.xmax, box.ymin}, {box.xmax, box.ymax}, {box.xmin, box.ymax}};
    for (int i = 0; i < 4; ++i) {
        const Point a = transformPoint(target.toDevice, corners[i]);
        const Point b = transformPoint(target.toDevice, corners[(i + 1) % 4]);
        addCurve(builder, lineSegment(a, b));
    }
}

void TextRenderer::drawLine(TextDrawTarget& target, Point from, Point to, int32_t width, Rgba colour) {
    const int32_t half = std::max(width, int32_t(1)) / 2;
    const int32_t rest = std::max(width, int32_t(1)) - half;
    fillRect(target, Rect::make(std::min(from.x, to.x) - half, std::max(from.x, to.x) + rest,
                                std::min(from.y, to.y) - half, std::max(from.y, to.y) + rest),
             colour);
}

// Relies on drawLine centring its width: 20 twips around y + 30 cover y + 20 to y + 40.
void TextRenderer::underline(TextDrawTarget& target, Point origin, int32_t width, Rgba colour) {
    if (!style.underline || width <= 0) return;
    // One pixel below the baseline, a pixel thick.
    drawLine(target, {origin.x, origin.y + 30}, {origin.x + width, origin.y + 30}, 20, colour);
}

bool EmbeddedTextRenderer::selectStyle(const TextStyleRequest& request) {
    style = request;
    return true;
}

bool EmbeddedTextRenderer::snapsToTwentieths() const {
    // Measuring and drawing both ask this, so a run should be measured and drawn under the same
    // version or its widths can differ.
    return version >= 7 && (font.flags & kFontSmallText) != 0;
}

int32_t EmbeddedTextRenderer::advance(uint16_t glyph) const {
    // The product is taken in 64 bits and the quotient cut to 16, so the result lies in 0 to
    // 65535, the range roundUpToTwenty needs.
    const int32_t a = int32_t(uint16_t(int64_t(glyphAdvance(font, glyph)) * size() / kEmUnits));
    return snapsToTwentieths() ? roundUpToTwenty(a) : a;
}

int32_t EmbeddedTextRenderer::mapGlyphs(const char16_t* text, int32_t count, uint16_t* glyphs) {
    for (int32_t i = 0; i < count; ++i) glyphs[i] = glyphForCode(codes, text[i]);
    return count;
}

int32_t EmbeddedTextRenderer::measureRun(const char16_t* text, int32_t count) {
    int32_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t glyph = glyphForCode(codes, text[i]);
        // Adds the same rounded advances as drawRun, glyph by glyph; scaling one total at the end
        // would round differently and move carets off the drawn glyphs.
        if (glyph != kNoGlyph) total += advance(glyph);
    }
    return total;
}

int32_t EmbeddedTextRenderer::drawRun(TextDrawTarget& target, const char16_t* text, int32_t count,
                                      Point origin, Rgba colour) {
    if (target.context == nullptr || target.out == nullptr) return 0;
    RenderFill* fill = targetFill(target, colour);
    if (fill == nullptr) return 0;
    // Snapping the start is enough to keep the whole run on the grid, since the snapped advances
    // are multiples of 20 too: from 33 the pen starts at 40, and an advance of 41 takes it to 100.
    const int32_t start = snapsToTwentieths() ? roundToTwenty(origin.x) : origin.x;
    int32_t x = start;
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t glyph = glyphForCode(codes, text[i]);
        if (glyph == kNoGlyph) continue;
        const Matrix m = glyphMatrix(size(), x, origin.y, target.toDevice);
        // When the pools run out the pen stays put, so the underline and the returned advance
        // cover just the glyphs before this one.
        if (!addGlyphEdges(*target.context, font, glyph, m, fill, *target.out)) break;
        x += advance(glyph);
    }
    underline(target, {start, origin.y}, x - start, colour);
    return x - start;
}

TextMetrics EmbeddedTextRenderer::metrics() {
    TextMetrics m;
    m.ascent = int32_t(int64_t(size()) * font.ascent / kEmUnits);
    m.descent = int32_t(int64_t(size()) * font.descent / kEmUnits);
    // Derived from the line height, not from glyph widths: 190 and 50 give 120.
    m.averageWidth = (m.ascent + m.descent) / 2;
    return m;
}

DeviceTextRenderer::~DeviceTextRenderer() { release(); }

void DeviceTextRenderer::release() {
    if (font != nullptr) fonts.releaseFont(font);
    // Cleared so that a second release, from the destructor or the next selectStyle, does nothing.
    font = nullptr;
}

bool DeviceTextRenderer::selectStyle(const TextStyleRequest& request) {
    // The old handle has to go back before font is overwritten. If creation then fails, font is
    // null and the other methods report zero sizes.
    release();
    style = request;
    DeviceFontRequest r;
    r.name = request.fontName;
    r.height = request.height < 0 ? -request.height : request.height;
    r.bold = request.bold;
    r.italic = request.italic;
    // Taken when the font is created, so a later prepare does not reach it until a style is
    // selected again.
    r.version = version;
    font = fonts.createDeviceFont(r);
    return font != nullptr;
}

int32_t DeviceTextRenderer::measureRun(const char16_t* text, int32_t count) {
    if (font == nullptr || count <= 0) return 0;
    return fonts.measureText(font, DeviceString(text, count));
}

int32_t DeviceTextRenderer::drawRun(TextDrawTarget& target, const char16_t* text, int32_t count,
                                    Point origin, Rgba colour) {
    if (font == nullptr || target.context == nullptr || target.out == nullptr || count <= 0) return 0;
    DeviceTextRun run;
    run.font = font;
    run.text = DeviceString(text, count);
    run.origin = origin;
    run.colour = colour;
    const int32_t width = buildDeviceTextEdges(*target.context, fonts, run, target.toDevice,
                                               target.colorTransform, *target.out);
    underline(target, origin, width, colour);
    return width;
}

TextMetrics DeviceTextRenderer::metrics() {
    if (font == nullptr) return {};
    const DeviceFontMetrics m = fonts.fontMetrics(font);
    return {m.ascent, m.descent, m.averageWidth};
}

int32_t DeviceTextRenderer::mapGlyphs(const char16_t*, int32_t count, uint16_t* glyphs) {
    // The host draws characters, not glyph indexes of a movie font.
    for (int32_t i = 0; i < count; ++i) glyphs[i] = kNoGlyph;
    return count;
}

}  // namespace vexel
