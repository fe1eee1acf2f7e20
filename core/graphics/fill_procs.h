// Preparation of a decoded fill: its device mapping and its colour procedures. Solid fills
// are complete here; gradient and bitmap fills keep their records and draw with their
// preset colour through the solid procedures until their own sampling is attached.
#pragma once

#include "core/graphics/render_edge.h"

namespace vexel {

void solidSpan(const RenderFill& fill, int32_t x, int32_t count, int32_t row, RgbaWide* out);
RgbaWide solidPixel(const RenderFill& fill, int32_t x, int32_t row);

// Chooses the procedures of `fill` for an instance drawn through `instanceMatrix`.
void prepareFill(RenderFill& fill, const Matrix& instanceMatrix);

}  // namespace vexel
