/*
 * Answers size and readability questions from the JPEG header alone. Both public functions go
 * through one helper that owns the libjpeg object from creation to destruction, and then judge the
 * status it hands back.
 */
#include "core/graphics/jpeg_info.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "core/graphics/jpeg_trap_p.h"

namespace vexel {

namespace {

// Reads the header; `header` receives the result of jpeg_read_header, or -1 on failure.
// Kept free of objects with destructors because of the long jump.
void readHeader(const uint8_t* data, size_t size, bool requireImage, int& header,
                int32_t& width, int32_t& height) {
    jpeg_decompress_struct info;
    JpegErrorTrap trap;
    // The trap goes in before jpeg_create_decompress, because that call can already report a fatal
    // error through info.err.
    info.err = installJpegTrap(trap);
    header = -1;
    if (setjmp(trap.resume)) {
        jpeg_destroy_decompress(&info);
        header = -1;
        return;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
    // With TRUE, libjpeg raises an error for a tables-only stream, which ends in the setjmp branch
    // above.
    header = jpeg_read_header(&info, requireImage ? TRUE : FALSE);
    width = static_cast<int32_t>(info.image_width);
    height = static_cast<int32_t>(info.image_height);
    jpeg_destroy_decompress(&info);
}

}  // namespace

bool readJpegSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) {
    if (data == nullptr || size < 4) return false;
    int header = -1;
    int32_t w = 0, h = 0;
    readHeader(data, size, true, header, w, h);
    if (header != JPEG_HEADER_OK || w <= 0 || h <= 0) return false;
    // The outputs are written only on success, so a failed call leaves the caller's values alone.
    width = w;
    height = h;
    return true;
}

bool jpegTablesReadable(const uint8_t* data, size_t size) {
    if (data == nullptr || size < 4) return false;
    int header = -1;
    int32_t w = 0, h = 0;
    readHeader(data, size, false, header, w, h);
    return header == JPEG_HEADER_TABLES_ONLY || header == JPEG_HEADER_OK;
}

}  // namespace vexel
