// The movie writer's encodings checked byte for byte against hand-assembled bit strings,
// its containers, its definition tags, and a round trip through the engine's tag reader.
#include "core/base/tag_reader.h"
#include "tools/moviewriter/definitions.h"
#include "tools/moviewriter/movie_writer.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <vector>
#include <zlib.h>

namespace vexel::writer {
namespace {

using Bytes = std::vector<uint8_t>;

// The scales are a and d, the skews b and c, all Fixed with kFixedOne as 1.0; tx and ty are plain
// integers.
Matrix makeMatrix(Fixed a, Fixed b, Fixed c, Fixed d, int32_t tx, int32_t ty) {
    Matrix m;
    m.a = a;
    m.b = b;
    m.c = c;
    m.d = d;
    m.tx = tx;
    m.ty = ty;
    return m;
}

// 256 is the neutral multiplier and 0 the neutral add. classify() has to come after the eight
// values are set, since it works from them, and a caller that changes a field later must call it
// again.
ColorTransform makeColor(int16_t rMult, int16_t gMult, int16_t bMult, int16_t aMult, int16_t rAdd,
                         int16_t gAdd, int16_t bAdd, int16_t aAdd) {
    ColorTransform ct;
    ct.rMult = rMult;
    ct.gMult = gMult;
    ct.bMult = bMult;
    ct.aMult = aMult;
    ct.rAdd = rAdd;
    ct.gAdd = gAdd;
    ct.bAdd = bAdd;
    ct.aAdd = aAdd;
    ct.classify();
    return ct;
}

// One row of the encoding table: the call that writes a record and the full bytes it must give,
// including the zero bits that fill up the last byte. Some lambdas capture locals of the test by
// reference, so those must outlive the table.
struct EncodingCase {
    const char* name;
    std::function<void(ByteWriter&)> write;
    Bytes expected;
};

TEST(WriterEncoding, GeometryRecordsMatchHandAssembledBits) {
    Matrix rotated;
    // The angle is in degrees with 16 fraction bits. A quarter turn gives a and d of exactly 0,
    // which differs from 1.0, so the scale must still be written, in one bit each. The offsets
    // take 7 bits because 40 needs six and a sign.
    rotated.setRotation(90 << 16);
    rotated.tx = -20;
    rotated.ty = 40;
    // Used with and without alpha to show that the width follows what is written. With alpha the
    // largest value is 256, nine bits and a sign, so 10. Without it the multipliers are all
    // neutral and drop out, and 100 sets the width to 8.
    const ColorTransform alphaAndAdd = makeColor(256, 256, 256, 128, -5, 0, 100, 0);
    // Rect::make takes xmin, xmax, ymin, ymax. Widths include the sign bit: 11000 needs 14 bits,
    // so the stage rectangle uses 15. The row with a chosen width of 20 takes 5 + 4 * 20 = 85
    // bits, which fill 11 bytes.
    const EncodingCase cases[] = {
        // nbits 15: 01111, then 0, 11000, 0, 8000 in 15 bits each.
        {"stage rect",
         [](ByteWriter& w) { w.rect(Rect::make(0, 11000, 0, 8000)); },
         {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}},
        // nbits 3: 00011 111 001 110 010.
        {"small signed rect",
         [](ByteWriter& w) { w.rect(Rect::make(-1, 1, -2, 2)); },
         {0x1F, 0x39, 0x00}},
        {"rect of zeros", [](ByteWriter& w) { w.rect(Rect::make(0, 0, 0, 0)); }, {0x00}},
        {"rect with chosen width",
         [](ByteWriter& w) { w.rect(Rect::make(-1, 1, -2, 2), 20); },
         {0xA7, 0xFF, 0xFF, 0x80, 0x00, 0x0F, 0xFF, 0xFF, 0x00, 0x00, 0x10}},
        // 0 0 00000: seven bits, one byte.
        {"identity matrix", [](ByteWriter& w) { w.matrix(Matrix()); }, {0x00}},
        // 0 0 00010 01 11.
        {"translate only",
         [](ByteWriter& w) { w.matrix(makeMatrix(kFixedOne, 0, 0, kFixedOne, 1, -1)); },
         {0x04, 0xE0}},
        // 1 10011 a(19) d(19) 0 00000.
        {"scale only",
         [](ByteWriter& w) { w.matrix(makeMatrix(0x20000, 0, 0, kFixedOne, 0, 0)); },
         {0xCD, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00}},
        // 1 00001 0 0, 1 10010 b(18) c(18), 00111 -20(7) 40(7).
        {"rotate with zero scale",
         [&](ByteWriter& w) { w.matrix(rotated); },
         {0x84, 0xC9, 0x00, 0x00, 0xC0, 0x00, 0x0F, 0xB1, 0x40}},
        // 01 1010, then 128 256 256 in 10 bits.
        {"multipliers without alpha",
         [](ByteWriter& w) { w.colorTransform(makeColor(128, 256, 256, 256, 0, 0, 0, 0), false); },
         {0x68, 0x80, 0x40, 0x10, 0x00}},
        // 11 1010, multipliers r g b a, adds r g b a, 10 bits each.
        {"multipliers and adds with alpha",
         [&](ByteWriter& w) { w.colorTransform(alphaAndAdd, true); },
         {0xE9, 0x00, 0x40, 0x10, 0x02, 0x03, 0xFB, 0x00, 0x06, 0x40, 0x00}},
        // Without alpha the alpha multiplier is not written and no longer counts: 10 1000.
        {"same transform without alpha",
         [&](ByteWriter& w) { w.colorTransform(alphaAndAdd, false); },
         {0xA3, 0xEC, 0x01, 0x90}},
        {"identity transform",
         [](ByteWriter& w) { w.colorTransform(ColorTransform(), true); },
         {0x00}},
        {"rgb and rgba",
         [](ByteWriter& w) {
             // rgb() leaves out the alpha of 4, so 5 follows directly after 3.
             w.rgb(makeRgba(1, 2, 3, 4));
             w.rgba(makeRgba(5, 6, 7, 8));
         },
         {1, 2, 3, 5, 6, 7, 8}},
    };
    // Each case gets a fresh writer, so no bits carry over, and a failure in one does not hide the
    // rest.
    for (const auto& c : cases) {
        ByteWriter w;
        c.write(w);
        EXPECT_EQ(w.data(), c.expected) << c.name;
    }
}

// The width field has 5 bits in rectangles and matrices and 4 in colour transforms, so a value may
// take at most 31 or 15 bits with its sign. INT32_MIN needs 32, 1 << 30 also needs 32, one more
// than the largest offset that fits, and -20000 needs 16 where -16384 is the lowest that fits.
TEST(WriterEncoding, UnencodableWidthsStopTheWriter) {
    EXPECT_DEATH(ByteWriter().rect(Rect::make(INT32_MIN, 0, 0, 0)), "cannot be described");
    EXPECT_DEATH(ByteWriter().matrix(makeMatrix(kFixedOne, 0, 0, kFixedOne, 1 << 30, 0)),
                 "cannot be described");
    EXPECT_DEATH(ByteWriter().colorTransform(makeColor(256, 256, 256, 256, -20000, 0, 0, 0), false),
                 "cannot be described");
}

// A short header is one 16-bit little-endian word, code << 6 | length: for code 12 and length 62
// that is 0x033E. A length field of 63 announces a 32-bit length after it, so a body of exactly 63
// bytes already needs the long form. forceLong picks that form for a small body too.
TEST(WriterContainer, ShortAndLongTagHeaders) {
    const struct {
        uint32_t length;
        bool forceLong;
        Bytes header;
    } cases[] = {
        {62, false, {0x3E, 0x03}},
        {63, false, {0x3F, 0x03, 0x3F, 0x00, 0x00, 0x00}},
        {5, true, {0x3F, 0x03, 0x05, 0x00, 0x00, 0x00}},
        {0, false, {0x00, 0x03}},
        {70000, false, {0x3F, 0x03, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        MovieWriter movie;
        movie.tag(12, Bytes(c.length, 0xAB), c.forceLong);
        const Bytes& tags = movie.tags();
        // ASSERT, because the next line slices the header off the front and needs that many bytes
        // to be there.
        ASSERT_EQ(tags.size(), c.header.size() + c.length) << c.length;
        EXPECT_EQ(Bytes(tags.begin(), tags.begin() + c.header.size()), c.header) << c.length;
    }
}

TEST(WriterContainer, CompressedBodyInflatesToThePlainOne) {
    MovieHeader header;
    header.version = 6;
    MovieWriter movie(header);
    backgroundColour(movie, makeRgba(10, 20, 30));
    // A long run of one value packs well, which the size comparison at the end of the test relies
    // on.
    movie.tag(12, Bytes(300, 0x07));
    movie.showFrame();
    movie.showFrame();
    // Both files come from the same writer, so the first finish() must leave the tags as they were
    // for the second.
    Bytes plain = movie.finish(false);
    Bytes packed = movie.finish(true);

    ASSERT_GE(plain.size(), 8u);
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 4), (Bytes{'Q', 'V', 'M', 6}));
    EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 4), (Bytes{'Z', 'V', 'M', 6}));
    // Both declare the length of the whole uncompressed file.
    EXPECT_EQ(Bytes(packed.begin() + 4, packed.begin() + 8),
              Bytes(plain.begin() + 4, plain.begin() + 8));
    // The length is stored low byte first. The top byte is widened to unsigned before its shift,
    // since a shift by 24 in int could reach the sign bit.
    uint32_t declared = plain[4] | plain[5] << 8 | plain[6] << 16 | uint32_t(plain[7]) << 24;
    EXPECT_EQ(declared, plain.size());
    // Frame count field follows the 9-byte stage rectangle and the frame rate.
    EXPECT_EQ(plain[8 + 9 + 2], 2);

