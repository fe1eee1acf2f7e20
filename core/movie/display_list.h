// The stage: the tree of placed instances (each node's children one list sorted by depth),
// the live timelines, the action queues, the background colour and the dirty region.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/geometry.h"
#include "core/movie/action_queue.h"
#include "core/movie/display_list_dirty.h"
#include "core/movie/display_object.h"
#include "core/base/memory_pool.h"

namespace vexel {

class FrameDriver;
class ScriptObject;
class Timeline;
// Fixed-size cells handed out from blocks of 32, with a free list; a cap on the number of
// live cells turns runaway placement into failed placements instead of unbounded memory.
class CellPool {
public:
    static constexpr int kCellsPerBlock = 32;

    CellPool(int32_t cellSize, int32_t maxCells) : maxCells(maxCells), cellSize(cellSize) {}

    // Null when the cap is reached or memory is exhausted.
    void* take();
    void give(void* cell);
    void reset() { pool.reset(); }
    int32_t live() const { return pool.liveCount(); }

    int32_t maxCells;

private:
    int32_t cellSize;
    FixedPool pool;
};

// Place flags of a place-2 record.
enum PlaceFlags : uint8_t {
    kPlaceMove = 0x01,
    kPlaceHasCharacter = 0x02,
    kPlaceHasMatrix = 0x04,
    kPlaceHasColorTransform = 0x08,
    kPlaceHasRatio = 0x10,
    kPlaceHasName = 0x20,
    kPlaceHasClipDepth = 0x40,
    kPlaceHasClipActions = 0x80,
};

// Who set the stage's background colour; a colour is kept against any later one of the
// same or a lower priority.
enum BackgroundPriority : uint8_t {
    kBackgroundNone = 0,
    kBackgroundFromMovie = 1,  // the background colour tag: the first one wins
    kBackgroundFromHost = 2,   // set by the host; it survives opening a new movie
};

struct PlaceRequest {
    Matrix matrix;
    ColorTransform colorTransform;
    uint8_t flags = 0;
    const Character* character = nullptr;
    int32_t depth = 0;
    uint16_t ratio = 0;
    uint16_t clipDepth = 0;
    const char* name = nullptr;
    const uint8_t* clipActions = nullptr;  // the rest of the place-2 record
    int32_t clipActionsLength = 0;
    int version = 0;  // of the movie that executes the record
    ScriptObject* initObject = nullptr;
    // The version of the movie that defined the character (it may be a library's).
    int characterVersion = 0;
    // For the roots of loaded movies (kinds 97 and 98): the movie's root timeline.
    Timeline* movieTimeline = nullptr;
};

// What later subsystems supply for placement and removal (buttons, text fields, script
// objects); the defaults do nothing.
class DisplayHooks {
public:
    virtual ~DisplayHooks() = default;
    virtual void buildButton(DisplayObject& button) {}
    virtual void createTextField(DisplayObject& text) {}
    virtual void releaseKindState(DisplayObject& object) {}
    // The construction of the instance's script object (class constructor, init object).
    virtual void constructScriptObject(DisplayObject& object) {}
    // Whether the clip's script object defines an unload method.
    virtual bool hasUnloadMethod(const Timeline& timeline) { return false; }
    // Queues the script method of a clip event for a version-6 clip whose object (or its
    // prototypes) defines it; true when it did.
    virtual bool dispatchMethod(Timeline& timeline, uint32_t event, ActionQueue* explicitQueue,
                                QueueKind queue) {
        return false;
    }
};

class DisplayList {
public:
    static constexpr int kMaxNesting = 32;
    // How often a sprite may appear among its own ancestors: sprites that contain
    // themselves would otherwise multiply with every level.
    static constexpr int kMaxSelfNesting = 4;
    static constexpr int32_t kDefaultMaxInstances = 65536;

    DisplayList();
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;
    ~DisplayList();

    DisplayObject* placeObject(DisplayObject* parent, const PlaceRequest& request);
    DisplayObject* moveObject(DisplayObject* parent, const PlaceRequest& request);
    bool removeAtDepth(DisplayObject* parent, int32_t depth);
    void removeObject(DisplayObject* object, bool withUnload = true);
    void swapDepths(DisplayObject* parentA, int32_t depthA, DisplayObject* parentB, int32_t depthB);
    void beginRebuild(DisplayObject* parent);
    void finishRebuild();
    bool rebuilding() const { return rebuildParent != nullptr; }
    void setBackground(Rgba colour, BackgroundPriority priority);
    void resetBackground();
    void flushDeferredRemovals();

    DisplayObject* findChild(DisplayObject* parent, int32_t depth) const;
    // A character record is about to be freed: instances showing it keep their kind and
    // place but lose the pointer, so they draw nothing.
    void characterFreed(const Character* character);
    // Script operations on clips, as far as the display list goes.
    DisplayObject* duplicateClip(DisplayObject* source, int32_t depth, const char* name);
    DisplayObject* unloadClipContent(DisplayObject* clip, const Character* emptySprite);

