#include <gtest/gtest.h>

#include "core/movie/action_queue.h"

namespace vexel {
namespace {

Timeline* fakeTimeline(int n) { return reinterpret_cast<Timeline*>(uintptr_t(n) * 64); }

ActionEntry entry(int n) { return {nullptr, n, fakeTimeline(n % 3 + 1), -1, nullptr}; }

std::vector<int32_t> drain(ActionQueue& q) {
    std::vector<int32_t> out;
    ActionEntry e;
    while (q.pop(e)) out.push_back(e.length);
    return out;
}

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

TEST(ActionQueue, ClosedQueueAcceptsNothingUntilReset) {
    ActionQueue q;
    q.push(entry(1));
    q.close();
    EXPECT_TRUE(q.isEmpty());
    EXPECT_FALSE(q.push(entry(2)));
    q.reset();
    EXPECT_TRUE(q.push(entry(3)));
}

}  // namespace
}  // namespace vexel
