// Clip events from clip-action records, and the version-6 construction step.
#include <cassert>

#include "core/movie/display_list.h"
#include "core/movie/display_list_p.h"
#include "core/movie/timeline.h"

namespace vexel {

namespace {

// Events a clip accepts at most once between two enter-frame dispatches; firedOnce holds a bit for
// each.
constexpr uint32_t kOncePerFrame =
    kEventLoad | kEventEnterFrame | kEventUnload | kEventData | kEventInitialize | kEventConstruct;

}  // namespace

// The event flags take two bytes up to version 5 and four from version 6, little-endian, after two
// leading bytes. In version 5 the bytes 02 01 at offset 2 give allEvents 0x0102. Data no longer
// than this header gives an empty block.
ClipActionBlock parseClipActions(const uint8_t* data, int32_t length, int version) {
    ClipActionBlock block;
    const int flagBytes = version <= 5 ? 2 : 4;
    const int32_t header = 2 + flagBytes;
    if (data == nullptr || length <= header) return block;
    block.flagBytes = flagBytes;
    for (int i = flagBytes - 1; i >= 0; --i) block.allEvents = block.allEvents << 8 | data[2 + i];
    block.data = data + header;
    block.length = length - header;
    return block;
}

// Does not check the range: next makes sure that enough bytes remain before each call.
uint32_t ClipActionCursor::readLE(int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | block.data[pos + i];
    pos += bytes;
    return v;
}

bool ClipActionCursor::next(ClipActionRecord& out) {
    if (block.data == nullptr || block.length - pos < block.flagBytes) return false;
    out.events = readLE(block.flagBytes);
    if (out.events == 0 || block.length - pos < 4) return false;
    const uint32_t length = readLE(4);
    // A length that runs past the block ends the walk for good, since the start of a later record
    // cannot be found.
    if ((length & 0x80000000u) != 0 || int64_t(length) > block.length - pos) {
        pos = block.length;
        return false;
    }
    out.actions = block.data + pos;
    out.length = int32_t(length);
    out.keyCode = 0;
    // The key code counts in the record's length: a key press of length 11 leaves 10 bytes of
    // actions, while pos still moves on by 11.
    if ((out.events & kEventKeyPress) != 0 && out.length > 0) {
        out.keyCode = *out.actions++;
        --out.length;
    }
    pos += int32_t(length);
    return true;
}

bool clipActionsContain(const ClipActionBlock& block, uint32_t event) {
    ClipActionCursor cursor(block);
    ClipActionRecord record;
    while (cursor.next(record))
        if (record.events & event) return true;
    return false;
}

bool DisplayList::dispatchClipEvent(Timeline& t, uint32_t event, ActionQueue* explicitQueue, bool urgent,
                                    uint8_t keyCode) {
    // Enter-frame opens a new round, so its own bit never holds it back. Bits are set even when
    // nothing gets queued.
    if (event == kEventEnterFrame) t.firedOnce = 0;
    if (event & kOncePerFrame) {
        if (t.firedOnce & event) return false;
        t.firedOnce |= event;
    }
    const QueueKind queue = event == kEventInitialize ? kQueueInit : urgent ? kQueueEvent : kQueueFrame;
    auto put = [&](const ActionEntry& entry) {
        return explicitQueue != nullptr ? explicitQueue->push(entry) : queueAction(queue, entry);
    };
    bool queued = false;
    ClipActionCursor cursor(t.clipActions);
    ClipActionRecord record;
    while (cursor.next(record)) {
        if ((record.events & event) == 0 || (event == kEventKeyPress && record.keyCode != keyCode)) continue;
        queued |= put({record.actions, record.length, &t, -1, nullptr});
    }
    if (t.movieVersion() < 6 || event == kEventKeyPress) return queued;
    const QueueKind methodQueue = event == kEventInitialize ? kQueueInit : kQueueFrame;
    // The hook is called first so that actions already queued cannot short-circuit it away.
    return hooks->dispatchMethod(t, event, explicitQueue, methodQueue) || queued;
}

bool DisplayList::broadcastClipEvent(uint32_t event, uint8_t keyCode) {
    bool queued = false;
    for (Timeline* t = timelines; t != nullptr; t = t->nextTimeline)
        if (!t->removed) queued |= dispatchClipEvent(*t, event, nullptr, false, keyCode);
    return queued;
}

void constructionStep(DisplayList& list, DisplayObject* object) {
    if (object->characterVersion < 6 || object->constructed) return;
    object->constructed = 1;
    Timeline* t = object->timeline;
    const bool ownClip = isClipKind(object->kind) && t != nullptr && t->rootInstance == object;
    // A clip with its own timeline is normally constructed through the queue, by an entry without
    // actions. Only one created by script while scripts are running goes on and is constructed at
    // once.
    if (ownClip && (!list.actionRunningNow() || object->ratio != kScriptCreatedRatio)) {
        list.queueAction(kQueueConstruct, {nullptr, 0, t, -1, nullptr});
        return;
    }
    if (ownClip && object->kind == kKindSprite) {
        t->refreshTransformCache(object->matrix);
        t->seekFrame(0, false);
        t->skipNextAdvance = true;
    }
    object->locked = 1;
    list.hooks->constructScriptObject(*object);
    object->locked = 0;
}

// Goes parent first, so children placed by the parent's seek are visited too; the constructed flag
// makes a second visit do nothing.
void constructionStepTree(DisplayList& list, DisplayObject* object) {
    constructionStep(list, object);
    for (DisplayObject* c = object->firstChild; c != nullptr; c = c->nextSibling)
        constructionStepTree(list, c);
}

}  // namespace vexel