    // The first 8 bytes are never compressed, so the inflated body is 8 shorter than the plain
    // file. uncompress() takes the room in size and puts the real length back there: a longer body
    // fails the call, a shorter one fails the comparison of sizes.
    Bytes inflated(plain.size() - 8);
    uLongf size = inflated.size();
    ASSERT_EQ(uncompress(inflated.data(), &size, packed.data() + 8, packed.size() - 8), Z_OK);
    EXPECT_EQ(size, inflated.size());
    EXPECT_EQ(inflated, Bytes(plain.begin() + 8, plain.end()));
    EXPECT_LT(packed.size(), plain.size());
}

// Like EncodingCase, but written into a whole movie, so the expected bytes begin with the tag
// header.
struct TagCase {
    const char* name;
    std::function<void(MovieWriter&)> write;
    Bytes expected;
};

TEST(WriterDefinitions, TagsMatchHandAssembledBytes) {
    // Bodies for the sprite cases, one left open and one already ended. defineSprite must add the
    // end tag to the first and not repeat it on the second: 2 id bytes, 2 count bytes and three
    // 2-byte tags make a length of 10.
    MovieWriter oneFrame;
    oneFrame.showFrame();
    MovieWriter twoFramesEnded;
    twoFramesEnded.showFrame();
    twoFramesEnded.showFrame();
    twoFramesEnded.end();
    const TagCase cases[] = {
        // (39 << 6) | 8; id, frame count, frame tag, end tag added.
        {"sprite",
         [&](MovieWriter& m) { defineSprite(m, 5, oneFrame); },
         {0xC8, 0x09, 5, 0, 1, 0, 0x40, 0x00, 0x00, 0x00}},
        {"ended sprite keeps one end tag",
         [&](MovieWriter& m) { defineSprite(m, 6, twoFramesEnded); },
         {0xCA, 0x09, 6, 0, 2, 0, 0x40, 0x00, 0x40, 0x00, 0x00, 0x00}},
        {"sprite frame count override",
         [&](MovieWriter& m) { defineSprite(m, 6, twoFramesEnded, 9); },
         {0xCA, 0x09, 6, 0, 9, 0, 0x40, 0x00, 0x40, 0x00, 0x00, 0x00}},
        {"free character", [](MovieWriter& m) { freeCharacter(m, 7); }, {0xC2, 0x00, 7, 0}},
        {"export",
         [](MovieWriter& m) {
             // A 16-bit count, then for each asset a 16-bit id and a name ended by a zero byte.
             // The id 258 shows the byte order, since it is written as 2, 1.
             exportAssets(m, {{5, "a"}, {258, "Bc"}});
         },
         {0x0B, 0x0E, 2, 0, 5, 0, 'a', 0, 2, 1, 'B', 'c', 0}},
        {"import",
         [](MovieWriter& m) {
             // The same list as an export, with the zero-ended URL in front of the count.
             importAssets(m, "lib.vxm", {{9, "x"}});
         },
         {0x4E, 0x0E, 'l', 'i', 'b', '.', 'v', 'x', 'm', 0, 1, 0, 9, 0, 'x', 0}},
        {"script limits",
         [](MovieWriter& m) { scriptLimits(m, 1000, 30); },
         {0x44, 0x10, 0xE8, 0x03, 0x1E, 0x00}},
        {"jpeg tables",
         [](MovieWriter& m) {
             jpegTables(m, {0xFF, 0xD8, 0xFF, 0xD9});
         },
         {0x04, 0x02, 0xFF, 0xD8, 0xFF, 0xD9}},
        {"mp3 sound with seek",
         [](MovieWriter& m) { defineSound(m, 3, 0x2F, 1152, {0xAA}, 576); },
         {0x8A, 0x03, 3, 0, 0x2F, 0x80, 0x04, 0, 0, 0x40, 0x02, 0xAA}},
        {"sound without seek",
         [](MovieWriter& m) {
             // With no seek value the data follows the 32-bit sample count directly. The case
             // before has 576 there as two bytes, 0x40 0x02, so its header is two bytes longer.
             defineSound(m, 3, 0x3E, 10, {1, 2});
         },
         {0x89, 0x03, 3, 0, 0x3E, 10, 0, 0, 0, 1, 2}},
        {"video stream",
         [](MovieWriter& m) {
             // Four 16-bit values and then two single bytes, 10 bytes in all.
             defineVideoStream(m, {4, 4, 160, 120, 1, 2});
         },
         {0x0A, 0x0F, 4, 0, 4, 0, 160, 0, 120, 0, 1, 2}},
        {"video frame",
         [](MovieWriter& m) {
             videoFrame(m, 4, 10, {0x11, 0x22});
         },
         {0x46, 0x0F, 4, 0, 10, 0, 0x11, 0x22}},
        {"button sounds",
         [](MovieWriter& m) {
             buttonSounds(m, 2, {0, 0});
         },
         {0x44, 0x04, 2, 0, 0, 0}},
        {"button colours", [](MovieWriter& m) { buttonColors(m, 2, {9}); }, {0xC3, 0x05, 2, 0, 9}},
        {"init actions", [](MovieWriter& m) { initActions(m, 5, {0x00}); }, {0xC3, 0x0E, 5, 0, 0}},
        {"tab index", [](MovieWriter& m) { tabIndex(m, 3, 7); }, {0x84, 0x10, 3, 0, 7, 0}},
        {"bitmap uses the long header",
         [](MovieWriter& m) {
             // The arguments are the tag code, the character id and the data. The header form
             // depends on the code here, not on the size: 5 bytes under code 20 get the long form,
             // while the same call with code 2 gives the short one.
             defineRaw(m, 20, 8, {1, 2, 3});
         },
         {0x3F, 0x05, 5, 0, 0, 0, 8, 0, 1, 2, 3}},
        {"shape uses the short header",
         [](MovieWriter& m) { defineRaw(m, 2, 8, {1}); },
         {0x83, 0x00, 8, 0, 1}},
    };
    for (const auto& c : cases) {
        MovieWriter movie;
        c.write(movie);
        EXPECT_EQ(movie.tags(), c.expected) << c.name;
        // Frames inside a sprite body must not count as frames of the movie that holds it.
        EXPECT_EQ(movie.framesWritten(), 0) << c.name;
    }
}

