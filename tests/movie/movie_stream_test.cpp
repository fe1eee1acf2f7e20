/*
 * Checks how a movie stream turns arriving bytes into a parsed header, a plain in-memory movie and
 * a count of complete frames. Generated movies are pushed in pieces of various sizes, whole,
 * truncated, oversized or corrupted, and the stream's fields are read afterwards. Most tests use a
 * bare stream; those that need playback to start or abort go through a player rig, where loading
 * progress drives the player. Frame counts are zero-based indexes, with -1 before the first
 * complete frame and a special value once all declared bytes are in.
 */
#include "core/movie/movie_stream.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/movie/moviecore_fixtures.h"

namespace vexel {
namespace {

using namespace vexel::testing;

// A movie of `frames` frames, each holding one 100-byte tag of an unknown code.
Bytes framedMovie(int frames, bool compressed = false, MovieHeader header = {}) {
    return buildMovie(
        [&](MovieWriter& w) {
            for (int f = 0; f < frames; ++f) {
                // A body of 100 bytes is too big for the short tag form, so each frame takes 6 +
                // 100 + 2 = 108 bytes, a size other tests rely on.
                w.tag(77, Bytes(100, uint8_t(f)));
                w.showFrame();
            }
        },
        compressed, header);
}

TEST(MovieStreamHeader, SignatureAndLengthChecks) {
    struct Case {
        const char* name;
        const char* signature;
        uint8_t version;
        uint32_t length;
        int32_t error;
    };
    const Case cases[] = {
        {"plain", "QVM", 6, 40, kStreamGood},
        {"any version byte", "QVM", 0xFF, 40, kStreamGood},
        {"lower case", "qvm", 6, 40, kStreamNotAMovie},
        {"mixed case", "QVm", 6, 40, kStreamNotAMovie},
        {"other", "XYZ", 6, 40, kStreamNotAMovie},
        {"length 7", "QVM", 6, 7, kStreamNotAMovie},
        {"length 8", "QVM", 6, 8, kStreamGood},
        {"absurd length", "QVM", 6, 0xFFFFFFF0u, kStreamOutOfMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes header(c.signature, c.signature + 3);
        header.push_back(c.version);
        // The length is stored low byte first, so 40 becomes 28 00 00 00 in hex. Eight is the
        // smallest accepted value because signature, version and length already take 8 bytes.
        for (int i = 0; i < 4; ++i) header.push_back(uint8_t(c.length >> (8 * i)));
        header.resize(30, 0);
        MovieStream s;
        s.pushData(header.data(), int32_t(header.size()));
        EXPECT_EQ(s.errorState, c.error);
        if (c.error != kStreamGood) {
            EXPECT_EQ(s.data, nullptr);
            s.pushData(header.data(), int32_t(header.size()));
            EXPECT_EQ(s.bytesLoaded, 0) << "a dead stream ignores further data";
        } else {
            EXPECT_EQ(s.version, c.version);
            EXPECT_EQ(s.strictNames, c.version > 6);
            // The extra byte holds a zero terminator after the movie's last byte.
            EXPECT_EQ(s.capacity, int32_t(c.length) + 1);
        }
    }
}

TEST(MovieStreamLoad, ChunkSizesGiveTheSameResult) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        Bytes plain = framedMovie(5, false);
        Bytes file = framedMovie(5, compressed);
        // Chunks of 1, 2 and 7 bytes split the 8-byte file header, and also the tag headers,
        // across pushes.
        for (size_t chunk : {size_t(1), size_t(2), size_t(7), size_t(1024), file.size()}) {
            SCOPED_TRACE(chunk);
            MovieStream s;
            feed(s, file, chunk);
            EXPECT_EQ(s.errorState, kStreamGood);
            // bytesLoaded counts inflated bytes, so a compressed file must reach the size of the
            // plain one and not its own transfer size.
            ASSERT_EQ(s.bytesLoaded, int32_t(plain.size()));
            EXPECT_EQ(std::memcmp(s.data, plain.data(), plain.size()), 0)
                << "the buffer always holds the plain movie";
            EXPECT_EQ(s.framesLoaded, MovieStream::kAllFramesLoaded);
            EXPECT_EQ(s.frameCount, 5);
            EXPECT_EQ(s.stageRect, Rect::make(0, 11000, 0, 8000));
        }
    }
}

TEST(MovieStreamLoad, FramesAreCountedAsTheirFrameTagsArrive) {
    Bytes file = framedMovie(3);
    MovieStream whole;
    // A full load of the same file is used only to learn where the tags begin.
    feed(whole, file, file.size());
    const int32_t tagsStart = whole.firstTagPos;
    const int32_t frameBytes = 6 + 100 + 2;  // long header, body, frame tag
    MovieStream s;
    int32_t expectedFrames = -1;
    for (size_t i = 0; i < file.size(); ++i) {
        s.pushData(&file[i], 1);
        int32_t loaded = int32_t(i) + 1;
        // The test for loaded > tagsStart is needed because a remainder of 0 also occurs right at
        // tagsStart, before any frame has arrived. The first count then falls at tagsStart + 108
        // and gives index 0.
        if (loaded < int32_t(file.size()) && loaded > tagsStart &&
            (loaded - tagsStart) % frameBytes == 0)
            ++expectedFrames;
        if (loaded == int32_t(file.size())) expectedFrames = MovieStream::kAllFramesLoaded;
        ASSERT_EQ(s.framesLoaded, expectedFrames) << "after byte " << loaded;
    }
    EXPECT_EQ(s.scanPos, tagsStart + 3 * frameBytes) << "scanning stops before the end tag";
}

TEST(MovieStreamLoad, FrameIntervalFromTheFrameRate) {
    // The rate is 8.8 fixed point and the interval is 256000 / rate, rounded down: 0x0C00 is 12
    // frames per second, 256000 / 3072 = 83. A rate of 0 gives 1 instead of a division by zero.
    const std::pair<uint16_t, int32_t> cases[] = {
        {0x0000, 1}, {0x0C00, 83}, {0x1400, 50}, {0x0180, 666}, {0x0001, 256000}, {0xFFFF, 3}};
    for (auto [rate, interval] : cases) {
        MovieHeader header;
        header.frameRate = rate;
        MovieStream s;
        Bytes file = framedMovie(1, false, header);
        feed(s, file, file.size());
        // The shift turns the 8.8 value into 16.16 fixed point.
        EXPECT_EQ(s.frameRate, int32_t(rate) << 8);
        EXPECT_EQ(s.frameInterval, interval) << std::hex << rate;
    }
}

TEST(MovieStreamLoad, AllBytesMeanAllFramesWhateverTheFrameCount) {
    MovieHeader header;
    header.frameCount = 13;
    Bytes file = framedMovie(2, false, header);
    MovieStream s;
    feed(s, file, 5);
    EXPECT_EQ(s.frameCount, 13);
    // Only two frames exist, yet all frames count as loaded: the decision rests on the bytes
    // received, not on the 13 in the header.
    EXPECT_EQ(s.framesLoaded, MovieStream::kAllFramesLoaded);
}

TEST(MovieStreamLoad, BytesBeyondTheDeclaredLengthAreDropped) {
    Bytes file = framedMovie(2);
    Bytes longer = file;
    longer.insert(longer.end(), 50, 0xEE);
    MovieStream s;
    feed(s, longer, 9);
    EXPECT_EQ(s.bytesLoaded, int32_t(file.size()));
    EXPECT_EQ(s.data[file.size()], 0) << "the spare byte stays a terminator";

    // A declared length that cuts into the tags truncates the movie there.
    MovieWriter w;
    w.tag(77, Bytes(100, 1));
    w.showFrame();
    w.tag(77, Bytes(100, 2));
    w.showFrame();
    // Losing 30 bytes removes the end tag, the second frame tag and the last 26 bytes of the
    // second body. Everything declared still arrives, so the stream counts as fully loaded.
    Bytes cut = w.finish(false, int64_t(file.size()) - 30);
    MovieStream t;
    feed(t, cut, cut.size());
    EXPECT_EQ(t.bytesLoaded, int32_t(file.size()) - 30);
    EXPECT_EQ(t.framesLoaded, MovieStream::kAllFramesLoaded);
}

TEST(MovieStreamLoad, OneLoadCallFeedsInChunksAndFinishesUnlessKeptOpen) {
    const Bytes file = framedMovie(3, true);
    const struct {
        int32_t chunk;
        LoadEnd end;
    } cases[] = {{0, kLoadFinish}, {1, kLoadFinish}, {13, kLoadKeepOpen}};
    for (const auto& c : cases) {
        PlayerRig rig;
        MovieStream* s = rig.player.openLevel(0, false, false);
        s->load(file.data(), int32_t(file.size()), c.chunk, c.end);
        EXPECT_EQ(s->framesLoaded, MovieStream::kAllFramesLoaded) << c.chunk;
        EXPECT_TRUE(rig.player.started) << "progress follows the chunks";
        // Having all frames is separate from being finished: with kLoadKeepOpen the bytes are
        // complete but loaded stays false.
        EXPECT_EQ(s->loaded, c.end == kLoadFinish) << c.chunk;
    }
    // A rejected movie still finishes its load.
    Bytes bad = file;
    bad[0] = 'X';
    MovieStream t;
    t.load(bad.data(), int32_t(bad.size()), 1);
    EXPECT_EQ(t.errorState, kStreamNotAMovie);
    EXPECT_TRUE(t.loaded);
}

TEST(MovieStreamLoad, TruncatedTransferKeepsTheLastCompleteFrame) {
    Bytes file = framedMovie(4);
    MovieStream s;
    Bytes part(file.begin(), file.begin() + long(file.size() * 6 / 10));
    feed(s, part, 64);
    s.finishLoad(false, 7);
    // Sixty percent of the file holds two whole 108-byte frames and part of a third, so the last
    // complete index is 1. Ending the load must not raise it to the all-frames value.
    EXPECT_EQ(s.framesLoaded, 1);
    EXPECT_TRUE(s.loaded);
    EXPECT_LT(s.bytesLoaded, s.totalLength);
}

TEST(MovieStreamLoad, CorruptCompressedDataStopsInflation) {
    Bytes good = framedMovie(6, true);
    Bytes bad = good;
    for (size_t i = 40; i < 60 && i < bad.size(); ++i) bad[i] ^= 0x5A;
    MovieStream s;
    feed(s, bad, 13);
    EXPECT_EQ(s.errorState, kStreamGood) << "corrupt data is not an error state";
    EXPECT_LT(s.bytesLoaded, s.totalLength);
    EXPECT_LT(s.framesLoaded, 6);
    int32_t before = s.bytesLoaded;
    // These bytes come from the undamaged file, so their being ignored is due to the earlier
    // failure and not to their content.
    s.pushData(good.data() + 20, 30);
    EXPECT_EQ(s.bytesLoaded, before) << "input after the failure is ignored";
    EXPECT_EQ(s.data[0], 'Q');
}

TEST(MovieStreamLoad, HeaderWaitsForItsWholeRectangle) {
    MovieHeader header;
    header.stage = Rect::make(-1000000000, 1000000000, 0, 1);  // 31-bit fields: 17 bytes
    Bytes file = framedMovie(1, false, header);
    MovieStream s;
    // The header is 8 fixed bytes, 17 for the rectangle (5 + 4 * 31 = 129 bits, rounded up), 2 for
    // the rate and 2 for the frame count: 29 in all. With 25 the last four are still to come, and
    // nothing may be parsed yet.
    s.pushData(file.data(), 25);
    EXPECT_FALSE(s.headerParsed) << "more than 20 bytes, but the rectangle is incomplete";
    s.pushData(file.data() + 25, 4);
    EXPECT_TRUE(s.headerParsed);
    EXPECT_EQ(s.stageRect, header.stage);
    EXPECT_EQ(s.firstTagPos, 29);
}

TEST(MovieStreamLoad, UnloadReturnsToEmpty) {
    Bytes file = framedMovie(2, true);
    MovieStream s;
    feed(s, file, 100);
    s.unload();
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.inflater, nullptr);
    EXPECT_EQ(s.totalLength, -1);
    EXPECT_EQ(s.framesLoaded, -1);
    // The collected header bytes must be forgotten too, or the second feed below could not read a
    // new header from its start.
    EXPECT_EQ(s.headerCount, 0);
    EXPECT_FALSE(s.headerParsed);
    EXPECT_EQ(s.stageRect, Rect::make(0, 1440, 0, 1440));
    feed(s, file, file.size());
    EXPECT_EQ(s.framesLoaded, MovieStream::kAllFramesLoaded) << "the stream loads again";
}

