#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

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
constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;

bool markerAt(const jpeg_source_mgr& src, size_t at, uint8_t code) {
    return src.bytes_in_buffer >= at + 2 && src.next_input_byte[at] == kMarker && src.next_input_byte[at + 1] == code;
}

// Writers put an empty tables block (an end marker and a new start) in front of the image,
// or between a tables stream and the image stream, where the image brings its own start.
// The next stream is read from its last start marker on.
void skipEmptyBlocks(jpeg_source_mgr& src) {
    while (markerAt(src, 0, kEndOfImage) || (markerAt(src, 0, kStartOfImage) && markerAt(src, 2, kStartOfImage))) {
        src.next_input_byte += 2;
        src.bytes_in_buffer -= 2;
    }
}

// Reads the image header of `data`; a data block that starts with a tables-only stream of
// its own goes on to the image stream after it.
bool readImageHeader(jpeg_decompress_struct& info, const uint8_t* data, int32_t length) {
    jpeg_mem_src(&info, const_cast<uint8_t*>(data), static_cast<unsigned long>(length));
    for (int i = 0; i < kMaxHeaderTries; i++) {
        skipEmptyBlocks(*info.src);
        const int header = jpeg_read_header(&info, FALSE);
        if (header == JPEG_HEADER_OK) return true;
        if (header != JPEG_HEADER_TABLES_ONLY) return false;
    }
    return false;
}

