// Rasterizes arbitrary scenes of paths, strokes, translucent fills and clip layers into a
// dirty rectangle, and checks the fast paths against the slow ones: row accumulation
// against coverage runs, and (for solid fills over a background) a dirty rectangle
// against the same pixels of a full render. A mismatch stops the run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/graphics/edge_builder.h"
#include "core/graphics/fill_procs.h"
#include "core/graphics/pixel_buffer.h"
#include "core/graphics/raster_context.h"
#include "core/graphics/stroker.h"

namespace {

using namespace vexel;

constexpr int kWidth = 40, kHeight = 24;

struct Reader {
    const uint8_t* p;
    size_t n;
    // Returns 0 once the input is used up, so an object begun on the last bytes is still
    // completed.
    uint8_t byte() {
        if (n == 0) return 0;
        n--;
        return *p++;
    }
};

// One set of objects built from the input, with its own buffer and context. edges, fills and clips
// are parallel: index i in each describes the same object. Equal constructor arguments build equal
// scenes, which is what makes their pixels comparable.
struct Scene {
    PixelBuffer buffer;
    RasterContext context;
    std::vector<Edge*> edges;
    std::vector<RenderFill*> fills;
    std::vector<const RenderFill*> clips;
    bool solidOnly = true;

    Scene(const uint8_t* data, size_t size, int factor, int format, bool background) {
        buffer.allocate(kWidth, kHeight, format);
        // Gives each row its own known byte value, padding included, because the later comparison
        // covers the full stride of every row.
        for (int32_t y = 0; y < kHeight; y++) std::memset(buffer.row(y), 0x5A + y, size_t(buffer.stride));
        context.setAntialias(factor);
        context.setBuffer(&buffer);
        context.setBackground(background, makeRgba(10, 20, 30));
        Reader in{data, size};
        RenderFill* mask = nullptr;
        while (in.n > 0 && edges.size() < 64) addObject(in, factor, mask);
    }
    // Runs before the members are destroyed, so the context's pools still exist to take the edges
    // and fills back.
    ~Scene() {
        for (Edge* e : edges) context.pools().freeEdges(e);
        for (RenderFill* f : fills) context.pools().freeFill(f);
    }

    void addObject(Reader& in, int factor, RenderFill*& mask) {
        uint8_t kind = in.byte();
        RenderFill* f = context.pools().newFill();
        if (!f) return;
        f->order = kind & 3;
        uint8_t r = in.byte(), g = in.byte(), b = in.byte(), a = in.byte();
        // Only the first object with both bits set becomes the mask. Later ones with those bits
        // are ordinary fills, clipped by it like everything else that follows.
        if ((kind & 0x30) == 0x30 && !mask) {
            f->kind = kFillMask;
            f->transparent = true;
            mask = f;
        } else {
            f->transparent = a < 255;
            f->colour = {b, g, r, a};
            // Premultiplies by alpha, using a + 1 so that the division is a shift: a = 127 and r =
            // 200 give 128 * 200 >> 8 = 100.
            if (f->transparent) f->colour = {uint16_t(((a + 1) * b) >> 8), uint16_t(((a + 1) * g) >> 8), uint16_t(((a + 1) * r) >> 8), a};
            f->highlight = (kind & 0xC0) == 0xC0 ? FillHighlight(kind & 3) : kHighlightNone;
            solidOnly &= f->highlight == kHighlightNone;
        }
        prepareFill(*f, Matrix());
        Edge* list = nullptr;
        EdgeBuilder builder;
        builder.pools = &context.pools();
        builder.head = &list;
        builder.fillA = f;
        builder.rule = (kind & 4) ? kRuleNonZero : kRuleEvenOdd;
        int count = 2 + (in.byte() & 7);
        auto point = [&] {
            int32_t x = int32_t(in.byte()) - 40, y = int32_t(in.byte()) - 40;
            // Coordinates reach beyond the canvas on all sides: x spans about -10 to 53 pixels of
            // 40 and y -6 to 32 of 24, so clipping at the borders is exercised.
            return Point{x * factor * kWidth / 160, y * factor * kHeight / 160};
        };
        Point start = point(), pen = start;
        Stroker stroker;
        bool stroked = (kind & 8) && f->kind != kFillMask;
        if (stroked) stroker.beginStroke(builder, 1 + in.byte() % (6 * factor), f, factor);
        for (int i = 0; i < count && in.n > 0; i++) {
            // The last segment of a filled outline returns to the start, while a stroke may stay
            // open. The end point is read before the control point of a curve.
            Point next = i == count - 1 && !stroked ? start : point();
            CurveSegment s = (kind & 0x10) ? curveSegment(pen, point(), next) : lineSegment(pen, next);
            if (stroked) stroker.strokeSegment(s);
            else addCurve(builder, s);
            pen = next;
        }
        if (stroked) stroker.endStroke();
        // Closes an outline whose loop stopped early because the input ran out.
        if (!stroked && !(pen.x == start.x && pen.y == start.y)) addCurve(builder, lineSegment(pen, start));
        // list is read only now, since the builder adds edges through its head pointer until the
        // stroke has ended. A null list is stored too, to keep the three vectors in step.
        edges.push_back(list);
        fills.push_back(f);
        clips.push_back(f == mask ? clipRootMarker() : mask);
    }

    void draw(const PixelRect& rect, bool accumulate) {
        context.accumulateRows = accumulate;
        if (!context.beginFrame(rect)) return;
        for (size_t i = 0; i < edges.size(); i++) {
            fills[i]->next = nullptr;
            context.addObjectEdges(edges[i], fills[i], clips[i]);
        }
        context.scan();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    uint8_t control = data[0];
    int factor = (control & 3) == 0 ? 1 : ((control & 3) == 1 ? 2 : 4);
    static const int kFormats[4] = {kFormatBgra32, kFormat565, kFormat8Bit, kFormatBgra32};
    int format = kFormats[(control >> 2) & 3];
    bool background = (control & 0x10) != 0;
    PixelRect rect = {data[1] % kWidth, data[2] % kHeight, 0, 0};
    // The rectangle is never empty and never leaves the canvas: with left = 30, a byte of 25 gives
    // 30 + 1 + 25 % 10 = 36.
    rect.right = rect.left + 1 + data[3] % (kWidth - rect.left);
    rect.bottom = rect.top + 1 + data[4] % (kHeight - rect.top);
    const uint8_t* body = data + 5;
    size_t bodySize = size - 5;

    Scene fast(body, bodySize, factor, format, background);
    Scene runs(body, bodySize, factor, format, background);
    fast.draw(rect, true);
    runs.draw(rect, false);
    size_t bytes = size_t(fast.buffer.stride) * kHeight;
    // Compares the whole buffer, so a write outside the dirty rectangle by just one of the two
    // paths is caught as well.
    if (std::memcmp(fast.buffer.bits, runs.buffer.bits, bytes) != 0) __builtin_trap();

    // The byte offsets below assume four bytes per pixel. Only pixels inside the rectangle are
    // compared, as outside it the first scene was not asked to draw.
    if (background && fast.solidOnly && format == kFormatBgra32) {
        Scene full(body, bodySize, factor, format, background);
        full.draw({0, 0, kWidth, kHeight}, true);
        for (int32_t y = rect.top; y < rect.bottom; y++) {
            const uint8_t* a = fast.buffer.row(y) + 4 * rect.left;
            const uint8_t* b = full.buffer.row(y) + 4 * rect.left;
            if (std::memcmp(a, b, size_t(4 * (rect.right - rect.left))) != 0) __builtin_trap();
        }
    }
    return 0;
}
