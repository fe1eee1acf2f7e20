// Streaming sound through the capture: the blocks play back to back from the frame the
// stream starts in, and the timeline follows the sound.
#include "tests/sound/sound_capture_fixture.h"
#include "tools/moviewriter/actions.h"
#include "tools/moviewriter/display.h"

namespace vexel::soundtest {
namespace {

constexpr uint8_t kMono44k = 0x3E;
constexpr int kBlock = 3675;  // samples per frame at 12 frames per second

// A movie of `frames` frames whose frame k carries a block of the value (k + 1) * 500;
// frame `jumpFrom` (if any) jumps to frame `jumpTo` and plays on.
Bytes streamMovie(int frames, int firstBlockFrame = 0, int jumpFrom = -1, int jumpTo = 0) {
    return soundMovie([&](MovieWriter& w) {
        writer::streamHead(w, kMono44k, uint16_t(kBlock));
        for (int k = 0; k < frames; ++k) {
            if (k >= firstBlockFrame) writer::streamBlock(w, writer::pcmBytes(Samples(size_t(kBlock), int16_t((k + 1) * 500)), true));
            if (k == jumpFrom) writer::frameActions(w, writer::actionBytes("gotoFrame " + std::to_string(jumpTo) + "\nplay\n"));
            w.showFrame();
        }
    }, 0);
}

TEST(StreamSound, BlocksPlayBackToBackFromTheFirstService) {
    const Capture cap = capture(streamMovie(30), 29, 500);
    for (int k = 0; k < 30; ++k) {
        SCOPED_TRACE(k);
        const int64_t start = kFirstServiceFrame + int64_t(k) * kBlock;
        EXPECT_EQ(cap.at(start), (k + 1) * 500);
        EXPECT_EQ(cap.at(start + kBlock - 1, 1), (k + 1) * 500);
    }
}

TEST(StreamSound, TheTimelineFollowsTheSoundFrameForFrame) {
    const Capture cap = capture(streamMovie(30), 29, 500);
    ASSERT_GE(cap.frames.size(), 30u);
    for (int n = 1; n < 30; ++n) {
        const FrameLine& line = cap.frames[size_t(n)];
        SCOPED_TRACE(n);
        EXPECT_EQ(line.frame, n);
        // Frame n is shown while its block plays: from 23 ms + n * 83.3 ms, within a tick and
        // the 63 ms the position runs ahead of the last finished buffer.
        const double heard = 23 + n * 1000.0 / 12;
        EXPECT_GT(double(line.ms), heard - 64);
        EXPECT_LT(double(line.ms), heard + 10);
    }
}

TEST(StreamSound, AJumpOfTheTimelineMovesTheStreamWithIt) {
    const Capture cap = capture(streamMovie(30, 0, 5, 20), 12, 300);
    // The frames after the jump follow the sound from frame 20 on.
    ASSERT_GE(cap.frames.size(), 13u);
    EXPECT_EQ(cap.frames[5].frame, 20);
    EXPECT_EQ(cap.frames[12].frame, 27);
    // What the stream had queued before the jump still plays (at most up to block 9); then
    // the sound goes on with the block of frame 21, and the blocks between are never heard.
    std::vector<int32_t> order;
    for (int64_t f = 0; f < cap.frameCount(); ++f) {
        const int32_t block = cap.at(f) / 500 - 1;
        if (block >= 0 && (order.empty() || order.back() != block)) order.push_back(block);
    }
    ASSERT_GE(order.size(), 8u);
    size_t i = 0;
    while (i + 1 < order.size() && order[i + 1] == order[i] + 1) ++i;
    EXPECT_GE(order[i], 5);
    EXPECT_LE(order[i], 9);
    ASSERT_LT(i + 1, order.size());
    EXPECT_EQ(order[i + 1], 21);
}

TEST(StreamSound, AStreamStartingLaterPlaysFromItsOwnFrame) {
    const Capture cap = capture(streamMovie(20, 5), 19, 500);
    const uint32_t started = cap.frames[5].ms;
    const int64_t first = ((started + 23) * int64_t(44100) + 999) / 1000;
    EXPECT_EQ(cap.at(first - 1), 0);
    EXPECT_EQ(cap.at(first), 6 * 500);
    EXPECT_EQ(cap.at(first + kBlock), 7 * 500);
}

}  // namespace
}  // namespace vexel::soundtest
