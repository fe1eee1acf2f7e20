// The write and read procedures of each pixel format and the dither state they share.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/geometry.h"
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

// A solid colour at a palette format: a 4x4 mask (one row per hexadecimal digit, the
// leftmost pixel in the high bit) whose set bits take the first entry, clear bits the second.
struct SolidPattern {
    uint8_t first = 0;
    uint8_t second = 0;
    uint16_t mask = 0xFFFF;
};

// The pattern that dithers `colour` with two entries of the palette of `format` (0 to 3).
SolidPattern solidPattern(const PaletteBlock& palette, int format, RgbaWide colour);
// Writes `count` pixels of the pattern at x of the target row (palette formats), aligned to
// the buffer's rows and columns.
void writePattern(PixelTarget& target, int32_t x, int32_t count, const SolidPattern& pattern);

// Writes `count` colours (premultiplied, already composited) at x of the target row.
void writePixels(PixelTarget& target, int32_t x, int32_t count, const RgbaWide* colours);
// Writes `count` pixels of one colour; at a palette format with dithering on, an opaque
// colour is drawn as its two-entry pattern.
void writeSolid(PixelTarget& target, int32_t x, int32_t count, RgbaWide colour);
// Reads `count` pixels at x of a row as premultiplied colours.
void readPixels(const PixelBuffer& buffer, const uint8_t* rowBits, int32_t x, int32_t count,
                RgbaWide* out);

}  // namespace vexel
