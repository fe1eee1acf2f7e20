/*
 * Turns a compressed bitmap body into a BitmapImage. The body starts with a format byte and two
 * little-endian 16-bit sizes, and the 8-bit format adds a palette count; the rest is one zlib
 * stream. A single ZlibReader inflates the palette and then the rows straight into the image, so
 * the reads must keep that order. The 16-bit and 32-bit pixels are then rearranged in place.
 */
#include <algorithm>
#include <cstring>

#include "core/graphics/bitmap_decode_p.h"

namespace vexel {

ZlibReader::ZlibReader(const uint8_t* data, int32_t length) {
    if (data == nullptr || length <= 0) return;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(length);
    open = inflateInit(&stream) == Z_OK;
}

ZlibReader::~ZlibReader() {
    if (open) inflateEnd(&stream);
}

// Delivers exactly `count` bytes or fails. The stream keeps its position between calls, so each
// read continues where the last one stopped.
bool ZlibReader::read(uint8_t* out, int32_t count) {
    if (!open || count < 0) return false;
    stream.next_out = out;
    stream.avail_out = uInt(count);
    while (stream.avail_out > 0 && !ended) {
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) ended = true;
        else if (status != Z_OK) return false;
        else if (stream.avail_in == 0 && stream.avail_out > 0) return false;
    }
    return stream.avail_out == 0;
}

// Deflate cannot expand data by more than about 1032 to 1, so a larger claim is refused before
// memory is allocated for it. Ten compressed bytes allow 10 * 1032 + 1024 = 11344.
bool inflatedSizePlausible(int64_t wanted, int32_t compressedLength) {
    return compressedLength > 0 && wanted <= int64_t(compressedLength) * 1032 + 1024;
}

namespace {

constexpr uint32_t packPixel(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
    return b | g << 8 | r << 16 | a << 24;
}

bool readPalette(ZlibReader& z, int32_t entries, bool withAlpha, BitmapImage& out) {
    uint8_t table[256 * 4];
    const int32_t bytes = entries * (withAlpha ? 4 : 3);
    if (!z.read(table, bytes)) return false;
    for (int32_t i = 0; i < entries; i++) {
        const uint8_t* e = table + i * (withAlpha ? 4 : 3);
        const uint32_t a = withAlpha ? e[3] : 255;
        out.palette[i] = packPixel(e[2], e[1], e[0], a);
        if (a < 255) out.hasAlpha = true;
    }
    out.paletteCount = uint32_t(entries);
    return true;
}

void swap555(BitmapImage& out) {
    for (int32_t y = 0; y < out.height; y++) {
        uint8_t* p = out.row(y);
        for (int32_t x = 0; x < out.width; x++) std::swap(p[2 * x], p[2 * x + 1]);
    }
}

// Alpha, red, green, blue in the tag; blue, green, red, alpha in memory. A tag without
// alpha is opaque whatever its first byte holds.
void reorder32(BitmapImage& out, bool withAlpha) {
    for (int32_t y = 0; y < out.height; y++) {
        uint8_t* p = out.row(y);
        for (int32_t x = 0; x < out.width; x++, p += 4) {
            const uint32_t a = withAlpha ? p[0] : 255;
            const uint32_t v = packPixel(p[3], p[2], p[1], a);
            std::memcpy(p, &v, 4);
        }
    }
}

}  // namespace

bool decodeLossless(const uint8_t* body, int32_t length, bool withAlpha, BitmapImage& out) {
    if (body == nullptr || length < 5) return false;
    const int format = body[0];
    const int32_t width = body[1] | body[2] << 8;
    const int32_t height = body[3] | body[4] << 8;
    if (format < kPixels8Bit || format > kPixels32Bit) return false;
    int32_t offset = 5;
    int32_t entries = 0;
    if (format == kPixels8Bit) {
        if (length < 6) return false;
        // The byte holds the count less one: 0 means 1 entry and 255 means 256, which just fills
        // the table in readPalette.
        entries = body[5] + 1;
        offset = 6;
    }
    // Computed in 64 bits, since 65535 rows of 65535 four-byte pixels come to about 17 billion
    // bytes.
    const int64_t rows = int64_t(BitmapImage::strideFor(format, width)) * height;
    const int64_t wanted = rows + int64_t(entries) * (withAlpha ? 4 : 3);
    if (rows <= 0 || !inflatedSizePlausible(wanted, length - offset)) return false;
    if (!out.allocate(format, width, height)) return false;
    ZlibReader z(body + offset, length - offset);
    bool ok = format != kPixels8Bit || readPalette(z, entries, withAlpha, out);
    ok = ok && z.read(out.pixels, int32_t(rows));
    if (!ok) {
        // Rows may be partly filled by now, so the pixels are given up rather than returned half
        // decoded.
        out.freePixels();
        return false;
    }
    if (format == kPixels555) swap555(out);
    if (format == kPixels32Bit) reorder32(out, withAlpha);
    if (withAlpha) out.hasAlpha = true;
    return true;
}

}  // namespace vexel
