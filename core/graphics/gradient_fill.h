// Linear and radial gradient fills: the device-to-gradient mapping, the ramp, and the span
// and pixel procedures that look colours up in it.
#pragma once

#include "core/graphics/render_edge.h"

namespace vexel {

// Gives a gradient fill its mapping, ramp and procedures; false (the fill keeps its solid
// preset colour) when no ramp can be had.
bool prepareGradientFill(RenderFill& fill, const Matrix& instanceMatrix);

void linearGradientSpan(const RenderFill& fill, int32_t x, int32_t count, int32_t row, RgbaWide* out);
RgbaWide linearGradientPixel(const RenderFill& fill, int32_t x, int32_t row);
void radialGradientSpan(const RenderFill& fill, int32_t x, int32_t count, int32_t row, RgbaWide* out);
RgbaWide radialGradientPixel(const RenderFill& fill, int32_t x, int32_t row);

}  // namespace vexel
