/*
 * Runs the clock for real and counts its posts, to show that a tick left unhandled holds back the
 * next one, that stopping ends the posts and that bad arguments are refused.
 */
#include "host/shell/frame_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vexel::shell {
namespace {

using namespace std::chrono_literals;

TEST(FrameClockTest, NeverMoreThanOneTickPending) {
    TickGate gate;
    FrameClock clock;
    std::atomic<int> posted{0};
    ASSERT_TRUE(clock.start(1, gate, [&] { ++posted; }));
    // Nobody handles the tick: the clock keeps running but posts nothing more.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(posted.load(), 1);
    EXPECT_TRUE(gate.isPending());

    gate.tickHandled();
    for (int i = 0; i < 500 && posted.load() < 2; ++i) std::this_thread::sleep_for(1ms);
    // The second tick is not handled either, so the count stays at exactly 2.
    EXPECT_EQ(posted.load(), 2);
    // The callback refers to posted, which is destroyed before the clock, so the clock is stopped
    // first.
    clock.stop();
    EXPECT_FALSE(clock.isRunning());
}

TEST(FrameClockTest, StopsPostingAfterStop) {
    TickGate gate;
    FrameClock clock;
    std::atomic<int> posted{0};
    // Handling the tick inside the callback reopens the gate at once, so posts can follow one
    // another.
    ASSERT_TRUE(clock.start(1, gate, [&] {
        ++posted;
        gate.tickHandled();
    }));
    std::this_thread::sleep_for(30ms);
    clock.stop();
    const int atStop = posted.load();
    EXPECT_GT(atStop, 1);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(posted.load(), atStop);
}

TEST(FrameClockTest, RejectsBadPeriods) {
    TickGate gate;
    FrameClock clock;
    EXPECT_FALSE(clock.start(0, gate, [] {}));
    EXPECT_FALSE(clock.start(-5, gate, [] {}));
    EXPECT_FALSE(clock.start(5, gate, nullptr));
    EXPECT_FALSE(clock.isRunning());
}

}  // namespace
}  // namespace vexel::shell