// Reads the tables stream (when given) and then the image header.
bool readHeaders(jpeg_decompress_struct& info, const JpegSource& src) {
    if (src.tables != nullptr && src.tablesLength > 0) {
        jpeg_mem_src(&info, const_cast<uint8_t*>(src.tables), static_cast<unsigned long>(src.tablesLength));
        if (jpeg_read_header(&info, FALSE) != JPEG_HEADER_TABLES_ONLY) return false;
    }
    return readImageHeader(info, src.data, src.length);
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

// Decodes the image whose header `info` has read; false, before anything is started, when
// its colour space or size is refused or its pixels cannot be had.
bool decodePixels(jpeg_decompress_struct& info, int32_t bytes, BitmapImage& out) {
    if (!chooseColourSpace(info) || !sizePlausible(info.image_width, info.image_height, bytes) ||
        !out.allocate(kPixels32Bit, int32_t(info.image_width), int32_t(info.image_height)))
        return false;
    jpeg_start_decompress(&info);
    const int components = info.output_components;
    JSAMPARRAY line = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * JDIMENSION(components), 1);
    while (info.output_scanline < info.output_height) {
        const int32_t y = int32_t(info.output_scanline);
        if (jpeg_read_scanlines(&info, line, 1) != 1) break;
        convertRow(line[0], components, out.width, out.row(y));
    }
    return true;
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
    const bool decoded = readHeaders(info, src) && decodePixels(info, bytes, out);
    jpeg_destroy_decompress(&info);
    return decoded;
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

struct JpegTablesDecoder {
    jpeg_decompress_struct info;
    JpegErrorTrap trap;
    const uint8_t* tables;
    int32_t tablesLength;
    // The tables as the tables stream left them, to tell whether an image redefined one.
    bool hasQuant[NUM_QUANT_TBLS];
    JQUANT_TBL quant[NUM_QUANT_TBLS];
    bool hasDc[NUM_HUFF_TBLS];
    bool hasAc[NUM_HUFF_TBLS];
    JHUFF_TBL dc[NUM_HUFF_TBLS];
    JHUFF_TBL ac[NUM_HUFF_TBLS];
};

namespace {

void snapshotTables(JpegTablesDecoder& d) {
    for (int i = 0; i < NUM_QUANT_TBLS; i++) {
        d.hasQuant[i] = d.info.quant_tbl_ptrs[i] != nullptr;
        if (d.hasQuant[i]) d.quant[i] = *d.info.quant_tbl_ptrs[i];
    }
    for (int i = 0; i < NUM_HUFF_TBLS; i++) {
        d.hasDc[i] = d.info.dc_huff_tbl_ptrs[i] != nullptr;
        d.hasAc[i] = d.info.ac_huff_tbl_ptrs[i] != nullptr;
        if (d.hasDc[i]) d.dc[i] = *d.info.dc_huff_tbl_ptrs[i];
        if (d.hasAc[i]) d.ac[i] = *d.info.ac_huff_tbl_ptrs[i];
    }
}

bool sameHuffman(const JHUFF_TBL* now, bool had, const JHUFF_TBL& then) {
    if ((now != nullptr) != had) return false;
    return now == nullptr || (std::memcmp(now->bits, then.bits, sizeof(then.bits)) == 0 &&
                              std::memcmp(now->huffval, then.huffval, sizeof(then.huffval)) == 0);
}

// True while the decoder's tables are still exactly those of the tables stream.
bool tablesUnchanged(const JpegTablesDecoder& d) {
    for (int i = 0; i < NUM_QUANT_TBLS; i++) {
        const JQUANT_TBL* q = d.info.quant_tbl_ptrs[i];
        if ((q != nullptr) != d.hasQuant[i]) return false;
        if (q != nullptr && std::memcmp(q->quantval, d.quant[i].quantval, sizeof(q->quantval)) != 0) return false;
    }
    for (int i = 0; i < NUM_HUFF_TBLS; i++) {
        if (!sameHuffman(d.info.dc_huff_tbl_ptrs[i], d.hasDc[i], d.dc[i])) return false;
        if (!sameHuffman(d.info.ac_huff_tbl_ptrs[i], d.hasAc[i], d.ac[i])) return false;
    }
    return true;
}

// Kept free of objects with destructors because of the long jump.
bool readTables(JpegTablesDecoder& d) {
    if (setjmp(d.trap.resume)) return false;
    jpeg_mem_src(&d.info, const_cast<uint8_t*>(d.tables), static_cast<unsigned long>(d.tablesLength));
    if (jpeg_read_header(&d.info, FALSE) != JPEG_HEADER_TABLES_ONLY) return false;
    snapshotTables(d);
    return true;
}

// Kept free of objects with destructors because of the long jump.
bool resumeDecode(JpegTablesDecoder& d, const uint8_t* data, int32_t length, BitmapImage& out, bool& keep) {
    if (setjmp(d.trap.resume)) {
        out.freePixels();
        keep = false;
        return false;
    }
    const bool decoded =
        readImageHeader(d.info, data, length) && decodePixels(d.info, length + d.tablesLength, out);
    // Back to the start state; the tables stay.
    jpeg_abort_decompress(&d.info);
    keep = tablesUnchanged(d);
    return decoded;
}

}  // namespace

JpegTablesDecoder* newJpegTablesDecoder(const uint8_t* tables, int32_t length) {
    if (tables == nullptr || length <= 0) return nullptr;
    auto* d = new (std::nothrow) JpegTablesDecoder();
    if (d == nullptr) return nullptr;
    d->tables = tables;
    d->tablesLength = length;
    d->info.err = installJpegTrap(d->trap);
    if (setjmp(d->trap.resume)) {
        delete d;
        return nullptr;
    }
    jpeg_create_decompress(&d->info);
    if (readTables(*d)) return d;
    freeJpegTablesDecoder(d);
    return nullptr;
}

void freeJpegTablesDecoder(JpegTablesDecoder* decoder) {
    if (decoder == nullptr) return;
    jpeg_destroy_decompress(&decoder->info);
    delete decoder;
}

bool holdsTables(const JpegTablesDecoder& decoder, const uint8_t* tables, int32_t length) {
    return decoder.tables == tables && decoder.tablesLength == length;
}

bool decodeJpegResumed(JpegTablesDecoder& decoder, const uint8_t* data, int32_t length, BitmapImage& out,
                       bool& keep) {
    keep = true;
    if (data == nullptr || length < 4) return false;
    return resumeDecode(decoder, data, length, out, keep);
}

bool decodeJpeg(const uint8_t* tables, int32_t tablesLength, const uint8_t* data, int32_t length,
                const uint8_t* alpha, int32_t alphaLength, BitmapImage& out) {
    if (data == nullptr || length < 4) return false;
    const JpegSource src{tables, tables ? tablesLength : 0, data, length};
    if (!runDecode(src, out)) return false;
    if (alpha != nullptr) applyAlphaPlane(alpha, alphaLength, out);
    return true;
}

}  // namespace vexel
