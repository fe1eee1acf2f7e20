// Per-kind set-up and tear-down of instances: sprite timelines, buttons, loaded roots,
// removal with unload handling and the deferred destruction of parked clips.
#include <cassert>
#include <new>

#include "core/movie/display_list.h"
#include "core/movie/display_list_p.h"
#include "core/movie/frame_driver.h"
#include "core/movie/timeline.h"

namespace vexel {

namespace {

int timesAmongAncestors(const DisplayObject* object, const Character* character) {
    int n = 0;
    for (const DisplayObject* p = object->parent; p != nullptr; p = p->parent) n += p->character == character;
    return n;
}

}  // namespace

// Both limits are tested before a cell is taken, so a refusal leaves nothing to undo. A parent
// without a timeline gives level 1; level 32 is still accepted, 33 is not. The object's parent and
// depth must be set already. Entering the timeline in the live list is left to the caller.
Timeline* DisplayList::newTimeline(DisplayObject* object, const PlaceRequest& request) {
    const Timeline* outer = object->parent != nullptr ? object->parent->timeline : nullptr;
    const int level = outer != nullptr ? outer->nestingLevel + 1 : 1;
    if (level > kMaxNesting) return nullptr;
    if (timesAmongAncestors(object, request.character) >= kMaxSelfNesting) return nullptr;
    void* cell = timelinePool.take();
    if (cell == nullptr) return nullptr;
    auto* t = new (cell) Timeline();
    t->resetTimeline();
    t->ownerStream = request.character->ownerStream;
    // Tags are read by the version of the movie that defined the character, which may differ from
    // that of the placing movie.
    t->reader = TagReader(request.character->data, 0, TagReader::kUnlimited, request.characterVersion);
    t->depth = object->depth;
    t->rootInstance = object;
    t->displayList = this;
    t->nestingLevel = level;
    object->timeline = t;
    object->ownsTimeline = true;
    return t;
}

bool DisplayList::attachSprite(DisplayObject* object, const PlaceRequest& request) {
    Timeline* t = newTimeline(object, request);
    if (t == nullptr) return false;
    // Set before attachClipActions, which looks at it to decide on the load event.
    t->available = request.character->sprite.dataLength;
    t->frameCount = request.character->sprite.frameCount;
    addTimeline(t);
    if (request.flags & kPlaceHasClipActions) attachClipActions(*t, request);
    return true;
}

void DisplayList::attachClipActions(Timeline& t, const PlaceRequest& request) {
    t.clipActions = parseClipActions(request.clipActions, request.clipActionsLength, request.version);
    if (t.clipActions.isEmpty()) return;
    dispatchClipEvent(t, kEventInitialize);
    // A version-6 clip without data gets no load event here, and loadSent is left alone.
    if (t.available > 0 || request.version < 6) {
        dispatchClipEvent(t, kEventLoad);
        t.loadSent = true;
    }
}

bool DisplayList::attachButton(DisplayObject* object, const PlaceRequest& request) {
    TrackedButton& tb = trackedButton;
    // The button is recognised by place and character, not by address: destroyTree clears only the
    // object pointer, so the rest of the record outlives the old instance. State 0 means there is
    // nothing to take over.
    const bool same = tb.parent == object->parent && tb.character == object->character &&
                      tb.depth == object->depth && tb.ratio == object->ratio && tb.state != 0;
    if (same) {
        object->buttonState = tb.state;
        tb.object = object;
    } else {
        object->buttonState = 1;
    }
    hooks->buildButton(*object);
    return request.version < 6 || newTimeline(object, request) != nullptr;
}

bool DisplayList::attachMovieRoot(DisplayObject* object, const PlaceRequest& request) {
    Timeline* t = request.movieTimeline;
    // A timeline has one root instance at a time. ownsTimeline is not set here, so releaseTimeline
    // detaches such a timeline without destroying it.
    if (t == nullptr || t->rootInstance != nullptr) return false;
    t->rootInstance = object;
    t->displayList = this;
    t->depth = object->depth;
    object->timeline = t;
    addTimeline(t);
    if (request.flags & kPlaceHasClipActions) attachClipActions(*t, request);
    return true;
}

bool DisplayList::attachKind(DisplayObject* object, const PlaceRequest& request) {
    switch (object->kind) {
    case kKindButton:
        return attachButton(object, request);
    case kKindSprite:
        return attachSprite(object, request);
    case kKindEditText:
        hooks->createTextField(*object);
        return request.version < 6 || newTimeline(object, request) != nullptr;
    case kKindVideoStream:
        return newTimeline(object, request) != nullptr;
    case kKindClipRoot:
    case kKindLevelRoot:
        return attachMovieRoot(object, request);
    default:
        return true;
    }
}

void DisplayList::trackButton(DisplayObject* button) {
    if (button == nullptr) {
        trackedButton = TrackedButton();
        return;
    }
    trackedButton = {button, button->parent, button->character, button->depth, button->ratio,
                     button->buttonState};
}

// Children come first, and each is visited even after a handler has been found. The result covers
// the whole subtree: a handler deep inside is enough to have the outer clip parked.
bool DisplayList::sendUnloadEvents(DisplayObject* object) {
    bool handler = false;
    for (DisplayObject* c = object->firstChild; c != nullptr; c = c->nextSibling)
        handler |= sendUnloadEvents(c);
    Timeline* t = object->timeline;
    if (!isClipKind(object->kind) || t == nullptr || t->rootInstance != object || t->removed)
        return handler;
    handler |= clipActionsContain(t->clipActions, kEventUnload) || hooks->hasUnloadMethod(*t);
    dispatchClipEvent(*t, kEventUnload);
    // Set after the dispatch; from here on broadcastClipEvent passes the clip over, and a second
    // call sends it nothing.
    t->removed = true;
    return handler;
}

bool DisplayList::parkForUnload(DisplayObject* object) {
    Timeline* t = object->timeline;
    if (!isClipKind(object->kind) || t == nullptr || t->rootInstance != object) return false;
    // A clip already marked removed counts as parked only if it stands at a negative depth.
    if (t->removed) return object->depth < 0;
    // Without a handler the clip is destroyed next, which drops its queued entries.
    if (!sendUnloadEvents(object)) return false;
    // Depth 5 becomes -6 and depth 0 becomes -1; the extra 1 keeps a clip from depth 0
    // recognisable as parked.
    parkAt(object, -object->depth - 1);
    deferredRemoval = true;
    return true;
}

void DisplayList::parkAt(DisplayObject* object, int32_t depth) {
    DisplayObject* parent = object->parent;
    // Siblings are sorted by depth, so the object leaves the list before its depth changes and is
    // then linked anew.
    unlink(object);
    object->depth = depth;
    object->timeline->depth = depth;
    link(parent, object);
}

void DisplayList::destroyChildren(DisplayObject* object) {
    while (object->firstChild != nullptr) destroyTree(object->firstChild);
}

void DisplayList::releaseTimeline(DisplayObject* object) {
    Timeline* t = object->timeline;
    object->timeline = nullptr;
    // Only the timeline's root instance tears it down; another object pointing at it just loses
    // its pointer.
    if (t == nullptr || t->rootInstance != object) return;
    removeTimeline(t);
    // Voids the timeline's queued entries in every queue without a pass over them.
    targetSlots.release(t);
    t->rootInstance = nullptr;
    if (!object->ownsTimeline) return;
    t->~Timeline();
    timelinePool.give(t);
}

void DisplayList::destroyTree(DisplayObject* object) {
    // The root is a member of the display list, not a cell of the pool.
    assert(object != &root);
    // During a rebuild the old children hang on rebuildOld, where destroyChildren would not reach
    // them. The rebuild fields are cleared first so that the nested calls see no rebuild running.
    if (object == rebuildParent) {
        DisplayObject* old = rebuildOld;
        rebuildOld = nullptr;
        rebuildCursor = nullptr;
        rebuildParent = nullptr;
        while (old != nullptr) {
            DisplayObject* next = old->nextSibling;
            old->parent = nullptr;
            destroyTree(old);
            old = next;
        }
    }
    invalidateDrawnBounds(object);
    destroyChildren(object);
    if (trackedButton.object == object) trackedButton.object = nullptr;
    // The kind hook, the renderer and the action engine are told while the object still has its
    // timeline; its cell goes back to the pool last, after the unlink.
    hooks->releaseKindState(*object);
    if (driver != nullptr && driver->render != nullptr) driver->render->releaseRenderData(*object);
    if (driver != nullptr && driver->actions != nullptr) driver->actions->objectDestroyed(*object);
    releaseTimeline(object);
    unlink(object);
    object->~DisplayObject();
    objectPool.give(object);
}

}  // namespace vexel
