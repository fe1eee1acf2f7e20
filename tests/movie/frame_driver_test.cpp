/*
 * Drives a player's frame clock by hand and checks what each step does. Tests build a small movie
 * in memory, load it, then advance the clock or step one frame, and read back the timelines, the
 * recorded actions or the rectangles presented to the host. Loading already puts the root on frame
 * 0, so several tests clear what was recorded so far before the step they examine. Script depth,
 * sound clock and quality are set directly on the driver.
 */
#include "tests/movie/timeline_fixture.h"

namespace vexel::testing {
namespace {

class FrameDriverTest : public PlayerHarness {
protected:
    // Frame f carries the digit f % 10, so markers() yields one character per frame run, such as
    // "123" for frames 1 to 3.
    void loadMarkers(int frames, int version = 6) {
        MovieWriter m({.version = version});
        for (int f = 0; f < frames; ++f) {
            marker(m, uint8_t(f % 10));
            m.showFrame();
        }
        load(m.finish());
    }
};

TEST_F(FrameDriverTest, AtTwelveFramesPerSecondAFrameIsTakenOnTheFirstTickAfter83ms) {
    loadMarkers(5);
    ASSERT_EQ(host.tickInterval, 8);
    std::vector<uint32_t> frameTimes;
    int32_t last = player.level0.currentFrame;
    // Forty ticks of 8 ms span 320 ms, room for three frames 88 ms apart; 88 is the only multiple
    // of 8 in the accepted range of 83 to 90.
    for (int i = 0; i < 40; ++i) {
        driver.advance(8);
        if (player.level0.currentFrame != last) {
            frameTimes.push_back(host.now);
            last = player.level0.currentFrame;
        }
    }
    ASSERT_GE(frameTimes.size(), 3u);
    for (size_t i = 1; i < frameTimes.size(); ++i) {
        EXPECT_GE(frameTimes[i] - frameTimes[i - 1], 83u);
        EXPECT_LT(frameTimes[i] - frameTimes[i - 1], 83u + 8u);
    }
}

TEST_F(FrameDriverTest, TicksWhileAScriptRunsAreDroppedNotReplayed) {
    loadMarkers(10);
    const int32_t before = player.level0.currentFrame;
    player.frameDriver.actionDepth = 1;
    driver.advance(500);
    EXPECT_EQ(player.level0.currentFrame, before);
    player.frameDriver.actionDepth = 0;
    // The blocked 500 ms would have held six 83 ms frames, but only one is taken now. It is taken
    // although 50 ms alone is less than a frame.
    driver.advance(50);
    EXPECT_EQ(player.level0.currentFrame, before + 1) << "lost frames are not made up";
}

TEST_F(FrameDriverTest, QueuesRunInitThenConstructionThenFrameActions) {
    MovieWriter inner;
    inner.showFrame();
    MovieWriter m({.version = 6});
    defineSprite(m, 2, inner);
    // This empty first frame is consumed by the load, so the frame() call below enters the frame
    // under test after the records are cleared.
    m.showFrame();
    marker(m, 1);
    place(m, 2, 1);
    writer::ByteWriter init;
    // Names sprite 2, defined above. The tag is written after the marker and the placement, yet
    // its record must come out first.
    init.u16(2);
    init.u8(9);
    init.u8(0);
    m.tag(59, init);
    m.showFrame();
    load(m.finish());
    clearRecords();
    frame();
    const ActionRecorder& r = player.frameDriver.recorder;
    ASSERT_EQ(r.count, 4);
    EXPECT_EQ(r.records[0].queue, kQueueInit);
    EXPECT_EQ(r.records[1].queue, kQueueConstruct);
    EXPECT_EQ(r.records[1].entry.target, at(level0Root(), 1)->timeline);
    // A version-6 root's load queues its "onLoad" method whether or not it defines one.
    EXPECT_EQ(r.records[2].queue, kQueueFrame);
    EXPECT_EQ(r.records[2].entry.method, 0);
    EXPECT_EQ(r.records[2].entry.target, &player.level0);
    EXPECT_EQ(r.records[3].queue, kQueueFrame);
    EXPECT_EQ(r.records[3].entry.method, -1);
}

// A streaming sound whose position the test sets.
class FakeSound : public StreamSoundClock {
public:
    // An unset pointer matches no timeline, because the address of t is not null.
    bool isPlaying(const Timeline& t) override { return &t == synced || &t == behind; }
    int32_t reachedFrame(const Timeline& t) override { return &t == synced ? syncedFrame : behindFrame; }
    const Timeline* synced = nullptr;
    const Timeline* behind = nullptr;
    int32_t syncedFrame = 0;
    int32_t behindFrame = 0;
};

TEST_F(FrameDriverTest, StreamingSoundAheadAdvancesSeveralFramesInOneTick) {
    loadMarkers(10, 5);
    FakeSound sound;
    sound.synced = &player.level0;
    sound.syncedFrame = player.level0.currentFrame + 3;
    player.frameDriver.soundClock = &sound;
    // Runs frame 0's pending marker before the records are cleared; otherwise its "0" could show
    // up in front of "123".
    player.runQueuedActions();
    clearRecords();
    // One 8 ms tick is far short of the 83 ms interval, so the three steps come from the sound
    // position and not from elapsed time.
    driver.advance(8);
    EXPECT_EQ(player.level0.currentFrame, 3);
    EXPECT_EQ(markers(), "123") << "each frame's actions run in turn";
}

TEST_F(FrameDriverTest, TimelineWhoseOwnSoundFellBehindIsHeld) {
    MovieWriter inner;
    for (int i = 0; i < 5; ++i) inner.showFrame();
    MovieWriter m({.version = 5});
    defineSprite(m, 2, inner);
    place(m, 2, 1);
    for (int i = 0; i < 10; ++i) m.showFrame();
    load(m.finish());
    // The clip (newest) synchronises; the root's own sound is behind its picture.
    Timeline* clip = at(level0Root(), 1)->timeline;
    FakeSound sound;
    sound.synced = clip;
    sound.syncedFrame = 2;
    sound.behind = &player.level0;
    sound.behindFrame = -1;
    player.frameDriver.soundClock = &sound;
    driver.advance(8);
    EXPECT_EQ(clip->currentFrame, 2);
    EXPECT_EQ(player.level0.currentFrame, 0);
    // The root's sound is now ahead at frame 5, but the root moves only from 0 to 1: the clip's
    // sound, one frame ahead, sets the number of steps.
    sound.behindFrame = 5;
    sound.syncedFrame = 3;
    driver.advance(8);
    EXPECT_EQ(clip->currentFrame, 3);
    EXPECT_EQ(player.level0.currentFrame, 1);
}

TEST_F(FrameDriverTest, AutomaticQualityDropsNoEarlierThanElevenFramesAfterASwitch) {
    FrameDriver& fd = player.frameDriver;
    fd.quality = kQualityHigh;
    fd.framesSinceSwitch = 0;
    int switchedAt = -1;
    for (int frame = 0; frame < 20 && switchedAt < 0; ++frame) {
        // Samples 0 to 10 must be refused even though 200 is well over 83. The switch resets the
        // counter to 0 and the increment below makes it 1.
        if (fd.sampleQuality(200, 83, false)) switchedAt = frame;
        ++fd.framesSinceSwitch;
    }
    EXPECT_EQ(switchedAt, 11);
    EXPECT_EQ(fd.quality, kQualityLow);
    EXPECT_EQ(fd.framesSinceSwitch, 1);
}

TEST_F(FrameDriverTest, FastTicksRaiseTheQualityBackToHigh) {
    FrameDriver& fd = player.frameDriver;
    fd.quality = kQualityLow;
    bool switched = false;
    // The switch may come on any of the six calls, so the results are accumulated.
    for (int i = 0; i < 6; ++i) switched |= fd.sampleQuality(1, 83, false);
    EXPECT_TRUE(switched);
    EXPECT_EQ(fd.quality, kQualityHigh);
}

TEST_F(FrameDriverTest, UpdateScreenPresentsOldAndNewBoundsOfAMovedShape) {
    player.frameDriver.quality = kQualityLow;  // one device unit per pixel
    MovieWriter m({.version = 6, .stage = Rect::make(0, 4000, 0, 4000)});
    defineShape(m, 1, Rect::make(0, 200, 0, 200));  // 10 x 10 pixels
    place(m, 1, 1, nullptr, 0);
    m.showFrame();
    m.showFrame();
    moveTo(m, 1, 1000);  // 50 pixels to the right
    m.showFrame();
    load(m.finish());
    frame();  // the first paint covers the whole stage
    host.presented.clear();
    frame();
    ASSERT_FALSE(host.presented.empty());
    const PixelRect p = host.presented.back();
    // At 20 units per pixel the shape moves from pixels 0-10 to 50-60, so one rectangle must cover
    // both. The limit of 14 on its bottom edge shows that the 200-pixel stage is not presented
    // whole.
    EXPECT_LE(p.left, 0);
    EXPECT_GE(p.right, 60);
    EXPECT_LE(p.bottom, 14);
    DisplayObject* shape = at(level0Root(), 1);
    ASSERT_TRUE(shape->hasDrawnBounds);
    EXPECT_GE(shape->drawnBounds.xmin, 49);
    EXPECT_LE(shape->drawnBounds.xmin, 51);
    host.presented.clear();
    driver.advance(8);
    EXPECT_TRUE(host.presented.empty()) << "nothing changed, nothing is presented";
}

TEST_F(FrameDriverTest, AbortIsHonouredBeforeAnythingElse) {
    loadMarkers(4);
    player.requestAbort();
    // At 100 ms a frame would be due, so the abort has to win over a pending frame step.
    driver.advance(100);
    EXPECT_STREQ(host.lastCommand, "quit");
    EXPECT_FALSE(player.started);
}

}  // namespace
}  // namespace vexel::testing
