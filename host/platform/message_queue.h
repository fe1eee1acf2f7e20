// The host queue of the Linux hosts: any thread posts, the window thread waits and takes.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "core/base/host_queue.h"

namespace vexel {

// Bounded for senders that wait: past kMaxQueuedBytes of data or kMaxQueuedMessages,
// waitForRoom holds them until the window thread has taken some. post itself never waits,
// so senders that cannot wait (the frame clock) are never held.
class MessageQueue final : public HostQueue {
public:
    static constexpr size_t kMaxQueuedBytes = size_t(4) << 20;
    static constexpr size_t kMaxQueuedMessages = 4096;

    ~MessageQueue() override;
    bool post(const HostMessage& message) override;
    bool waitForRoom(int32_t timeoutMs) override;
    // Takes the oldest message, waiting at most timeoutMs; false when none came.
    bool take(HostMessage& message, int32_t timeoutMs);
    // After close every post fails, so late senders free their own data.
    void close();
    // Frees every queued message.
    void clear();
    // The bytes of data waiting in the queue.
    size_t queuedByteCount();

private:
    bool hasRoom() const { return queuedBytes < kMaxQueuedBytes && messages.size() < kMaxQueuedMessages; }
    void taken(const HostMessage& message);

    std::mutex mutex;
    std::condition_variable ready;
    std::condition_variable room;
    std::deque<HostMessage> messages;
    size_t queuedBytes = 0;
    bool closed = false;
};

}  // namespace vexel
