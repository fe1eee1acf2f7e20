/*
 * Checks how incoming bytes are recognised as a movie, JPEG or MP3, and what is built from the
 * last two. Bytes go in by chunks through sniffContent, and finishSniffing then settles what needs
 * the whole input, so tests that depend on the end call it last. Images and event sounds come out
 * as a generated one-frame movie; those tests run the stream to frame 0 before reading the
 * dictionary. The MP3 header parser, the frame search and the byte builder are also tested
 * directly.
 */
#include "core/movie/content_sniffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/movie/tag_dispatch.h"
#include "core/sound/mp3_header.h"
#include "tests/movie/moviecore_fixtures.h"

namespace vexel {
namespace {

using namespace vexel::testing;

// One MPEG-1 Layer III frame: 128 kbit/s, 44.1 kHz, joint stereo (417 bytes, 418 padded).
Bytes mp3Frame(bool padded = false) {
    // 144 * 128000 / 44100 is 417.9, cut to 417; the padding bit adds one byte. The body is zero,
    // so no second sync pattern can turn up inside a frame.
    Bytes f(padded ? 418 : 417, 0);
    f[0] = 0xFF;
    f[1] = 0xFB;
    f[2] = uint8_t(0x90 | (padded ? 0x02 : 0));
    f[3] = 0x64;
    return f;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Feeds the bytes as a download would, with a shorter last chunk, then signals the end. The
// stream's load flags must be set before this call.
void sniffAll(MovieStream& s, const Bytes& bytes, size_t chunk, int requestingVersion = 7) {
    for (size_t at = 0; at < bytes.size(); at += chunk)
        sniffContent(s, bytes.data() + at, int32_t(std::min(chunk, bytes.size() - at)));
    finishSniffing(s, requestingVersion);
}

// Valid rows follow the Layer III formula: 144 * bitrate / rate for MPEG-1 and 72 * bitrate / rate
// for the lower versions, rounded down. For example, 72 * 64000 / 22050 gives 208. Each rejected
// row changes a field that makes the header unusable.
TEST(Mp3Header, FrameLengthsAndRejections) {
    struct Case {
        const char* name;
        uint8_t b1, b2, b3;
        bool valid;
        int32_t length;
        int32_t samples;
        int rate;
    };
    const Case cases[] = {
        {"mpeg1 128k 44.1k", 0xFB, 0x90, 0x64, true, 417, 1152, 44100},
        {"padded", 0xFB, 0x92, 0x64, true, 418, 1152, 44100},
        {"mpeg1 320k 32k", 0xFB, 0xE8, 0xC0, true, 1440, 1152, 32000},
        {"mpeg2 64k 22.05k", 0xF3, 0x80, 0xC0, true, 208, 576, 22050},
        {"mpeg2.5 8k 8k", 0xE3, 0x18, 0xC0, true, 72, 576, 8000},
        {"layer II", 0xFD, 0x90, 0x64, false, 0, 0, 0},
        {"reserved version", 0xEB, 0x90, 0x64, false, 0, 0, 0},
        {"bad bitrate", 0xFB, 0xF0, 0x64, false, 0, 0, 0},
        {"free bitrate", 0xFB, 0x00, 0x64, false, 0, 0, 0},
        {"bad rate", 0xFB, 0x9C, 0x64, false, 0, 0, 0},
        {"no sync", 0x7B, 0x90, 0x64, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t bytes[4] = {0xFF, c.b1, c.b2, c.b3};
        Mp3FrameHeader h;
        ASSERT_EQ(parseMp3FrameHeader(bytes, 4, h), c.valid);
        // The header's fields are compared only after a successful parse.
        if (!c.valid) continue;
        EXPECT_EQ(h.frameLength, c.length);
        EXPECT_EQ(h.samplesPerFrame, c.samples);
        EXPECT_EQ(h.sampleRate, c.rate);
    }
    Mp3FrameHeader h;
    // The start of a valid header, to show that four bytes are required before anything is
    // accepted.
    const uint8_t three[3] = {0xFF, 0xFB, 0x90};
    EXPECT_FALSE(parseMp3FrameHeader(three, 3, h));
}

// The expected value is the offset of the first frame, or -1. A frame counts if another follows it
// directly or if it ends exactly with the data: 417 bytes alone pass, 416 do not, and ten zero
// bytes after a frame spoil it. Input starting with RIFF is refused even though real frames
// follow.
TEST(Mp3Frames, RecognisedOnlyWithAConfirmingFrame) {
    Bytes riff = concat({Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0}, mp3Frame(), mp3Frame()});
    Bytes lone = mp3Frame();
    Bytes loneShort(lone.begin(), lone.end() - 1);
    Bytes junk(5, 0x11);
    const std::pair<Bytes, int32_t> cases[] = {
        {riff, -1},
        {Bytes(2000, 0xFF), -1},
        {Bytes{0xFF, 0xFB, 0x90}, -1},
        {lone, 0},
        {loneShort, -1},
        {concat({junk, mp3Frame(), mp3Frame(true)}), 5},
        {concat({mp3Frame(), Bytes(10, 0)}), -1},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(findMp3Frames(bytes.data(), int32_t(bytes.size())), expected) << bytes.size();
}

TEST(ContentSniffer, MoviesAndXmlPassThrough) {
    Bytes movie = buildMovie([](MovieWriter& w) { w.showFrame(); });
    // Chunks of one and two bytes split the signature over several calls, so the sniffer has to
    // hold bytes back and later hand on each of them once; bytesLoaded would show a loss or a
    // repeat.
    for (size_t chunk : {movie.size(), size_t(2), size_t(1)}) {
        MovieStream s;
        sniffAll(s, movie, chunk);
        EXPECT_EQ(s.contentKind, kContentPassThrough) << chunk;
        EXPECT_EQ(s.bytesLoaded, int32_t(movie.size()));
        EXPECT_EQ(s.sniffBuffer, nullptr);
    }
    MovieStream xml;
    const char text[] = "<?xml version=\"1.0\"?>";
    // The length leaves out the terminating null. There is no finishing call here, so the decision
    // has to come from this single chunk.
    sniffContent(xml, reinterpret_cast<const uint8_t*>(text), int32_t(sizeof text - 1));
    EXPECT_EQ(xml.contentKind, kContentPassThrough);
    EXPECT_EQ(xml.errorState, kStreamNotAMovie) << "pushData itself rejects what is not a movie";
}

// The input is 300 bytes in chunks of 64, so the last one has 44. The bytes held for sniffing must
// be released on rejection too.
TEST(ContentSniffer, UnknownBytesAreRejectedAtTheEnd) {
    MovieStream s;
    sniffAll(s, Bytes(300, 0x42), 64);
    EXPECT_EQ(s.errorState, kStreamNotAMovie);
    EXPECT_EQ(s.sniffBuffer, nullptr);
}

// The width is cut from 4000 to 2880 pixels while the height stays at 100. At 20 units per pixel
// that gives 57600 by 2000, for the stage as well as for the shape that shows the bitmap.
TEST(ContentSniffer, JpegBecomesAOneFrameMovieClampedTo2880) {
    Bytes jpeg = makeJpeg(4000, 100);
    for (size_t chunk : {jpeg.size(), size_t(1)}) {
        SCOPED_TRACE(chunk);
        MovieStream s;
        s.expectedLength = int32_t(jpeg.size());
        sniffAll(s, jpeg, chunk, 6);
        ASSERT_EQ(s.contentKind, kContentJpeg);
        ASSERT_EQ(s.errorState, kStreamGood);
        EXPECT_EQ(s.version, 6);
        EXPECT_EQ(s.stageRect, Rect::make(0, 57600, 0, 2000));
        EXPECT_EQ(s.stageWidth(), 2880);
        EXPECT_EQ(s.frameCount, 1);
        // This is 12 frames per second in 16.16 fixed point: 0x0C0000 is 12 * 65536.
        EXPECT_EQ(s.frameRate, 0x0C00 << 8);
        EXPECT_EQ(s.framesLoaded, MovieStream::kAllFramesLoaded);
        EXPECT_EQ(s.runToFrame(0), 0);
        const Character* bitmap = s.dictionary.findCharacter(1);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->tagCode, kTagDefineBitsJpeg2);
        // An end-of-image marker followed by a start-of-image marker, an empty tables section. It
        // starts at byte 6 + 2 = 8 of the definition, and the unchanged JPEG follows at byte 12.
        const uint8_t tables[4] = {0xFF, 0xD9, 0xFF, 0xD8};
        ASSERT_EQ(bitmap->dataLength, 6 + 2 + 4 + int32_t(jpeg.size()));
        EXPECT_EQ(std::memcmp(bitmap->data + 8, tables, 4), 0);
        EXPECT_EQ(std::memcmp(bitmap->data + 12, jpeg.data(), jpeg.size()), 0);
        const Character* shape = s.dictionary.findCharacter(2);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->kind, kKindShape);
        EXPECT_EQ(shape->bounds, Rect::make(0, 57600, 0, 2000));
        EXPECT_EQ(s.executeTag(), 0);
        EXPECT_TRUE(s.ended) << "frame, then the end tag";
    }
}

// The requested version is held between 6 and 7, so 5 becomes 6 and 9 becomes 7, but -1 gives 7
// and not the lower bound.
TEST(ContentSniffer, ImageWrapperFieldsAndVersion) {
    Bytes jpeg = makeJpeg(10, 12);
    const std::pair<int, int> versions[] = {{-1, 7}, {5, 6}, {6, 6}, {7, 7}, {9, 7}};
    for (auto [requesting, expected] : versions) {
        ByteBuilder out;
        ASSERT_TRUE(buildImageWrapper(jpeg.data(), int32_t(jpeg.size()), requesting, out));
        EXPECT_EQ(out.data()[3], expected) << requesting;
        // The length is stored low byte first in bytes 4 to 7 and counts the whole wrapper, header
        // included.
        uint32_t length = uint32_t(out.data()[4]) | uint32_t(out.data()[5]) << 8 |
                          uint32_t(out.data()[6]) << 16 | uint32_t(out.data()[7]) << 24;
        EXPECT_EQ(length, uint32_t(out.size()));
        // The top five bits hold the width of the rectangle's fields. A side of 12 pixels is 240
        // units and would fit in 9 signed bits, so 15 shows the minimum at work.
        EXPECT_EQ(out.data()[8] >> 3, 15) << "the stage rectangle uses at least 15 bits";
    }
    ByteBuilder none;
    // Ten bytes end before the JPEG states its size, so no wrapper can be built.
    Bytes broken(jpeg.begin(), jpeg.begin() + 10);
    EXPECT_FALSE(buildImageWrapper(broken.data(), int32_t(broken.size()), 7, none));
}

// The 7 bytes before the first frame are dropped: the sound data starts with 0xFF and is 417 + 418
// + 417 = 1252 bytes long. Three frames of 1152 samples make 3456.
TEST(ContentSniffer, Mp3EventSoundBecomesASoundDefinition) {
    Bytes mp3 = concat({Bytes(7, 0x00), mp3Frame(), mp3Frame(true), mp3Frame()});
    MovieStream s;
    s.loadFlags = kLoadEventSound;
    sniffAll(s, mp3, 100);
    ASSERT_EQ(s.contentKind, kContentMp3Event);
    ASSERT_EQ(s.errorState, kStreamGood);
    EXPECT_EQ(s.stageRect, Rect::make(0, 20, 0, 20));
    s.runToFrame(0);
    const Character* c = s.dictionary.findCharacter(1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, kKindSound);
    EXPECT_EQ(c->sound.format, 0x2F) << "MP3, 44 kHz, 16-bit, stereo";
    EXPECT_EQ(c->sound.sampleCount, 3u * 1152u);
    EXPECT_EQ(c->sound.dataLength, 417 + 418 + 417);
    EXPECT_EQ(c->data[0], 0xFF);
}

// The WAV input contains real MP3 frames, yet the load must end undecided, with no data and no
// characters.
TEST(ContentSniffer, WavAndStreamingSoundLoads) {
    Bytes wav = concat({Bytes{'R', 'I', 'F', 'F', 0x10, 0, 0, 0, 'W', 'A', 'V', 'E'}, mp3Frame(), mp3Frame()});
    MovieStream s;
    s.loadFlags = kLoadEventSound;
    sniffAll(s, wav, 50);
    EXPECT_EQ(s.contentKind, kContentUndecided) << "a WAV file is not taken as MP3";
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.dictionary.characterCount(), 0);

