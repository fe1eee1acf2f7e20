// The off-screen bitmap that the rasterizer paints and the host shows: one of nine pixel
// formats, optionally stored bottom-up, with a palette block for the indexed formats.
#pragma once

#include <cstdint>

#include "core/base/geometry.h"

namespace vexel {

enum PixelFormat : uint8_t {
    kFormat1Bit = 0,
    kFormat2Bit = 1,
    kFormat4Bit = 2,
    kFormat8Bit = 3,
    kFormat555 = 4,
    kFormat565 = 5,
    kFormatBgr24 = 6,
    kFormatBgra32 = 7,
    kFormatBgra32Plain = 8,
};

constexpr int kPixelFormatCount = 9;

inline bool isPaletteFormat(int format) { return format >= kFormat1Bit && format <= kFormat8Bit; }
int bitsPerPixel(int format);
// Bytes of one row of `width` pixels, padded to four bytes.
int32_t rowBytes(int format, int32_t width);

// An 8-byte header, 256 entries of blue, green, red, alpha, then a map from the 12-bit key
// (blue >> 4) | (green & 0xF0) | ((red >> 4) << 8) to the nearest entry.
struct PaletteBlock {
    uint32_t entryCount = 0;
    uint32_t reserved = 0;
    uint8_t entries[256][4] = {};
    uint8_t inverse[4096] = {};

    void setEntry(int index, uint8_t red, uint8_t green, uint8_t blue);
    // Fills `inverse` with the nearest of the first `entryCount` entries for every key.
    void buildInverseMap();
    static int key(int red, int green, int blue) {
        return (blue >> 4) | (green & 0xF0) | ((red >> 4) << 8);
    }
};

class PixelBuffer {
public:
    PixelBuffer() = default;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;
    ~PixelBuffer() { reset(); }

    // Allocates zeroed pixel memory of its own; false on a bad size or format, or when the
    // memory cannot be had. A palette format gets a grey-ramp palette until one is set.
    bool allocate(int32_t width, int32_t height, int format, bool bottomUp = false);
    // Paints into memory the host owns; nothing is freed by reset().
    void attach(uint8_t* pixels, int32_t width, int32_t height, int32_t stride, int format,
                bool bottomUp = false);
    void reset();

    // Address of pixel row y (taking the bottom-up order into account); y must be in range.
    uint8_t* row(int32_t y) const;
    bool hasPixels() const { return bits != nullptr && width > 0 && height > 0; }
    // The colour of one pixel as the read procedure of the format sees it (premultiplied).
    RgbaWide pixelAt(int32_t x, int32_t y) const;

    int32_t width = 0;
    int32_t height = 0;
    uint8_t format = kFormatBgra32;
    int32_t stride = 0;
    uint8_t* bits = nullptr;
    bool bottomUp = false;
    PaletteBlock* palette = nullptr;
    bool canDrawDeviceText = false;

private:
    bool ownsBits = false;
    bool ownsPalette = false;
};

}  // namespace vexel
