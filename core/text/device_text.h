// Device text as edges: the glyph outlines of a device-font string, mapped into device
// sub-pixels and filled with one solid colour by the non-zero rule, so system fonts are
// anti-aliased, clipped and layered by the rasterizer like every shape, and print as paths.
#pragma once

#include <cstdint>

#include "core/base/geometry.h"
#include "core/graphics/render_edge.h"
#include "core/host/font_service.h"

namespace vexel {

class RasterContext;

struct DeviceTextRun {
    DeviceFont* font = nullptr;
    DeviceString text;
    Point origin;  // pen origin on the baseline, in twips
    Rgba colour = makeRgba(0, 0, 0);
};

// Appends the run's edges and its one fill to `out`. `toDevice` maps twips to device
// sub-pixels, as for shapes. Returns the advance in twips; edges that could not be allocated
// are dropped quietly (what was built is drawn).
int32_t buildDeviceTextEdges(RasterContext& context, FontService& fonts, const DeviceTextRun& run,
                             const Matrix& toDevice, const ColorTransform& colorTransform,
                             EdgeList& out);

}  // namespace vexel
