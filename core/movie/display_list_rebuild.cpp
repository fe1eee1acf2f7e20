// Going back in a timeline: the rebuilt child list is merged with the old one so that
// instances present before and after the jump keep their identity and state.
#include <cassert>
#include <cstring>

#include "core/movie/display_list.h"
#include "core/movie/timeline.h"

namespace vexel {

namespace {

bool keepsIdentityOnMove(const DisplayObject& old) {
    if (old.kind == kKindSprite || isClipKind(old.kind)) return true;
    const bool v6Kind = old.kind == kKindButton || old.kind == kKindEditText || old.kind == kKindVideoStream;
    return v6Kind && old.characterVersion >= 6;
}

// The merge's choice for an old and a fresh instance at the same depth.
bool mergeKeepsOld(const DisplayObject& old, const DisplayObject& fresh) {
    const bool sameRecord = old.character == fresh.character && old.ratio == fresh.ratio &&
                            old.clipDepth == fresh.clipDepth;
    if (sameRecord) return samePlacement(old, fresh) || keepsIdentityOnMove(old);
    const auto movable = [](int kind) { return kind == kKindSprite || kind == kKindClipRoot; };
    return old.ratio == fresh.ratio && movable(old.kind) && movable(fresh.kind);
}

// Whether the node is the only one of its depth, given it is the first of that depth in a
// list sorted by depth (several pair up in list order, which later records may change).
bool aloneAtItsDepth(const DisplayObject& first) {
    return first.nextSibling == nullptr || first.nextSibling->depth != first.depth;
}

}  // namespace

bool DisplayList::rebuildKeepsOld(const DisplayObject& fresh) {
    if (fresh.kind != kKindSprite || fresh.parent != rebuildParent || !aloneAtItsDepth(fresh)) return false;
    if (rebuildCursor == nullptr || rebuildCursor->depth > fresh.depth) rebuildCursor = rebuildOld;
    while (rebuildCursor != nullptr && rebuildCursor->depth < fresh.depth) rebuildCursor = rebuildCursor->nextSibling;
    const DisplayObject* old = rebuildCursor;
    return old != nullptr && old->depth == fresh.depth && aloneAtItsDepth(*old) && mergeKeepsOld(*old, fresh);
}

void DisplayList::beginRebuild(DisplayObject* parent) {
    assert(rebuildParent == nullptr);
    rebuildParent = parent;
    rebuildOld = parent->firstChild;
    rebuildCursor = nullptr;
    // The detached children still name the parent, so no scan may start from one of them.
    lastLinked = nullptr;
    parent->firstChild = nullptr;
    textFieldsTouched = false;
}

// Appends to the merged list; `tail` points at the slot after the last merged node.
class RebuildMerge {
public:
    RebuildMerge(DisplayList& list, DisplayObject* parent) : list(list), parent(parent) {}

    void run(DisplayObject* oldList, DisplayObject* newList);

private:
    void append(DisplayObject* node) {
        node->parent = parent;
        node->nextSibling = nullptr;
        *tail = node;
        tail = &node->nextSibling;
    }
    void takeNew(DisplayObject* node) {
        append(node);
        if (node->firstFrameDeferred) {
            node->firstFrameDeferred = false;
            list.showFirstFrame(node);
        }
        constructionStepTree(list, node);
    }
    // Old node and new node at the same depth: which one stays.
    void mergeEqual(DisplayObject* old, DisplayObject* fresh);
    void keepOld(DisplayObject* old, DisplayObject* fresh);
    void removeOld(DisplayObject* old);
    void discard(DisplayObject* node) {
        node->parent = nullptr;
        node->nextSibling = discarded;
        discarded = node;
    }
    // Destroys the discarded nodes; their queued entries are voided with their timelines.
    void destroyDiscarded();

