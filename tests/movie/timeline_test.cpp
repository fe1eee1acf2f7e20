/*
 * Tests timelines by writing small movies in memory, loading them and stepping a headless player
 * frame by frame. Loading already shows the first frame, at index 0, and later frames come from
 * the driver's ticks. In the fixture's player, frame actions are recorded rather than run, with
 * their first byte as a marker. The marker string grows until the records are cleared, so it shows
 * which lists were queued and in what order.
 */
#include "tests/movie/timeline_fixture.h"

namespace vexel::testing {
namespace {

class TimelineTest : public PlayerHarness {};

TEST_F(TimelineTest, FirstFrameShowsOnLoadAndFramesAdvanceOnTicks) {
    MovieWriter m({.version = 6});
    defineShape(m, 1);
    place(m, 1, 1);
    marker(m, 1);
    m.showFrame();
    marker(m, 2);
    writer::removeObject2(m, 1);
    m.showFrame();
    load(m.finish());
    ASSERT_TRUE(player.started);
    ASSERT_NE(level0Root(), nullptr);
    EXPECT_EQ(player.level0.currentFrame, 0);
    EXPECT_NE(at(level0Root(), 1), nullptr);
    EXPECT_EQ(markers(), "1");
    frame();
    EXPECT_EQ(player.level0.currentFrame, 1);
    EXPECT_EQ(at(level0Root(), 1), nullptr);
    EXPECT_EQ(markers(), "12");
}

TEST_F(TimelineTest, OneFrameStopsAndTwoFramesLoop) {
    struct Case {
        int frames;
        bool playingAfter;
    } cases[] = {{1, false}, {2, true}};
    for (const Case& c : cases) {
        // Each case has a host and player of its own, so nothing carries over from the one before.
        HeadlessHost h;
        Player p(&h);
        HeadlessDriver d(h, p);
        MovieWriter m;
        for (int i = 0; i < c.frames; ++i) m.showFrame();
        auto bytes = m.finish();
        p.level0.load(bytes.data(), int32_t(bytes.size()), 0, kLoadKeepOpen);
        d.advanceFrames(5);
        EXPECT_EQ(p.level0.playing, c.playingAfter) << c.frames;
        EXPECT_EQ(p.level0.playRequested, true) << "a timeline stopping at its end keeps playRequested";
    }
}

TEST_F(TimelineTest, RootTimelineWaitsForFramesThatHaveNotArrived) {
    MovieWriter m;
    for (int i = 0; i < 10; ++i) {
        marker(m, uint8_t(i % 10));
        m.showFrame();
    }
    auto bytes = m.finish();
    // Everything up to the fifth frame tag.
    size_t cut = 0;
    int frames = 0;
    // A frame tag has the header 0x0040, code 1 above a six-bit length of 0, stored low byte
    // first. The cut falls just behind the fifth.
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0x40 && bytes[i + 1] == 0x00 && ++frames == 5) cut = i + 2;
    ASSERT_GT(cut, 0u);
    player.level0.load(bytes.data(), int32_t(cut), 0, kLoadKeepOpen);
    ASSERT_EQ(player.level0.framesLoaded, 4);
    // Ten ticks are more than the data allows. The playhead waits at index 4 with playing still
    // set, so new data lets it go on without a call to play.
    driver.advanceFrames(10);
    EXPECT_EQ(player.level0.currentFrame, 4);
    EXPECT_TRUE(player.level0.playing);
    player.level0.pushData(bytes.data() + cut, int32_t(bytes.size() - cut));
    frame();
    EXPECT_EQ(player.level0.currentFrame, 5);
}

TEST_F(TimelineTest, FindLabelIgnoresCaseAndStartsAtTheGivenFrame) {
    MovieWriter m;
    m.showFrame();
    writer::frameLabel(m, "Intro");
    m.showFrame();
    m.showFrame();
    writer::frameLabel(m, "intro");
    m.showFrame();
    load(m.finish());
    // The two labels differ only in case, so the starting frame decides which is found. "intr"
    // fails because a label must match as a whole.
    EXPECT_EQ(player.level0.findLabel("INTRO", 0), 1);
    EXPECT_EQ(player.level0.findLabel("intro", 2), 3);
    EXPECT_EQ(player.level0.findLabel("outro", 0), -1);
    EXPECT_EQ(player.level0.findLabel("intr", 0), -1);
}

TEST_F(TimelineTest, SpritesRunTheirFirstFrameWhenPlacedAndChildActionsComeFirst) {
    MovieWriter inner;
    marker(inner, 5);
    inner.showFrame();
    marker(inner, 6);
    inner.showFrame();
    MovieWriter m({.version = 6});
    defineSprite(m, 2, inner);
    place(m, 2, 1);
    marker(m, 1);
    m.showFrame();
    marker(m, 2);
    m.showFrame();
    load(m.finish());
    DisplayObject* clip = at(level0Root(), 1);
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->nameAtom, "instance1");
    EXPECT_EQ(clip->timeline->currentFrame, 0);
    EXPECT_EQ(markers(), "51") << "the clip's first frame runs in the turn that places it";
    clearRecords();
    frame();
    EXPECT_EQ(clip->timeline->currentFrame, 1);
    EXPECT_EQ(markers(), "62") << "the newer (child) timeline's actions run before its parent's";
}

