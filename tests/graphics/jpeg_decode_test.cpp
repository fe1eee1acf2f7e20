/*
 * Checks JPEG bitmap decoding by encoding small synthetic pictures, writing them as tags into a
 * test movie and looking at what ensureDecoded leaves in the character's image. Colours are held
 * against the source within a small tolerance because the coding is lossy, while two routes to the
 * same picture are held against each other byte for byte. Streams without tables of their own
 * depend on setTables having been called on the movie before they are decoded. The later tests
 * cover the life of that shared state: the cached tables decoder, purging, alpha planes, damaged
 * input and the memory of a failed decode.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/graphics/bitmap_test_support.h"

namespace vexel {
namespace {

using testing::BitmapMovie;
using testing::bgra;
using testing::pixelAt;

// 16 x 16: left half one colour, right half another (flat 8x8 blocks decode nearly exactly).
writer::JpegImage twoColourImage(int components) {
    writer::JpegImage im{16, 16, components, {}};
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            // One component stores a single byte per pixel, 256 in all; three components store
            // interleaved red, green and blue, 768 in all.
            if (components == 1) {
                im.pixels.push_back(x < 8 ? 40 : 200);
            } else {
                const bool left = x < 8;
                im.pixels.insert(im.pixels.end(), {uint8_t(left ? 220 : 20), uint8_t(left ? 30 : 200), uint8_t(left ? 40 : 60)});
            }
        }
    return im;
}

// Compares two packed pixels one byte at a time, so an error in one channel cannot carry into its
// neighbour. The fourth byte is held to the same tolerance as the colours. With a tolerance of 6,
// a decoded 214 passes for a wanted 220 and 213 does not.
void expectNear(uint32_t got, uint32_t want, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int g = int(got >> shift & 0xFF), w = int(want >> shift & 0xFF);
        EXPECT_LE(std::abs(g - w), tolerance) << "channel at bit " << shift << " got " << std::hex << got
                                              << " want " << want;
    }
}

// Runs the same checks on a colour and a grey source, since both must end up as 32-bit pixels
// without alpha.
TEST(JpegDecode, ColourAndGreyImagesDecodeOpaqueToType5) {
    for (int components : {3, 1}) {
        SCOPED_TRACE(components);
        BitmapMovie movie;
        const std::vector<uint8_t> jpeg = writer::encodeJpeg(twoColourImage(components), 100);
        BitmapCharacter* b = movie.add(1, [&](writer::MovieWriter& w) { writer::defineBitsJpegComplete(w, 1, jpeg); });
        ASSERT_TRUE(ensureDecoded(*b));
        const BitmapImage& im = b->image;
        EXPECT_EQ(im.type, kPixels32Bit);
        EXPECT_EQ(im.width, 16);
        EXPECT_EQ(im.height, 16);
        EXPECT_FALSE(im.hasAlpha);
        // A grey sample is repeated in red, green and blue: 40 becomes (40, 40, 40).
        const uint32_t left = components == 1 ? bgra(40, 40, 40) : bgra(220, 30, 40);
        const uint32_t right = components == 1 ? bgra(200, 200, 200) : bgra(20, 200, 60);
        // The sampled pixels lie well inside the left and right halves, away from the colour
        // change at x = 8, where lossy coding could blur the two.
        expectNear(pixelAt(im, 2, 3), left, 6);
        expectNear(pixelAt(im, 13, 12), right, 6);
    }
}

// Decodes one picture twice, once from tables held by the movie plus an image stream and once from
// a complete stream. Source and quality are the same on both sides, so the coefficients and tables
// agree and exact equality can be asked for instead of a tolerance.
TEST(JpegDecode, SharedTablesDecodeLikeTheCompleteImage) {
    const writer::JpegImage source = twoColourImage(3);
    const writer::JpegParts parts = writer::encodeJpegParts(source, 90);
    const std::vector<uint8_t> complete = writer::encodeJpeg(source, 90);
    // With empty tables the split image would not exercise the shared path.
    ASSERT_FALSE(parts.tables.empty());
    BitmapMovie movie;
    movie.setTables(parts.tables);
    BitmapCharacter* split = movie.add(1, [&](writer::MovieWriter& w) { writer::defineBitsTablesOmitted(w, 1, parts.image); });
    BitmapCharacter* whole = movie.add(2, [&](writer::MovieWriter& w) { writer::defineBitsJpegComplete(w, 2, complete); });
    ASSERT_TRUE(ensureDecoded(*split));
    ASSERT_TRUE(ensureDecoded(*whole));
    // 16 * 16 * 4 is 1024 bytes, the whole image: a 32-bit row of 16 pixels takes 64 bytes and
    // needs no padding.
    EXPECT_EQ(0, std::memcmp(split->image.pixels, whole->image.pixels, 16 * 16 * 4));
}

// Concatenates the pieces in the order given; an empty piece adds nothing.
std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> pieces) {
    std::vector<uint8_t> out;
    for (const auto& p : pieces) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The empty tables block (an end marker and a new start) that image wrappers and stored
// movies put in front of an image or between the tables and the image.
TEST(JpegDecode, EmptyTablesBlocksInFrontOfAndBetweenStreamsAreSkipped) {
    const std::vector<uint8_t> block = {0xFF, 0xD9, 0xFF, 0xD8};
    const writer::JpegImage source = twoColourImage(3);
    const std::vector<uint8_t> complete = writer::encodeJpeg(source, 90);
    const writer::JpegParts parts = writer::encodeJpegParts(source, 90);
    // Drops the two-byte end marker, which the block's first two bytes then supply. Likewise the
    // image below loses its start marker to the block's last two. Joined as tables, block, image,
    // the result has the same bytes as the tables followed directly by the image.
    const std::vector<uint8_t> tablesWithoutEnd(parts.tables.begin(), parts.tables.end() - 2);
    const std::vector<uint8_t> imageWithoutStart(parts.image.begin() + 2, parts.image.end());
    const struct {
        const char* name;
        std::vector<uint8_t> data;
    } cases[] = {
        {"block in front of a complete image", joined({block, complete})},
        {"two blocks in front", joined({block, block, complete})},
        {"block in front of a stream without its start", joined({block, std::vector<uint8_t>(complete.begin() + 2, complete.end())})},
        {"tables, block, image", joined({parts.tables, block, parts.image})},
        {"tables joined to the image by the block", joined({tablesWithoutEnd, block, imageWithoutStart})},
        {"block, tables, image", joined({block, parts.tables, parts.image})},
    };
    // The movie gets no tables until the loop is done, so each case in the loop has to decode from
    // its own bytes alone.
    BitmapMovie movie;
    BitmapCharacter* whole = movie.add(1, [&](writer::MovieWriter& w) { writer::defineBitsJpegComplete(w, 1, complete); });
    ASSERT_TRUE(ensureDecoded(*whole));
    // Id 1 is the reference image. The six cases take ids 2 to 7, which leaves 8 for the split
    // image after the loop.
    uint16_t id = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda captures id by reference, so the increment has to wait until add has
        // returned; otherwise the tag could be written under a different id from the one asked
        // for.
        BitmapCharacter* b = movie.add(id, [&](writer::MovieWriter& w) { writer::defineBitsJpegComplete(w, id, c.data); });
        id++;
        ASSERT_TRUE(ensureDecoded(*b));
        EXPECT_EQ(0, std::memcmp(b->image.pixels, whole->image.pixels, 16 * 16 * 4));
    }
    // Tag 6 data with the block in front resumes from the movie's tables.
    movie.setTables(parts.tables);
    BitmapCharacter* split = movie.add(id, [&](writer::MovieWriter& w) { writer::defineBitsTablesOmitted(w, id, joined({block, parts.image})); });
    ASSERT_TRUE(ensureDecoded(*split));
    EXPECT_EQ(0, std::memcmp(split->image.pixels, whole->image.pixels, 16 * 16 * 4));
}

// 16 x 16 in four flat quadrants, so that another image with the same tables differs.
writer::JpegImage quadrantImage() {
    writer::JpegImage im{16, 16, 3, {}};
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            // Numbers the quadrants 0 and 1 on top, 2 and 3 below. Quadrant 0 is (10, 230, 90) and
            // quadrant 3 is (190, 80, 180), so no channel leaves the range of a byte.
            const int q = (y < 8 ? 0 : 2) + (x < 8 ? 0 : 1);
            im.pixels.insert(im.pixels.end(), {uint8_t(60 * q + 10), uint8_t(230 - 50 * q), uint8_t(90 + 30 * q)});
        }
    return im;
}

// The movie's tables are read into one decoder that every tag 6 image of the movie resumes
// from, also after a purge, until the dictionary is reset.
TEST(JpegDecode, SharedTablesAreReadOnceForTheMovie) {
    // Two different pictures at one quality give two image streams that can resume from a single
    // set of tables.
    const writer::JpegParts first = writer::encodeJpegParts(twoColourImage(3), 90);
    const writer::JpegParts second = writer::encodeJpegParts(quadrantImage(), 90);
    // The rest of the test relies on this: the second image is decoded with the first one's
    // tables, so different tables would make its comparison meaningless.
    ASSERT_EQ(first.tables, second.tables);
    BitmapMovie movie;
    movie.setTables(first.tables);
    BitmapCharacter* a = movie.add(1, [&](writer::MovieWriter& w) { writer::defineBitsTablesOmitted(w, 1, first.image); });
    BitmapCharacter* b = movie.add(2, [&](writer::MovieWriter& w) { writer::defineBitsTablesOmitted(w, 2, second.image); });
    BitmapCharacter* wholeA = movie.add(3, [&](writer::MovieWriter& w) { writer::defineBitsJpegComplete(w, 3, writer::encodeJpeg(twoColourImage(3), 90)); });
    BitmapCharacter* wholeB = movie.add(4, [&](writer::MovieWriter& w) { writer::defineBitsJpegComplete(w, 4, writer::encodeJpeg(quadrantImage(), 90)); });
    // Setting the tables and adding tags must not build the decoder; the first decode of an image
    // that needs it does.
    EXPECT_EQ(movie.dictionary.jpegTables.cachedDecoder(), nullptr);
    ASSERT_TRUE(ensureDecoded(*a));
    // The address is kept only to compare identity. Seeing it again after the second image and
    // after the purge shows that the cached decoder was kept.
    const void* decoder = movie.dictionary.jpegTables.cachedDecoder();
    ASSERT_NE(decoder, nullptr);
    ASSERT_TRUE(ensureDecoded(*b));
    EXPECT_EQ(movie.dictionary.jpegTables.cachedDecoder(), decoder);
    ASSERT_TRUE(ensureDecoded(*wholeA));
    ASSERT_TRUE(ensureDecoded(*wholeB));
    EXPECT_EQ(0, std::memcmp(a->image.pixels, wholeA->image.pixels, 16 * 16 * 4));
    EXPECT_EQ(0, std::memcmp(b->image.pixels, wholeB->image.pixels, 16 * 16 * 4));
    // Guards the two equalities above: if both pictures decoded alike, a mix-up between them would
    // go unnoticed.
    EXPECT_NE(0, std::memcmp(a->image.pixels, b->image.pixels, 16 * 16 * 4));

    // A copy is needed because the purge releases the pixels that the image points to.
    const std::vector<uint8_t> before(a->image.pixels, a->image.pixels + 16 * 16 * 4);
    // All four images are decoded and none is locked, so the purge counts four.
    EXPECT_EQ(purgeDecodedBitmaps(movie.dictionary), 4);
    ASSERT_TRUE(ensureDecoded(*a));
    EXPECT_EQ(movie.dictionary.jpegTables.cachedDecoder(), decoder);
    EXPECT_EQ(0, std::memcmp(a->image.pixels, before.data(), before.size()));
    // The reset comes last, after the final use of the characters, and must drop the cached
    // decoder along with the rest.
    movie.dictionary.reset();
    EXPECT_EQ(movie.dictionary.jpegTables.cachedDecoder(), nullptr);
}

// A tag 6 image that carries tables of its own does not leave them behind for the images
// that rely on the movie's tables, whatever the order they are decoded in.
TEST(JpegDecode, TablesOfOneImageDoNotLeakIntoTheNext) {
    // The first image is a complete quality 15 stream placed in a tag meant for streams without
    // tables, so its own tables replace the movie's while it is decoded. The second relies on the
    // movie's quality 90 tables and is decoded both before and after it.
    const writer::JpegParts shared = writer::encodeJpegParts(quadrantImage(), 90);
    BitmapMovie movie;
    movie.setTables(shared.tables);
    BitmapCharacter* own = movie.add(1, [&](writer::MovieWriter& w) { writer::defineBitsTablesOmitted(w, 1, writer::encodeJpeg(quadrantImage(), 15)); });
    BitmapCharacter* relying = movie.add(2, [&](writer::MovieWriter& w) { writer::defineBitsTablesOmitted(w, 2, shared.image); });
    BitmapCharacter* whole = movie.add(3, [&](writer::MovieWriter& w) { writer::defineBitsJpegComplete(w, 3, writer::encodeJpeg(quadrantImage(), 90)); });
    ASSERT_TRUE(ensureDecoded(*whole));
    ASSERT_TRUE(ensureDecoded(*relying));
    ASSERT_TRUE(ensureDecoded(*own));
    // Without a visible difference between the two qualities, leaked tables would give the right
    // pixels and the last comparison would prove nothing.
    EXPECT_NE(0, std::memcmp(own->image.pixels, whole->image.pixels, 16 * 16 * 4)) << "quality 15 must decode differently";
    // Dropping the pixels forces a second decode, this time after the other image's tables have
    // been read.
    relying->image.freePixels();
    ASSERT_TRUE(ensureDecoded(*relying));
    EXPECT_EQ(0, std::memcmp(relying->image.pixels, whole->image.pixels, 16 * 16 * 4));
}

// Covers two ways of lacking tables: none set at all, and a block that cannot be read.
TEST(JpegDecode, TablesOmittedWithoutTablesFails) {
    const writer::JpegParts parts = writer::encodeJpegParts(twoColourImage(3), 90);
    BitmapMovie movie;
    BitmapCharacter* b = movie.add(1, [&](writer::MovieWriter& w) { writer::defineBitsTablesOmitted(w, 1, parts.image); });
    EXPECT_FALSE(ensureDecoded(*b));
    // The block has proper start and end markers, but between them stands 0x12 where a marker's
    // 0xFF is due. A second character is used, so the earlier failure cannot decide the result.
    movie.setTables({0xFF, 0xD8, 0x12, 0x34, 0xFF, 0xD9});
    BitmapCharacter* c = movie.add(2, [&](writer::MovieWriter& w) { writer::defineBitsTablesOmitted(w, 2, parts.image); });
    EXPECT_FALSE(ensureDecoded(*c));
    EXPECT_EQ(c->image.pixels, nullptr);
}

TEST(JpegDecode, AlphaPlaneSetsAlphaAndClampsChannels) {
    const std::vector<uint8_t> jpeg = writer::encodeJpeg(twoColourImage(3), 100);
    // One alpha byte per pixel in row order, so pixel (x, y) is at index 16 * y + x.
    std::vector<uint8_t> alpha(256, 255);
    alpha[0] = 0;      // (0, 0): fully transparent whatever the colour
    alpha[13] = 100;   // (13, 0): right colour (20, 200, 60) clamped to 100
    BitmapMovie movie;
    BitmapCharacter* b = movie.add(1, [&](writer::MovieWriter& w) { writer::defineBitsJpegAlpha(w, 1, jpeg, alpha); });
    ASSERT_TRUE(ensureDecoded(*b));
    const BitmapImage& im = b->image;
    EXPECT_TRUE(im.hasAlpha);
    // Clamping to alpha 0 brings each channel to 0, so this can be exact despite the lossy
    // colours.
    EXPECT_EQ(pixelAt(im, 0, 0), 0u);
    const uint32_t p = pixelAt(im, 13, 0);
    EXPECT_EQ(p >> 24, 100u);
    // Exact as well: whatever green near 200 the decoder yields, it is lowered to precisely 100.
    // Blue and red lie below 100 and keep their decoding error, hence the tolerance on them.
    EXPECT_EQ(p >> 8 & 0xFF, 100u);                 // green 200 lowered to the alpha
    EXPECT_LE(std::abs(int(p & 0xFF) - 60), 6);     // blue 60 stays
    EXPECT_LE(std::abs(int(p >> 16 & 0xFF) - 20), 6);
    EXPECT_EQ(pixelAt(im, 5, 5) >> 24, 255u);
}

TEST(JpegDecode, ShortAlphaPlaneLeavesTheRestOpaque) {
    const std::vector<uint8_t> jpeg = writer::encodeJpeg(twoColourImage(3), 100);
    // Builds the tag body by hand to get an alpha plane of the wrong size: the JPEG's length, the
    // JPEG, then compressed alpha that inflates to 20 bytes where 256 pixels need 256.
    writer::ByteWriter body;
    body.u32(uint32_t(jpeg.size()));
    body.bytes(jpeg);
    body.bytes(writer::zlibCompress(std::vector<uint8_t>(20, 0)));
    BitmapMovie movie;
    BitmapCharacter* b = movie.add(1, [&](writer::MovieWriter& w) { writer::defineRaw(w, 35, 1, body.data()); });
    ASSERT_TRUE(ensureDecoded(*b));
    // Pixel (3, 0) has index 3, within the 20 zero bytes supplied, and is still expected to be
    // opaque.
    EXPECT_EQ(pixelAt(b->image, 3, 0) >> 24, 255u);
}

TEST(JpegDecode, BadDataNeverDecodesOutsideTheTag) {
    const std::vector<uint8_t> jpeg = writer::encodeJpeg(twoColourImage(3), 90);
    std::vector<uint8_t> corrupt = jpeg;
    // Damage starts a third of the way in and hits one byte in seven, leaving the beginning of the
    // stream as it was.
    for (size_t i = corrupt.size() / 3; i < corrupt.size(); i += 7) corrupt[i] ^= 0xA5;
    // A frame header that declares 65535 x 65535 pixels in a few bytes.
    std::vector<uint8_t> huge = jpeg;
    // Writing the bound as i + 8 < size keeps the furthest write inside the data and cannot wrap
    // around, as size - 8 could for a short vector.
    for (size_t i = 0; i + 8 < huge.size(); i++)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            // After the two marker bytes come a two-byte length and one byte of precision, so
            // height is at offsets 5 and 6 and width at 7 and 8.
            huge[i + 5] = huge[i + 6] = huge[i + 7] = huge[i + 8] = 0xFF;
            break;
        }
    const struct {
        const char* name;
        std::vector<uint8_t> data;
        // False demands failure and no pixels. True only permits success: the decoder may also
        // refuse the data, and the width is checked only if it did not.
        bool decodes;
    } cases[] = {
        {"truncated header", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 30), false},
        {"not a JPEG", std::vector<uint8_t>(64, 0x42), false},
        {"empty", {}, false},
        {"absurd size", huge, false},
        // Damaged entropy data decodes to something or fails; either way it stays inside.
        {"corrupt body", corrupt, true},
        {"truncated body", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() * 2 / 3), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapMovie movie;
        BitmapCharacter* b = movie.add(1, [&](writer::MovieWriter& w) { writer::defineBitsJpegComplete(w, 1, c.data); });
        const bool ok = ensureDecoded(*b);
        if (!c.decodes) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(b->image.pixels, nullptr);
        } else if (ok) {
            EXPECT_EQ(b->image.width, 16);
        }
    }
}

// Follows the good image's pixels to tell a real decode attempt from a remembered failure, since a
// failing attempt purges other images before its retry.
TEST(JpegDecode, FailedImageIsNotRetriedAtEveryDraw) {
    BitmapMovie movie;
    BitmapCharacter* good = movie.add(1, [&](writer::MovieWriter& w) {
        writer::defineBitsJpegComplete(w, 1, writer::encodeJpeg(twoColourImage(1), 90));
    });
    BitmapCharacter* bad = movie.add(2, [&](writer::MovieWriter& w) {
        writer::defineBitsJpegComplete(w, 2, std::vector<uint8_t>(40, 0x11));
    });
    // The good image must be decoded first, or the failing one would have nothing to purge.
    ASSERT_TRUE(ensureDecoded(*good));
    EXPECT_FALSE(ensureDecoded(*bad));
    // The failure purged the unlocked image once for its retry.
    EXPECT_EQ(good->image.pixels, nullptr);
    EXPECT_TRUE(bad->decodeFailed);
    ASSERT_TRUE(ensureDecoded(*good));
    EXPECT_FALSE(ensureDecoded(*bad));
    // The pixels decoded again just above survive the second call on the bad image, so that call
    // failed without purging, on the strength of decodeFailed.
    EXPECT_NE(good->image.pixels, nullptr);
}

}  // namespace
}  // namespace vexel
