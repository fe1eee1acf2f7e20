/*
 * Expands gradient records into a 257-entry premultiplied ramp, interpolating before
 * premultiplying, and holds the table of squares that replaces per-pixel square roots.
 */
#include "core/graphics/gradient_ramp.h"

#include <algorithm>

namespace vexel {

namespace {

uint32_t premultipliedPacked(const uint8_t* rgba) {
    uint32_t r = rgba[0], g = rgba[1], b = rgba[2];
    const uint32_t a = rgba[3];
    if (a == 0) return 0;
    if (a < 255) {
        // Using a + 1 lets a shift stand in for division by 255: alpha 128 turns 255 into 129 *
        // 255 >> 8 = 128.
        r = ((a + 1) * r) >> 8;
        g = ((a + 1) * g) >> 8;
        b = ((a + 1) * b) >> 8;
    }
    return b | g << 8 | r << 16 | a << 24;
}

struct SquareTable {
    uint32_t s[258];
    SquareTable() {
        for (uint32_t n = 0; n < 258; n++) s[n] = std::min<uint32_t>(n * n, 0xFFFF);
    }
};

const SquareTable kSquares;

}  // namespace

void buildGradientRamp(const GradientColorList& g, uint32_t* ramp) {
    const int count = std::clamp(g.count, 1, GradientColorList::kMaxRecords);
    for (int i = 0; i <= 256; i++) {
        int prev = -1;
        // Strictly below, so an entry equal to a ratio ends the earlier interval and takes that
        // record's exact colour.
        for (int k = 0; k < count; k++)
            if (g.ratio[k] < i) prev = k;
        int r0, r1;
        const uint8_t *c0, *c1;
        if (prev < 0) {
            r0 = r1 = g.ratio[0];
            c0 = c1 = g.rgba[0];
        } else {
            r0 = g.ratio[prev];
            c0 = g.rgba[prev];
            const bool last = prev + 1 >= count;
            // Past the last record both colours are equal, so the ramp stays flat up to 256.
            r1 = last ? 256 : g.ratio[prev + 1];
            c1 = last ? c0 : g.rgba[prev + 1];
        }
        // The zero-width case arises only before the first record, where dividing would be by
        // zero.
        uint8_t mixed[4];
        for (int ch = 0; ch < 4; ch++)
            mixed[ch] = r1 - r0 < 1 ? c0[ch] : uint8_t((c0[ch] * (r1 - i) + c1[ch] * (i - r0)) / (r1 - r0));
        ramp[i] = premultipliedPacked(mixed);
    }
}

const uint32_t* radialSquareTable() { return kSquares.s; }

}  // namespace vexel
