/*
 * Implements the action rings and the slot table that lets a removed timeline void its waiting
 * entries without a search. A push stamps an entry with its target's slot and generation and
 * counts it in that slot. Releasing the slot adds those counts to each queue's `dead`, and pop,
 * compaction and clearing later discard the entries whose stamp no longer matches. This works only
 * while the slot counts equal the live entries in each ring, so every path that adds or removes a
 * live entry must adjust them.
 */
#include "core/movie/action_queue.h"

#include <cassert>
#include <cstdlib>

#include "core/movie/timeline.h"

namespace vexel {

bool TargetSlots::grow() {
    const int32_t grown = capacity < 16 ? 16 : capacity * 2;
    auto* fresh = static_cast<Slot*>(std::realloc(slots, sizeof(Slot) * size_t(grown)));
    if (fresh == nullptr) return false;
    slots = fresh;
    capacity = grown;
    return true;
}

int32_t TargetSlots::acquire(Timeline* timeline) {
    const int32_t s = timeline->queueSlot;
    // The owner is compared too, since after a table reset the remembered index may be out of
    // range or belong to another timeline.
    if (s >= 0 && s < used && slots[s].owner == timeline) return s;
    int32_t fresh = firstFree;
    if (fresh >= 0) {
        firstFree = slots[fresh].nextFree;
    } else {
        if (used == capacity && !grow()) return -1;
        fresh = used++;
    }
    Slot& slot = slots[fresh];
    slot.owner = timeline;
    // A reused slot gets a new generation, so entries stamped by its former owner stay void.
    slot.generation = ++lastGeneration;
    slot.nextFree = -1;
    for (int32_t& n : slot.queued) n = 0;
    timeline->queueSlot = fresh;
    return fresh;
}

void TargetSlots::release(Timeline* timeline) {
    const int32_t s = timeline->queueSlot;
    timeline->queueSlot = -1;
    if (s < 0 || s >= used || slots[s].owner != timeline) return;
    Slot& slot = slots[s];
    for (int k = 0; k < kQueueCount; ++k) {
        assert(slot.queued[k] == 0 || queues[k] != nullptr);
        if (queues[k] != nullptr) queues[k]->dead += slot.queued[k];
    }
    slot.owner = nullptr;
    slot.nextFree = firstFree;
    firstFree = s;
}

void TargetSlots::reset() {
    // The queues are cleared before the table is freed because clearing reads and updates the
    // slots.
    for (ActionQueue* q : queues)
        if (q != nullptr) q->clear();
    std::free(slots);
    slots = nullptr;
    used = capacity = 0;
    firstFree = -1;
}

void ActionQueue::attach(TargetSlots* table, QueueKind queueKind) {
    assert(count == 0);
    slots = table;
    kind = queueKind;
    table->attach(this, queueKind);
}

bool ActionQueue::reserve(int32_t needed) {
    if (needed <= capacity) return true;
    // Voided entries make room before the ring grows; a compaction frees at least half.
    if (dead > 0 && dead * 2 >= count) {
        // Subtracted first, as compaction zeroes `dead`. With 16 entries in a full ring of 16, 8
        // of them dead, a need of 17 becomes 9 and fits.
        needed -= dead;
        compact();
        if (needed <= capacity) return true;
    }
    int32_t grown = capacity < 16 ? 16 : capacity * 2;
    while (grown < needed) grown *= 2;
    auto* fresh = static_cast<ActionEntry*>(std::malloc(sizeof(ActionEntry) * size_t(grown)));
    if (fresh == nullptr) return false;
    // Copying in logical order unwraps the ring, so the head restarts at 0.
    for (int32_t i = 0; i < count; ++i) fresh[i] = raw(i);
    std::free(items);
    items = fresh;
    capacity = grown;
    head = 0;
    return true;
}

void ActionQueue::compact() {
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        const ActionEntry e = raw(i);
        // Writing in place is safe because `kept` never passes `i`.
        if (isLive(e)) items[(head + kept++) % capacity] = e;
    }
    passedEntries += count;
    count = kept;
    dead = 0;
    if (count == 0) head = 0;
}

bool ActionQueue::push(const ActionEntry& entry) {
    if (closed) return false;
    ActionEntry e = entry;
    if (slots != nullptr && e.target != nullptr) {
        if (e.slot < 0) {
            e.slot = slots->acquire(e.target);
            if (e.slot < 0) return false;
            e.generation = slots->generation(e.slot);
        } else if (!slots->live(e.slot, e.generation)) {
            // The target went away while the entry was held elsewhere, so dropping it counts as
            // success.
            return true;
        }
    }
    if (!reserve(count + 1)) return false;
    items[(head + count) % capacity] = e;
    ++count;
    if (slots != nullptr && e.slot >= 0) slots->countIn(e.slot, kind, 1);
    return true;
}

bool ActionQueue::pop(ActionEntry& out) {
    while (count > 0) {
        out = items[head];
        head = (head + 1) % capacity;
        if (--count == 0) head = 0;
        if (isLive(out)) {
            // Once out of the ring the entry must not be counted, or a later release would add it
            // to `dead`.
            uncount(out);
            return true;
        }
        --dead;
    }
    return false;
}

bool ActionQueue::prependAll(ActionQueue& from) {
    if (from.count == 0) return true;
    assert(from.slots == slots || from.slots == nullptr);
    if (closed || !reserve(count + from.count)) return false;
    // Going backwards while stepping the head back keeps the order: A, B placed before C gives A,
    // B, C.
    for (int32_t i = from.count - 1; i >= 0; --i) {
        const ActionEntry& e = from.raw(i);
        if (!from.isLive(e)) continue;
        from.uncount(e);
        head = (head + capacity - 1) % capacity;
        items[head] = e;
        ++count;
        if (slots != nullptr && e.slot >= 0) slots->countIn(e.slot, kind, 1);
    }
    from.head = from.count = from.dead = 0;
    return true;
}

void ActionQueue::clear() {
    for (int32_t i = 0; i < count; ++i)
        if (isLive(raw(i))) uncount(raw(i));
    passedEntries += count;
    head = count = dead = 0;
}

void ActionQueue::reset() {
    clear();
    std::free(items);
    items = nullptr;
    capacity = 0;
    closed = false;
}

const ActionEntry& ActionQueue::at(int32_t i) const {
    assert(i >= 0 && i < count - dead);
    if (dead == 0) return raw(i);
    int32_t j = 0;
    // Voided entries are stepped over, so this is a linear walk; given a valid index, the last
    // entry is the answer if the loop runs out.
    for (; j < count - 1; ++j)
        if (isLive(raw(j)) && i-- == 0) break;
    return raw(j);
}

void ActionRecorder::runEntry(QueueKind queue, const ActionEntry& entry) {
    // The earliest records are kept and later ones are only counted.
    if (count == kCapacity) {
        ++dropped;
        return;
    }
    records[count++] = {queue, entry};
}

}  // namespace vexel
