// The write and read procedures of each pixel format and the dither state they share.
#pragma once

#include <cstdint>
#include <vector>

#include "core/graphics/geometry.h"
#include "core/graphics/pixel_buffer.h"

namespace vexel {

enum DitherMode : uint8_t { kDitherNone = 0, kDitherOrdered = 1, kDitherDiffusion = 2 };

extern const uint8_t kDither4[4][4];
extern const uint8_t kDither8[8][8];
extern const uint8_t kNoise8[8][8];

// Per-channel errors of the current and the next pixel row for error diffusion.
struct DitherState {
    uint8_t mode = kDitherNone;
    int32_t errorRow = -1;
    int32_t errorWidth = 0;
    // [row parity][x + 1][channel]: two rows of width + 2 entries of blue, green, red.
    std::vector<int16_t> errors;

    // Sizes the rows for a buffer of `width` pixels and forgets old errors.
    void prepare(int32_t width);
    // Moves to `row`: the next row's errors become current when it follows the last one.
    void enterRow(int32_t row);
    int16_t* current() { return errors.data() + (errorRow & 1) * (errorWidth + 2) * 3; }
    int16_t* following() { return errors.data() + ((errorRow + 1) & 1) * (errorWidth + 2) * 3; }
};

struct PixelTarget {
    const PixelBuffer* buffer = nullptr;
    uint8_t* rowBits = nullptr;
    int32_t row = 0;
    DitherState* dither = nullptr;
};

// Writes `count` colours (premultiplied, already composited) at x of the target row.
void writePixels(PixelTarget& target, int32_t x, int32_t count, const RgbaWide* colours);
// Writes `count` pixels of one colour.
void writeSolid(PixelTarget& target, int32_t x, int32_t count, RgbaWide colour);
// Reads `count` pixels at x of a row as premultiplied colours.
void readPixels(const PixelBuffer& buffer, const uint8_t* rowBits, int32_t x, int32_t count,
                RgbaWide* out);

}  // namespace vexel
