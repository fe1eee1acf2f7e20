/*
 * Runs TagReader over small byte buffers, most of them made by the movie writer, so that reader
 * and writer have to agree on the format. The header tests call nextTag with the number of bytes
 * that have arrived and expect the tag code, -1 while the tag is incomplete, or -2 when it is
 * corrupt. The other tests read numbers, bits, strings and whole records under a limit, then look
 * at pos and overrun, since a refused read shows only there and in its zero or null result.
 */
#include "core/base/tag_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "tools/moviewriter/movie_writer.h"

namespace vexel {
namespace {

using Bytes = std::vector<uint8_t>;
using writer::ByteWriter;

// Announced length and body size are separate, so a test can cut a tag short: length 10 with 9
// body bytes lacks its last byte.
Bytes tagBytes(int code, uint32_t length, bool forceLong, size_t bodyBytes) {
    ByteWriter w;
    writer::tagHeader(w, code, length, forceLong);
    for (size_t i = 0; i < bodyBytes; ++i) w.u8(uint8_t(i));
    return w.data();
}

struct HeaderCase {
    const char* name;
    Bytes bytes;
    int32_t available;  // -1: all bytes
    int expected;
    int32_t body;  // expected pos after a complete header (or tagStart when incomplete)
    int32_t end;
};

TEST(TagReaderNextTag, HeaderForms) {
    // & binds tighter than |, so the first byte is 0x3F | 0x40 = 0x7F and the second 0x02: code 9
    // with 63 in the length field, which means a 32-bit length follows. That length is 0x80000000,
    // too large for an int32_t, so the result is -2 and not a wait for more bytes.
    Bytes topBit = {0x3F | (9 << 6) & 0xFF, (9 << 6) >> 8, 0, 0, 0, 0x80};
    const HeaderCase cases[] = {
        {"short 62", tagBytes(9, 62, false, 62), -1, 9, 2, 64},
        {"long 63", tagBytes(9, 63, false, 63), -1, 9, 6, 69},
        {"long form length 5", tagBytes(2, 5, true, 5), -1, 2, 6, 11},
        {"empty short tag", tagBytes(1, 0, false, 0), -1, 1, 2, 2},
        {"code 1023", tagBytes(1023, 1, false, 1), -1, 1023, 2, 3},
        {"top bit of long length", topBit, -1, -2, 0, 0},
        {"body incomplete", tagBytes(9, 10, false, 9), -1, -1, 0, 0},
        {"one byte", tagBytes(9, 0, false, 0), 1, -1, 0, 0},
        {"long length cut", tagBytes(9, 70, false, 70), 4, -1, 0, 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        TagReader r(c.bytes.data(), 0, TagReader::kUnlimited);
        int32_t available = c.available < 0 ? int32_t(c.bytes.size()) : c.available;
        EXPECT_EQ(r.nextTag(available), c.expected);
        if (c.expected >= 0) {
            EXPECT_EQ(r.pos, c.body);
            EXPECT_EQ(r.tagEnd, c.end);
            EXPECT_EQ(r.tagCode, c.expected);
        } else if (c.expected == -1) {
            EXPECT_EQ(r.pos, 0) << "an incomplete tag is re-read from its start";
        }
    }
}

TEST(TagReaderNextTag, PositionOutsideLimitIsCorrupt) {
    Bytes b = tagBytes(1, 0, false, 0);
    // Position 4 lies past the limit 3, and -1 below lies before the buffer. Both give -2 and not
    // -1, as more bytes could not bring them into range.
    TagReader r(b.data(), 4, 3);
    EXPECT_EQ(r.nextTag(int32_t(b.size())), -2);
    TagReader negative(b.data(), -1, TagReader::kUnlimited);
    EXPECT_EQ(negative.nextTag(int32_t(b.size())), -2);
}

TEST(TagReaderNextTag, SplitHeaderCompletesWhenBytesArrive) {
    Bytes b = tagBytes(12, 100, false, 100);
    TagReader r(b.data(), 0, TagReader::kUnlimited);
    // Length 100 takes the long form: 6 header bytes and 100 of body, 106 in all. The steps stop
    // at nothing, inside the first two bytes, right after them, one byte short of the length field
    // and one byte short of the body. If pos did not return to 0, the next call would take the
    // rest of the header for a new tag.
    for (int32_t available : {0, 1, 2, 5, 105}) {
        EXPECT_EQ(r.nextTag(available), -1) << available;
        EXPECT_EQ(r.pos, 0);
    }
    EXPECT_EQ(r.nextTag(106), 12);
    EXPECT_EQ(r.tagEnd, 106);
}

TEST(TagReaderReads, LittleEndianAndRefusedPastLimit) {
    Bytes b = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0x01};
    TagReader r(b.data(), 0, 7);
    EXPECT_EQ(r.readU16(), 0x1234);
    EXPECT_EQ(r.readU32(), 0x12345678u);
    EXPECT_FALSE(r.overrun);
    // The refused read leaves pos at 6 and does not move it to the limit, so the single byte there
    // can still be read.
    EXPECT_EQ(r.readU16(), 0) << "two bytes would pass the limit at 7";
    EXPECT_TRUE(r.overrun);
    EXPECT_EQ(r.pos, 6);
    EXPECT_EQ(r.readU8(), 0xFF);
    EXPECT_EQ(r.readU8(), 0);
    EXPECT_EQ(r.pos, 7);

    TagReader s(b.data(), 6, 8);
    EXPECT_EQ(s.readS16(), -1);
    uint8_t out[4] = {9, 9, 9, 9};
    TagReader t(b.data(), 5, 8);
    EXPECT_EQ(t.readBytes(out, 4), 0) << "a run crossing the limit copies nothing";
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(t.readBytes(out, 3), 3);
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[2], 0xFF);
}

TEST(TagReaderReads, BitFieldsMsbFirstWithSignExtension) {
    Bytes b = {0b10110011, 0b01010101, 0xF0};
    // The first two bytes are used up as 101, 100, 110101 and 0101. The last field starts with a 0
    // bit and stays positive, 5, where 100 became -4.
    TagReader r(b.data(), 0, 3);
    EXPECT_EQ(r.readUBits(0), 0u);
    EXPECT_EQ(r.readUBits(3), 0b101u);
    EXPECT_EQ(r.readSBits(3), -4) << "100 sign-extends";
    EXPECT_EQ(r.readUBits(6), 0b110101u) << "crosses a byte boundary";
    EXPECT_EQ(r.readSBits(4), 0b0101);
    r.startBits();
    EXPECT_EQ(r.readSBits(8), int32_t(int8_t(0xF0)));
    EXPECT_EQ(r.readUBits(8), 0u) << "bits past the limit read as zeros";
    EXPECT_TRUE(r.overrun);
    EXPECT_EQ(r.pos, 3);
}

TEST(TagReaderReads, StringsStayInsideTheLimit) {
    const char text[] = "abc\0defg";
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    // The literal takes 9 bytes with its closing terminator. The limit of 8 leaves that one out,
    // so "defg" has no end within reach.
    TagReader r(p, 0, 8);
    const char* first = r.readString();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "abc");
    EXPECT_EQ(first, text) << "no copy is made";
    EXPECT_EQ(r.pos, 4);
    EXPECT_EQ(r.readString(), nullptr) << "no terminator before the limit";
    EXPECT_EQ(r.pos, 4);
    TagReader c(p, 0, 8);
    char* copy = c.readStringCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "abc");
    EXPECT_NE(copy, text);
    delete[] copy;
}

