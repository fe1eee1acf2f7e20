/*
 * Builds a solid fill in an order that matters: the colour is widened, transformed, premultiplied
 * if needed, and only then prepared.
 */
#include "core/text/text_fill.h"

#include "core/graphics/fill_procs.h"
#include "core/graphics/raster_colour_p.h"
#include "core/graphics/raster_context.h"

namespace vexel {

RenderFill* newTextFill(RasterContext& context, Rgba colour, const ColorTransform& colorTransform) {
    RenderFill* f = context.pools().newFill();
    if (!f) return nullptr;
    RgbaWide c;
    c.red = uint16_t(rgbaRed(colour));
    c.green = uint16_t(rgbaGreen(colour));
    c.blue = uint16_t(rgbaBlue(colour));
    c.alpha = uint16_t(rgbaAlpha(colour));
    applyToWide(colorTransform, &c, 1);
    f->context = &context;
    f->kind = kFillSolid;
    // Tested after the transform, so an opaque colour faded by the instance is premultiplied too.
    f->transparent = c.alpha < 255;
    f->colour = f->transparent ? premultiply(c) : c;
    f->order = 1;
    prepareFill(*f, Matrix());
    return f;
}

}  // namespace vexel
