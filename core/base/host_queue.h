// The thread-safe message queue through which other threads hand work to the window thread.
// Fetch threads, socket watchers and the frame clock post; only the window thread takes.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace vexel {

// Message kinds, numbered like window-system user messages from 1 upward.
enum class HostMessageKind : uint32_t {
    none = 0,
    frameTick = 1,
    fetchData = 2,
    fetchFailed = 3,
    fetchStarted = 4,
    fetchFinished = 5,
    fetchLength = 6,
    fetchStatus = 7,
    fetchFinalUrl = 8,
    socketEvent = 9,
};

// One queued message. For fetch messages this is the FetchMessage record: `id` is the
// request id, `data` the received bytes or the final URL, `value` the count, length or
// status. `data` is allocated with std::malloc by the sender and freed by the receiver.
struct HostMessage {
    HostMessageKind kind = HostMessageKind::none;
    uint32_t id = 0;
    uint8_t* data = nullptr;
    int32_t value = 0;
};

// Frees the bytes a message carries; the receiver calls it once it has used them.
inline void releaseHostMessage(HostMessage& message) {
    std::free(message.data);
    message.data = nullptr;
}

inline bool isFetchMessage(HostMessageKind kind) {
    return kind >= HostMessageKind::fetchData && kind <= HostMessageKind::fetchFinalUrl;
}

class HostQueue {
public:
    virtual ~HostQueue() = default;
    // Callable from any thread. On false the message was not queued and the caller still
    // owns its data.
    virtual bool post(const HostMessage& message) = 0;
    // For sender threads that can wait (fetch threads): true once the queue has room for
    // more, false when `timeoutMs` passed first, so the sender can check whether to stop.
    // A queue without a bound always has room.
    virtual bool waitForRoom(int32_t timeoutMs) { return true; }
};

// A queue that accepts nothing, for hosts without a window thread.
class NullHostQueue final : public HostQueue {
public:
    bool post(const HostMessage&) override { return false; }
};

}  // namespace vexel
