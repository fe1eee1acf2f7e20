#include "core/graphics/gradient_fill.h"

#include <algorithm>
#include <cassert>

#include "core/graphics/fill_paint.h"
#include "core/graphics/gradient_ramp.h"
#include "core/graphics/raster_context.h"

namespace vexel {

namespace {

constexpr int32_t kGradientUnit = 256;
constexpr uint8_t kRadialBit = 0x02;
// Fill-space coordinates beyond this many ramp steps all give the last entry.
constexpr int64_t kSearchClamp = 1024;

Point mapped(const RenderFill& fill, int32_t x, int32_t row) {
    return transformPoint(fill.inverse, {x * kGradientUnit, row * kGradientUnit});
}

int64_t clampStep(int64_t v) { return std::clamp<int64_t>(v >> 14, -kSearchClamp, kSearchClamp); }

// A step below this many fill-space units per pixel keeps one ramp entry for two pixels or
// more, so the span is cut in runs of one entry; faster steps are looked up per pixel.
constexpr int64_t kRunStep = 0x4000;

// How many pixels from x `px`, `step` apart, share its ramp entry (1 .. limit).
int32_t sameEntryRun(int64_t px, int64_t step, int32_t limit) {
    const int64_t cell = px >> 15;
    if (step > 0 && cell < 128) {
        const int64_t edge = (std::max<int64_t>(cell, -128) + 1) << 15;
        return int32_t(std::min<int64_t>(limit, (edge - px + step - 1) / step));
    }
    if (step < 0 && cell > -128) {
        const int64_t edge = std::min<int64_t>(cell, 128) << 15;
        return int32_t(std::min<int64_t>(limit, (px - edge) / -step + 1));
    }
    return limit;
}

}  // namespace

bool prepareGradientFill(RenderFill& fill, const Matrix& instanceMatrix) {
    if (fill.gradient.count < 1) return false;
    FillPaint* paint = newFillPaint(fill);
    if (paint == nullptr) return false;
    fill.paint = paint;
    buildGradientRamp(fill.gradient, paint->ramp);
    fill.inverse = fillInverse(fill.fillMatrix, instanceMatrix, fill.context->antialias(), fill.version,
                               kGradientUnit);
    const bool radial = fill.typeByte & kRadialBit;
    fill.spanProc = radial ? radialGradientSpan : linearGradientSpan;
    fill.pixelProc = radial ? radialGradientPixel : linearGradientPixel;
    return true;
}

void linearGradientSpan(const RenderFill& fill, int32_t x, int32_t count, int32_t row, RgbaWide* out) {
    assert(fill.paint != nullptr);
    const uint32_t* ramp = fill.paint->ramp;
    int64_t px = mapped(fill, x, row).x;
    const int64_t step = fill.inverse.a >> 8;
    if (step >= kRunStep || step <= -kRunStep) {
        for (int32_t i = 0; i < count; i++, px += step) out[i] = unpackColour(ramp[linearIndex(px)]);
        return;
    }
    for (int32_t i = 0; i < count;) {
        const int32_t n = sameEntryRun(px, step, count - i);
        std::fill(out + i, out + i + n, unpackColour(ramp[linearIndex(px)]));
        i += n;
        px += step * n;
    }
}

RgbaWide linearGradientPixel(const RenderFill& fill, int32_t x, int32_t row) {
    return unpackColour(fill.paint->ramp[linearIndex(mapped(fill, x, row).x)]);
}

// Each pixel's index is found by walking the square table from the previous index plus the
// previous change, so no square root is taken per pixel.
void radialGradientSpan(const RenderFill& fill, int32_t x, int32_t count, int32_t row, RgbaWide* out) {
    assert(fill.paint != nullptr);
    const uint32_t* ramp = fill.paint->ramp;
    const uint32_t* squares = radialSquareTable();
    const Point start = mapped(fill, x, row);
    int64_t px = start.x, py = start.y;
    const int64_t stepX = fill.inverse.a >> 8, stepY = fill.inverse.b >> 8;
    int index = radialIndex(vectorLength(start));
    int change = 0;
    for (int32_t i = 0; i < count; i++, px += stepX, py += stepY) {
        const int64_t gx = clampStep(px), gy = clampStep(py);
        const uint32_t f = uint32_t(gx * gx + gy * gy);
        int n = std::clamp(index + change, 0, 256);
        while (n > 0 && f < squares[n]) n--;
        while (n < 256 && squares[n + 1] < f) n++;
        change = n - index;
        index = n;
        out[i] = unpackColour(ramp[n]);
    }
}

RgbaWide radialGradientPixel(const RenderFill& fill, int32_t x, int32_t row) {
    return unpackColour(fill.paint->ramp[radialIndex(vectorLength(mapped(fill, x, row)))]);
}

}  // namespace vexel