TEST(TagReaderRecords, RectRoundTrip) {
    // The third rect has the two ends of a 23-bit signed field, -2^22 and 2^22 - 1, and a
    // descending pair that has to come back unsorted.
    const Rect rects[] = {Rect::make(0, 11000, 0, 8000), Rect::make(-1, 1, -32768, 32767),
                          Rect::make(-4194304, 4194303, 5, -5), Rect::make(0, 0, 0, 0)};
    for (const Rect& rect : rects) {
        ByteWriter w;
        w.rect(rect);
        // A marker behind the record: padding bits left unread, or a byte too many consumed, would
        // make the next read miss it.
        w.u8(0xAB);
        TagReader r(w.data().data(), 0, int32_t(w.size()));
        EXPECT_EQ(r.readRect(), rect);
        EXPECT_EQ(r.readU8(), 0xAB) << "the record ends on a byte boundary";
    }
    Bytes zero = {0x00};
    TagReader z(zero.data(), 0, 1);
    EXPECT_EQ(z.readRect(), Rect::make(0, 0, 0, 0)) << "0 bits is a zero rect, not the empty one";
}

TEST(TagReaderRecords, MatrixRoundTrip) {
    Matrix scaled;
    scaled.a = 0x140000;
    scaled.d = -0x8000;
    Matrix rotated;
    rotated.b = 0x10000;
    rotated.c = -0x10000;
    rotated.a = rotated.d = 0;
    rotated.tx = -2000;
    rotated.ty = 123456;
    for (const Matrix& m : {Matrix(), scaled, rotated}) {
        ByteWriter w;
        w.matrix(m);
        TagReader r(w.data().data(), 0, int32_t(w.size()));
        EXPECT_EQ(r.readMatrix(), m);
        EXPECT_EQ(r.pos, int32_t(w.size()));
    }
    ByteWriter identity;
    identity.matrix(Matrix());
    EXPECT_EQ(identity.size(), 1u) << "flags clear and 0 translate bits fit one byte";
}

