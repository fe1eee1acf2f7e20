// Small movies that try to take all of a player's memory or time, written for the tests
// of the player's budgets and for measuring the tools against them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexel::testing {

// A frame script that builds a string of two million units and then pushes `s + i` into
// an array without end.
std::vector<uint8_t> stringFloodMovie();
// A frame script that pushes numbers into an array without end.
std::vector<uint8_t> pushFloodMovie();
// `count` small JPEG tags (21) each declaring 8192x8192 pixels, or lossless tags (20) of
// 4096x4096 zero pixels, each filling a shape placed on the stage.
std::vector<uint8_t> bitmapBombMovie(int count, bool lossless);
// An empty frame on a stage of width x height pixels with a background colour.
std::vector<uint8_t> hugeStageMovie(int32_t width, int32_t height);
// One shape of `edges` straight edges zigzagging over the whole height of the stage.
std::vector<uint8_t> zigzagMovie(int32_t edges);
// A compressed movie of one frame whose End tag is followed by `zeros` zero bytes.
std::vector<uint8_t> trailingZerosMovie(size_t zeros);

}  // namespace vexel::testing
