/*
 * Runs a thread that sleeps until each deadline, posts a tick if the gate lets it through, and
 * ends when stop sets the flag, wakes it and joins it.
 */
#include "host/shell/frame_clock.h"

#include <chrono>

namespace vexel::shell {

bool FrameClock::start(int periodMs, TickGate& gate, PostTick post) {
    // The old thread must be gone before the fields it reads are changed.
    stop();
    if (periodMs < 1 || !post) return false;
    periodMs_ = periodMs;
    gate_ = &gate;
    post_ = std::move(post);
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void FrameClock::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void FrameClock::run() {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::milliseconds(periodMs_);
    auto next = Clock::now() + period;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // True means stopping; a timeout returns false and goes on to the tick.
        if (wake_.wait_until(lock, next, [this] { return stopping_; })) break;
        // A late wake-up does not make up the missed periods.
        next = std::max(next + period, Clock::now());
        if (gate_->tryPost()) post_();
    }
}

}  // namespace vexel::shell
