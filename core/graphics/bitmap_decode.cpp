/*
 * Turns the stored tag of a bitmap character into pixels on first demand. ensureDecoded drives it:
 * it reads the tag header again, dispatches on the tag code and leaves the result in bitmap.image,
 * where later calls find it. Tag 6 images borrow the movie's shared tables through JpegTables,
 * which keeps one primed decoder and replaces it when the tables change or an image spoils it. Two
 * sticky flags in the character stop further attempts after bad data or a failed decode.
 */
#include "core/graphics/bitmap_decode_p.h"
#include "core/base/tag_reader.h"

namespace vexel {

namespace {

constexpr int kTagBitsTablesOmitted = 6;
constexpr int kTagLossless = 20;
constexpr int kTagJpegComplete = 21;
constexpr int kTagJpegAlpha = 35;
constexpr int kTagLosslessAlpha = 36;

struct TagBody {
    int code = -1;
    const uint8_t* data = nullptr;  // after the character id
    int32_t length = 0;
};

// Parses the tag header again; the code is negative when it cannot be read.
TagBody readTagBody(const BitmapCharacter& bitmap) {
    TagBody body;
    if (bitmap.tag == nullptr || bitmap.tagLength <= 0) return body;
    TagReader r(bitmap.tag, 0, bitmap.tagLength);
    const int code = r.nextTag(bitmap.tagLength);
    if (code < 0) return body;
    // Tightening the limit to this tag makes the id read overrun on a body shorter than two bytes
    // instead of running into the next tag.
    r.limit = r.tagEnd;
    r.readU16();
    if (r.overrun) return body;
    body.code = code;
    body.data = bitmap.tag + r.pos;
    body.length = r.tagEnd - r.pos;
    return body;
}

bool decodeJpegTag(const BitmapCharacter& bitmap, const TagBody& body, BitmapImage& out) {
    if (body.code == kTagJpegAlpha) {
        if (body.length < 4) return false;
        const uint32_t jpegLength = body.data[0] | body.data[1] << 8 | body.data[2] << 16 |
                                    uint32_t(body.data[3]) << 24;
        // Compared unsigned, so a huge prefix is refused rather than turning negative in the casts
        // below. A body of 104 bytes with prefix 60 gives 60 JPEG bytes and 104 - 4 - 60 = 40
        // alpha bytes.
        if (jpegLength > uint32_t(body.length - 4)) return false;
        const uint8_t* jpeg = body.data + 4;
        return decodeJpeg(nullptr, 0, jpeg, int32_t(jpegLength), jpeg + jpegLength,
                          body.length - 4 - int32_t(jpegLength), out);
    }
    JpegTables* tables = bitmap.owner != nullptr ? &bitmap.owner->sharedJpegTables() : nullptr;
    const bool shared = body.code == kTagBitsTablesOmitted && tables != nullptr && tables->present();
    // Without shared tables a tag 6 body is decoded like tag 21, as a stream complete in itself.
    if (!shared) return decodeJpeg(nullptr, 0, body.data, body.length, nullptr, 0, out);
    JpegTablesDecoder* decoder = tables->decoder();
    if (decoder == nullptr) return false;
    bool keep = true;
    const bool decoded = decodeJpegResumed(*decoder, body.data, body.length, out, keep);
    // Dropped after the call, because the decoder is in use until decodeJpegResumed returns.
    if (!keep) tables->dropDecoder();
    return decoded;
}

bool decodeBody(const BitmapCharacter& bitmap, const TagBody& body, BitmapImage& out) {
    switch (body.code) {
        case kTagLossless: return decodeLossless(body.data, body.length, false, out);
        case kTagLosslessAlpha: return decodeLossless(body.data, body.length, true, out);
        case kTagBitsTablesOmitted:
        case kTagJpegComplete:
        case kTagJpegAlpha: return decodeJpegTag(bitmap, body, out);
        default: return false;
    }
}

}  // namespace

void JpegTables::set(const uint8_t* tableBytes, int32_t length) {
    // Address and length are compared, not contents, so setting the same body again keeps the
    // primed decoder.
    if (tableBytes != bytes || length != byteCount) dropDecoder();
    bytes = tableBytes;
    byteCount = length;
}

// Made again when the tables it read are no longer the movie's.
JpegTablesDecoder* JpegTables::decoder() {
    if (tablesDecoder != nullptr && holdsTables(*tablesDecoder, bytes, byteCount)) return tablesDecoder;
    dropDecoder();
    tablesDecoder = newJpegTablesDecoder(bytes, byteCount);
    return tablesDecoder;
}

void JpegTables::dropDecoder() {
    freeJpegTablesDecoder(tablesDecoder);
    tablesDecoder = nullptr;
}

void JpegTables::reset() {
    dropDecoder();
    bytes = nullptr;
    byteCount = 0;
}

bool ensureDecoded(BitmapCharacter& bitmap) {
    BitmapImage& image = bitmap.image;
    if (image.hasPixels()) return true;
    if (bitmap.decodeFailed || bitmap.dataError) return false;
    const TagBody body = readTagBody(bitmap);
    if (body.code < 0) {
        bitmap.dataError = true;
        return false;
    }
    // Must precede decoding, since BitmapImage::allocate charges whatever budget is set at that
    // moment.
    if (bitmap.owner != nullptr) image.budget = bitmap.owner->decodedBitmapBudget();
    if (decodeBody(bitmap, body, image)) return true;
    const bool jpeg = body.code != kTagLossless && body.code != kTagLosslessAlpha;
    // A JPEG failure may be memory pressure: free what can be freed and try once more.
    if (jpeg && bitmap.owner != nullptr && bitmap.owner->purgeDecodedBitmaps() > 0 &&
        decodeBody(bitmap, body, image))
        return true;
    bitmap.decodeFailed = true;
    return false;
}

}  // namespace vexel
