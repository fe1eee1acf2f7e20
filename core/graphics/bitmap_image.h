// Decoded pixels of one bitmap character and the character record that knows how to decode
// them again. Pixels are decoded lazily, when a fill first needs them, and can be purged
// under memory pressure while no fill holds them locked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/decoded_character.h"
#include "core/graphics/bitmap_budget.h"
#include "core/graphics/shape.h"

namespace vexel {

struct JpegTablesDecoder;

enum BitmapPixelType : uint8_t {
    kPixels1Bit = 0,
    kPixels2Bit = 1,
    kPixels4Bit = 2,
    kPixels8Bit = 3,
    kPixels555 = 4,
    kPixels32Bit = 5,
    kPixelsHost = 6,
};

// Supplies the pixels of a type 6 bitmap (video frames and other host-drawn images); the
// colour is premultiplied, packed blue | green << 8 | red << 16 | alpha << 24.
class HostPixelSource {
public:
    virtual ~HostPixelSource() = default;
    virtual uint32_t pixelAt(int32_t x, int32_t y) = 0;
};

class BitmapImage {
public:
    static constexpr int kPaletteEntries = 256;
    // Images above this many pixels are refused instead of allocated.
    static constexpr int64_t kMaxPixels = int64_t(1) << 26;

    BitmapImage() = default;
    BitmapImage(const BitmapImage&) = delete;
    BitmapImage& operator=(const BitmapImage&) = delete;
    ~BitmapImage() { reset(); }

    // Bytes per row of a pixel type at a width; 0 for the host type or a bad width.
    static int32_t strideFor(int type, int32_t width);

    // Allocates zeroed pixels (and a zeroed palette for the palette types), charged to
    // `budget` when one is set; false, leaving the image empty, when the size is refused,
    // the budget has no room or memory is exhausted.
    bool allocate(int type, int32_t width, int32_t height);
    // A type 6 image: no pixel memory, pixels from `source`.
    void attachHost(HostPixelSource* source, int32_t width, int32_t height);
    // Frees the pixels; the lock count stays.
    void freePixels();
    void reset();

    void lock() { ++lockCount; }
    void unlock();
    bool locked() const { return lockCount > 0; }
    bool hasPixels() const { return pixels != nullptr || (type == kPixelsHost && host != nullptr); }

    uint8_t* row(int32_t y) const { return pixels + size_t(y) * size_t(stride); }

    uint8_t* pixels = nullptr;
    int32_t lockCount = 0;
    // Palette types only: entries used, then the entries, each blue | green << 8 | red << 16
    // | alpha << 24, premultiplied.
    uint32_t paletteCount = 0;
    uint32_t* palette = nullptr;
    uint8_t type = kPixels32Bit;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    bool hasAlpha = false;
    HostPixelSource* host = nullptr;
    // The budget the pixels are charged to (none: not charged) and what they were charged.
    DecodedBitmapBudget* budget = nullptr;
    size_t charged = 0;
};

// A movie's shared JPEG tables (tag 8) and the one decoder that has read them, so that every
// image relying on the tables resumes from that decoder instead of reading them again.
class JpegTables {
public:
    JpegTables() = default;
    JpegTables(const JpegTables&) = delete;
    JpegTables& operator=(const JpegTables&) = delete;
    ~JpegTables() { reset(); }

    // Holds the tables body (it stays in the movie buffer); the decoder of older tables goes.
    void set(const uint8_t* bytes, int32_t length);
    const uint8_t* data() const { return bytes; }
    int32_t length() const { return byteCount; }
    bool present() const { return bytes != nullptr && byteCount > 0; }

    // The decoder that has read the tables, made when first needed; null when they cannot
    // be read or memory is exhausted.
    JpegTablesDecoder* decoder();
    // The decoder made so far, or null; for tests that check it is reused.
    const JpegTablesDecoder* cachedDecoder() const { return tablesDecoder; }
    void dropDecoder();
    void reset();

private:
    const uint8_t* bytes = nullptr;
    int32_t byteCount = 0;
    JpegTablesDecoder* tablesDecoder = nullptr;
};

// What a bitmap's decoder needs from the movie that defined it.
class BitmapOwner {
public:
    virtual ~BitmapOwner() = default;
    virtual JpegTables& sharedJpegTables() = 0;
    // Frees the pixels of every unlocked decoded bitmap of the movie; returns how many.
    virtual int32_t purgeDecodedBitmaps() = 0;
    // The budget its bitmaps' pixels are charged to; null when they are not counted.
    virtual DecodedBitmapBudget* decodedBitmapBudget() { return nullptr; }
};

// A bitmap definition (tags 6, 20, 21, 35, 36) as the dictionary keeps it: where its tag
// starts, so it can be parsed again, and its image, empty until first needed.
struct BitmapCharacter : DecodedCharacter {
    const uint8_t* tag = nullptr;  // the tag header
    int32_t tagLength = 0;         // header and body
    BitmapOwner* owner = nullptr;
    BitmapImage image;
    // Set when the tag cannot be parsed again: the movie data is bad.
    bool dataError = false;
    // Set when decoding failed after its retry, so a bad image does not purge the movie's
    // other bitmaps again at every redraw.
    bool decodeFailed = false;
};

// Decodes the pixels when they are not present; false when they cannot be had.
bool ensureDecoded(BitmapCharacter& bitmap);

}  // namespace vexel
