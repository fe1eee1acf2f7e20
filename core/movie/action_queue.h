// The four action queues of the stage and the seam through which their entries are run.
// A queue is a FIFO ring that keeps its storage between frames, so queuing allocates only
// when a queue grows past its largest size so far.
#pragma once

#include <cstdint>

namespace vexel {

struct DisplayObject;
class ScriptObject;
class Timeline;

struct ActionEntry {
    const uint8_t* actions = nullptr;  // action bytes in the movie buffer, or none
    int32_t length = 0;
    Timeline* target = nullptr;
    int32_t method = -1;  // event method index, or -1
    ScriptObject* scriptObject = nullptr;
    // The target's slot and its generation when queued (filled by the queue): an entry
    // whose slot has moved on to a later generation belongs to a timeline that is gone.
    int32_t slot = -1;
    uint32_t generation = 0;
};

enum QueueKind { kQueueInit = 0, kQueueConstruct = 1, kQueueFrame = 2, kQueueEvent = 3, kQueueCount = 4 };

class ActionQueue;

// The slots through which the stage's queued entries refer to their timelines. Releasing a
// timeline's slot voids all its entries at once, wherever they wait, so removing a clip
// costs no pass over the queues; the voided entries are skipped when they come up.
class TargetSlots {
public:
    TargetSlots() = default;
    TargetSlots(const TargetSlots&) = delete;
    TargetSlots& operator=(const TargetSlots&) = delete;
    ~TargetSlots() { reset(); }

    // The timeline's slot, taking a free one on its first entry; -1 when out of memory.
    int32_t acquire(Timeline* timeline);
    // Voids every queued entry of the timeline; it gets a new slot on its next entry.
    void release(Timeline* timeline);
    bool live(int32_t slot, uint32_t stamp) const {
        return slot >= 0 && slot < used && slots[slot].generation == stamp && slots[slot].owner != nullptr;
    }
    uint32_t generation(int32_t slot) const { return slots[slot].generation; }
    // Counts the live entries of a slot per attached queue, so a release tells each queue
    // how many of its entries it voided.
    void countIn(int32_t slot, int kind, int32_t delta) { slots[slot].queued[kind] += delta; }
    void attach(ActionQueue* queue, int kind) { queues[kind] = queue; }
    // Frees the table; timelines that still name a slot take a new one on their next entry.
    void reset();

private:
    struct Slot {
        Timeline* owner;
        uint32_t generation;
        int32_t nextFree;
        int32_t queued[kQueueCount];
    };
    bool grow();

    Slot* slots = nullptr;
    int32_t used = 0;
    int32_t capacity = 0;
    int32_t firstFree = -1;
    // Generations are never handed out twice, not even across resets, so an entry kept
    // aside while the table was reset cannot come back to life.
    uint32_t lastGeneration = 0;
    ActionQueue* queues[kQueueCount] = {};
};

class ActionQueue {
public:
    ActionQueue() = default;
    ActionQueue(const ActionQueue&) = delete;
    ActionQueue& operator=(const ActionQueue&) = delete;
    ~ActionQueue() {
        reset();
        if (slots != nullptr) slots->attach(nullptr, kind);
    }

    // Makes the queue one of the stage's: its entries refer to their targets by slot. A
    // queue that is not attached keeps entries as they are given.
    void attach(TargetSlots* table, QueueKind queueKind);

    // False when the queue is closed or out of memory. An entry voided while it waited
    // elsewhere is accepted and dropped.
    bool push(const ActionEntry& entry);
    // The next entry whose target still exists.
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
            const ActionEntry e = raw(i);
            if (!isLive(e)) continue;
            if (!drop(e)) items[(head + kept++) % capacity] = e;
            else uncount(e);
        }
        passedEntries += count;
        count = kept;
        dead = 0;
        if (count == 0) head = 0;
    }
    void clear();
    void close() {
        clear();
        closed = true;
    }
    void reset();

    bool isEmpty() const { return count == dead; }
    int32_t size() const { return count - dead; }
    // The i-th entry whose target still exists.
    const ActionEntry& at(int32_t i) const;

    bool closed = false;
    // Entries examined by passes over the whole queue (drops, clears, compaction): removing
    // clips must not add to it.
    int64_t passedEntries = 0;

private:
    bool reserve(int32_t needed);
    const ActionEntry& raw(int32_t i) const { return items[(head + i) % capacity]; }
    bool isLive(const ActionEntry& e) const { return slots == nullptr || e.slot < 0 || slots->live(e.slot, e.generation); }
    void uncount(const ActionEntry& e) {
        if (slots != nullptr && e.slot >= 0) slots->countIn(e.slot, kind, -1);
    }
    // Drops the voided entries, keeping the order of the rest.
    void compact();

    friend class TargetSlots;
    ActionEntry* items = nullptr;
    int32_t capacity = 0;
    int32_t head = 0;
    int32_t count = 0;
    // Entries still in the ring whose target is gone.
    int32_t dead = 0;
    TargetSlots* slots = nullptr;
    int kind = 0;
};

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
    // The outermost drain of the queues begins and ends: the script time limit runs from
    // its start, however many entries it takes.
    virtual void beginRun() {}
    virtual void endRun() {}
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
