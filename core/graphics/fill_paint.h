// The sampling state that gradient and bitmap fills keep beside their `RenderFill`: the
// gradient ramp, or the cached bitmap fields and the colour-transform tables. One record
// per fill, from the pools' paint pool.
#pragma once

#include <cstdint>

#include "core/graphics/render_edge.h"

namespace vexel {

class BitmapImage;

struct FillPaint {
    static constexpr int kRampEntries = 257;
    static constexpr int kTableBytes = 1025;

    // Premultiplied blue | green << 8 | red << 16 | alpha << 24; entry i is position i/256.
    uint32_t ramp[kRampEntries];

    // Bitmap fills: the locked image and its cached fields.
    BitmapImage* image;
    const uint8_t* pixels;
    const uint32_t* palette;
    int32_t width;
    int32_t height;
    int32_t stride;
    uint8_t pixelType;
    bool smooth;
    bool clipped;
    bool hasTables;
    // Red, green, blue and alpha maps of 256 bytes, then the flag byte (alpha can change).
    uint8_t tables[kTableBytes];
};

// A zeroed paint record for `fill` from its context's pools; null without a context or
// when the pool is exhausted.
FillPaint* newFillPaint(RenderFill& fill);
// Unlocks the fill's bitmap and returns its paint record to `pools`.
void releaseFillPaint(RenderPools& pools, RenderFill& fill);

inline RgbaWide unpackColour(uint32_t c) {
    return {uint16_t(c & 0xFF), uint16_t(c >> 8 & 0xFF), uint16_t(c >> 16 & 0xFF), uint16_t(c >> 24)};
}

// The device-to-fill mapping: the style matrix then the instance matrix, translations
// multiplied by `translationScale`, scaled by 1 / factor rounding down (after the combination from
// version 7 on, before it earlier), inverted.
Matrix fillInverse(const Matrix& style, const Matrix& instance, int factor, int version,
                   int32_t translationScale);

// The device-to-bitmap mapping into 16.16 texels: `fillInverse` with its sample point moved a
// 32nd of a pixel's step along the texel axes, so that a pixel corner lying on a texel edge
// samples the texel after the edge although the fixed-point stage scale and inverse each
// round by a few units.
Matrix bitmapFillInverse(const Matrix& style, const Matrix& instance, int factor, int version);

}  // namespace vexel
