#include "tests/movie/timeline_fixture.h"

namespace vexel::testing {
namespace {

class RebuildWorkTest : public PlayerHarness {
protected:
    int64_t queuePasses() const {
        int64_t n = 0;
        for (const ActionQueue& q : player.frameDriver.stage.queues) n += q.passedEntries;
        return n;
    }
};

// Hundreds of looping sprites that rebuild on every loop while many entries wait: each
// rebuild replaces an inner clip, and that must not cost a pass over everything queued.
TEST_F(RebuildWorkTest, LoopingRebuildsWhileEntriesWaitCostNoQueuePasses) {
    constexpr int kOuter = 600;
    MovieWriter m({.version = 6});
    defineShape(m, 1);
    MovieWriter inner;
    place(inner, 1, 1);
    marker(inner, 1);
    inner.showFrame();
    defineSprite(m, 2, inner);
    MovieWriter outer;
    place(outer, 2, 1);
    marker(outer, 2);
    outer.showFrame();
    writer::removeObject2(outer, 1);
    place(outer, 2, 2);
    outer.showFrame();
    defineSprite(m, 3, outer);
    for (int d = 1; d <= kOuter; ++d) place(m, 3, uint16_t(d));
    m.showFrame();
    m.showFrame();
    load(m.finish());
    ASSERT_TRUE(player.started);
    DisplayObject* first = at(level0Root(), 1);
    ASSERT_NE(first, nullptr);
    DisplayObject* innerBefore = at(first, 1);
    ASSERT_NE(innerBefore, nullptr);

    const int64_t before = queuePasses();
    for (int f = 0; f < 4; ++f) {
        player.frameDriver.advanceTimelines(nullptr);
        const int32_t waiting = player.frameDriver.stage.queues[kQueueFrame].size();
        if (f % 2 == 1) EXPECT_GE(waiting, kOuter) << "every looping sprite queued its first frame again";
        player.runQueuedActions();
    }
    EXPECT_LE(queuePasses() - before, 4 * 4 * kOuter) << "work must grow with the entries, not entries x rebuilds";
    EXPECT_EQ(first->timeline->currentFrame, 0) << "the outer sprite looped back twice";
    EXPECT_NE(at(first, 1), nullptr);
    EXPECT_EQ(at(first, 2), nullptr) << "the rebuild removed the inner clip of the second frame";
}

// Going back rebuilds the root's children; a sprite that survives the merge must not have a
// throwaway copy of its whole subtree built first.
TEST_F(RebuildWorkTest, SeekingBackBuildsNoCopyOfASurvivingSubtree) {
    constexpr int kLeaves = 200;
    MovieWriter m({.version = 6});
    defineShape(m, 1);
    MovieWriter inner;
    for (int d = 1; d <= kLeaves; ++d) place(inner, 1, uint16_t(d));
    inner.showFrame();
    defineSprite(m, 2, inner);
    // Out of depth order, so the look into the old list has to start over.
    const uint16_t depths[] = {5, 2, 9};
    for (uint16_t d : depths) place(m, 2, d);
    m.showFrame();
    m.showFrame();
    m.showFrame();
    load(m.finish());
    ASSERT_TRUE(player.started);
    frame();
    frame();
    DisplayObject* keepers[3];
    for (int i = 0; i < 3; ++i) ASSERT_NE(keepers[i] = at(level0Root(), depths[i]), nullptr);
    const uint32_t before = player.frameDriver.stage.nextUid;
    player.level0.gotoFrame(0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(at(level0Root(), depths[i]), keepers[i]) << "the sprite keeps its identity";
        EXPECT_NE(at(keepers[i], kLeaves), nullptr);
    }
    EXPECT_LE(player.frameDriver.stage.nextUid - before, 3u) << "only the replayed placements themselves are made";
}

// A replayed sprite that looked like a survivor but is replaced after all (a later record
// changed its ratio) still shows its first frame, children and all.
TEST_F(RebuildWorkTest, ReplayedSpriteReplacedAfterAllShowsItsFirstFrame) {
    MovieWriter m({.version = 6});
    defineShape(m, 1);
    MovieWriter inner;
    place(inner, 1, 1);
    place(inner, 1, 2);
    inner.showFrame();
    defineSprite(m, 2, inner);
    const auto ratioMove = [&m](int ratio) {
        writer::Place2 p;
        p.depth = 1;
        p.move = true;
        p.ratio = ratio;
        writer::placeObject2(m, p);
    };
    place(m, 2, 1);
    m.showFrame();
    ratioMove(7);
    m.showFrame();
    ratioMove(0);
    m.showFrame();
    load(m.finish());
    frame();
    frame();
    DisplayObject* old = at(level0Root(), 1);
    ASSERT_NE(old, nullptr);
    ASSERT_EQ(old->ratio, 0);
    player.level0.gotoFrame(1);
    DisplayObject* now = at(level0Root(), 1);
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, old) << "a clip whose ratio differs is replaced";
    EXPECT_EQ(now->ratio, 7);
    ASSERT_NE(now->timeline, nullptr);
    EXPECT_EQ(now->timeline->currentFrame, 0);
    EXPECT_NE(at(now, 1), nullptr);
    EXPECT_NE(at(now, 2), nullptr);
}

}  // namespace
}  // namespace vexel::testing
