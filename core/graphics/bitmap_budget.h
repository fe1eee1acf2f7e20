// The memory of decoded bitmap pixels that one player may hold. A decode that would pass
// the limit first has the owner purge the unlocked bitmaps of its movies; one that still
// cannot fit is refused, and the owner is told so it can note it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexel {

// Far above the bitmaps a real movie shows at once.
constexpr size_t kDefaultDecodedBitmapLimit = size_t(512) << 20;

class DecodedBitmapBudget {
public:
    class Owner {
    public:
        virtual ~Owner() = default;
        // Frees the pixels of every unlocked decoded bitmap; returns how many.
        virtual int32_t purgeUnlockedBitmaps() = 0;
        virtual void decodeRefused(int32_t width, int32_t height, size_t bytes) = 0;
    };

    DecodedBitmapBudget() = default;
    DecodedBitmapBudget(const DecodedBitmapBudget&) = delete;
    DecodedBitmapBudget& operator=(const DecodedBitmapBudget&) = delete;

    // Takes `bytes` for an image of width x height; false when it cannot fit even after a purge.
    bool reserve(size_t bytes, int32_t width, int32_t height);
    void release(size_t bytes);
    size_t used() const { return used_; }

    size_t limit = kDefaultDecodedBitmapLimit;
    Owner* owner = nullptr;

private:
    bool fits(size_t bytes) const { return bytes <= limit && used_ <= limit - bytes; }

    size_t used_ = 0;
};

}  // namespace vexel