    // Queues an entry; entries naming a method for a movie older than version 6 are dropped.
    bool queueAction(QueueKind queue, const ActionEntry& entry);
    // Queues the actions of every record of the clip's event set that contains `event` (a
    // key press only when its key code matches), then the clip's method for the event: on
    // `explicitQueue` when given, else on the initialisation queue for initialize, on the
    // event queue when urgent, on the frame-action queue otherwise.
    bool dispatchClipEvent(Timeline& timeline, uint32_t event, ActionQueue* explicitQueue = nullptr,
                           bool urgent = false, uint8_t keyCode = 0);

    // Sends the event to every timeline of the stage, newest first; true when anything
    // was queued.
    bool broadcastClipEvent(uint32_t event, uint8_t keyCode = 0);

    // Sets its owner's abort flag (a corrupt movie: the owner quits at its next tick).
    void requestAbort();
    // Whether the action engine is running scripts at this moment.
    bool actionRunningNow() const;

    void markDirty(DisplayObject* object);
    void invalidate(DirtyRect deviceRect);
    void invalidateStage();
    // Invalidates the bounds of the instance's last rendering and forgets them.
    void invalidateDrawnBounds(DisplayObject* object);

    void addTimeline(Timeline* timeline);
    void removeTimeline(Timeline* timeline);
    // Drops the entries of the timeline: all four queues at once, or the frame-action and
    // event queues by a pass over them.
    void dropQueued(Timeline* timeline, bool frameAndEventOnly);

    // Empties the stage: every instance and timeline, queues, background.
    void reset();

    DisplayObject root;
    Timeline* timelines = nullptr;
    // The next timeline of the frame driver's advancing pass; kept valid across removals.
    Timeline* advanceNext = nullptr;
    int32_t instanceCounter = 0;
    Rgba background = 0;
    bool hasBackground = false;
    BackgroundPriority backgroundPriority = kBackgroundNone;
    // Declared before the queues, which detach from it when they go.
    TargetSlots targetSlots;
    ActionQueue queues[kQueueCount];
    DisplayObject* rebuildParent = nullptr;
    DisplayObject* rebuildOld = nullptr;
    // Where the last look into the old list stopped: replays place in ascending depth, so
    // the looks together walk the old list once.
    const DisplayObject* rebuildCursor = nullptr;
    bool textFieldsTouched = false;
    // The button the mouse is tracking, remembered by identity so that a re-placement of
    // the same button (after a rebuild) takes over its state.
    struct TrackedButton {
        DisplayObject* object = nullptr;
        DisplayObject* parent = nullptr;
        const Character* character = nullptr;
        int32_t depth = 0;
        uint16_t ratio = 0;
        uint8_t state = 0;
    } trackedButton;
    void trackButton(DisplayObject* button);
    bool deferredRemoval = false;
    // Counts every change to a child list (and renames by scripts), so lookups of children
    // by name can keep what they found until something changes.
    uint32_t childrenGeneration = 0;
    bool dirty = false;
    DirtyRegion dirtyRegion;

    FrameDriver* driver = nullptr;
    DisplayHooks* hooks = nullptr;
    uint32_t nextUid = 1;
    CellPool objectPool;
    CellPool timelinePool;

private:
    friend class RebuildMerge;
    DisplayObject* newObject(const PlaceRequest& request);
    // Where a scan of the parent's children for `depth` may start.
    DisplayObject* const* scanFrom(DisplayObject* parent, int32_t depth) const;
    void link(DisplayObject* parent, DisplayObject* object);
    void unlink(DisplayObject* object);
    void nameInstance(DisplayObject* object, const PlaceRequest& request);
    bool attachKind(DisplayObject* object, const PlaceRequest& request);
    bool attachSprite(DisplayObject* object, const PlaceRequest& request);
    void attachClipActions(Timeline& timeline, const PlaceRequest& request);
    void showFirstFrame(DisplayObject* object);
    // Whether the merge of the running rebuild will keep the old instance at the depth of
    // this fresh one, as things stand.
    bool rebuildKeepsOld(const DisplayObject& fresh);
    void destroyTree(DisplayObject* object);
    void destroyChildren(DisplayObject* object);
    void releaseTimeline(DisplayObject* object);
    bool parkForUnload(DisplayObject* object);
    bool sendUnloadEvents(DisplayObject* object);
    void parkAt(DisplayObject* object, int32_t depth);
    void flushParked(DisplayObject* parent);
    static void forgetCharacter(DisplayObject* first, const Character* character);
    void releaseRenderData(DisplayObject* first);
    bool attachButton(DisplayObject* object, const PlaceRequest& request);
    bool attachMovieRoot(DisplayObject* object, const PlaceRequest& request);
    Timeline* newTimeline(DisplayObject* object, const PlaceRequest& request);

    DisplayHooks defaultHooks;
    // The child linked last, while it is in its parent's list: placements in ascending
    // depth go on from it instead of scanning from the front.
    DisplayObject* lastLinked = nullptr;
};

// The version-6 construction step of a new instance (and, during a rebuild, of all its
// descendants).
void constructionStep(DisplayList& list, DisplayObject* object);
void constructionStepTree(DisplayList& list, DisplayObject* object);

}  // namespace vexel
