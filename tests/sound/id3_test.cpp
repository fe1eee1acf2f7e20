// ID3 tags of versions 1, 2.3 and 2.4 read into the names the "id3" property uses.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/sound/id3_reader.h"

namespace vexel {
namespace {

using Bytes = std::vector<uint8_t>;

void put(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
void putBig(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
// Seven bits per byte with the top bit clear, so a size can never look like an MPEG sync pattern:
// 300 becomes 0, 0, 2, 44. Bits above the 28th are lost.
void putSafe(Bytes& b, uint32_t v) {
    for (int s = 21; s >= 0; s -= 7) b.push_back(uint8_t(v >> s & 0x7F));
}

// One frame to be written by tag(). `status` and `format` are the two flag bytes, in the order
// they follow the size.
struct Frame {
    std::string id;
    Bytes body;
    uint8_t status = 0, format = 0;
};

// Builds a whole tag: ten header bytes, then the frames. A negative `sizeOverride` writes the true
// size; any other value is written as given, so that a tag can lie about its length.
Bytes tag(int version, uint8_t flags, const std::vector<Frame>& frames, int32_t sizeOverride = -1) {
    Bytes body;
    for (const Frame& f : frames) {
        put(body, f.id);
        // Version 2.4 made frame sizes synchsafe while 2.3 uses plain big-endian. The two agree
        // below 128, so short test frames read the same either way.
        if (version == 4) putSafe(body, uint32_t(f.body.size()));
        else putBig(body, uint32_t(f.body.size()));
        body.push_back(f.status);
        body.push_back(f.format);
        body.insert(body.end(), f.body.begin(), f.body.end());
    }
    Bytes out;
    put(out, "ID3");
    out.push_back(uint8_t(version));
    out.push_back(0);
    out.push_back(flags);
    // The tag size is synchsafe in both versions and leaves out the ten header bytes.
    putSafe(out, uint32_t(sizeOverride >= 0 ? sizeOverride : int32_t(body.size())));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The leading byte names the encoding: 0 Latin-1, 1 UTF-16 with a byte-order mark, 2 big-endian
// UTF-16 without one, 3 UTF-8.
Bytes text(uint8_t encoding, const Bytes& bytes) {
    Bytes b{encoding};
    b.insert(b.end(), bytes.begin(), bytes.end());
    return b;
}
Bytes latin(const std::string& s) { return Bytes(s.begin(), s.end()); }

Id3Tags read2(const Bytes& t) {
    Id3Tags out;
    EXPECT_TRUE(readId3v2(t.data(), int32_t(t.size()), out));
    return out;
}

// The marker tells a missing field from one that is present but empty.
std::string value(const Id3Tags& t, const std::string& name) {
    const std::string* v = t.find(name);
    return v != nullptr ? *v : "<none>";
}

TEST(Id3, Version1FieldsWithAndWithoutATrackNumber) {
    Bytes t(128, 0);
    // Writes the characters without a terminator; the zeros the tag was filled with act as
    // padding.
    auto field = [&](size_t at, const std::string& s) { std::copy(s.begin(), s.end(), t.begin() + long(at)); };
    field(0, "TAG");
    field(3, "Caf\xe9 Song");
    field(33, "Artist");
    field(63, "Album");
    field(93, "1999");
    // Exactly 30 characters, filling bytes 97 to 126. Byte 125 is then a letter and not zero, so
    // no track number is read.
    field(97, "a comment of exactly thirty ch");
    t[127] = 17;
    Id3Tags a;
    ASSERT_TRUE(readId3v1(t.data(), 128, a));
    EXPECT_EQ(value(a, "songname"), "Caf\xc3\xa9 Song");
    EXPECT_EQ(value(a, "year"), "1999");
    EXPECT_EQ(value(a, "comment"), "a comment of exactly thirty ch");
    EXPECT_EQ(value(a, "track"), "<none>");
    EXPECT_EQ(value(a, "genre"), "17");
    // A zero at byte 125 turns byte 126 into the track number and leaves 28 bytes of comment,
    // whose last character is the space before "ch".
    t[125] = 0;
    t[126] = 7;
    Id3Tags b;
    ASSERT_TRUE(readId3v1(t.data(), 128, b));
    EXPECT_EQ(value(b, "comment"), "a comment of exactly thirty ");
    EXPECT_EQ(value(b, "track"), "7");
    t[0] = 'X';
    EXPECT_FALSE(readId3v1(t.data(), 128, b));
}

TEST(Id3, Version23TextLinkCommentAndUserFramesInEveryEncoding) {
    // "Beat" + U+1F600 as UTF-16 with a little-endian byte-order mark, then a lone surrogate.
    const Bytes utf16 = {0xFF, 0xFE, 'B', 0, 'e', 0, 'a', 0, 't', 0, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xD8, '!', 0};
    // The frames also probe the limits inside a body: text stops at the first zero, a comment has
    // a three-letter language and a description before its text, and WXXX has a UTF-16 description
    // followed by a Latin-1 address. Encoding 9 does not exist, so that frame is ignored.
    const Bytes t = tag(3, 0, {
        {"TIT2", text(0, latin("Title\0junk"))},
        {"TPE1", text(1, utf16)},
        {"TALB", text(2, {0, 'A', 0, 'l'})},
        {"COMM", text(0, latin(std::string("eng") + "desc" + '\0' + "first"))},
        {"COMM", text(3, latin(std::string("eng") + '\0' + "second \xc3\xa9"))},
        {"TXXX", text(0, latin(std::string("key") + '\0' + "user value"))},
        {"WXXX", text(1, {0xFF, 0xFE, 'd', 0, 0, 0, 'h', 't', 't', 'p'})},
        {"WCOM", latin("http://example.com")},
        {"APIC", latin("picture bytes")},
        {"TCON", text(9, latin("bad encoding"))},
    });
    const Id3Tags r = read2(t);
    EXPECT_EQ(value(r, "songname"), "Title");
    // A text frame is found under its own id as well as under the readable name.
    EXPECT_EQ(value(r, "TIT2"), "Title");
    // The surrogate pair D83D DE00 joins into one four-byte UTF-8 character; the lone D800 before
    // the exclamation mark is dropped.
    EXPECT_EQ(value(r, "artist"), "Beat\xf0\x9f\x98\x80!");
    EXPECT_EQ(value(r, "album"), "Al");
    EXPECT_EQ(r.comments, (std::vector<std::string>{"first", "second \xc3\xa9"}));
    // Every comment is kept in the list, in order, while the single "comment" field holds the last
    // one.
    EXPECT_EQ(value(r, "comment"), "second \xc3\xa9");
    EXPECT_EQ(value(r, "COMM"), "<none>");
    EXPECT_EQ(value(r, "TXXX"), "user value");
    EXPECT_EQ(value(r, "WXXX"), "http");
    EXPECT_EQ(value(r, "WCOM"), "http://example.com");
    EXPECT_EQ(value(r, "APIC"), "<none>");
    EXPECT_EQ(value(r, "genre"), "<none>");
}

// The format bits used are 0x01 for a length before the data, 0x02 for unsynchronisation, 0x04 for
// encryption, 0x08 for compression and 0x40 for a group byte. The compressed frame sets 0x09, so
// its body starts with the unpacked length.
TEST(Id3, Version24SynchsafeSizesUnsynchronisationAndCompression) {
    const std::string plain = "compressed title";
    Bytes compressedBody;
    // The length counts the encoding byte too: 16 characters and 1 make 17.
    putSafe(compressedBody, uint32_t(plain.size() + 1));
    Bytes payload = text(0, latin(plain));
    Bytes deflated(compressBound(uLong(payload.size())));
    // Goes in as the buffer's capacity and comes out as the compressed length, so only that much
    // is appended below.
    uLongf deflatedSize = uLongf(deflated.size());
    compress(deflated.data(), &deflatedSize, payload.data(), uLong(payload.size()));
    compressedBody.insert(compressedBody.end(), deflated.begin(), deflated.begin() + long(deflatedSize));
    // 0xFF 0x00 0xE9 is an unsynchronised 0xFF 0xE9: "\xff" is y with diaeresis in Latin-1.
    const Bytes t = tag(4, 0, {
        {"TIT2", compressedBody, 0, 0x09},
        {"TPE1", text(0, {'x', 0xFF, 0x00, 0xE9}), 0, 0x02},
        {"TALB", text(3, latin("alb")), 0x40, 0},
        {"TYER", text(3, latin("2004")), 0, 0x04},
        {"TRCK", Bytes{0x11, 3, '5', '/', '9'}, 0, 0x40},
    });
    const Id3Tags r = read2(t);
    EXPECT_EQ(value(r, "songname"), "compressed title");
    EXPECT_EQ(value(r, "artist"), "x\xc3\xbf\xc3\xa9");
    EXPECT_EQ(value(r, "album"), "<none>");  // a status bit is set
    EXPECT_EQ(value(r, "year"), "<none>");   // encrypted
    EXPECT_EQ(value(r, "track"), "5/9");     // after its group byte
}

TEST(Id3, BadHeadersGiveNoTagAndABadFrameEndsTheReading) {
    Id3Tags none;
    // Version 2.2 has three-letter frame ids and is refused as a whole.
    const Bytes v22 = tag(2, 0, {{"TT2", text(0, latin("x"))}});
    EXPECT_FALSE(readId3v2(v22.data(), int32_t(v22.size()), none));
    // 0x20 is the header's experimental flag, enough to refuse an otherwise good 2.3 tag.
    const Bytes experimental = tag(3, 0x20, {{"TIT2", text(0, latin("x"))}});
    EXPECT_FALSE(readId3v2(experimental.data(), int32_t(experimental.size()), none));
    // Nine bytes cannot hold the ten-byte header.
    EXPECT_FALSE(readId3v2(v22.data(), 9, none));
    EXPECT_TRUE(none.fields.empty());
    // The second frame claims more than the tag holds: the first one stays.
    Bytes t = tag(3, 0, {{"TIT2", text(0, latin("kept"))}, {"TPE1", text(0, latin("lost"))}});
    t[10 + 11 + 4 + 3] = 0x7F;
    const Id3Tags r = read2(t);
    EXPECT_EQ(value(r, "songname"), "kept");
    EXPECT_EQ(value(r, "artist"), "<none>");
    // A tag that declares more than the data holds reads what is there.
    const Bytes cut = tag(4, 0, {{"TIT2", text(0, latin("short"))}}, 5000);
    EXPECT_EQ(value(read2(cut), "songname"), "short");
    // The length comes from the header alone, 5000 declared bytes and 10 of header, however few
    // bytes are present.
    EXPECT_EQ(id3v2Length(cut.data(), int32_t(cut.size())), 5010);
}

TEST(Id3, Version2ValuesReplaceVersion1Values) {
    Bytes v1(128, 0);
    // The count of 11 takes "TAG" and the eight letters of the title without the literal's
    // terminator.
    std::copy_n("TAGold name", 11, v1.begin());
    std::copy_n("Artist One", 10, v1.begin() + 33);
    Id3Tags both;
    ASSERT_TRUE(readId3v1(v1.data(), 128, both));
    const Bytes v2 = tag(3, 0, {{"TIT2", text(0, latin("new name"))}});
    // Reads into the object already filled from version 1: fields this tag carries are replaced
    // and the rest stay, so the artist survives.
    ASSERT_TRUE(readId3v2(v2.data(), int32_t(v2.size()), both));
    EXPECT_EQ(value(both, "songname"), "new name");
    EXPECT_EQ(value(both, "artist"), "Artist One");
}

}  // namespace
}  // namespace vexel
