// The frame clock: a thread that wakes at the tick interval and posts one tick to the
// window thread only when none is pending, so ticks never queue up behind a slow frame.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vexel::shell {

// Set by the clock thread when it posts a tick, cleared by the window thread once the
// tick has run.
class TickGate {
public:
    bool tryPost() {
        bool expected = false;
        return pending_.compare_exchange_strong(expected, true);
    }
    void tickHandled() { pending_.store(false); }
    bool isPending() const { return pending_.load(); }

private:
    std::atomic<bool> pending_{false};
};

class FrameClock {
public:
    using PostTick = std::function<void()>;

    FrameClock() = default;
    ~FrameClock() { stop(); }
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    // `post` runs on the clock thread and must only hand a message over.
    bool start(int periodMs, TickGate& gate, PostTick post);
    void stop();
    bool isRunning() const { return thread_.joinable(); }
    int periodMs() const { return periodMs_; }

private:
    void run();

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    int periodMs_ = 0;
    TickGate* gate_ = nullptr;
    PostTick post_;
};

}  // namespace vexel::shell
