/*
 * Keeps the tree of instances on stage and the bookkeeping around it. Children of a parent form a
 * singly linked list in ascending depth, and timeline tags find their target by walking it.
 * placeObject creates an instance from a pool cell, links it, names it and shows its first frame;
 * moveObject edits it, and removeObject parks or destroys it. Every change marks dirty state for
 * drawing. The list also owns the chain of timelines, the action queues and the background colour.
 */
#include "core/movie/display_list.h"
#include "core/movie/frame_driver.h"
#include "core/movie/movie_sound.h"
#include "core/sound/sound_mixer.h"

#include <cassert>
#include <cstdio>
#include <new>

#include "core/movie/timeline.h"

namespace vexel {

// The pool is set up on first use. Reaching maxCells gives nullptr, which placeObject passes on as
// a placement that did not happen.
void* CellPool::take() {
    if (pool.elementSize() == 0) pool.init(cellSize, kCellsPerBlock);
    if (pool.liveCount() >= maxCells) return nullptr;
    return pool.allocate();
}

void CellPool::give(void* cell) { pool.release(cell); }

DisplayList::DisplayList()
    : objectPool(int32_t(sizeof(DisplayObject)), kDefaultMaxInstances),
      timelinePool(int32_t(sizeof(Timeline)), kDefaultMaxInstances) {
    root.ownerList = this;
    root.depth = 0;
    hooks = &defaultHooks;
    // All queues share one target table, which lets dropQueued detach a timeline from them with a
    // single release.
    for (int q = 0; q < kQueueCount; ++q) queues[q].attach(&targetSlots, QueueKind(q));
}

DisplayList::~DisplayList() { reset(); }

// Returns the link to start a depth search from. If the last linked object is at depth 5, a search
// for 8 starts behind it; one for 5 must start at the first child, or it would skip that object.
DisplayObject* const* DisplayList::scanFrom(DisplayObject* parent, int32_t depth) const {
    // Every child before the last linked one is shallower still.
    if (lastLinked != nullptr && lastLinked->parent == parent && lastLinked->depth < depth)
        return &lastLinked->nextSibling;
    return &parent->firstChild;
}

DisplayObject* DisplayList::findChild(DisplayObject* parent, int32_t depth) const {
    // Stops at the first deeper child, which relies on the ascending order. When several share the
    // depth, the first one found is the newest.
    for (DisplayObject* c = *scanFrom(parent, depth); c != nullptr && c->depth <= depth; c = c->nextSibling)
        if (c->depth == depth) return c;
    return nullptr;
}

void DisplayList::link(DisplayObject* parent, DisplayObject* object) {
    ++childrenGeneration;
    // In front of the first child at or above the depth, so an older instance at the same
    // depth stays behind the new one in the list.
    auto** slot = const_cast<DisplayObject**>(scanFrom(parent, object->depth));
    while (*slot != nullptr && (*slot)->depth < object->depth) slot = &(*slot)->nextSibling;
    // Placing depth 3 into 1, 3, 5 gives 1, new 3, old 3, 5.
    object->nextSibling = *slot;
    *slot = object;
    object->parent = parent;
    // Tags that place in ascending depth then each continue from the previous object instead of
    // walking the whole list.
    lastLinked = object;
}

void DisplayList::unlink(DisplayObject* object) {
    ++childrenGeneration;
    // Must happen before the early return, otherwise scanFrom could later follow a pointer to a
    // destroyed object.
    if (lastLinked == object) lastLinked = nullptr;
    if (object->parent == nullptr) return;
    DisplayObject** slot = &object->parent->firstChild;
    while (*slot != nullptr && *slot != object) slot = &(*slot)->nextSibling;
    if (*slot == object) *slot = object->nextSibling;
    object->parent = nullptr;
    object->nextSibling = nullptr;
}

// The caller must have checked request.character, which is dereferenced here. The cell is raw
// memory, so the object is constructed in place.
DisplayObject* DisplayList::newObject(const PlaceRequest& request) {
    void* cell = objectPool.take();
    if (cell == nullptr) return nullptr;
    auto* object = new (cell) DisplayObject();
    object->ownerList = this;
    object->character = request.character;
    object->kind = request.character->kind;
    object->characterVersion = uint8_t(request.characterVersion);
    object->matrix = request.matrix;
    object->colorTransform = request.colorTransform;
    object->depth = request.depth;
    object->ratio = request.ratio;
    object->clipDepth = (request.flags & kPlaceHasClipDepth) ? request.clipDepth : 0;
    // Unlike instanceCounter, nextUid is not restarted by reset, so ids go on rising across
    // movies.
    object->uid = nextUid++;
    return object;
}

void DisplayList::nameInstance(DisplayObject* object, const PlaceRequest& request) {
    if (request.name != nullptr) {
        // Only the pointer is stored, so the name must outlive the instance.
        object->nameAtom = request.name;
        return;
    }
    const int kind = object->kind;
    // Edit text gets a generated name only from version 6 on, judged by the placing movie. Kinds
    // without a name do not advance the counter, so the first named instance is instance1 however
    // many shapes precede it.
    const bool named = kind == kKindSprite || kind == kKindClipRoot || kind == kKindButton ||
                       (kind == kKindEditText && request.version >= 6);
    if (!named) return;
    std::snprintf(object->generatedName, sizeof object->generatedName, "instance%d", ++instanceCounter);
    object->nameAtom = object->generatedName;
}

DisplayObject* DisplayList::placeObject(DisplayObject* parent, const PlaceRequest& request) {
    assert(parent != nullptr);
    if (request.character == nullptr) {
        requestAbort();
        return nullptr;
    }
    DisplayObject* existing = findChild(parent, request.depth);
    // An occupied depth refuses the new instance if the present one's character comes from version
    // 6 or later. Under older versions both stay, the new one in front in the list.
    if (existing != nullptr && existing->characterVersion >= 6) return nullptr;
    DisplayObject* object = newObject(request);
    if (object == nullptr) return nullptr;
    // Starts out on the parent's timeline. A clip with its own timeline is recognised elsewhere by
    // being that timeline's rootInstance.
    object->timeline = parent->timeline;
    link(parent, object);
    nameInstance(object, request);
    // Needs the parent set by link, since the mark travels up through it.
    markDirty(object);
    if (!attachKind(object, request)) {
        destroyTree(object);
        return nullptr;
    }
    if (!rebuilding()) constructionStep(*this, object);
    // During a rebuild, a direct child of the rebuilt parent that rebuildKeepsOld accepts gets its
    // first frame deferred.
    if (rebuilding() && parent == rebuildParent && rebuildKeepsOld(*object)) object->firstFrameDeferred = true;
    else showFirstFrame(object);
    return object;
}

void DisplayList::showFirstFrame(DisplayObject* object) {
    if (!isClipKind(object->kind) || object->timeline == nullptr || object->timeline->rootInstance != object)
        return;
    Timeline* t = object->timeline;
    // The flag works once: it suppresses this seek to frame 0 and is then cleared.
    if (!t->skipNextAdvance) {
        t->refreshTransformCache(object->matrix);
        t->seekFrame(0, false);
    }
    t->skipNextAdvance = false;
}

DisplayObject* DisplayList::moveObject(DisplayObject* parent, const PlaceRequest& request) {
    DisplayObject* object = findChild(parent, request.depth);
    // Once scripts control an instance, timeline moves no longer affect it.
    if (object == nullptr || object->scriptControlled) return nullptr;
    markDirty(object);
    if ((request.flags & kPlaceHasCharacter) && request.character != nullptr) {
        const int oldKind = object->kind, newKind = request.character->kind;
        const bool structural = [](int k) { return k == kKindSprite || k == kKindButton; }(oldKind) ||
                                newKind == kKindSprite || newKind == kKindButton;
        // A sprite or button can only be swapped for its own kind. Shape to bitmap changes the
        // character; shape to sprite keeps the old one, yet the matrix, colour and ratio below
        // still apply.
        if (oldKind == newKind || !structural) {
            object->character = request.character;
            object->kind = uint8_t(newKind);
            object->characterVersion = uint8_t(request.characterVersion);
        }
    }
    // Fields whose flag is missing keep their present value.
    if (request.flags & kPlaceHasMatrix) {
        object->matrix = request.matrix;
        if (object->timeline != nullptr && object->timeline->rootInstance == object)
            object->timeline->refreshTransformCache(object->matrix);
    }
    if (request.flags & kPlaceHasColorTransform) object->colorTransform = request.colorTransform;
    if (request.flags & kPlaceHasRatio) object->ratio = request.ratio;
    return object;
}

bool DisplayList::removeAtDepth(DisplayObject* parent, int32_t depth) {
    DisplayObject* object = findChild(parent, depth);
    if (object == nullptr || object->locked) return false;
    removeObject(object, true);
    return true;
}

void DisplayList::removeObject(DisplayObject* object, bool withUnload) {
    assert(object != nullptr && object != &root);
    // If parkForUnload takes the object, it stays alive for now and must not be destroyed here.
    if (withUnload && parkForUnload(object)) return;
    destroyTree(object);
}

void DisplayList::markDirty(DisplayObject* object) {
    object->dirty = 1;
    dirty = true;
    // Stops at the first ancestor already marked, which is enough as long as a marked ancestor
    // implies that all those above it are marked too.
    for (DisplayObject* p = object->parent; p != nullptr && !p->dirtyBelow; p = p->parent) p->dirtyBelow = 1;
}

void DisplayList::invalidate(DirtyRect deviceRect) { dirtyRegion.invalidate(deviceRect); }

void DisplayList::invalidateStage() { dirtyRegion.invalidateAll(); }

void DisplayList::invalidateDrawnBounds(DisplayObject* object) {
    if (!object->hasDrawnBounds) return;
    const Rect& b = object->drawnBounds;
    invalidate({b.xmin, b.ymin, b.xmax, b.ymax});
    // Cleared so that the same area is not reported again.
    object->hasDrawnBounds = 0;
}

void DisplayList::addTimeline(Timeline* timeline) {
    timeline->prevTimeline = nullptr;
    timeline->nextTimeline = timelines;
    if (timelines != nullptr) timelines->prevTimeline = timeline;
    timelines = timeline;
}

void DisplayList::removeTimeline(Timeline* timeline) {
    // A clip that leaves the stage takes its sounds with it.
    if (SoundMixer* mixer = mixerOf(*timeline)) mixer->stopSound(nullptr, timeline);
    // Moves a pending advance past the timeline, so it does not continue from one that has left
    // the list.
    if (advanceNext == timeline) advanceNext = timeline->nextTimeline;
    if (timeline->prevTimeline != nullptr) timeline->prevTimeline->nextTimeline = timeline->nextTimeline;
    else if (timelines == timeline) timelines = timeline->nextTimeline;
    if (timeline->nextTimeline != nullptr) timeline->nextTimeline->prevTimeline = timeline->prevTimeline;
    timeline->nextTimeline = timeline->prevTimeline = nullptr;
}

void DisplayList::dropQueued(Timeline* timeline, bool frameAndEventOnly) {
    // A full drop releases the target for all queues; the narrow one leaves entries in queues
    // other than frame and event alone.
    if (!frameAndEventOnly) {
        targetSlots.release(timeline);
        return;
    }
    queues[kQueueFrame].dropTarget(timeline);
    queues[kQueueEvent].dropTarget(timeline);
}

bool DisplayList::queueAction(QueueKind queue, const ActionEntry& entry) {
    // Method calls need a target movie of version 6 or later; plain actions, marked -1, pass.
    if (entry.method != -1 && entry.target != nullptr && entry.target->movieVersion() < 6) return false;
    return queues[queue].push(entry);
}

void DisplayList::setBackground(Rgba colour, BackgroundPriority priority) {
    // Only a strictly higher priority replaces the colour, so a second call with the same priority
    // has no effect.
    if (backgroundPriority >= priority) return;
    if (!hasBackground || colour != background) invalidateStage();
    background = colour;
    hasBackground = true;
    backgroundPriority = priority;
}

void DisplayList::resetBackground() {
    // A background set with a higher priority than the movie's own tag survives.
    if (backgroundPriority > kBackgroundFromMovie) return;
    hasBackground = false;
    background = 0;
    backgroundPriority = kBackgroundNone;
}

void DisplayList::flushDeferredRemovals() {
    if (!deferredRemoval) return;
    // Cleared before the walk, so a request raised during it is kept for the next flush.
    deferredRemoval = false;
    flushParked(&root);
}

void DisplayList::flushParked(DisplayObject* parent) {
    DisplayObject* c = parent->firstChild;
    while (c != nullptr) {
        // Read ahead, because destroyTree may free c.
        DisplayObject* next = c->nextSibling;
        // A parked instance is known by its negative depth together with a timeline marked as
        // removed.
        if (c->depth < 0 && c->timeline != nullptr && c->timeline->removed) destroyTree(c);
        else if (c->firstChild != nullptr) flushParked(c);
        c = next;
    }
}

// Takes a first sibling rather than a parent, so it also works on the detached rebuildOld chain.
// Instances stay on stage with a null character, which describeObject prints as id 0.
void DisplayList::forgetCharacter(DisplayObject* first, const Character* character) {
    for (DisplayObject* o = first; o != nullptr; o = o->nextSibling) {
        if (o->character == character) o->character = nullptr;
        forgetCharacter(o->firstChild, character);
    }
}

// The caller must have checked driver and its render. Flags are set directly instead of through
// markDirty because every instance in the chain is visited anyway.
void DisplayList::releaseRenderData(DisplayObject* first) {
    for (DisplayObject* o = first; o != nullptr; o = o->nextSibling) {
        driver->render->releaseRenderData(*o);
        o->dirty = 1;
        o->dirtyBelow = 1;
        releaseRenderData(o->firstChild);
    }
}

// Must run while the character still exists, since its kind is read below. The live tree and the
// rebuildOld chain are separate, so both are searched.
void DisplayList::characterFreed(const Character* character) {
    forgetCharacter(root.firstChild, character);
    forgetCharacter(rebuildOld, character);
    if (trackedButton.character == character) trackedButton.character = nullptr;
    // Any instance's cached fills may sample a bitmap: they let go of it before it goes, and
    // the instances decode again (a missing bitmap draws as its placeholder colour).
    if (character->kind == kKindBitmap && driver != nullptr && driver->render != nullptr) {
        releaseRenderData(root.firstChild);
        releaseRenderData(rebuildOld);
        dirty = true;
    }
}

// Objects and timelines go first and the pools last, because the pools hold the memory the
// teardown still works on.
void DisplayList::reset() {
    for (ActionQueue& q : queues) q.reset();
    while (root.firstChild != nullptr) destroyTree(root.firstChild);
    while (timelines != nullptr) removeTimeline(timelines);
    while (rebuildOld != nullptr) {
        DisplayObject* next = rebuildOld->nextSibling;
        // Detached from its parent first, as this chain is no longer among that parent's children.
        rebuildOld->parent = nullptr;
        destroyTree(rebuildOld);
        rebuildOld = next;
    }
    rebuildParent = nullptr;
    rebuildCursor = nullptr;
    lastLinked = nullptr;
    textFieldsTouched = false;
    trackedButton = TrackedButton();
    deferredRemoval = false;
    dirty = false;
    dirtyRegion.clear();
    instanceCounter = 0;
    hasBackground = false;
    background = 0;
    backgroundPriority = kBackgroundNone;
    advanceNext = nullptr;
    objectPool.reset();
    timelinePool.reset();
    targetSlots.reset();
}

}  // namespace vexel
