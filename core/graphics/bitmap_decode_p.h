// Pieces shared by the bitmap decoders: a zlib reader that fills exact amounts, and the
// decoders each tag family uses.
#pragma once

#include <cstdint>

#include <zlib.h>

#include "core/graphics/bitmap_image.h"

namespace vexel {

// Inflates one zlib stream held in memory, on request, in exact amounts.
class ZlibReader {
public:
    ZlibReader(const uint8_t* data, int32_t length);
    ~ZlibReader();
    ZlibReader(const ZlibReader&) = delete;
    ZlibReader& operator=(const ZlibReader&) = delete;

    // Fills `count` bytes; false when the stream ends, is corrupt or could not be started.
    bool read(uint8_t* out, int32_t count);

private:
    z_stream stream = {};
    bool open = false;
    bool ended = false;
};

// zlib cannot expand data by more than about 1032 times; a declared size beyond that from
// the compressed length is refused before anything is allocated.
bool inflatedSizePlausible(int64_t wanted, int32_t compressedLength);

// Tags 20 and 36: body after the character id.
bool decodeLossless(const uint8_t* body, int32_t length, bool withAlpha, BitmapImage& out);

// Tags 6, 21 and 35: `tables` (tag 6 only, may be null) and the JPEG data; the alpha plane
// (tag 35) follows when `alpha` is not null.
bool decodeJpeg(const uint8_t* tables, int32_t tablesLength, const uint8_t* data, int32_t length,
                const uint8_t* alpha, int32_t alphaLength, BitmapImage& out);

// A JPEG decoder that has read a movie's shared tables (tag 8) once; the movie's tag 6
// images are decoded by it, each resuming from those tables.
struct JpegTablesDecoder;

// Null when the tables are not a readable tables-only stream or memory is exhausted.
JpegTablesDecoder* newJpegTablesDecoder(const uint8_t* tables, int32_t length);
void freeJpegTablesDecoder(JpegTablesDecoder* decoder);
// True when the decoder was made from exactly these tables.
bool holdsTables(const JpegTablesDecoder& decoder, const uint8_t* tables, int32_t length);
// Decodes JPEG image data with the decoder's tables. `keep` is cleared when the decoder can
// no longer stand for the tables alone (a decoding error, or the image replaced a table), so
// that the next image gets a fresh one.
bool decodeJpegResumed(JpegTablesDecoder& decoder, const uint8_t* data, int32_t length, BitmapImage& out,
                       bool& keep);

}  // namespace vexel
