// Decodes arbitrary shape tag bodies under matrices, modes and factors chosen by the first
// bytes, rasterizes them into a small buffer and hit-tests the result.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/graphics/edge_builder.h"
#include "core/graphics/pixel_buffer.h"
#include "core/graphics/raster_context.h"
#include "core/graphics/shape.h"

namespace {

// Returns 0 and consumes nothing when fewer than four bytes remain, so short input still gives a
// complete matrix.
int32_t take32(const uint8_t*& p, size_t& n) {
    int32_t v = 0;
    if (n >= 4) {
        std::memcpy(&v, p, 4);
        p += 4;
        n -= 4;
    }
    return v;
}

}  // namespace

// The first byte packs the choices: bits 0-1 the tag code, 2-3 the antialias factor, 4-5 the shape
// mode, bit 6 a matrix read from the input, bit 7 the last argument of allocate.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t* p = data;
    size_t n = size;
    uint8_t control = *p++;
    uint8_t format = *p++;
    n -= 2;
    static const int kCodes[3] = {2, 22, 32};
    // Two bits hold four values, so 3 wraps to the first code: control 3 gives tag 2.
    int tagCode = kCodes[(control & 3) % 3];
    int factor = (control >> 2) & 3;
    factor = factor == 0 ? 1 : (factor == 1 ? 2 : 4);
    auto mode = static_cast<vexel::ShapeMode>((control >> 4) & 3);
    vexel::Matrix m;
    if (control & 0x40) {
        m.a = take32(p, n), m.b = take32(p, n), m.c = take32(p, n), m.d = take32(p, n);
        m.tx = take32(p, n), m.ty = take32(p, n);
    } else {
        // The scale grows with the factor because edges are in subsample units: at factor 4, 100
        // shape units become 20 subsamples, or 5 pixels.
        m.setScale(factor * vexel::kFixedOne / 20, factor * vexel::kFixedOne / 20);
    }
    // An exact-size copy so that any read past the tag is caught.
    std::vector<uint8_t> body(p, p + n);
    vexel::PixelBuffer buffer;
    if (!buffer.allocate(48, 40, format % vexel::kPixelFormatCount, (control & 0x80) != 0)) return 0;
    vexel::RasterContext context;
    context.setAntialias(factor);
    context.setBuffer(&buffer);
    context.setBackground((format & 0x10) != 0, vexel::makeRgba(1, 2, 3));
    vexel::TagReader reader(body.data(), 0, int32_t(body.size()));
    vexel::ShapeDefinition def;
    vexel::defineShape(reader, tagCode, def);
    vexel::EdgeList list;
    vexel::RenderFill* glyphTable[3] = {nullptr, nullptr, nullptr};
    vexel::ShapeOptions options;
    // Entry 0 stays null; the other two come from the context's pools and must go back there at
    // the end.
    if (mode == vexel::kShapeGlyph) {
        glyphTable[1] = context.pools().newFill();
        glyphTable[2] = context.pools().newFill();
        options.glyphFills = glyphTable;
        options.glyphFillCount = 3;
        options.glyphNonZero = (format & 0x20) != 0;
    }
    vexel::decodeShape(context, def, m, vexel::ColorTransform(), mode, list, options);
    if (context.beginFrame({0, 0, buffer.width, buffer.height})) {
        context.addObjectEdges(list.edges, list.fills, nullptr);
        context.scan();
    }
    // The centre of the 48 by 40 buffer in subsamples, {96, 80} at factor 4. It runs even when
    // beginFrame refuses the frame.
    vexel::hitTestEdges(list.edges, {24 * factor, 20 * factor});
    vexel::freeEdgeList(context.pools(), list);
    context.pools().freeFill(glyphTable[1]);
    context.pools().freeFill(glyphTable[2]);
    return 0;
}
