// The decoded-bitmap budget: pixels are charged while they live, a decode short of room
// has the owner purge first, and one that still cannot fit is refused and reported.
#include <gtest/gtest.h>

#include <vector>

#include "core/graphics/bitmap_budget.h"
#include "core/graphics/bitmap_image.h"

namespace vexel {
namespace {

// Purges the images it is given unless they are locked.
struct ImageOwner : DecodedBitmapBudget::Owner {
    int32_t purgeUnlockedBitmaps() override {
        ++purges;
        int32_t freed = 0;
        for (BitmapImage* image : images) {
            if (image->locked() || image->pixels == nullptr) continue;
            image->freePixels();
            ++freed;
        }
        return freed;
    }
    void decodeRefused(int32_t width, int32_t height, size_t bytes) override {
        refused.push_back({width, height, int32_t(bytes)});
    }
    std::vector<BitmapImage*> images;
    std::vector<std::vector<int32_t>> refused;
    int purges = 0;
};

TEST(DecodedBitmapBudget, PurgesUnlockedImagesThenRefusesWhatCannotFit) {
    DecodedBitmapBudget budget;
    ImageOwner owner;
    budget.owner = &owner;
    budget.limit = 3 * 4 * 64 * 64;  // three 64x64 images of 32-bit pixels
    BitmapImage images[4];
    for (BitmapImage& image : images) {
        image.budget = &budget;
        owner.images.push_back(&image);
    }
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(images[i].allocate(kPixels32Bit, 64, 64));
    EXPECT_EQ(budget.used(), budget.limit);
    EXPECT_EQ(owner.purges, 0);

    images[0].lock();
    // The fourth fits once the two unlocked ones are purged; the locked one stays.
    ASSERT_TRUE(images[3].allocate(kPixels32Bit, 64, 64));
    EXPECT_EQ(owner.purges, 1);
    EXPECT_NE(images[0].pixels, nullptr);
    EXPECT_EQ(images[1].pixels, nullptr);
    EXPECT_EQ(budget.used(), 2u * 4 * 64 * 64);

    // Larger than what is left with everything unlocked purged: refused and reported.
    images[3].lock();
    EXPECT_FALSE(images[1].allocate(kPixels32Bit, 64, 128));
    EXPECT_EQ(images[1].pixels, nullptr);
    ASSERT_EQ(owner.refused.size(), 1u);
    EXPECT_EQ(owner.refused[0], (std::vector<int32_t>{64, 128, 4 * 64 * 128}));
    EXPECT_EQ(budget.used(), 2u * 4 * 64 * 64);

    // Palette images are charged their palette too, and everything comes back when freed.
    images[3].unlock();
    images[3].freePixels();
    ASSERT_TRUE(images[2].allocate(kPixels8Bit, 64, 64));
    EXPECT_EQ(budget.used(), 4u * 64 * 64 + 64 * 64 + 4 * BitmapImage::kPaletteEntries);
    images[0].unlock();
    for (BitmapImage& image : images) image.reset();
    EXPECT_EQ(budget.used(), 0u);
}

}  // namespace
}  // namespace vexel