TEST(MovieStreamPlayer, CorruptTagHeaderRequestsAbort) {
    PlayerRig rig;
    // One frame, then (instead of the end tag) a long header of code 77 whose length has its
    // top bit set; the declared length leaves bytes missing so the frame scanner runs.
    Bytes corrupt = buildMovie([](MovieWriter& w) { w.showFrame(); });
    corrupt.resize(corrupt.size() - 2);
    // The first two bytes form 0x137F: 77 in the upper ten bits, and 63 in the low six, which
    // announces a 32-bit length. That length is 0x80000010, negative when read as signed.
    const uint8_t bad[] = {0x7F, 0x13, 0x10, 0x00, 0x00, 0x80, 0, 0, 0, 0};
    corrupt.insert(corrupt.end(), bad, bad + sizeof bad);
    uint32_t length = uint32_t(corrupt.size()) + 20;
    for (int i = 0; i < 4; ++i) corrupt[4 + i] = uint8_t(length >> (8 * i));
    MovieStream& s = rig.load(corrupt);
    // This has to be read before checkAbort(), which resets the player and its level 0. The good
    // first frame stays counted despite the bad tag behind it.
    EXPECT_EQ(s.framesLoaded, 0);
    EXPECT_TRUE(rig.player.abortRequested());
    EXPECT_TRUE(rig.player.checkAbort());
    EXPECT_STREQ(rig.host.lastCommand, "quit");
    EXPECT_FALSE(rig.player.abortRequested());
    EXPECT_EQ(rig.player.level0.data, nullptr) << "the abort resets the player";
}

