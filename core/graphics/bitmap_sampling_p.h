// Texel reads and the two samplers of bitmap fills, per pixel type. Colours are
// premultiplied, packed blue | green << 8 | red << 16 | alpha << 24.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/graphics/bitmap_image.h"
#include "core/graphics/fill_paint.h"

namespace vexel {

struct BilinearTable {
    uint8_t w[9][9][4];
    BilinearTable();
};
extern const BilinearTable kBilinear;
extern const uint8_t kExpand5[32];

template <int Type>
inline uint32_t texel(const FillPaint& p, int32_t x, int32_t y) {
    const uint8_t* row = p.pixels + size_t(y) * size_t(p.stride);
    if constexpr (Type == kPixels1Bit) return p.palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
    if constexpr (Type == kPixels2Bit) return p.palette[(row[x >> 2] >> (6 - 2 * (x & 3))) & 3];
    if constexpr (Type == kPixels4Bit) return p.palette[(row[x >> 1] >> (4 - 4 * (x & 1))) & 15];
    if constexpr (Type == kPixels8Bit) return p.palette[row[x]];
    if constexpr (Type == kPixels555) {
        const uint32_t v = row[2 * x] | row[2 * x + 1] << 8;
        return kExpand5[v & 31] | kExpand5[v >> 5 & 31] << 8 | kExpand5[v >> 10 & 31] << 16 | 0xFFu << 24;
    }
    if constexpr (Type == kPixels32Bit) {
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return v;
    }
    return 0;
}

template <>
inline uint32_t texel<kPixelsHost>(const FillPaint& p, int32_t x, int32_t y) {
    return p.image->host->pixelAt(x, y);
}

template <int Type>
inline uint32_t nearestClamped(const FillPaint& p, int64_t u, int64_t v) {
    const int32_t x = int32_t(std::clamp<int64_t>(u >> 16, 0, p.width - 1));
    const int32_t y = int32_t(std::clamp<int64_t>(v >> 16, 0, p.height - 1));
    return texel<Type>(p, x, y);
}

inline uint32_t blend4(const uint8_t* w, uint32_t t0, uint32_t t1, uint32_t t2, uint32_t t3) {
    const uint32_t m = 0x00FF00FF;
    const uint32_t lo = w[0] * (t0 & m) + w[1] * (t1 & m) + w[2] * (t2 & m) + w[3] * (t3 & m);
    const uint32_t hi = w[0] * (t0 >> 8 & m) + w[1] * (t1 >> 8 & m) + w[2] * (t2 >> 8 & m) + w[3] * (t3 >> 8 & m);
    return (lo >> 3 & m) | (hi >> 3 & m) << 8;
}

// Bilinear with the edge rules: left of the bitmap (or one texel wide) all weight goes to
// column 0; at or past the last column it goes to the last one; the same for rows.
template <int Type>
inline uint32_t smoothClamped(const FillPaint& p, int64_t u, int64_t v) {
    int32_t x = int32_t(std::clamp<int64_t>(u >> 16, INT32_MIN, INT32_MAX));
    int32_t y = int32_t(std::clamp<int64_t>(v >> 16, INT32_MIN, INT32_MAX));
    int fx = int(u >> 13) & 7, fy = int(v >> 13) & 7;
    if (u < 0 || p.width == 1) x = 0, fx = 0;
    else if (x >= p.width - 1) x = p.width - 2, fx = 8;
    if (v < 0 || p.height == 1) y = 0, fy = 0;
    else if (y >= p.height - 1) y = p.height - 2, fy = 8;
    const int32_t x1 = std::min(x + 1, p.width - 1), y1 = std::min(y + 1, p.height - 1);
    return blend4(kBilinear.w[fx][fy], texel<Type>(p, x, y), texel<Type>(p, x1, y), texel<Type>(p, x, y1),
                  texel<Type>(p, x1, y1));
}

// Bilinear for a coordinate known to lie within 0..width-2 by 0..height-2.
template <int Type>
inline uint32_t smoothInside(const FillPaint& p, int64_t u, int64_t v) {
    const int32_t x = int32_t(u >> 16), y = int32_t(v >> 16);
    return blend4(kBilinear.w[(u >> 13) & 7][(v >> 13) & 7], texel<Type>(p, x, y), texel<Type>(p, x + 1, y),
                  texel<Type>(p, x, y + 1), texel<Type>(p, x + 1, y + 1));
}

}  // namespace vexel