TEST_F(TimelineTest, SelfContainingSpritesAreBoundedInDepth) {
    MovieWriter inner;
    place(inner, 3, 1);
    place(inner, 3, 2);  // two copies of itself per level: exponential without a bound
    inner.showFrame();
    MovieWriter m({.version = 6});
    defineSprite(m, 3, inner);
    place(m, 3, 1);
    m.showFrame();
    load(m.finish());
    int depth = 0;
    for (DisplayObject* o = at(level0Root(), 1); o != nullptr; o = o->firstChild) ++depth;
    EXPECT_EQ(depth, DisplayList::kMaxSelfNesting);
    // One clip holding two, each holding two more, makes 2^k - 1 clips at depth k, so the depth
    // limit is also what keeps this count small.
    EXPECT_LT(player.frameDriver.stage.objectPool.live(), 64);
    driver.advanceFrames(3);
}

TEST_F(TimelineTest, SpriteTagsRunningPastTheSpriteStallOnlyTheSprite) {
    MovieWriter inner;
    inner.showFrame();
    auto innerTags = inner.tags();
    // A tag header that claims 40 bytes where the sprite has only 2 left.
    innerTags.push_back(0x28);
    innerTags.push_back(0x03);
    innerTags.push_back(0);
    innerTags.push_back(0);
    writer::ByteWriter w;
    w.u16(4);
    // The sprite declares three frames but its tags complete only one, so the clip stays at index
    // 0 while the root plays on.
    w.u16(3);
    w.bytes(innerTags);
    MovieWriter m;
    m.tag(39, w);
    place(m, 4, 1);
    m.showFrame();
    m.showFrame();
    load(m.finish());
    DisplayObject* clip = at(level0Root(), 1);
    ASSERT_NE(clip, nullptr);
    driver.advanceFrames(4);
    EXPECT_EQ(clip->timeline->currentFrame, 0);
    EXPECT_FALSE(player.abortRequested());
}

TEST_F(TimelineTest, PlaceWithoutCharacterMakesThePlayerQuitAndReset) {
    MovieWriter m;
    m.showFrame();
    writer::Place2 p;
    p.depth = 3;
    writer::placeObject2(m, p);
    m.showFrame();
    // The blank first frame lets the load succeed; the place tag, with neither a character nor the
    // move flag, is met on the following tick.
    load(m.finish());
    frame();
    EXPECT_TRUE(player.abortRequested());
    driver.advance(20);  // the next tick honours the abort before anything else
    EXPECT_EQ(host.hostCommandCount, 1);
    EXPECT_STREQ(host.lastCommand, "quit");
    EXPECT_FALSE(player.started);
}

// These tags name characters or depths that do not exist. Unlike a place tag with no character at
// all, they must not request an abort.
TEST_F(TimelineTest, MissingCharactersAndEmptyDepthsAreIgnored) {
    MovieWriter m;
    place(m, 99, 1);
    writer::placeObject1(m, 98, 2);
    writer::removeObject2(m, 7);
    writer::removeObject1(m, 1, 8);
    moveTo(m, 9, 100);
    m.showFrame();
    load(m.finish());
    EXPECT_EQ(level0Root()->firstChild, nullptr);
    EXPECT_FALSE(player.abortRequested());
}

TEST_F(TimelineTest, FreeingAShownCharacterLeavesNoDanglingInstance) {
    MovieWriter m;
    defineShape(m, 1);
    place(m, 1, 1);
    m.showFrame();
    writer::ByteWriter id;
    id.u16(1);
    m.tag(3, id);
    moveTo(m, 1, 400);
    m.showFrame();
    m.showFrame();
    load(m.finish());
    // With looping on, the playhead would wrap to the first frame and run its placement again,
    // hiding what the move left behind.
    player.level0.looping = false;
    driver.advanceFrames(3);
    DisplayObject* shape = at(level0Root(), 1);
    ASSERT_NE(shape, nullptr);
    // The freed character is cleared from the instance, but the instance itself stays at its depth
    // and still takes the move to 400.
    EXPECT_EQ(shape->character, nullptr);
    EXPECT_EQ(shape->matrix.tx, 400);
}

TEST_F(TimelineTest, PlayFromUserAtTheEndOfANonLoopingTimelineRestarts) {
    MovieWriter m;
    m.showFrame();
    m.showFrame();
    m.showFrame();
    load(m.finish());
    player.level0.looping = false;
    // Two steps reach the last index, 2, and playback stops there. A play call from the user then
    // starts again from 0 instead of stopping at once.
    driver.advanceFrames(4);
    ASSERT_EQ(player.level0.currentFrame, 2);
    ASSERT_FALSE(player.level0.playing);
    player.level0.play(true);
    EXPECT_EQ(player.level0.currentFrame, 0);
    EXPECT_TRUE(player.level0.playing);
}

}  // namespace
}  // namespace vexel::testing
