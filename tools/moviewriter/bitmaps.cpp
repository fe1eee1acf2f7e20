/*
 * Compresses pixels with libjpeg or zlib and wraps the results in bitmap tags. The JPEG functions
 * check the image, then run one shared encoder that yields either a complete stream or separate
 * tables and image. The tag functions only assemble a body and pass it to defineRaw, which adds
 * the id and header. Encoding failures come back as empty results, not exceptions.
 */
#include "tools/moviewriter/bitmaps.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <zlib.h>

#include "tools/moviewriter/definitions.h"

namespace vexel::writer {

namespace {

// The manager must stay the first member: libjpeg hands back a pointer to it, and trapError casts
// that pointer to the whole Trap.
struct Trap {
    jpeg_error_mgr manager;
    std::jmp_buf resume;
};

// libjpeg's default handler ends the process, and an error_exit handler must not return, so this
// one jumps back into encode.
void trapError(j_common_ptr info) { std::longjmp(reinterpret_cast<Trap*>(info->err)->resume, 1); }

// writeRows computes row addresses from the dimensions alone, so the pixel count has to match them
// exactly.
bool valid(const JpegImage& im) {
    return im.width > 0 && im.height > 0 && (im.components == 1 || im.components == 3) &&
           im.pixels.size() == size_t(im.width) * im.height * im.components;
}

// jpeg_set_defaults reads the input colour space, so that must be set before it, and the quality
// after it, or the defaults would replace it.
void setUp(jpeg_compress_struct& c, const JpegImage& im, int quality) {
    c.image_width = JDIMENSION(im.width);
    c.image_height = JDIMENSION(im.height);
    c.input_components = im.components;
    c.in_color_space = im.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
}

void writeRows(jpeg_compress_struct& c, const JpegImage& im) {
    while (c.next_scanline < c.image_height) {
        // Rows have no padding: at width 10 with 3 components, row 2 starts at byte 60.
        // jpeg_write_scanlines advances next_scanline, which ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(im.pixels.data() + size_t(c.next_scanline) * im.width * im.components);
        jpeg_write_scanlines(&c, &row, 1);
    }
}

// Copies and frees the buffer libjpeg allocated. Resetting pointer and size makes the next
// jpeg_mem_dest allocate afresh instead of writing into freed memory.
std::vector<uint8_t> takeBuffer(unsigned char*& buffer, unsigned long& size) {
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    buffer = nullptr;
    size = 0;
    return out;
}

// Complete stream, or (parts) the tables and then the abbreviated image.
bool encode(const JpegImage& im, int quality, bool parts, std::vector<uint8_t>& first, std::vector<uint8_t>& second) {
    jpeg_compress_struct c;
    Trap trap;
    c.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = trapError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(trap.resume)) {
        jpeg_destroy_compress(&c);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&c);
    setUp(c, im, quality);
    jpeg_mem_dest(&c, &buffer, &size);
    if (parts) {
        jpeg_write_tables(&c);
        first = takeBuffer(buffer, size);
        jpeg_mem_dest(&c, &buffer, &size);
        // Marks the tables as already written; together with FALSE in jpeg_start_compress this
        // keeps them out of the image stream.
        jpeg_suppress_tables(&c, TRUE);
    }
    jpeg_start_compress(&c, parts ? FALSE : TRUE);
    writeRows(c, im);
    jpeg_finish_compress(&c);
    (parts ? second : first) = takeBuffer(buffer, size);
    jpeg_destroy_compress(&c);
    return true;
}

}  // namespace

std::vector<uint8_t> encodeJpeg(const JpegImage& image, int quality) {
    std::vector<uint8_t> out, unused;
    if (!valid(image) || !encode(image, quality, false, out, unused)) return {};
    return out;
}

JpegParts encodeJpegParts(const JpegImage& image, int quality) {
    JpegParts p;
    if (!valid(image) || !encode(image, quality, true, p.tables, p.image)) return {};
    return p;
}

std::vector<uint8_t> zlibCompress(const std::vector<uint8_t>& data) {
    // compressBound gives the worst-case size; compress2 then sets size to the bytes really used,
    // and the vector is cut to that.
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), uLong(data.size()), 9) != Z_OK) return {};
    out.resize(size);
    return out;
}

void defineBitsTablesOmitted(MovieWriter& out, uint16_t id, const std::vector<uint8_t>& image) {
    defineRaw(out, 6, id, image);
}

void defineBitsJpegComplete(MovieWriter& out, uint16_t id, const std::vector<uint8_t>& jpeg) {
    defineRaw(out, 21, id, jpeg);
}

void defineBitsJpegAlpha(MovieWriter& out, uint16_t id, const std::vector<uint8_t>& jpeg,
                         const std::vector<uint8_t>& alpha) {
    ByteWriter body;
    // The JPEG length tells a reader where the alpha plane begins: after 1000 JPEG bytes it starts
    // at 4 + 1000 = 1004, counted from behind the id.
    body.u32(uint32_t(jpeg.size()));
    body.bytes(jpeg);
    body.bytes(zlibCompress(alpha));
    defineRaw(out, 35, id, body.data());
}

std::vector<uint8_t> losslessBody(const LosslessBitmap& b, const std::vector<uint8_t>* compressed) {
    ByteWriter body;
    body.u8(b.format);
    body.u16(b.width);
    body.u16(b.height);
    // The count is stored less one so that 256 entries fit a byte as 255; colourCount must
    // therefore be 1 to 256 for format 3.
    if (b.format == 3) body.u8(uint32_t(b.colourCount - 1));
    body.bytes(compressed ? *compressed : zlibCompress(b.data));
    return body.data();
}

// withAlpha changes only the tag code. The data is not converted, so the caller must already have
// laid it out for that tag.
void defineBitsLossless(MovieWriter& out, uint16_t id, const LosslessBitmap& bitmap, bool withAlpha,
                        const std::vector<uint8_t>* compressed) {
    defineRaw(out, withAlpha ? 36 : 20, id, losslessBody(bitmap, compressed));
}

}  // namespace vexel::writer