TEST(TagReaderRecords, ColorTransformForms) {
    ColorTransform ct;
    ct.rMult = 128;
    ct.gMult = -256;
    ct.bMult = 300;
    ct.aMult = 64;
    ct.rAdd = -10;
    ct.gAdd = 255;
    ct.aAdd = 7;
    ByteWriter w;
    w.colorTransform(ct, true);
    TagReader r(w.data().data(), 0, int32_t(w.size()));
    ColorTransform got = r.readColorTransform(true);
    EXPECT_EQ(got.flags, 3);
    EXPECT_EQ(got.rMult, 128);
    EXPECT_EQ(got.gMult, -256);
    EXPECT_EQ(got.bMult, 300);
    EXPECT_EQ(got.aMult, 64);
    EXPECT_EQ(got.rAdd, -10);
    EXPECT_EQ(got.gAdd, 255);
    EXPECT_EQ(got.aAdd, 7);

    // Presence 3, 9 bits, then six terms: without alpha the alpha pair stays identity.
    ByteWriter noAlpha;
    noAlpha.colorTransform(ct, false);
    TagReader n(noAlpha.data().data(), 0, int32_t(noAlpha.size()));
    // ct still holds aMult 64 and aAdd 7, so an alpha term that slipped into the record would show
    // up here.
    ColorTransform plain = n.readColorTransform(false);
    EXPECT_EQ(plain.aMult, 256);
    EXPECT_EQ(plain.aAdd, 0);
    EXPECT_EQ(plain.rAdd, -10);
}

TEST(TagReaderRecords, ColoursAndTruncatedRecords) {
    Bytes b = {10, 20, 30, 40};
    TagReader r(b.data(), 0, 4);
    EXPECT_EQ(r.readRgb(), makeRgba(10, 20, 30, 255));
    TagReader a(b.data(), 0, 4);
    EXPECT_EQ(a.readRgba(), makeRgba(10, 20, 30, 40));
    TagReader wide(b.data(), 0, 4);
    RgbaWide c = wide.readRgbaWide();
    EXPECT_EQ(c.red, 10);
    EXPECT_EQ(c.blue, 30);
    EXPECT_EQ(c.alpha, 40);

    // A rect announcing 31-bit fields in a 2-byte tag reads zeros past the end.
    Bytes cut = {0xF8, 0xFF, 0xEE};
    TagReader t(cut.data(), 0, 2);
    Rect got = t.readRect();
    EXPECT_TRUE(t.overrun);
    EXPECT_EQ(t.pos, 2);
    // 0xF8 starts with five 1 bits, a field width of 31. ymax is the fourth field and begins at
    // bit 5 + 3 * 31 = 98, well past the 16 bits inside the limit.
    EXPECT_EQ(got.ymax, 0);
}

}  // namespace
}  // namespace vexel
