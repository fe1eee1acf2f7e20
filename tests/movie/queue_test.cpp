/*
 * Checks the action queue's order, growth and closing, first alone and then attached to a slot
 * table that voids entries when their target timeline is released. Entries carry no code: their
 * length field serves as a serial number, and draining a queue into a list of those numbers shows
 * both what survived and in which order. The attached tests also read passedEntries, the queue's
 * own count of entries walked, to hold the cost of voiding down.
 */
#include <gtest/gtest.h>

#include "core/movie/action_queue.h"
#include "core/movie/timeline.h"

namespace vexel {
namespace {

// Makes distinct pointers that serve only for comparison and must not be dereferenced. Number 0
// would give null, so callers start at 1.
Timeline* fakeTimeline(int n) { return reinterpret_cast<Timeline*>(uintptr_t(n) * 64); }

// Spreads serial numbers over three fake targets: entry 4 goes to 4 % 3 + 1 = 2.
ActionEntry entry(int n) { return {nullptr, n, fakeTimeline(n % 3 + 1), -1, nullptr}; }

// Empties the queue as it reads, so a test can look at the contents this way just once.
std::vector<int32_t> drain(ActionQueue& q) {
    std::vector<int32_t> out;
    ActionEntry e;
    while (q.pop(e)) out.push_back(e.length);
    return out;
}

// Seven pops leave entries 7 to 9 away from the start of the storage. The next 50 pushes must then
// wrap and grow around them without changing the order.
TEST(ActionQueue, KeepsOrderAcrossGrowthAndWrap) {
    ActionQueue q;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(q.push(entry(i)));
    ActionEntry e;
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(q.pop(e));
    for (int i = 10; i < 60; ++i) ASSERT_TRUE(q.push(entry(i)));
    std::vector<int32_t> expected;
    for (int i = 7; i < 60; ++i) expected.push_back(i);
    EXPECT_EQ(drain(q), expected);
}

// The moved entries keep their own order, 8 before 9, and the source queue ends up empty.
TEST(ActionQueue, PrependAllPutsEventsBeforeFrameActions) {
    ActionQueue frame, events;
    frame.push(entry(1));
    frame.push(entry(2));
    events.push(entry(8));
    events.push(entry(9));
    ASSERT_TRUE(frame.prependAll(events));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(drain(frame), (std::vector<int32_t>{8, 9, 1, 2}));
}

TEST(ActionQueue, DropTargetRemovesOnlyThatTimeline) {
    ActionQueue q;
    for (int i = 0; i < 9; ++i) q.push(entry(i));
    q.dropTarget(fakeTimeline(2));  // entries 1, 4, 7
    EXPECT_EQ(drain(q), (std::vector<int32_t>{0, 2, 3, 5, 6, 8}));
}

// Closing also discards what was waiting; reset reopens the queue but does not bring entry 1 back.
TEST(ActionQueue, ClosedQueueAcceptsNothingUntilReset) {
    ActionQueue q;
    q.push(entry(1));
    q.close();
    EXPECT_TRUE(q.isEmpty());
    EXPECT_FALSE(q.push(entry(2)));
    q.reset();
    EXPECT_TRUE(q.push(entry(3)));
}

// Stage queues whose entries refer to real timelines through a slot table.
class SlotQueueTest : public ::testing::Test {
protected:
    // Both queues share one table, so a single release reaches entries in either of them.
    SlotQueueTest() {
        frame.attach(&table, kQueueFrame);
        events.attach(&table, kQueueEvent);
    }
    static ActionEntry aimedAt(Timeline& t, int32_t n) { return {nullptr, n, &t, -1, nullptr}; }
    static int64_t passes(const ActionQueue& a, const ActionQueue& b) { return a.passedEntries + b.passedEntries; }

