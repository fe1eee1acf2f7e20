// The one solid fill a run of text is drawn with: its colour through the instance's colour
// transform, premultiplied when it came out see-through.
#pragma once

#include "core/base/geometry.h"
#include "core/graphics/render_edge.h"

namespace vexel {

class RasterContext;

// Null when the pool is exhausted.
RenderFill* newTextFill(RasterContext& context, Rgba colour, const ColorTransform& colorTransform);

}  // namespace vexel
