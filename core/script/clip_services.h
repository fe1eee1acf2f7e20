// The seam between the action engine and the display objects it scripts. The movie side
// implements it (paths, clip properties, frames, children); the default does nothing, so
// the engine runs scripts without a stage in tests and tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexel {

struct DisplayObject;
class ClipHandle;
class NameAtom;
class ScriptObject;
class ScriptValue;

// One action list found in a clip's frame (for the frame-call opcode).
struct FrameActionSink {
    virtual ~FrameActionSink() = default;
    virtual void add(const uint8_t* actions, int32_t length, int version) = 0;
};

// The instance names of a clip's named children, one at a time (for enumeration).
struct ChildNameSink {
    virtual ~ChildNameSink() = default;
    virtual void add(const char* name) = 0;
};

// The collector's roots that live on the stage, one object at a time.
struct ScriptRootSink {
    virtual ~ScriptRootSink() = default;
    virtual void add(ScriptObject* object) = 0;
};

class ClipServices {
public:
    virtual ~ClipServices() = default;

    // The script object of a clip, made on first demand; null when the clip has none.
    virtual ScriptObject* objectOf(DisplayObject* clip) { return nullptr; }
    // The version byte of the movie a clip belongs to.
    virtual int versionOf(DisplayObject* clip) { return 7; }
    // `path` resolved relative to `base` (slash or dot form); null when it does not resolve.
    virtual DisplayObject* resolvePath(DisplayObject* base, const char* path, size_t length) {
        return nullptr;
    }
    // "_level0.menu" (dot form, separator '.') or "/menu" (slash form, separator '/').
    virtual std::string targetPath(DisplayObject* clip, char separator) { return {}; }
    virtual DisplayObject* parentOf(DisplayObject* clip) { return nullptr; }
    virtual int32_t depthOf(DisplayObject* clip) { return 0; }
    // True for buttons, edit text fields and video objects, whose type name is "object".
    virtual bool reportsAsObject(DisplayObject* clip) { return false; }
    virtual DisplayObject* rootOf(DisplayObject* clip) { return nullptr; }

    // Clip members found before the prototype walk: _parent, _root, _levelN, named children
    // and clip properties. True when the name is one of them.
    virtual bool getClipMember(DisplayObject* clip, NameAtom* name, ScriptValue& out) {
        return false;
    }
    // Stores a clip property by name; false when the name is not a clip property.
    virtual bool setClipProperty(DisplayObject* clip, NameAtom* name, const ScriptValue& value) {
        return false;
    }
    virtual bool getPropertyByIndex(DisplayObject* clip, int32_t index, ScriptValue& out) {
        return false;
    }
    virtual void setPropertyByIndex(DisplayObject* clip, int32_t index, const ScriptValue& value) {}
    // Calls `visit` for the instance names of the clip's named children, in order.
    virtual void childNames(DisplayObject* clip, ChildNameSink& sink) {}

    // Timeline control of the target clip.
    virtual void gotoFrame(DisplayObject* clip, int32_t frame, bool play) {}
    virtual bool gotoLabel(DisplayObject* clip, const char* label, bool play) { return false; }
    // A frame given as a number (1-based), a label or "path:frame"; false when unresolved.
    virtual bool resolveFrame(DisplayObject* clip, const ScriptValue& frame, DisplayObject*& where,
                              int32_t& index) {
        return false;
    }
    virtual void nextFrame(DisplayObject* clip) {}
    virtual void prevFrame(DisplayObject* clip) {}
    virtual void play(DisplayObject* clip) {}
    virtual void stop(DisplayObject* clip) {}
    virtual int32_t framesLoaded(DisplayObject* clip) { return 0; }
    virtual void frameActions(DisplayObject* clip, int32_t frame, FrameActionSink& sink) {}

    virtual void cloneSprite(DisplayObject* source, const char* name, int32_t depth) {}
    virtual void removeSprite(DisplayObject* clip) {}
    virtual void startDrag(DisplayObject* clip, bool lockCenter, bool constrained, double left,
                           double top, double right, double bottom) {}
    virtual void stopDrag() {}
    virtual void toggleQuality() {}
    virtual void stopSounds() {}

    // The collector's roots on the stage: every clip's object and the values of text fields.
    virtual void visitRoots(ScriptRootSink& sink) {}
};

}  // namespace vexel
