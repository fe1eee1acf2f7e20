/*
 * Gives each fill the span and pixel procedures it is drawn with, constant-colour ones unless its
 * kind calls for sampling.
 */
#include "core/graphics/fill_procs.h"

#include "core/graphics/bitmap_fill.h"
#include "core/graphics/gradient_fill.h"

namespace vexel {

void solidSpan(const RenderFill& fill, int32_t x, int32_t count, int32_t row, RgbaWide* out) {
    for (int32_t i = 0; i < count; i++) out[i] = fill.colour;
}

RgbaWide solidPixel(const RenderFill& fill, int32_t x, int32_t row) { return fill.colour; }

void prepareFill(RenderFill& fill, const Matrix& instanceMatrix) {
    // Set first, because prepareGradientFill returns false without touching them, and its result
    // is ignored here.
    fill.spanProc = solidSpan;
    fill.pixelProc = solidPixel;
    if (fill.kind == kFillGradient) prepareGradientFill(fill, instanceMatrix);
    if (fill.kind == kFillBitmap) prepareBitmapFill(fill, instanceMatrix);
}

}  // namespace vexel
