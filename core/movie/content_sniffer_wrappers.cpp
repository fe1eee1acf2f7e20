// The synthetic one-frame movies that wrap a loaded JPEG image or MP3 sound.
#include "core/graphics/jpeg_info.h"
#include "core/movie/content_sniffer.h"
#include "core/movie/content_sniffer_p.h"
#include "core/movie/tag_dispatch.h"
#include "core/sound/mp3_header.h"

namespace vexel {

namespace {

// Caps a side at 57600 twips, which needs 17 signed bits. That is the widest value
// writeStraightEdge can encode, because its 4-bit field stores the width minus 2, so a cap above
// 3276 pixels would overflow it.
constexpr int32_t kMaxImagePixels = 2880;
constexpr uint32_t kTwelveFps = 0x0C00;
// 20 in 16.16 fixed point: 20 * 65536.
constexpr int32_t kTwentyScale = 0x140000;
constexpr uint8_t kClippedBitmapFill = 0x41;
constexpr uint16_t kNoBitmap = 0xFFFF;

// Bits of a signed field that holds every value from -v to v.
int signedBitsFor(int32_t v) {
    uint32_t m = v < 0 ? uint32_t(-int64_t(v)) : uint32_t(v);
    int n = 1;
    while (m) {
        ++n;
        m >>= 1;
    }
    return n;
}

// Fields go out as xmin, xmax, ymin, ymax, all in one shared width, which must fit the 5-bit
// prefix. With minBits 15, a 6400 by 4000 rectangle uses 15 bits per field although 14 would do.
void writeRect(ByteBuilder& out, int32_t w, int32_t h, int minBits) {
    int n = signedBitsFor(w > h ? w : h);
    if (n < minBits) n = minBits;
    out.align();
    out.ubits(uint32_t(n), 5);
    out.sbits(0, n);
    out.sbits(w, n);
    out.sbits(0, n);
    out.sbits(h, n);
    out.align();
}

// The container header with a length filled in later, then the movie header.
void beginMovie(ByteBuilder& out, int requestingVersion, int32_t w, int32_t h, int minBits) {
    out.bytes(reinterpret_cast<const uint8_t*>("QVM"), 3);
    // Only versions 6 and 7 are written: a request from version 5 gives 6, while 9 or -1 gives 7.
    out.u8(requestingVersion >= 7 || requestingVersion < 0 ? 7 : 6);
    // Length placeholder at offset 4, filled in by endMovie. This works only if the builder was
    // empty when beginMovie started.
    out.u32(0);
    writeRect(out, w, h, minBits);
    out.u16(kTwelveFps);
    out.u16(1);
}

void endMovie(ByteBuilder& out) {
    out.u16(kTagShowFrame << 6);
    out.u16(kTagEnd << 6);
    out.patchU32(4, uint32_t(out.size()));
}

void tagHeader(ByteBuilder& out, int code, int32_t length, bool forceLong) {
    // The value 0x3F in the low six bits announces a 32-bit length, so 62 is the longest body the
    // short form can hold. Code 26 with length 5 becomes 0x0685.
    if (length < 0x3F && !forceLong) {
        out.u16(uint32_t(code) << 6 | uint32_t(length));
    } else {
        out.u16(uint32_t(code) << 6 | 0x3F);
        out.u32(uint32_t(length));
    }
}

void writeBitmapFill(ByteBuilder& out, uint16_t bitmap) {
    out.u8(kClippedBitmapFill);
    out.u16(bitmap);
    // Scale 20 on both axes (one image pixel per twenty twips), no rotation or translation.
    int n = signedBitsFor(kTwentyScale);
    out.ubits(1, 1);
    out.ubits(uint32_t(n), 5);
    out.sbits(kTwentyScale, n);
    out.sbits(kTwentyScale, n);
    out.ubits(0, 1);
    out.ubits(0, 5);
    out.align();
}

void writeStraightEdge(ByteBuilder& out, int32_t delta, bool vertical, int n) {
    out.ubits(1, 1);  // edge
    out.ubits(1, 1);  // straight
    out.ubits(uint32_t(n - 2), 4);
    out.ubits(0, 1);  // not a general line
    out.ubits(vertical ? 1 : 0, 1);
    out.sbits(delta, n);
}

void writeImageShape(ByteBuilder& body, int32_t w, int32_t h) {
    body.u16(2);
    writeRect(body, w, h, 0);
    body.u8(2);
    // The shape carries two fills, and the outline below selects the second one, which is
    // character 1, the image.
    writeBitmapFill(body, kNoBitmap);
    writeBitmapFill(body, 1);
    body.u8(0);
    body.ubits(2, 4);
    body.ubits(0, 4);
    int n = signedBitsFor(w > h ? w : h);
    body.ubits(0, 1);
    body.ubits(0x05, 5);  // fill style 1 and move-to
    body.ubits(uint32_t(n), 5);
    // Starts at the bottom right corner; the four edges then run left, up, right and down, which
    // returns to the start and closes the outline.
    body.sbits(w, n);
    body.sbits(h, n);
    body.ubits(2, 2);
    writeStraightEdge(body, -w, false, n);
    writeStraightEdge(body, -h, true, n);
    writeStraightEdge(body, w, false, n);
    writeStraightEdge(body, h, true, n);
    body.ubits(0, 6);
    body.align();
}

}  // namespace

bool buildImageWrapper(const uint8_t* jpeg, int32_t size, int requestingVersion, ByteBuilder& out) {
    int32_t pw = 0, ph = 0;
    if (jpeg == nullptr || size <= 0 || !readJpegSize(jpeg, size_t(size), pw, ph)) return false;
    // One pixel is 20 twips. An image 3000 pixels wide gets a 57600-twip shape, and since the fill
    // scale stays fixed it is cropped rather than shrunk.
    int32_t w = (pw < kMaxImagePixels ? pw : kMaxImagePixels) * 20;
    int32_t h = (ph < kMaxImagePixels ? ph : kMaxImagePixels) * 20;
    beginMovie(out, requestingVersion, w, h, 15);
    static const uint8_t kEmptyTables[4] = {0xFF, 0xD9, 0xFF, 0xD8};
    tagHeader(out, kTagDefineBitsJpeg2, 2 + 4 + size, true);
    out.u16(1);
    out.bytes(kEmptyTables, 4);
    out.bytes(jpeg, size);
    // Built separately because the tag header must state the body length before the body is
    // written.
    ByteBuilder shape;
    writeImageShape(shape, w, h);
    tagHeader(out, kTagDefineShape, shape.size(), false);
    out.bytes(shape.data(), shape.size());
    // Five bytes of body: flags, depth 1 and character 2, the shape. No matrix is sent.
    tagHeader(out, kTagPlaceObject2, 5, false);
    out.u8(0x02);
    out.u16(1);
    out.u16(2);
    endMovie(out);
    return !out.failed() && !shape.failed();
}

bool buildSoundWrapper(const uint8_t* mp3, int32_t size, int requestingVersion, ByteBuilder& out) {
    int32_t start = findMp3Frames(mp3, size);
    Mp3FrameHeader first;
    if (start < 0 || !parseMp3FrameHeader(mp3 + start, size_t(size - start), first)) return false;
    uint32_t samples = 0;
    Mp3FrameHeader h;
    // Walks from frame to frame to total the samples and stops at the first position without a
    // valid header; 100 frames of 1152 samples give 115200.
    for (int32_t at = start; size - at >= 4 && parseMp3FrameHeader(mp3 + at, size_t(size - at), h);
         at += h.frameLength)
        samples += uint32_t(h.samplesPerFrame);
    // Bytes ahead of the first frame are left out, but everything after it is kept, including what
    // follows the last counted frame.
    int32_t data = size - start;
    // Packs codec 2 (MP3), the rate index, the 16-bit flag and the stereo flag: rate index 3 in
    // stereo gives 0x2F.
    uint8_t format = uint8_t(2 << 4 | soundRateIndex(first.sampleRate) << 2 | 1 << 1 |
                             (first.channels == 2 ? 1 : 0));
    beginMovie(out, requestingVersion, 20, 20, 0);
    tagHeader(out, kTagDefineSound, 2 + 1 + 4 + 2 + data, false);
    out.u16(1);
    out.u8(format);
    out.u32(samples);
    out.u16(0);
    out.bytes(mp3 + start, data);
    endMovie(out);
    return !out.failed();
}

}  // namespace vexel