// Writes a record followed by a marker byte and reads both back, so that a reader that takes
// the wrong number of bits shows up on the marker.
template <typename Write, typename Read> void roundTrip(Write write, Read read) {
    ByteWriter w;
    write(w);
    // The record may end inside a byte, so the marker comes back right only if writer and reader
    // agree on where the next whole byte starts.
    w.u8(0xA5);
    TagReader reader(w.data().data(), 0, static_cast<int32_t>(w.size()));
    read(reader);
    EXPECT_EQ(reader.readU8(), 0xA5);
    EXPECT_EQ(reader.pos, static_cast<int32_t>(w.size()));
}

TEST(WriterRoundTrip, RectsThroughTagReader) {
    // The third last pair of x bounds, -2^30 and 2^30 - 1, fills the widest field of 31 bits. A
    // default Rect has to survive the trip as well.
    const Rect cases[] = {
        Rect::make(0, 0, 0, 0),
        Rect::make(0, 11000, 0, 8000),
        Rect::make(-1, 1, -2, 2),
        Rect::make(-1073741824, 1073741823, -5, 5),
        Rect::make(-4194304, 4194303, -4194304, 4194303),
        Rect(),
    };
    for (const Rect& r : cases) {
        roundTrip([&](ByteWriter& w) { w.rect(r); },
                  [&](TagReader& in) { EXPECT_EQ(in.readRect(), r) << r.xmin << " " << r.xmax; });
    }
}

