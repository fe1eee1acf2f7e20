// What the image decoder can tell about JPEG data without decoding its pixels: the image
// size, and whether a block of shared tables is readable. libjpeg is used with a memory
// source and an error manager that returns failure instead of exiting.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexel {

// Pixel width and height from the frame header; false when the data is not a readable JPEG.
bool readJpegSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height);
// True when the data is a readable tables-only (or complete) JPEG datastream.
bool jpegTablesReadable(const uint8_t* data, size_t size);

}  // namespace vexel
