// Prepares gradient fills from arbitrary records (type, gradient matrix, instance matrix,
// anti-aliasing factor, movie version, up to 16 records) and samples spans and pixels over
// a region around the origin.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/graphics/fill_procs.h"
#include "core/graphics/raster_context.h"

namespace {

int32_t take32(const uint8_t*& p, size_t& n) {
    int32_t v = 0;
    if (n >= 4) {
        std::memcpy(&v, p, 4);
        p += 4;
        n -= 4;
    }
    return v;
}

// Takes 24 bytes in the order a, b, c, d, tx, ty. On short input the remaining fields become zero:
// ten bytes fill a and b and leave two unread.
vexel::Matrix takeMatrix(const uint8_t*& p, size_t& n) {
    vexel::Matrix m;
    m.a = take32(p, n), m.b = take32(p, n), m.c = take32(p, n), m.d = take32(p, n);
    m.tx = take32(p, n), m.ty = take32(p, n);
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t* p = data;
    size_t n = size;
    const uint8_t type = p[0], control = p[1], count = p[2];
    p += 3;
    n -= 3;
    vexel::RasterContext context;
    // The control byte serves several choices at once: 0x68 gives factor 4 (104 % 3 = 2), version
    // 6 and, through bit 0x08, a device matrix from the input.
    context.setAntialias(1 << (control % 3));
    vexel::RenderFill* fill = context.pools().newFill();
    if (fill == nullptr) return 0;
    fill->context = &context;
    fill->kind = vexel::kFillGradient;
    fill->typeByte = uint8_t(0x10 | (type & 0x02));
    fill->version = uint8_t(control >> 4);
    fill->fillMatrix = takeMatrix(p, n);
    const vexel::Matrix device = (control & 0x08) ? takeMatrix(p, n) : vexel::Matrix();
    vexel::GradientColorList& g = fill->gradient;
    // Ranges from 0 to kMaxRecords + 1, so prepareFill also meets an empty list and a count one
    // above the maximum. The loop below fills records regardless of this count.
    g.count = count % (vexel::GradientColorList::kMaxRecords + 2);
    for (int k = 0; k < 16 && n >= 5; k++, p += 5, n -= 5) {
        g.ratio[k] = p[0];
        std::memcpy(g.rgba[k], p + 1, 4);
    }
    vexel::prepareFill(*fill, device);
    vexel::RgbaWide out[256];
    // Span starts move with the row, from x = -500 at row -40 to 1190 at row 298.
    for (int row = -40; row < 300; row += 13) {
        fill->spanProc(*fill, row * 5 - 300, 256, row, out);
        fill->pixelProc(*fill, row * 7, row);
    }
    context.pools().freeFill(fill);
    return 0;
}