TEST(WriterRoundTrip, MatricesThroughTagReader) {
    Matrix rotated;
    rotated.setRotation(33 << 16);
    rotated.tx = 12345;
    rotated.ty = -678;
    // A scale left out reads back as 1.0, so the all-zero matrix checks that zero scales are
    // really written, and the one with skews 5 and -7 that a unit scale is restored. The last
    // matrix drives scale, skew and offset to the 31-bit limits.
    const Matrix cases[] = {
        Matrix(),
        makeMatrix(kFixedOne, 0, 0, kFixedOne, -1, 1),
        makeMatrix(0x8000, 0, 0, -0x30000, 0, 0),
        makeMatrix(kFixedOne, 5, -7, kFixedOne, 0, 0),
        makeMatrix(0, 0, 0, 0, 0, 0),
        rotated,
        makeMatrix(0x3FFFFFFF, -0x40000000, 1, -1, 1073741823, -1073741824),
    };
    for (const Matrix& m : cases) {
        roundTrip([&](ByteWriter& w) { w.matrix(m); },
                  [&](TagReader& in) { EXPECT_EQ(in.readMatrix(), m) << m.a << " " << m.b; });
    }
}

TEST(WriterRoundTrip, ColorTransformsThroughTagReader) {
    // 16383 and -16384 are the ends of the 15-bit range. The last case differs from the identity
    // in alpha alone, so without alpha nothing of it is left to write.
    const ColorTransform cases[] = {
        ColorTransform(),
        makeColor(128, 256, 256, 256, 0, 0, 0, 0),
        makeColor(256, 256, 256, 256, -255, 0, 255, 0),
        makeColor(-256, 512, 0, 77, 1, -1, 16383, -16384),
        makeColor(256, 256, 256, 0, 0, 0, 0, 255),
    };
    for (const ColorTransform& ct : cases) {
        for (bool withAlpha : {true, false}) {
            ColorTransform expected = ct;
            // A record without alpha cannot carry these two values, so the reader has to supply
            // the neutral ones. The flags are worked out again to match.
            if (!withAlpha) {
                expected.aMult = 256;
                expected.aAdd = 0;
                expected.classify();
            }
            roundTrip([&](ByteWriter& w) { w.colorTransform(ct, withAlpha); },
                      [&](TagReader& in) {
                          ColorTransform got = in.readColorTransform(withAlpha);
                          EXPECT_TRUE(got.equals(expected))
                              << "alpha " << withAlpha << " flags " << got.flags << " r "
                              << got.rMult << "/" << got.rAdd << " a " << got.aMult << "/"
                              << got.aAdd;
                      });
        }
    }
}

} // namespace
} // namespace vexel::writer
