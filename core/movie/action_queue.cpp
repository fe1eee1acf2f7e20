#include "core/movie/action_queue.h"

#include <cassert>
#include <cstdlib>

namespace vexel {

bool ActionQueue::reserve(int32_t needed) {
    if (needed <= capacity) return true;
    int32_t grown = capacity < 16 ? 16 : capacity * 2;
    while (grown < needed) grown *= 2;
    auto* fresh = static_cast<ActionEntry*>(std::malloc(sizeof(ActionEntry) * size_t(grown)));
    if (fresh == nullptr) return false;
    for (int32_t i = 0; i < count; ++i) fresh[i] = at(i);
    std::free(items);
    items = fresh;
    capacity = grown;
    head = 0;
    return true;
}

bool ActionQueue::push(const ActionEntry& entry) {
    if (closed || !reserve(count + 1)) return false;
    items[(head + count) % capacity] = entry;
    ++count;
    return true;
}

bool ActionQueue::pop(ActionEntry& out) {
    if (count == 0) return false;
    out = items[head];
    head = (head + 1) % capacity;
    if (--count == 0) head = 0;
    return true;
}

bool ActionQueue::prependAll(ActionQueue& from) {
    if (from.count == 0) return true;
    if (closed || !reserve(count + from.count)) return false;
    for (int32_t i = from.count - 1; i >= 0; --i) {
        head = (head + capacity - 1) % capacity;
        items[head] = from.at(i);
        ++count;
    }
    from.clear();
    return true;
}

void ActionQueue::reset() {
    std::free(items);
    items = nullptr;
    capacity = head = count = 0;
    closed = false;
}

void ActionRecorder::runEntry(QueueKind queue, const ActionEntry& entry) {
    if (count == kCapacity) {
        ++dropped;
        return;
    }
    records[count++] = {queue, entry};
}

}  // namespace vexel
