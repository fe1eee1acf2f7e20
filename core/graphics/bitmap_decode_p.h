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

}  // namespace vexel