    TargetSlots table;
    ActionQueue frame, events;
    Timeline a, b, c;
};

// Entries 1, 4 and 7 of each queue aim at b, so 6 of 9 stay. The size and the index passed to at()
// count live entries only: index 1 is entry 2, aimed at c, and index 5 is entry 8.
TEST_F(SlotQueueTest, ReleasedTargetVanishesFromEveryQueueWithoutAPass) {
    Timeline* targets[] = {&a, &b, &c};
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(frame.push(aimedAt(*targets[i % 3], i)));
        ASSERT_TRUE(events.push(aimedAt(*targets[i % 3], 100 + i)));
    }
    table.release(&b);
    EXPECT_EQ(passes(frame, events), 0) << "voiding entries must not scan the queues";
    ASSERT_EQ(frame.size(), 6);
    ASSERT_EQ(events.size(), 6);
    EXPECT_EQ(frame.at(1).target, &c);
    EXPECT_EQ(frame.at(5).length, 8);
    EXPECT_EQ(drain(frame), (std::vector<int32_t>{0, 2, 3, 5, 6, 8}));
    EXPECT_EQ(drain(events), (std::vector<int32_t>{100, 102, 103, 105, 106, 108}));
    EXPECT_TRUE(frame.isEmpty() && events.isEmpty());
}

// After the move the frame queue holds 8, 9, 1, 2, with 8 and 2 aimed at b. The count for b has to
// move along with entry 8, or the sizes of both queues would be wrong after the release.
TEST_F(SlotQueueTest, PrependedEntriesAreStillVoidedWithTheirTarget) {
    frame.push(aimedAt(a, 1));
    frame.push(aimedAt(b, 2));
    events.push(aimedAt(b, 8));
    events.push(aimedAt(a, 9));
    ASSERT_TRUE(frame.prependAll(events));
    table.release(&b);
    EXPECT_EQ(frame.size(), 2) << "the moved entry of b counts against the frame queue";
    EXPECT_EQ(events.size(), 0);
    EXPECT_EQ(drain(frame), (std::vector<int32_t>{9, 1}));
    frame.push(aimedAt(a, 3));
    table.release(&a);
    EXPECT_TRUE(frame.isEmpty());
}

TEST_F(SlotQueueTest, VoidedEntryKeptAsideStaysVoidAfterItsSlotIsReused) {
    ActionQueue aside;  // not attached, like the entries a movie holds while it waits
    frame.push(aimedAt(a, 1));
    // This copy is used twice below, once after its slot went to b and once after the table was
    // reset. If the slot alone identified the target, it would run against b or c.
    ActionEntry e;
    ASSERT_TRUE(frame.pop(e));
    aside.push(e);
    table.release(&a);
    frame.push(aimedAt(b, 2));  // b takes a's old slot
    ASSERT_TRUE(aside.pop(e));
    EXPECT_TRUE(frame.push(e)) << "a voided entry is accepted and dropped";
    EXPECT_EQ(drain(frame), (std::vector<int32_t>{2}));
    table.reset();
    frame.push(aimedAt(c, 3));  // the first slot of the fresh table
    EXPECT_TRUE(frame.push(e));
    EXPECT_EQ(drain(frame), (std::vector<int32_t>{3}));
}

// One walk over at most 2000 held entries fits the limit. Compacting again for each of the second
// 1000 pushes would go far beyond it.
TEST_F(SlotQueueTest, VoidedEntriesMakeRoomBeforeTheRingGrows) {
    for (int i = 0; i < 1000; ++i) frame.push(aimedAt(a, i));
    table.release(&a);
    for (int i = 0; i < 1000; ++i) frame.push(aimedAt(b, i));
    EXPECT_LE(frame.passedEntries, 2000) << "one compaction, not one per entry";
    EXPECT_GT(frame.passedEntries, 0) << "the dead half was compacted away";
    std::vector<int32_t> expected;
    for (int i = 0; i < 1000; ++i) expected.push_back(i);
    EXPECT_EQ(drain(frame), expected);
}

// The entry is cleared before its target is released. Had close kept the count for a, the release
// would subtract it from an empty queue and the size would fall below 0.
TEST_F(SlotQueueTest, ClearAndCloseForgetTheCounts) {
    frame.push(aimedAt(a, 1));
    events.push(aimedAt(a, 2));
    frame.close();
    table.release(&a);
    EXPECT_EQ(events.size(), 0);
    EXPECT_EQ(frame.size(), 0) << "a cleared queue must not count the released entry as dead";
    EXPECT_FALSE(frame.push(aimedAt(b, 3)));
    frame.reset();
    EXPECT_TRUE(frame.push(aimedAt(b, 4)));
    EXPECT_EQ(drain(frame), (std::vector<int32_t>{4}));
}

}  // namespace
}  // namespace vexel
