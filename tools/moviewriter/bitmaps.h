// Bitmap tags for the movie-writing library: JPEG images made with libjpeg's compressor
// (complete, or split into shared tables and an abbreviated image), the JPEG tags 6, 21
// and 35 (with a zlib-compressed alpha plane) and the lossless tags 20 and 36.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/moviewriter/movie_writer.h"

namespace vexel::writer {

// Pixels given row by row without padding: 1 byte per pixel (grey) or 3 (red, green, blue).
struct JpegImage {
    int width = 0;
    int height = 0;
    int components = 3;
    std::vector<uint8_t> pixels;
};

// A complete JPEG datastream; empty when the image is malformed.
std::vector<uint8_t> encodeJpeg(const JpegImage& image, int quality = 90);

// Tables-only stream and an abbreviated image stream that needs those tables.
struct JpegParts {
    std::vector<uint8_t> tables;
    std::vector<uint8_t> image;
};
JpegParts encodeJpegParts(const JpegImage& image, int quality = 90);

std::vector<uint8_t> zlibCompress(const std::vector<uint8_t>& data);

// Tag 6: image data whose tables come from the movie's tag 8 (jpegTables in definitions.h).
void defineBitsTablesOmitted(MovieWriter& out, uint16_t id, const std::vector<uint8_t>& image);
// Tag 21: complete JPEG data.
void defineBitsJpegComplete(MovieWriter& out, uint16_t id, const std::vector<uint8_t>& jpeg);
// Tag 35: JPEG data and an alpha plane of one byte per pixel (compressed here).
void defineBitsJpegAlpha(MovieWriter& out, uint16_t id, const std::vector<uint8_t>& jpeg,
                         const std::vector<uint8_t>& alpha);

// Lossless bitmaps as the tag stores them before compression: for format 3 the colour
// table (3 bytes per entry in tag 20, 4 in tag 36) then rows padded to 4 bytes; format 4
// big-endian 15-bit pixels; format 5 alpha, red, green, blue bytes.
struct LosslessBitmap {
    uint8_t format = 5;
    uint16_t width = 0;
    uint16_t height = 0;
    int colourCount = 0;  // format 3: entries in the table
    std::vector<uint8_t> data;
};

// Tag 20, or 36 when `withAlpha`. `compressed`, when given, replaces the zlib data.
void defineBitsLossless(MovieWriter& out, uint16_t id, const LosslessBitmap& bitmap, bool withAlpha,
                        const std::vector<uint8_t>* compressed = nullptr);
std::vector<uint8_t> losslessBody(const LosslessBitmap& bitmap, const std::vector<uint8_t>* compressed = nullptr);

}  // namespace vexel::writer