    DisplayList& list;
    DisplayObject* parent;
    DisplayObject** tail = nullptr;
    DisplayObject* discarded = nullptr;
};

void RebuildMerge::destroyDiscarded() {
    while (discarded != nullptr) {
        DisplayObject* next = discarded->nextSibling;
        discarded->nextSibling = nullptr;
        list.destroyTree(discarded);
        discarded = next;
    }
}

void RebuildMerge::removeOld(DisplayObject* old) {
    // Parking looks for the node among the parent's children; link it there first so that a
    // clip with unload code is parked in the merged list.
    append(old);
    if (list.parkForUnload(old)) {
        tail = &parent->firstChild;
        while (*tail != nullptr) tail = &(*tail)->nextSibling;
        return;
    }
    DisplayObject** slot = &parent->firstChild;
    while (*slot != old) slot = &(*slot)->nextSibling;
    *slot = nullptr;
    tail = slot;
    discard(old);
}

void RebuildMerge::keepOld(DisplayObject* old, DisplayObject* fresh) {
    if (!samePlacement(*old, *fresh) && !old->scriptControlled) {
        old->matrix = fresh->matrix;
        old->colorTransform = fresh->colorTransform;
        list.markDirty(old);
        if (old->timeline != nullptr && old->timeline->rootInstance == old)
            old->timeline->refreshTransformCache(old->matrix);
    }
    if (list.trackedButton.object == fresh) list.trackedButton.object = old;
    append(old);
    discard(fresh);
}

void RebuildMerge::mergeEqual(DisplayObject* old, DisplayObject* fresh) {
    if (mergeKeepsOld(*old, *fresh)) {
        keepOld(old, fresh);
        return;
    }
    takeNew(fresh);
    removeOld(old);
}

void RebuildMerge::run(DisplayObject* oldList, DisplayObject* newList) {
    parent->firstChild = nullptr;
    tail = &parent->firstChild;
    DisplayObject* old = oldList;
    DisplayObject* fresh = newList;
    while (old != nullptr) {
        DisplayObject* nextOld = old->nextSibling;
        if (fresh == nullptr || old->depth < fresh->depth) {
            if (isTimelineDepth(old->depth)) removeOld(old);
            else append(old);
            old = nextOld;
        } else if (old->depth > fresh->depth) {
            DisplayObject* nextNew = fresh->nextSibling;
            takeNew(fresh);
            fresh = nextNew;
        } else {
            DisplayObject* nextNew = fresh->nextSibling;
            mergeEqual(old, fresh);
            old = nextOld;
            fresh = nextNew;
        }
    }
    while (fresh != nullptr) {
        DisplayObject* nextNew = fresh->nextSibling;
        takeNew(fresh);
        fresh = nextNew;
    }
    destroyDiscarded();
}

void DisplayList::finishRebuild() {
    DisplayObject* parent = rebuildParent;
    if (parent == nullptr) return;
    DisplayObject* oldList = rebuildOld;
    DisplayObject* newList = parent->firstChild;
    rebuildOld = nullptr;
    rebuildCursor = nullptr;
    rebuildParent = nullptr;
    // The merge relinks the children by hand; old ones not yet merged still name the parent.
    lastLinked = nullptr;
    RebuildMerge(*this, parent).run(oldList, newList);
    lastLinked = nullptr;
    // Re-reading bound variables of text fields belongs to the text work.
    textFieldsTouched = false;
}

void DisplayList::swapDepths(DisplayObject* parentA, int32_t depthA, DisplayObject* parentB, int32_t depthB) {
    DisplayObject* a = findChild(parentA, depthA);
    if (a == nullptr) return;
    DisplayObject* b = findChild(parentB, depthB);
    unlink(a);
    if (b != nullptr) unlink(b);
    a->depth = depthB;
    link(parentB, a);
    a->scriptControlled = 1;
    markDirty(a);
    if (a->timeline != nullptr && a->timeline->rootInstance == a) a->timeline->depth = depthB;
    if (b == nullptr) return;
    b->depth = depthA;
    link(parentA, b);
    b->scriptControlled = 1;
    markDirty(b);
    if (b->timeline != nullptr && b->timeline->rootInstance == b) b->timeline->depth = depthA;
}

DisplayObject* DisplayList::duplicateClip(DisplayObject* source, int32_t depth, const char* name) {
    if (source == nullptr || source->parent == nullptr || source->character == nullptr || !isClipKind(source->kind))
        return nullptr;
    DisplayObject* parent = source->parent;
    if (DisplayObject* occupant = findChild(parent, depth)) {
        if (occupant == source) return nullptr;
        removeObject(occupant, true);
    }
    PlaceRequest request;
    request.character = source->character;
    request.characterVersion = source->characterVersion;
    request.version = source->timeline != nullptr ? source->timeline->movieVersion() : source->characterVersion;
    request.matrix = source->matrix;
    request.colorTransform = source->colorTransform;
    request.depth = depth;
    request.ratio = kScriptCreatedRatio;
    request.clipDepth = source->clipDepth;
    request.name = name;
    request.flags = kPlaceHasCharacter | kPlaceHasMatrix | kPlaceHasColorTransform | kPlaceHasRatio |
                    kPlaceHasClipDepth | (name != nullptr ? kPlaceHasName : 0);
    DisplayObject* copy = placeObject(parent, request);
    if (copy != nullptr && source->timeline != nullptr && copy->timeline != nullptr)
        copy->timeline->clipActions = source->timeline->clipActions;
    return copy;
}

DisplayObject* DisplayList::unloadClipContent(DisplayObject* clip, const Character* emptySprite) {
    if (clip == nullptr || clip->parent == nullptr || emptySprite == nullptr) return nullptr;
    PlaceRequest request;
    request.character = emptySprite;
    request.characterVersion = clip->characterVersion;
    request.version = clip->characterVersion;
    request.matrix = clip->matrix;
    request.colorTransform = clip->colorTransform;
    request.depth = clip->depth;
    request.ratio = clip->ratio;
    request.clipDepth = clip->clipDepth;
    request.name = clip->nameAtom;
    request.flags = kPlaceHasCharacter | kPlaceHasMatrix | kPlaceHasColorTransform | kPlaceHasRatio |
                    kPlaceHasClipDepth | (clip->nameAtom != nullptr ? kPlaceHasName : 0);
    const ClipActionBlock actions = clip->timeline != nullptr ? clip->timeline->clipActions : ClipActionBlock();
    // A generated name lives in the old cell; keep a copy across its destruction.
    char generated[sizeof clip->generatedName];
    const bool wasGenerated = clip->nameAtom == clip->generatedName;
    std::memcpy(generated, clip->generatedName, sizeof generated);
    if (wasGenerated) request.name = generated;
    DisplayObject* parent = clip->parent;
    removeObject(clip, false);
    DisplayObject* replacement = placeObject(parent, request);
    if (replacement == nullptr) return nullptr;
    if (wasGenerated) {
        std::memcpy(replacement->generatedName, generated, sizeof generated);
        replacement->nameAtom = replacement->generatedName;
    }
    if (replacement->timeline != nullptr) replacement->timeline->clipActions = actions;
    return replacement;
}

}  // namespace vexel
