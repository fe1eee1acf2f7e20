// The host queue of the Linux hosts: any thread posts, the window thread waits and takes.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "core/base/host_queue.h"

namespace vexel {

class MessageQueue final : public HostQueue {
public:
    ~MessageQueue() override;
    bool post(const HostMessage& message) override;
    // Takes the oldest message, waiting at most timeoutMs; false when none came.
    bool take(HostMessage& message, int32_t timeoutMs);
    // After close every post fails, so late senders free their own data.
    void close();
    // Frees every queued message.
    void clear();

private:
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<HostMessage> messages;
    bool closed = false;
};

}  // namespace vexel
