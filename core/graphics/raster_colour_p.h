// The two-lane colour form: a premultiplied RgbaWide seen as two 32-bit words,
// blue | green << 16 and red | alpha << 16, so one multiply scales two channels.
#pragma once

#include <cstdint>

#include "core/base/geometry.h"

namespace vexel {

constexpr uint32_t kLaneMask = 0x00FF00FF;

struct Lanes {
    uint32_t bg = 0;
    uint32_t ra = 0;
};

inline Lanes toLanes(RgbaWide c) {
    return {uint32_t(c.blue) | uint32_t(c.green) << 16, uint32_t(c.red) | uint32_t(c.alpha) << 16};
}

inline RgbaWide fromLanes(Lanes l) {
    RgbaWide c;
    c.blue = uint16_t(l.bg & 0xFFFF);
    c.green = uint16_t(l.bg >> 16);
    c.red = uint16_t(l.ra & 0xFFFF);
    c.alpha = uint16_t(l.ra >> 16);
    return c;
}

inline uint32_t laneAlpha(Lanes l) { return l.ra >> 16; }

// src over dst, both premultiplied: src + ((256 - src alpha) * dst >> 8) per channel.
inline Lanes over(Lanes src, Lanes dst) {
    uint32_t k = 256 - laneAlpha(src);
    return {src.bg + (((dst.bg * k) >> 8) & kLaneMask), src.ra + (((dst.ra * k) >> 8) & kLaneMask)};
}

inline RgbaWide overWide(RgbaWide src, RgbaWide dst) {
    return fromLanes(over(toLanes(src), toLanes(dst)));
}

inline Lanes addLanes(Lanes a, Lanes b) { return {a.bg + b.bg, a.ra + b.ra}; }
inline Lanes scaleLanes(Lanes a, uint32_t n) { return {a.bg * n, a.ra * n}; }
// Divides both lanes by 2^shift, rounding half up; sums stay below 2^16 per lane.
inline Lanes shiftLanes(Lanes a, int shift) {
    uint32_t half = shift > 0 ? (1u << (shift - 1)) * 0x00010001u : 0;
    uint32_t mask = (0xFFFFu >> shift) * 0x00010001u;
    return {((a.bg + half) >> shift) & mask, ((a.ra + half) >> shift) & mask};
}

// Premultiplies an 8-bit colour: each channel becomes ((alpha + 1) * channel) >> 8.
inline RgbaWide premultiply(RgbaWide c) {
    uint32_t k = uint32_t(c.alpha) + 1;
    c.blue = uint16_t((k * c.blue) >> 8);
    c.green = uint16_t((k * c.green) >> 8);
    c.red = uint16_t((k * c.red) >> 8);
    return c;
}

inline RgbaWide makeWide(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    RgbaWide c;
    c.blue = uint16_t(blue);
    c.green = uint16_t(green);
    c.red = uint16_t(red);
    c.alpha = uint16_t(alpha);
    return c;
}

}  // namespace vexel
