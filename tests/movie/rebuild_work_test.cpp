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
    place(m, 2, 1, "keeper");
    m.showFrame();
    m.showFrame();
    m.showFrame();
    load(m.finish());
    ASSERT_TRUE(player.started);
    frame();
    frame();
    DisplayObject* keeper = at(level0Root(), 1);
    ASSERT_NE(keeper, nullptr);
    const uint32_t before = player.frameDriver.stage.nextUid;
    player.level0.gotoFrame(0);
    EXPECT_EQ(at(level0Root(), 1), keeper) << "the sprite keeps its identity";
    EXPECT_NE(at(keeper, kLeaves), nullptr);
    EXPECT_LE(player.frameDriver.stage.nextUid - before, 1u) << "only the replayed placement itself is made";
}

}  // namespace
}  // namespace vexel::testing