    MovieStream stream;
    stream.loadFlags = kLoadStreamSound;
    Bytes mp3 = concat({mp3Frame(), mp3Frame()});
    // Fed by hand and not through sniffAll, because a streaming sound must be recognised from its
    // bytes before the end is signalled.
    for (size_t at = 0; at < mp3.size(); at += 40)
        sniffContent(stream, mp3.data() + at, int32_t(std::min<size_t>(40, mp3.size() - at)));
    EXPECT_EQ(stream.contentKind, kContentMp3Stream);
}

// The first byte allocates 256 and the 257th doubles it to 512. The large block needs 257 + 200000
// bytes, more than another doubling gives, so the capacity becomes that need plus 1024.
TEST(ByteBuilder, GrowthSteps) {
    ByteBuilder b;
    EXPECT_EQ(b.capacity(), 0);
    b.u8(1);
    EXPECT_EQ(b.capacity(), 256);
    for (int i = 0; i < 256; ++i) b.u8(2);
    EXPECT_EQ(b.capacity(), 512);
    Bytes big(200000, 3);
    b.bytes(big.data(), int32_t(big.size()));
    EXPECT_EQ(b.capacity(), 257 + 200000 + 1024) << "a jump past doubling grows to need + 1024";
    b.u8(4);
    // Bits fill a byte from the top, and align pads the rest with zeros: 101 becomes 10100000.
    b.ubits(0b101, 3);
    b.align();
    EXPECT_EQ(b.data()[b.size() - 1], 0b10100000);
}

}  // namespace
}  // namespace vexel
