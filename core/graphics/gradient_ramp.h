// The 257-entry colour ramp of a gradient fill and the square table of the radial search.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/base/geometry.h"

namespace vexel {

// Entry i is the colour at position i/256, premultiplied, packed blue | green << 8 |
// red << 16 | alpha << 24. The records are used as given (already colour-transformed).
void buildGradientRamp(const GradientColorList& records, uint32_t* ramp);

// S[n] = n * n for n = 0..257, values above 0xFFFF stored as 0xFFFF.
const uint32_t* radialSquareTable();

// The ramp index of a linear gradient at fill-space x (gradient units times 256) and of a
// radial gradient at a distance from the centre in the same units.
// Entries 1..255 take 0x8000 units each and the ends extend outward, so a clamp gives the
// index without a branch on which side of the gradient x lies.
inline int linearIndex(int64_t x) { return int(std::clamp<int64_t>((x >> 15) + 128, 0, 256)); }

inline int radialIndex(int64_t d) {
    if (d >= 0x404000) return 256;
    if (d < 0) return 0;
    return int(d >> 14);
}

}  // namespace vexel
