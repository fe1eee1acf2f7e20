/*
 * Checks decoding of zlib-compressed bitmaps into each pixel layout, from palette indices to
 * 32-bit colours with alpha. A table of small bitmaps is written into test movies and decoded
 * through ensureDecoded, and the results are compared as colours, so one loop serves all layouts.
 * Malformed bodies are written raw and must leave no pixels behind. The remaining tests cover
 * memory byte order, surplus data, purging with a locked image, an unreadable tag header and row
 * strides.
 */
#include <gtest/gtest.h>

#include "tests/graphics/bitmap_test_support.h"

namespace vexel {
namespace {

using testing::BitmapMovie;
using testing::bgra;
using testing::pixelAt;
using writer::LosslessBitmap;

struct LosslessCase {
    const char* name;
    // Selects the tag variant to write, which decides whether the data's alpha is used.
    bool withAlpha;
    LosslessBitmap bitmap;
    int type;
    std::vector<uint32_t> pixels;  // decoded colours in row order (palette entries resolved)
    bool hasAlpha;
};

// Reads a pixel in the form the case table uses. Palette indices are resolved to colours, while
// 15-bit pixels stay packed and are assembled low byte first: stored bytes 00 7C give 0x7C00.
uint32_t decodedColour(const BitmapImage& im, int x, int y) {
    if (im.type == kPixels8Bit) return im.palette[im.row(y)[x]];
    if (im.type == kPixels555) return uint32_t(im.row(y)[2 * x] | im.row(y)[2 * x + 1] << 8);
    return pixelAt(im, x, y);
}

std::vector<LosslessCase> losslessCases() {
    // Each bitmap lists format, width, height, number of colour table entries and the data before
    // compression. In the first case six bytes of table make entry 0 red and entry 1 blue. The row
    // 0 1 0 0 is then red, blue, red and a padding byte; the row 1 1 0 1 is blue, blue, red, its
    // last 1 being padding too. In the opaque 32-bit case the leading 0x00 and 0x7F of the pixels
    // must have no effect.
    return {
        // Two entries, rows of 3 pixels padded to 4 bytes.
        {"colour mapped", false, {3, 3, 2, 2, {255, 0, 0, 0, 0, 255, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0}}, kPixels8Bit,
         {bgra(255, 0, 0), bgra(0, 0, 255), bgra(255, 0, 0), bgra(0, 0, 255), bgra(0, 0, 255), bgra(255, 0, 0)},
         false},
        {"colour mapped with alpha", true, {3, 1, 1, 2, {10, 20, 30, 40, 1, 2, 3, 255, 0, 0, 0, 0}}, kPixels8Bit,
         {bgra(10, 20, 30, 40)}, true},
        // 15-bit pixels are big-endian in the tag: 0x7C00 is pure red.
        {"15-bit", false, {4, 3, 1, 0, {0x7C, 0x00, 0x00, 0x1F, 0x03, 0xE0, 0, 0}}, kPixels555,
         {0x7C00, 0x001F, 0x03E0}, false},
        {"32-bit opaque tag", false, {5, 2, 1, 0, {0x00, 1, 2, 3, 0x7F, 4, 5, 6}}, kPixels32Bit,
         {bgra(1, 2, 3), bgra(4, 5, 6)}, false},
        // Alpha, red, green, blue in the tag become bytes 00 00 FF 80 in memory.
        {"32-bit with alpha", true, {5, 1, 1, 0, {0x80, 0xFF, 0x00, 0x00}}, kPixels32Bit, {0x80FF0000u}, true},
    };
}

TEST(LosslessDecode, EachFormatDecodesToItsPixels) {
    for (const LosslessCase& c : losslessCases()) {
        SCOPED_TRACE(c.name);
        BitmapMovie movie;
        BitmapCharacter* b = movie.add(1, [&](writer::MovieWriter& w) {
            writer::defineBitsLossless(w, 1, c.bitmap, c.withAlpha);
        });
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(ensureDecoded(*b));
        const BitmapImage& im = b->image;
        EXPECT_EQ(im.type, c.type);
        EXPECT_EQ(im.width, c.bitmap.width);
        EXPECT_EQ(im.height, c.bitmap.height);
        EXPECT_EQ(im.hasAlpha, c.hasAlpha);
        // Turns the row-order index into a position: in the 3-pixel-wide case, i = 4 is x = 1, y =
        // 1.
        for (size_t i = 0; i < c.pixels.size(); i++)
            EXPECT_EQ(decodedColour(im, int(i % im.width), int(i / im.width)), c.pixels[i]) << i;
    }
}

// Reads the bytes directly instead of through pixelAt, which pins the storage order itself: blue,
// green, red, alpha.
TEST(LosslessDecode, MemoryBytesOfAnAlphaPixel) {
    BitmapMovie movie;
    BitmapCharacter* b = movie.add(1, [](writer::MovieWriter& w) {
        writer::defineBitsLossless(w, 1, {5, 1, 1, 0, {0x80, 0xFF, 0x00, 0x00}}, true);
    });
    ASSERT_TRUE(ensureDecoded(*b));
    const uint8_t* p = b->image.pixels;
    EXPECT_EQ(p[0], 0x00);
    EXPECT_EQ(p[1], 0x00);
    EXPECT_EQ(p[2], 0xFF);
    EXPECT_EQ(p[3], 0x80);
}

TEST(LosslessDecode, InflatingLongerThanNeededKeepsTheImage) {
    // One pixel needs 4 bytes and the data holds 12. The first four are alpha 255 and the colour
    // (9, 8, 7); the other eight must be ignored.
    LosslessBitmap bm{5, 1, 1, 0, {0xFF, 9, 8, 7, 1, 2, 3, 4, 5, 6, 7, 8}};
    BitmapMovie movie;
    BitmapCharacter* b = movie.add(1, [&](writer::MovieWriter& w) { writer::defineBitsLossless(w, 1, bm, true); });
    ASSERT_TRUE(ensureDecoded(*b));
    EXPECT_EQ(pixelAt(b->image, 0, 0), bgra(9, 8, 7, 255));
}

struct BadCase {
    const char* name;
    std::vector<uint8_t> body;  // after the id
};

// Puts the uncompressed header in front of the compressed data. The header is the format, width
// and height as two bytes each, low byte first, and for format 3 one more byte for the colour
// table. It is taken by value so that it can be extended and returned.
std::vector<uint8_t> withData(std::vector<uint8_t> head, const std::vector<uint8_t>& data) {
    head.insert(head.end(), data.begin(), data.end());
    return head;
}

TEST(LosslessDecode, BadDataIsSkippedWithoutPixels) {
    // Sixteen bytes are enough for four 32-bit pixels. The 4 x 2 case needs 32 and so runs short,
    // while the 2 x 2 corrupt case has the right size and can fail only because of its stream.
    const std::vector<uint8_t> fourPixels = writer::zlibCompress(std::vector<uint8_t>(16, 0xFF));
    // Six bytes cannot hold the declared table: even at three bytes an entry, 200 entries would
    // take 600.
    const std::vector<uint8_t> shortTable = writer::zlibCompress({1, 2, 3, 4, 5, 6});
    std::vector<uint8_t> corrupt = fourPixels;
    corrupt[0] ^= 0x5A;  // a broken stream header
    const std::vector<BadCase> cases = {
        {"inflates short", withData({5, 4, 0, 2, 0}, fourPixels)},
        {"corrupt stream", withData({5, 2, 0, 2, 0}, corrupt)},
        {"huge size from a tiny tag", withData({5, 0xFF, 0xFF, 0xFF, 0xFF}, fourPixels)},
        {"zero width", withData({5, 0, 0, 2, 0}, fourPixels)},
        {"colour table shorter than declared", withData({3, 1, 0, 1, 0, 200}, shortTable)},
        {"unknown format", withData({7, 1, 0, 1, 0}, fourPixels)},
        {"header cut", {5, 1}},
        {"no data at all", {5, 1, 0, 1, 0}},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapMovie movie;
        BitmapCharacter* b = movie.add(1, [&](writer::MovieWriter& w) { writer::defineRaw(w, 36, 1, c.body); });
        EXPECT_FALSE(ensureDecoded(*b));
        EXPECT_EQ(b->image.pixels, nullptr);
        EXPECT_FALSE(b->image.hasPixels());
    }
}

TEST(LosslessDecode, PurgedBitmapDecodesAgainIdentically) {
    LosslessBitmap bm{5, 3, 2, 0, {}};
    // 3 x 2 pixels of 4 bytes take 24 bytes; the values run from 5 to 235 without wrapping, so
    // they all differ.
    for (int i = 0; i < 24; i++) bm.data.push_back(uint8_t(i * 10 + 5));
    BitmapMovie movie;
    BitmapCharacter* a = movie.add(1, [&](writer::MovieWriter& w) { writer::defineBitsLossless(w, 1, bm, false); });
    BitmapCharacter* held = movie.add(2, [&](writer::MovieWriter& w) { writer::defineBitsLossless(w, 2, bm, false); });
    ASSERT_TRUE(ensureDecoded(*a));
    ASSERT_TRUE(ensureDecoded(*held));
    const std::vector<uint8_t> before(a->image.pixels, a->image.pixels + a->image.stride * a->image.height);
    // The lock has to be taken before the purge, which then counts only the other image and leaves
    // this one's pixels in place.
    held->image.lock();
    EXPECT_EQ(purgeDecodedBitmaps(movie.dictionary), 1);
    EXPECT_EQ(a->image.pixels, nullptr);
    EXPECT_NE(held->image.pixels, nullptr);
    ASSERT_TRUE(ensureDecoded(*a));
    const std::vector<uint8_t> after(a->image.pixels, a->image.pixels + a->image.stride * a->image.height);
    EXPECT_EQ(before, after);
    held->image.unlock();
}

TEST(LosslessDecode, TagThatCannotBeReadAgainIsADataError) {
    BitmapCharacter b;
    // Read low byte first, the two header bytes are 0x053F. The low six bits are all set, which
    // announces a separate four-byte length, but only one byte follows.
    const uint8_t cut[] = {0x3F, 0x05, 0x10};  // a long header whose length field is missing
    b.tag = cut;
    b.tagLength = sizeof cut;
    EXPECT_FALSE(ensureDecoded(b));
    EXPECT_TRUE(b.dataError);
}

// Rows are rounded up to a multiple of 4 bytes. The widths below 32 bits per pixel are chosen just
// past such a boundary: 33 pixels of 1 bit need 5 bytes and take 8, and 3 pixels of 15-bit colour
// need 6 and take 8. Three 32-bit pixels fill 12 bytes exactly, and the host type has no stride of
// its own, so 0 is expected.
TEST(LosslessDecode, StridesFollowThePixelType) {
    const struct {
        int type;
        int32_t width;
        int32_t stride;
    } cases[] = {{kPixels1Bit, 33, 8}, {kPixels2Bit, 17, 8}, {kPixels4Bit, 9, 8}, {kPixels8Bit, 5, 8},
                 {kPixels555, 3, 8},   {kPixels32Bit, 3, 12}, {kPixelsHost, 3, 0}};
    for (const auto& c : cases) EXPECT_EQ(BitmapImage::strideFor(c.type, c.width), c.stride) << c.type;
}

}  // namespace
}  // namespace vexel
