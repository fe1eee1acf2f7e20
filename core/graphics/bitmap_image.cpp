/*
 * Owns the pixel and palette memory of a decoded bitmap and keeps its budget charge in step with
 * it. allocate and attachHost both start from freePixels, which empties the image and returns the
 * charge, so an image holds one kind of pixels at a time. Locks are merely counted here;
 * freePixels does not consult them.
 */
#include "core/graphics/bitmap_image.h"

#include <cassert>
#include <cstring>
#include <new>

namespace vexel {

// Rows are padded to whole 4-byte units: a 1-bit row of 33 pixels takes (64 / 32) * 4 = 8 bytes.
int32_t BitmapImage::strideFor(int type, int32_t width) {
    if (width <= 0 || width > 0xFFFF) return 0;
    switch (type) {
        case kPixels1Bit: return ((width + 31) / 32) * 4;
        case kPixels2Bit: return ((width + 15) / 16) * 4;
        case kPixels4Bit: return ((width + 7) / 8) * 4;
        case kPixels8Bit: return (width + 3) & ~3;
        case kPixels555: return (2 * width + 3) & ~3;
        case kPixels32Bit: return 4 * width;
        default: return 0;
    }
}

bool BitmapImage::allocate(int pixelType, int32_t w, int32_t h) {
    freePixels();
    const int32_t rowBytes = strideFor(pixelType, w);
    if (rowBytes == 0 || h <= 0 || h > 0xFFFF || int64_t(w) * h > kMaxPixels) return false;
    const size_t bytes = size_t(rowBytes) * size_t(h) + (pixelType <= kPixels8Bit ? kPaletteEntries * 4 : 0);
    if (budget != nullptr && !budget->reserve(bytes, w, h)) return false;
    // Recorded before allocating, so that freePixels on the failure paths below gives the
    // reservation back.
    charged = budget != nullptr ? bytes : 0;
    pixels = new (std::nothrow) uint8_t[size_t(rowBytes) * size_t(h)]();
    if (pixels == nullptr) {
        freePixels();
        return false;
    }
    if (pixelType <= kPixels8Bit) {
        palette = new (std::nothrow) uint32_t[kPaletteEntries]();
        if (palette == nullptr) {
            freePixels();
            return false;
        }
    }
    type = uint8_t(pixelType);
    width = w;
    height = h;
    stride = rowBytes;
    return true;
}

void BitmapImage::attachHost(HostPixelSource* source, int32_t w, int32_t h) {
    freePixels();
    type = kPixelsHost;
    host = source;
    width = w;
    height = h;
}

void BitmapImage::freePixels() {
    if (budget != nullptr) budget->release(charged);
    charged = 0;
    delete[] pixels;
    delete[] palette;
    pixels = nullptr;
    palette = nullptr;
    paletteCount = 0;
    width = height = stride = 0;
    hasAlpha = false;
    host = nullptr;
    type = kPixels32Bit;
}

void BitmapImage::reset() {
    // Must run while budget is still set, or the charge would not be returned.
    freePixels();
    lockCount = 0;
    budget = nullptr;
}

void BitmapImage::unlock() {
    assert(lockCount > 0);
    if (lockCount > 0) --lockCount;
}

}  // namespace vexel
