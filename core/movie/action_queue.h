// The four action queues of the stage and the seam through which their entries are run.
// A queue is a FIFO ring that keeps its storage between frames, so queuing allocates only
// when a queue grows past its largest size so far.
#pragma once

#include <cstdint>

namespace vexel {

struct DisplayObject;

class Timeline;

struct ActionEntry {
    const uint8_t* actions = nullptr;  // action bytes in the movie buffer, or none
    int32_t length = 0;
    Timeline* target = nullptr;
    int32_t method = -1;  // event method index, or -1
    void* scriptObject = nullptr;
};

class ActionQueue {
public:
    ActionQueue() = default;
    ActionQueue(const ActionQueue&) = delete;
    ActionQueue& operator=(const ActionQueue&) = delete;
    ~ActionQueue() { reset(); }

    // False when the queue is closed or out of memory.
    bool push(const ActionEntry& entry);
    bool pop(ActionEntry& out);
    // Moves every entry of `from` in front of this queue's entries, keeping their order.
    bool prependAll(ActionQueue& from);
    // Drops the entries aimed at `target`.
    void dropTarget(const Timeline* target) {
        dropIf([target](const ActionEntry& e) { return e.target == target; });
    }
    // Drops the entries for which `drop` answers true, keeping the order of the rest.
    template <class Predicate>
    void dropIf(Predicate&& drop) {
        int32_t kept = 0;
        for (int32_t i = 0; i < count; ++i) {
            const ActionEntry e = at(i);
            if (!drop(e)) items[(head + kept++) % capacity] = e;
        }
        count = kept;
        if (count == 0) head = 0;
    }
    void clear() { head = count = 0; }
    void close() {
        clear();
        closed = true;
    }
    void reset();

    bool isEmpty() const { return count == 0; }
    int32_t size() const { return count; }
    const ActionEntry& at(int32_t i) const { return items[(head + i) % capacity]; }

    bool closed = false;

private:
    bool reserve(int32_t needed);

    ActionEntry* items = nullptr;
    int32_t capacity = 0;
    int32_t head = 0;
    int32_t count = 0;
};

enum QueueKind { kQueueInit = 0, kQueueConstruct = 1, kQueueFrame = 2, kQueueEvent = 3, kQueueCount = 4 };

// What runs the queued entries: the action interpreter fills this seam.
class ActionRunner {
public:
    virtual ~ActionRunner() = default;
    virtual void runEntry(QueueKind queue, const ActionEntry& entry) = 0;
    // True once the engine has given up on scripts (recursion overflow or a user abort).
    virtual bool overflowed() const { return false; }
    // Polls the script interval timers.
    virtual void pollTimers() {}
    // An instance is going away: whatever the scripts keep for it goes too.
    virtual void objectDestroyed(DisplayObject& object) {}
};

// The runner used until the interpreter exists: remembers what would have run, in order.
class ActionRecorder : public ActionRunner {
public:
    static constexpr int kCapacity = 1024;
    struct Record {
        QueueKind queue;
        ActionEntry entry;
    };

    void runEntry(QueueKind queue, const ActionEntry& entry) override;
    void clear() { count = 0; }

    Record records[kCapacity];
    int count = 0;
    int dropped = 0;
};

}  // namespace vexel
