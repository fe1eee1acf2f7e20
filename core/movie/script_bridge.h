// Where the movie meets the action engine: the runner that drains the frame driver's queues
// through the interpreter, and the clip services the interpreter calls to reach clips: their
// script objects, the property table, target paths, frames and the clip events that run as
// script methods.
#pragma once

#include <string_view>
#include <unordered_map>

#include "core/movie/action_queue.h"
#include "core/movie/display_list.h"
#include "core/movie/display_object.h"
#include "core/script/action_interpreter.h"
#include "core/script/clip_services.h"

namespace vexel {

class DisplayList;
class HostServices;
class SoundMixer;
class Timeline;

// The one place that reads and writes the script object stored in a display object.
inline ScriptObject* clipObjectOf(const DisplayObject& o) { return o.scriptObject; }
inline void setClipObject(DisplayObject& o, ScriptObject* object) { o.scriptObject = object; }

// The built-in clip properties; the index is also the operand of get- and set-property.
enum ClipProperty : int32_t {
    kPropX, kPropY, kPropXScale, kPropYScale, kPropCurrentFrame, kPropTotalFrames, kPropAlpha,
    kPropVisible, kPropWidth, kPropHeight, kPropRotation, kPropTarget, kPropFramesLoaded,
    kPropName, kPropDropTarget, kPropUrl, kPropHighQuality, kPropFocusRect, kPropSoundBufTime,
    kPropQuality, kPropXMouse, kPropYMouse, kClipPropertyCount
};

// The name of a property index, lower case; null past the table.
const char* clipPropertyName(int32_t index);

// Clip events that run as script methods, one per event bit ("onLoad", "onEnterFrame"...).
constexpr int32_t kClipMethodCount = 21;
// The method name of an event bit number, or null for a bit without one.
const char* clipMethodName(int32_t index);
// Equality of two texts, with ASCII letters folded unless `caseSensitive`.
bool asciiEqual(std::string_view a, std::string_view b, bool caseSensitive);
// The level a name like "_level3" designates, or -1. The strict form admits nothing but the
// number (with one optional trailing '/'); inside paths the leading number is taken.
int32_t levelNumber(std::string_view name, bool strict, bool caseSensitive);

class ScriptBridge final : public ActionRunner, public ClipServices, public DisplayHooks {
public:
    // Scripts run on the clips of `stage`; the interpreter reaches the platform through `host`.
    ScriptBridge(DisplayList& stage, HostServices* host);

    // ActionRunner: one queued entry runs at once: action bytes in a frame context on its
    // timeline's clip, a method call on the clip's object, or the construction of a clip.
    void runEntry(QueueKind queue, const ActionEntry& entry) override;
    bool overflowed() const override { return interpreter.aborted(); }
    void objectDestroyed(DisplayObject& object) override;
    void beginRun() override { interpreter.holdRunStart(true); }
    void endRun() override { interpreter.holdRunStart(false); }
    // The interval timers run on the engine's clock, the one the frame driver keeps.
    void pollTimers() override { interpreter.intervals().poll(interpreter, interpreter.milliseconds()); }

    // DisplayHooks: construction of script objects and the methods clip events call.
    void constructScriptObject(DisplayObject& object) override;
    bool hasUnloadMethod(const Timeline& timeline) override;
    bool dispatchMethod(Timeline& timeline, uint32_t event, ActionQueue* explicitQueue,
                        QueueKind queue) override;

    // ClipServices: the clip's script object, timeline control and names.
    ScriptObject* objectOf(DisplayObject* clip) override;
    int versionOf(DisplayObject* clip) override;
    DisplayObject* resolvePath(DisplayObject* base, const char* path, size_t length) override;
    std::string targetPath(DisplayObject* clip, char separator) override;
    DisplayObject* parentOf(DisplayObject* clip) override;
    int32_t depthOf(DisplayObject* clip) override;
    bool reportsAsObject(DisplayObject* clip) override;
    DisplayObject* rootOf(DisplayObject* clip) override;
    bool getClipMember(DisplayObject* clip, NameAtom* name, ScriptValue& out) override;
    bool setClipProperty(DisplayObject* clip, NameAtom* name, const ScriptValue& value) override;
    bool getPropertyByIndex(DisplayObject* clip, int32_t index, ScriptValue& out) override;
    void setPropertyByIndex(DisplayObject* clip, int32_t index, const ScriptValue& value) override;
    void childNames(DisplayObject* clip, ChildNameSink& sink) override;
    void gotoFrame(DisplayObject* clip, int32_t frame, bool play) override;
    bool gotoLabel(DisplayObject* clip, const char* label, bool play) override;
    bool resolveFrame(DisplayObject* clip, const ScriptValue& frame, DisplayObject*& where,
                      int32_t& index) override;
    void nextFrame(DisplayObject* clip) override;
    void prevFrame(DisplayObject* clip) override;
    void play(DisplayObject* clip) override;
    void stop(DisplayObject* clip) override;
    int32_t framesLoaded(DisplayObject* clip) override;
    // The action lists of a frame (0-based) of the clip's timeline, in tag order.
    void frameActions(DisplayObject* clip, int32_t frame, FrameActionSink& sink) override;
    void cloneSprite(DisplayObject* source, const char* name, int32_t depth) override;
    void removeSprite(DisplayObject* clip) override;
    // The stop-sounds action: every sound of the player stops.
    void stopSounds() override;
    // The mixer whose sounds the stop-sounds action stops (null: none).
    SoundMixer* mixer = nullptr;
    // The collector's roots: the objects of the clips on the stage.
    void visitRoots(ScriptRootSink& sink) override;