TEST(MovieStreamPlayer, FirstFrameStartsTheClockAndReportsTheStage) {
    PlayerRig rig;
    MovieHeader header;
    header.stage = Rect::make(0, 6400, 0, 4819);
    MovieStream& s = rig.load(framedMovie(3, false, header), 11);
    EXPECT_EQ(rig.host.stageWidth, 320);
    // Stage units are twentieths of a pixel and the division rounds down: 4819 / 20 = 240.95 gives
    // 240.
    EXPECT_EQ(rig.host.stageHeight, 240);
    EXPECT_TRUE(rig.player.started);
    EXPECT_TRUE(rig.player.clockRunning);
    EXPECT_EQ(rig.host.tickInterval, 8) << "a tenth of 83 ms";
    EXPECT_EQ(s.currentFrame, 0);
}

TEST(MovieStreamPlayer, CompressedMovieWaitsForItsFirstFrame) {
    PlayerRig rig;
    Bytes file = framedMovie(3, true);
    MovieStream* s = rig.player.openLevel(0, false, false);
    // The first 30 bytes do not complete a frame, so neither playback nor the timer may start. The
    // load is kept open so that the remaining bytes can follow.
    s->load(file.data(), 30, 0, kLoadKeepOpen);
    EXPECT_FALSE(rig.player.started);
    EXPECT_FALSE(rig.host.timerRunning);
    feed(*s, Bytes(file.begin() + 30, file.end()), 16, true);
    EXPECT_TRUE(rig.player.started);
    EXPECT_GE(s->currentFrame, 0);
}

}  // namespace
}  // namespace vexel
