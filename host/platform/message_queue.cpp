/*
 * Hands messages from posting threads to the one that takes them, oldest first. One mutex guards
 * the deque, the byte count and the closed flag; ready wakes the taker and room wakes senders held
 * in waitForRoom. Data belongs to the queue from a successful post until take hands it on or clear
 * frees it.
 */
#include "host/platform/message_queue.h"

#include <chrono>

namespace vexel {

MessageQueue::~MessageQueue() { clear(); }

bool MessageQueue::post(const HostMessage& message) {
    {
        std::lock_guard<std::mutex> hold(mutex);
        if (closed) return false;
        messages.push_back(message);
        if (message.data != nullptr && message.value > 0) queuedBytes += size_t(message.value);
    }
    ready.notify_one();
    return true;
}

bool MessageQueue::waitForRoom(int32_t timeoutMs) {
    std::unique_lock<std::mutex> hold(mutex);
    auto due = std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    // A close also ends the wait with true; the post that follows then fails, so the sender does
    // not wait for nothing.
    return room.wait_for(hold, due, [this] { return closed || hasRoom(); });
}

size_t MessageQueue::queuedByteCount() {
    std::lock_guard<std::mutex> hold(mutex);
    return queuedBytes;
}

void MessageQueue::taken(const HostMessage& message) {
    // Must mirror the test in post, or the count drifts.
    if (message.data != nullptr && message.value > 0) queuedBytes -= size_t(message.value);
    room.notify_all();
}

bool MessageQueue::take(HostMessage& message, int32_t timeoutMs) {
    std::unique_lock<std::mutex> hold(mutex);
    auto due = std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    if (!ready.wait_for(hold, due, [this] { return !messages.empty(); })) return false;
    message = messages.front();
    messages.pop_front();
    taken(message);
    return true;
}

void MessageQueue::close() {
    std::lock_guard<std::mutex> hold(mutex);
    closed = true;
    room.notify_all();
}

void MessageQueue::clear() {
    std::lock_guard<std::mutex> hold(mutex);
    for (HostMessage& message : messages) releaseHostMessage(message);
    messages.clear();
    queuedBytes = 0;
    room.notify_all();
}

}  // namespace vexel