    // `path` resolved from `base`; mode bit 0 makes ':' an ordinary character, bit 1 forbids
    // stepping through object members.
    DisplayObject* resolvePathMode(DisplayObject* base, std::string_view path, int mode);
    // The root of the level a clip is on, and the root of a level by number.
    DisplayObject* levelRootOf(DisplayObject* clip) const;
    DisplayObject* levelRoot(int32_t level);

    // Global state the property table reads and writes.
    bool focusRect = true;
    double soundBufferTime = 5;
    std::string dropTarget;

    DisplayList& stage;
    // Holds the engine's script limits and its one abort flag.
    ActionInterpreter interpreter;

private:
    // The timeline a clip runs, or null for instances without one (shapes, texts).
    static Timeline* timelineOf(DisplayObject* clip);
    // A movieclip value of the clip; undefined for none.
    ScriptValue clipValue(DisplayObject* clip);
    // Property table (clip_properties.cpp).
    ScriptValue propertyValue(DisplayObject* clip, int32_t index);
    ScriptValue transformValue(DisplayObject* clip, int32_t index);
    ScriptValue timelineValue(DisplayObject* clip, int32_t index);
    ScriptValue playerValue(DisplayObject* clip, int32_t index);
    void storeProperty(DisplayObject* clip, int32_t index, const ScriptValue& value);
    void storeTransform(DisplayObject* clip, int32_t index, double value);
    void storeSize(DisplayObject* clip, bool width, double value);
    void renameClip(DisplayObject* clip, const ScriptValue& value);
    void storeQuality(int32_t index, const ScriptValue& value);
    // The first addressable child of `parent` named `name` (an atom of the comparison form:
    // lower case below version 7), or null; answers are kept until a child list changes.
    DisplayObject* childNamed(DisplayObject* parent, NameAtom* name, bool exact);
    // An own name for the instance, kept until it is destroyed.
    void nameClip(DisplayObject* clip, std::string_view name);
    // Clip events as methods (clip_events.cpp).
    uint32_t handlerMask(DisplayObject& clip);
    void runMethod(const ActionEntry& entry);
    void constructClip(DisplayObject& object);
    ScriptValue classFor(DisplayObject& object);

    // A jump replays tags and may rebuild a whole subtree: it counts as this many actions
    // towards the slow-script check, so scripts that jump back and forth are timed too.
    static constexpr uint32_t kSeekWork = 256;
    // The lower-case atoms of the property names, in table order (held for the bridge's life).
    AtomRef propertyNames_[kClipPropertyCount];
    // The atoms of the event methods, by bit number, held so events do not intern them again.
    AtomRef methodNames_[kClipMethodCount];
    AtomRef parentName_, rootName_;
    std::unordered_map<const DisplayObject*, AtomRef> ownedNames_;
    struct ChildKey {
        const DisplayObject* parent;
        const NameAtom* name;
        bool operator==(const ChildKey& o) const { return parent == o.parent && name == o.name; }
    };
    struct ChildKeyHash {
        size_t operator()(const ChildKey& k) const {
            return std::hash<const void*>()(k.parent) * 31 + std::hash<const void*>()(k.name);
        }
    };
    struct ChildEntry {
        DisplayObject* child;
        AtomRef name;  // keeps the key's atom from being reused
    };
    std::unordered_map<ChildKey, ChildEntry, ChildKeyHash> childIndex_;
    uint32_t indexGeneration_ = 0;
    // The private queue the construct event runs from.
    ActionQueue constructQueue_;
};

}  // namespace vexel
