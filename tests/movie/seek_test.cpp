/*
 * Checks what jumping between frames does to actions and to the objects on stage, and when a
 * removed clip is really destroyed. The jump tests share a ten-frame movie in which the shape's
 * and the sprite's positions encode the frame number, so a wrong placement shows up as a wrong
 * number. They jump, drain the queues where actions matter, and compare markers, uids and
 * matrices. The removal tests build their own movies and look at the display tree during or after
 * a frame.
 */
#include "tests/movie/timeline_fixture.h"

namespace vexel::testing {
namespace {

// Supplies the shared movie. In frame f the shape has tx = 20 * f, and from frame 1 on the sprite
// has tx = 100 + f apart from frame 1 itself, where it is placed at 100.
class SeekTest : public PlayerHarness {
protected:
    // Frames 0..9 with markers 0..9; a sprite (id 2) placed in frame 1 at depth 2, a shape
    // (id 1) at depth 1 moved in every frame, so each frame has its own matrix for it.
    void loadTenFrames() {
        // The sprite needs a second frame so that a test can move it off frame 0 and see whether
        // that survives.
        MovieWriter inner;
        inner.showFrame();
        inner.showFrame();
        MovieWriter m({.version = 6});
        defineShape(m, 1);
        defineSprite(m, 2, inner);
        place(m, 1, 1);
        for (int f = 0; f < 10; ++f) {
            if (f == 1) place(m, 2, 2, "kept", 100);
            if (f > 0) moveTo(m, 1, f * 20);
            if (f > 1) moveTo(m, 2, 100 + f);
            marker(m, uint8_t(f));
            m.showFrame();
        }
        load(m.finish());
        // Stopped, the movie changes frame only through the jumps a test makes.
        player.level0.stop();
    }
};

// The queue is drained and the records cleared after the first jump, so the final marker comes
// from the jump back alone. Frames 0 to 2 must rebuild the display without queuing their actions.
TEST_F(SeekTest, GoingBackRunsOnlyTheTargetFramesActions) {
    loadTenFrames();
    player.level0.gotoFrame(9);
    player.runQueuedActions();
    clearRecords();
    player.level0.gotoFrame(3);
    player.runQueuedActions();
    EXPECT_EQ(player.level0.currentFrame, 3);
    EXPECT_EQ(markers(), "3");
}

TEST_F(SeekTest, GoingForwardSkipsTheActionsOfFramesPassed) {
    loadTenFrames();
    player.runQueuedActions();
    clearRecords();
    player.level0.gotoFrame(6);
    player.runQueuedActions();
    EXPECT_EQ(markers(), "6");
    // Frame 6 gives 6 * 20 = 120: placements of the frames passed are applied although their
    // actions are not.
    EXPECT_EQ(at(level0Root(), 1)->matrix.tx, 120);
}

// A sprite is matched with its rebuilt placement and takes over its matrix, while its own timeline
// runs on undisturbed. A shape has no such state to lose and is replaced.
TEST_F(SeekTest, SurvivingSpriteKeepsIdentityAndStateButShapesAreReplaced) {
    loadTenFrames();
    player.level0.gotoFrame(9);
    DisplayObject* sprite = at(level0Root(), 2);
    DisplayObject* shape = at(level0Root(), 1);
    ASSERT_NE(sprite, nullptr);
    sprite->timeline->gotoFrame(1);  // state a rebuild must not lose
    // The uids are copied before the jump because the old shape is replaced by it and its pointer
    // must not be read afterwards.
    const uint32_t spriteUid = sprite->uid, shapeUid = shape->uid;
    player.level0.gotoFrame(3);
    DisplayObject* sprite3 = at(level0Root(), 2);
    DisplayObject* shape3 = at(level0Root(), 1);
    ASSERT_NE(sprite3, nullptr);
    EXPECT_EQ(sprite3->uid, spriteUid);
    EXPECT_EQ(sprite3->timeline->currentFrame, 1);
    EXPECT_EQ(sprite3->matrix.tx, 103) << "the kept sprite takes the rebuilt placement";
    EXPECT_STREQ(sprite3->nameAtom, "kept");
    EXPECT_NE(shape3->uid, shapeUid) << "a shape whose matrix changed is a new instance";
    EXPECT_EQ(shape3->matrix.tx, 60);
}

// The sprite first appears in frame 1, so going back to frame 0 has to remove it together with its
// timeline.
TEST_F(SeekTest, InstancesNotInTheTargetFrameAreRemoved) {
    loadTenFrames();
    player.level0.gotoFrame(5);
    player.level0.gotoFrame(0);
    EXPECT_EQ(at(level0Root(), 2), nullptr);
    ASSERT_NE(at(level0Root(), 1), nullptr);
    EXPECT_EQ(at(level0Root(), 1)->matrix.tx, 0);
    EXPECT_EQ(player.frameDriver.stage.timelines, &player.level0) << "the sprite's timeline is gone";
}

// No record in the movie places this clip, so a rebuild finds nothing to match it with. It must be
// kept all the same, in frame 2 where the movie's sprite exists and in frame 0 where it does not.
TEST_F(SeekTest, ScriptDepthClipSurvivesJumps) {
    loadTenFrames();
    player.level0.gotoFrame(7);
    DisplayList& stage = player.frameDriver.stage;
    PlaceRequest r;
    r.character = player.level0.dictionary.findCharacter(2);
    r.characterVersion = r.version = 6;
    r.depth = kScriptDepthBase;
    r.ratio = kScriptCreatedRatio;
    r.flags = kPlaceHasCharacter;
    DisplayObject* scripted = stage.placeObject(level0Root(), r);
    ASSERT_NE(scripted, nullptr);
    const uint32_t uid = scripted->uid;
    player.level0.gotoFrame(2);
    player.level0.gotoFrame(0);
    DisplayObject* after = at(level0Root(), kScriptDepthBase);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->uid, uid);
}

// Runs the queues while checking where the removed clip is.
class ParkedProbe : public ActionRunner {
public:
    void runEntry(QueueKind, const ActionEntry& e) override {
        if (e.method != -1) return;  // the load method every version-6 clip is sent
        ++runs;
        // Looked up while the entry runs, since the clip is gone from depth -2 once the queues are
        // empty.
        parkedSeen = stage->findChild(parent, -2) != nullptr;
    }
    // Set this and parent before making the probe the runner, as runEntry dereferences them
    // without a check.
    DisplayList* stage = nullptr;
    DisplayObject* parent = nullptr;
    int runs = 0;
    bool parkedSeen = false;
};

TEST_F(SeekTest, ClipWithUnloadCodeIsParkedUntilTheQueuesHaveRun) {
    MovieWriter inner;
    inner.showFrame();
    // The placement holds only a pointer to this list, so the list has to live until placeObject2
    // has written it.
    std::vector<writer::ClipActionRecord> actions = {{0x4, 0, {7, 0}}};
    MovieWriter m({.version = 6});
    defineSprite(m, 2, inner);
    writer::Place2 p;
    p.depth = 1;
    p.characterId = 2;
    p.clipActions = &actions;
    p.version = 6;
    writer::placeObject2(m, p);
    m.showFrame();
    writer::removeObject2(m, 1);
    m.showFrame();
    m.showFrame();
    load(m.finish());
    // Installed after the load, so entries run while loading are not counted; only the frame that
    // removes the clip is.
    ParkedProbe probe;
    probe.stage = &player.frameDriver.stage;
    probe.parent = level0Root();
    player.frameDriver.actions = &probe;
    frame();
    EXPECT_EQ(probe.runs, 1) << "the unload actions ran";
    EXPECT_TRUE(probe.parkedSeen) << "the clip was at depth -2 while they ran";
    EXPECT_EQ(at(level0Root(), -2), nullptr) << "and was destroyed after the queues drained";
    EXPECT_EQ(at(level0Root(), 1), nullptr);
    // The probe dies with this scope; the player outlives it and still reports to its runner.
    player.frameDriver.actions = &player.frameDriver.recorder;
}

// The counterpart without clip actions: nothing has to run on removal, so no clip is parked and no
// deferred removal is left pending.
TEST_F(SeekTest, ClipWithoutUnloadCodeIsDestroyedAtOnce) {
    MovieWriter inner;
    inner.showFrame();
    MovieWriter m({.version = 6});
    defineSprite(m, 2, inner);
    place(m, 2, 1);
    m.showFrame();
    writer::removeObject2(m, 1);
    m.showFrame();
    load(m.finish());
    frame();
    EXPECT_EQ(level0Root()->firstChild, nullptr);
    EXPECT_FALSE(player.frameDriver.stage.deferredRemoval);
}

}  // namespace
}  // namespace vexel::testing
