/*
 * Keeps the running count of decoded bitmap bytes; a purge lowers it only when freed bitmaps call
 * release, so reserve tests again afterwards.
 */
#include "core/graphics/bitmap_budget.h"

#include <cassert>

namespace vexel {

bool DecodedBitmapBudget::reserve(size_t bytes, int32_t width, int32_t height) {
    if (!fits(bytes) && owner != nullptr) owner->purgeUnlockedBitmaps();
    if (!fits(bytes)) {
        if (owner != nullptr) owner->decodeRefused(width, height, bytes);
        return false;
    }
    used_ += bytes;
    return true;
}

void DecodedBitmapBudget::release(size_t bytes) {
    assert(used_ >= bytes);
    used_ -= bytes;
}

}  // namespace vexel
