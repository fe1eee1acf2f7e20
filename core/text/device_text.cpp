/*
 * Turns a string into filled edges: buildDeviceTextEdges makes one solid fill, points an
 * EdgeBuilder at the caller's edge list and has the font service draw the text into an
 * EdgeOutlineSink. The sink maps outline points to device space and adds lines and curves through
 * the builder. Edges are built as the outline calls arrive, so the builder's fill, rule and clamp
 * choice must be set before drawing starts.
 */
#include "core/text/device_text.h"

#include "core/graphics/edge_builder.h"
#include "core/graphics/fill_procs.h"
#include "core/graphics/raster_colour_p.h"
#include "core/graphics/raster_context.h"

namespace vexel {

namespace {

// Receives outlines in twips and adds them as edges in device sub-pixels.
class EdgeOutlineSink final : public OutlineSink {
public:
    EdgeOutlineSink(EdgeBuilder& builder, const Matrix& toDevice)
        : builder(builder), toDevice(toDevice) {}

    void moveTo(int32_t x, int32_t y) override {
        closeContour();
        start = pen = device(x, y);
    }
    // The pen is kept already mapped, so each segment starts at exactly the device point where the
    // last one ended.
    void lineTo(int32_t x, int32_t y) override {
        Point p = device(x, y);
        addCurve(builder, lineSegment(pen, p));
        pen = p;
    }
    void curveTo(int32_t controlX, int32_t controlY, int32_t x, int32_t y) override {
        Point p = device(x, y);
        addCurve(builder, curveSegment(pen, device(controlX, controlY), p));
        pen = p;
    }
    // Contours arrive closed; this only guards against an outline that is not.
    void closeContour() {
        if (pen.x != start.x || pen.y != start.y) addCurve(builder, lineSegment(pen, start));
        pen = start;
    }

private:
    Point device(int32_t x, int32_t y) const { return transformPoint(toDevice, {x, y}); }

    EdgeBuilder& builder;
    const Matrix& toDevice;
    Point start;
    Point pen;
};

RenderFill* makeTextFill(RasterContext& context, Rgba colour, const ColorTransform& ct) {
    RenderFill* f = context.pools().newFill();
    if (!f) return nullptr;
    RgbaWide c;
    c.red = uint16_t(rgbaRed(colour));
    c.green = uint16_t(rgbaGreen(colour));
    c.blue = uint16_t(rgbaBlue(colour));
    c.alpha = uint16_t(rgbaAlpha(colour));
    // The transform works on the straight colour, so it comes before premultiply. An opaque run
    // faded by it to alpha 128 is marked transparent.
    applyToWide(ct, &c, 1);
    f->context = &context;
    f->kind = kFillSolid;
    f->transparent = c.alpha < 255;
    f->colour = f->transparent ? premultiply(c) : c;
    f->order = 1;
    prepareFill(*f, Matrix());
    return f;
}

// True when any part of the run's box lands outside the range 16-bit edges can hold.
bool needsClamp(FontService& fonts, const DeviceTextRun& run, int32_t advance,
                const Matrix& toDevice) {
    DeviceFontMetrics m = fonts.fontMetrics(run.font);
    // The box reaches ascent plus descent both above and below the baseline, a margin around the
    // glyph cells: with 200 and 50 it spans 250 each way.
    Rect box = fromCorners(run.origin.x, run.origin.y - m.ascent - m.descent,
                           run.origin.x + advance, run.origin.y + m.ascent + m.descent);
    Rect device = transformRect(toDevice, box);
    int32_t limit = EdgeBuilder::kClampLimit;
    return device.xmin < -limit || device.ymin < -limit || device.xmax > limit ||
           device.ymax > limit;
}

}  // namespace

int32_t buildDeviceTextEdges(RasterContext& context, FontService& fonts, const DeviceTextRun& run,
                             const Matrix& toDevice, const ColorTransform& colorTransform,
                             EdgeList& out) {
    if (!run.font || run.text.empty()) return 0;
    RenderFill* fill = makeTextFill(context, run.colour, colorTransform);
    if (!fill) return 0;
    // Linked before any edge is built, so the fill the edges refer to is in the list however many
    // edges get allocated.
    fill->next = out.fills;
    out.fills = fill;

    EdgeBuilder builder;
    builder.pools = &context.pools();
    builder.head = &out.edges;
    builder.fillA = fill;
    builder.rule = kRuleNonZero;
    int32_t advance = fonts.measureText(run.font, run.text);
    builder.clamp = needsClamp(fonts, run, advance, toDevice);
    EdgeOutlineSink sink(builder, toDevice);
    advance = fonts.drawText(run.font, run.text, run.origin.x, run.origin.y, sink);
    // moveTo closes only the contour before it, so the last one has to be closed here.
    sink.closeContour();
    return advance;
}

}  // namespace vexel
