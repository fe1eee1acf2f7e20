/*
 * Owns or borrows the memory behind a bitmap and finds its rows. Both allocate() and attach()
 * start with reset(), which frees only what the ownership flags mark. Palette buffers also carry
 * an inverse map from a 12-bit colour key to an entry; setEntry() does not update it, so
 * buildInverseMap() must follow a change of entries.
 */
#include "core/graphics/pixel_buffer.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/graphics/pixel_format_p.h"

namespace vexel {

int bitsPerPixel(int format) {
    static const int kBits[kPixelFormatCount] = {1, 2, 4, 8, 16, 16, 24, 32, 32};
    return format >= 0 && format < kPixelFormatCount ? kBits[format] : 0;
}

// Rounds up to whole 32-bit words: five 24-bit pixels are 120 bits, and (120 + 31) / 32 = 4 words
// make 16 bytes. An unknown format gives 0.
int32_t rowBytes(int format, int32_t width) {
    int64_t bits = int64_t(width) * bitsPerPixel(format);
    return int32_t(((bits + 31) / 32) * 4);
}

void PaletteBlock::setEntry(int index, uint8_t red, uint8_t green, uint8_t blue) {
    assert(index >= 0 && index < 256);
    entries[index][0] = blue;
    entries[index][1] = green;
    entries[index][2] = red;
    entries[index][3] = 255;
}

// Tries every entry for each key by squared distance. On a tie the lowest index wins, and with no
// entries every key maps to index 0.
void PaletteBlock::buildInverseMap() {
    int count = entryCount > 256 ? 256 : int(entryCount);
    for (int k = 0; k < 4096; k++) {
        // Each 4-bit key channel stands for n * 17, so black and white map exactly.
        int red = (k >> 8) * 17;
        int green = ((k >> 4) & 0x0F) * 17;
        int blue = (k & 0x0F) * 17;
        int best = 0;
        int bestDistance = 0x7FFFFFFF;
        for (int i = 0; i < count; i++) {
            int db = entries[i][0] - blue, dg = entries[i][1] - green, dr = entries[i][2] - red;
            int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        inverse[k] = uint8_t(best);
    }
}

bool PixelBuffer::allocate(int32_t w, int32_t h, int fmt, bool upsideDown) {
    reset();
    // The size limit also keeps the byte count below 2^32: 131068 bytes a row times 32767 rows is
    // 4294705156.
    if (w <= 0 || h <= 0 || w > 0x7FFF || h > 0x7FFF || bitsPerPixel(fmt) == 0) return false;
    int32_t rowSize = rowBytes(fmt, w);
    uint8_t* memory = static_cast<uint8_t*>(std::calloc(size_t(rowSize) * size_t(h), 1));
    if (!memory) return false;
    if (isPaletteFormat(fmt)) {
        palette = new (std::nothrow) PaletteBlock();
        if (!palette) {
            std::free(memory);
            return false;
        }
        ownsPalette = true;
        int levels = 1 << bitsPerPixel(fmt);
        palette->entryCount = uint32_t(levels);
        for (int i = 0; i < levels; i++) {
            // Spreads the greys evenly from 0 to 255; the 2-bit format gets 0, 85, 170 and 255.
            uint8_t v = uint8_t(i * 255 / (levels - 1));
            palette->setEntry(i, v, v, v);
        }
        palette->buildInverseMap();
    }
    // The fields are set only once both allocations have succeeded, so a failure leaves the buffer
    // as reset() made it.
    bits = memory;
    ownsBits = true;
    width = w;
    height = h;
    stride = rowSize;
    format = uint8_t(fmt);
    bottomUp = upsideDown;
    return true;
}

void PixelBuffer::attach(uint8_t* pixels, int32_t w, int32_t h, int32_t rowStride, int fmt,
                         bool upsideDown) {
    // This also clears the palette, so for a palette format the caller must set one after
    // attaching.
    reset();
    bits = pixels;
    width = w;
    height = h;
    stride = rowStride;
    format = uint8_t(fmt);
    bottomUp = upsideDown;
}

void PixelBuffer::reset() {
    if (ownsBits) std::free(bits);
    if (ownsPalette) delete palette;
    bits = nullptr;
    palette = nullptr;
    ownsBits = ownsPalette = false;
    width = height = stride = 0;
    format = kFormatBgra32;
    bottomUp = false;
    canDrawDeviceText = false;
}

uint8_t* PixelBuffer::row(int32_t y) const {
    assert(y >= 0 && y < height);
    // In a bottom-up buffer of 10 rows, row 0 is stored as row 9.
    int32_t stored = bottomUp ? height - 1 - y : y;
    return bits + int64_t(stored) * stride;
}

RgbaWide PixelBuffer::pixelAt(int32_t x, int32_t y) const {
    RgbaWide out;
    if (!hasPixels() || x < 0 || y < 0 || x >= width || y >= height) return out;
    readPixels(*this, row(y), x, 1, &out);
    return out;
}

}  // namespace vexel
