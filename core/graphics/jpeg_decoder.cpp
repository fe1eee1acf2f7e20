#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "core/graphics/jpeg_trap_p.h"

#include "core/graphics/bitmap_decode_p.h"

namespace vexel {

namespace {

struct JpegSource {
    const uint8_t* tables;
    int32_t tablesLength;
    const uint8_t* data;
    int32_t length;
};

constexpr int kMaxHeaderTries = 4;

// Reads the tables stream (when given) and then the image header; a data block that starts
// with a tables-only stream of its own goes on to the image stream after it.
bool readHeaders(jpeg_decompress_struct& info, const JpegSource& src) {
    if (src.tables != nullptr && src.tablesLength > 0) {
        jpeg_mem_src(&info, const_cast<uint8_t*>(src.tables), static_cast<unsigned long>(src.tablesLength));
        if (jpeg_read_header(&info, FALSE) != JPEG_HEADER_TABLES_ONLY) return false;
    }
    jpeg_mem_src(&info, const_cast<uint8_t*>(src.data), static_cast<unsigned long>(src.length));
    for (int i = 0; i < kMaxHeaderTries; i++) {
        const int header = jpeg_read_header(&info, FALSE);
        if (header == JPEG_HEADER_OK) return true;
        if (header != JPEG_HEADER_TABLES_ONLY) return false;
    }
    return false;
}

bool chooseColourSpace(jpeg_decompress_struct& info) {
    switch (info.num_components) {
        case 1: info.out_color_space = JCS_GRAYSCALE; return true;
        case 3: info.out_color_space = JCS_RGB; return true;
        case 4: info.out_color_space = JCS_CMYK; return true;
        default: return false;
    }
}

// Even a flat image costs a few bits per 8x8 block; a size far beyond what the data could
// describe is refused before its pixels are allocated.
bool sizePlausible(uint32_t width, uint32_t height, int32_t bytes) {
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) return false;
    const int64_t pixels = int64_t(width) * height;
    return pixels <= BitmapImage::kMaxPixels && pixels <= int64_t(bytes) * 4096 + 65536;
}

inline uint32_t fromCmyk(int k, int component) { return uint32_t(std::max(0, 255 - k / 2 - component)); }

void convertRow(const uint8_t* in, int components, int32_t width, uint8_t* out) {
    for (int32_t x = 0; x < width; x++, out += 4) {
        uint32_t r, g, b;
        if (components == 1) {
            r = g = b = in[x];
        } else if (components == 3) {
            r = in[3 * x];
            g = in[3 * x + 1];
            b = in[3 * x + 2];
        } else {
            const uint8_t* p = in + 4 * x;
            r = fromCmyk(p[3], p[0]);
            g = fromCmyk(p[3], p[1]);
            b = fromCmyk(p[3], p[2]);
        }
        const uint32_t v = b | g << 8 | r << 16 | 0xFFu << 24;
        std::memcpy(out, &v, 4);
    }
}

// Kept free of objects with destructors because of the long jump.
bool runDecode(const JpegSource& src, BitmapImage& out) {
    jpeg_decompress_struct info;
    JpegErrorTrap trap;
    info.err = installJpegTrap(trap);
    if (setjmp(trap.resume)) {
        jpeg_destroy_decompress(&info);
        out.freePixels();
        return false;
    }
    jpeg_create_decompress(&info);
    const int32_t bytes = src.length + std::max(0, src.tablesLength);
    if (!readHeaders(info, src) || !chooseColourSpace(info) ||
        !sizePlausible(info.image_width, info.image_height, bytes) ||
        !out.allocate(kPixels32Bit, int32_t(info.image_width), int32_t(info.image_height))) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    const int components = info.output_components;
    JSAMPARRAY line = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * JDIMENSION(components), 1);
    while (info.output_scanline < info.output_height) {
        const int32_t y = int32_t(info.output_scanline);
        if (jpeg_read_scanlines(&info, line, 1) != 1) break;
        convertRow(line[0], components, out.width, out.row(y));
    }
    jpeg_destroy_decompress(&info);
    return true;
}

constexpr int32_t kAlphaPiece = 2048;

// Sets each pixel's alpha from the plane and lowers its channels to at most that value.
// Pixels past a short plane stay opaque.
void applyAlphaPlane(const uint8_t* alpha, int32_t alphaLength, BitmapImage& out) {
    ZlibReader z(alpha, alphaLength);
    uint8_t piece[kAlphaPiece];
    const int64_t total = int64_t(out.width) * out.height;
    for (int64_t done = 0; done < total;) {
        const int32_t n = int32_t(std::min<int64_t>(kAlphaPiece, total - done));
        if (!z.read(piece, n)) break;
        for (int32_t i = 0; i < n; i++, done++) {
            uint8_t* p = out.pixels + size_t(done) * 4;
            const uint8_t a = piece[i];
            p[0] = std::min(p[0], a);
            p[1] = std::min(p[1], a);
            p[2] = std::min(p[2], a);
            p[3] = a;
        }
    }
    out.hasAlpha = true;
}

}  // namespace

bool decodeJpeg(const uint8_t* tables, int32_t tablesLength, const uint8_t* data, int32_t length,
                const uint8_t* alpha, int32_t alphaLength, BitmapImage& out) {
    // Some writers put an end-of-image marker and a new start in front of the image.
    if (data != nullptr && length >= 4 && data[0] == 0xFF && data[1] == 0xD9 && data[2] == 0xFF &&
        data[3] == 0xD8) {
        data += 2;
        length -= 2;
    }
    if (data == nullptr || length < 4) return false;
    const JpegSource src{tables, tables ? tablesLength : 0, data, length};
    if (!runDecode(src, out)) return false;
    if (alpha != nullptr) applyAlphaPlane(alpha, alphaLength, out);
    return true;
}

}  // namespace vexel
