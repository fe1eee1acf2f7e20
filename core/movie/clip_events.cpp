// Clip events as script methods ("onLoad", "onEnterFrame"...) and the construction of a
// version-6 clip's script object: its registered class, construct actions and constructor.
#include <iterator>

#include "core/movie/display_list_p.h"
#include "core/movie/display_list.h"
#include "core/movie/script_bridge.h"
#include "core/movie/timeline.h"
#include "core/script/script_object.h"

namespace vexel {

namespace {

// The method of each event bit, by bit number; "onChanged" and "onScroller" follow for
// text fields.
constexpr const char* kMethodNames[] = {
    "onLoad", "onEnterFrame", "onUnload", "onMouseMove", "onMouseDown", "onMouseUp",
    "onKeyDown", "onKeyUp", "onData", "onInitialize", "onPress", "onRelease",
    "onReleaseOutside", "onRollOver", "onRollOut", "onDragOver", "onDragOut", nullptr,
    "onConstruct", "onChanged", "onScroller"};
constexpr int kMethodCount = int(std::size(kMethodNames));
static_assert(kMethodCount == kClipMethodCount);
constexpr uint32_t kButtonExcluded = kEventConstruct | kEventInitialize | kEventData | kEventKeyDown;
constexpr uint32_t kFieldExcluded = kEventConstruct | 0x400;

int methodIndex(uint32_t event) {
    for (int i = 0; i < kMethodCount; ++i)
        if (event == (1u << i)) return kMethodNames[i] != nullptr ? i : -1;
    return -1;
}

// Whether the object or a prototype defines `name`; the walk gives up after the limit.
bool definesMember(ActionInterpreter& e, ScriptObject* o, NameAtom* name) {
    const int version = e.version();
    for (int steps = 0; o != nullptr; ++steps) {
        if (steps > kPrototypeWalkLimit) {
            e.abort();
            return false;
        }
        PropertySlot* slot = o->findSlot(name, version);
        if (slot != nullptr && isVisible(slot->flags, version)) return true;
        if (o->getPrototype() == nullptr && o->clip() != nullptr) o->attachClass(e.names().movieClip);
        o = o->getPrototype();
    }
    return false;
}

// Lookups made for a clip use its movie's name rules; whatever script is running gets its
// own back afterwards, as events are dispatched from inside scripts too.
class VersionScope {
public:
    VersionScope(ActionInterpreter& e, int version) : e_(e), version_(e.version()), legacy_(e.legacyMode()) {
        e.setRunningVersion(version, false);
    }
    ~VersionScope() { e_.setRunningVersion(version_, legacy_); }
    VersionScope(const VersionScope&) = delete;
    VersionScope& operator=(const VersionScope&) = delete;

private:
    ActionInterpreter& e_;
    int version_;
    bool legacy_;
};

}  // namespace

const char* clipMethodName(int32_t index) { return index >= 0 && index < kMethodCount ? kMethodNames[index] : nullptr; }

bool ScriptBridge::dispatchMethod(Timeline& t, uint32_t event, ActionQueue* explicitQueue, QueueKind queue) {
    DisplayObject* clip = t.rootInstance;
    const int m = methodIndex(event);
    if (clip == nullptr || m < 0 || t.movieVersion() < 6) return false;
    if (clip->kind == kKindButton && (event & kButtonExcluded)) return false;
    if (clip->kind == kKindEditText && (event & kFieldExcluded)) return false;
    // Key methods go only to the clip with keyboard focus, which no clip has yet.
    if (event == kEventKeyDown || event == kEventKeyUp) return false;
    ScriptObject* o = objectOf(clip);
    if (o == nullptr) return false;
    VersionScope scope(interpreter, t.movieVersion());
    if (event != kEventLoad && !definesMember(interpreter, o, methodNames_[m].get())) return false;
    const ActionEntry entry{nullptr, 0, &t, m, nullptr};
    return explicitQueue != nullptr ? explicitQueue->push(entry) : stage.queueAction(queue, entry);
}

bool ScriptBridge::hasUnloadMethod(const Timeline& t) {
    DisplayObject* clip = t.rootInstance;
    if (clip == nullptr || t.movieVersion() < 6) return false;
    ScriptObject* o = clipObjectOf(*clip);
    if (o == nullptr) return false;
    VersionScope scope(interpreter, t.movieVersion());
    return definesMember(interpreter, o, methodNames_[methodIndex(kEventUnload)].get());
}

void ScriptBridge::runMethod(const ActionEntry& entry) {
    DisplayObject* clip = entry.target->rootInstance;
    ScriptObject* o = objectOf(clip);
    if (o == nullptr || entry.method >= kMethodCount || kMethodNames[entry.method] == nullptr) return;
    VersionScope scope(interpreter, entry.target->movieVersion());
    ScriptValue fn, result;
    if (!o->getMember(methodNames_[entry.method].get(), fn)) return;
    interpreter.callValue(fn, clipValue(clip), nullptr, 0, result);
}

ScriptValue ScriptBridge::classFor(DisplayObject& object) {
    const char* className = object.kind == kKindButton ? "Button"
                            : object.kind == kKindEditText ? "TextField"
                            : object.kind == kKindVideoStream ? "Video" : nullptr;
    if (className != nullptr) {
        ScriptValue cls;
        AtomRef name(interpreter.names().intern(className));
        ScriptObject* global = interpreter.global();
        if (global != nullptr) global->getMember(name.get(), cls, false);
        return cls;
    }
    const char* exportName = object.character != nullptr ? object.character->exportName : nullptr;
    return exportName != nullptr ? interpreter.registeredClass(exportName) : ScriptValue();
}

void ScriptBridge::constructScriptObject(DisplayObject& object) { constructClip(object); }

void ScriptBridge::constructClip(DisplayObject& object) {
    Timeline* t = timelineOf(&object);
    ScriptObject* o = objectOf(&object);
    if (o == nullptr || t == nullptr) return;
    VersionScope scope(interpreter, object.characterVersion);
    ScriptValue ctor = classFor(object);
    ScriptObject* fn = ctor.asObject();
    const bool withClass = fn != nullptr && fn->isFunction();
    if (withClass) {
        ScriptValue proto;
        if (fn->getMember(interpreter.names().prototype, proto, false) && proto.isObject())
            o->setPrototype(proto.asObject());
        o->setDirect(interpreter.names().constructor, ctor, kDontEnum | kDontDelete);
    }
    // The object outlives its clip while it is held here, and tells when the clip went away.
    ScriptValue keep = ScriptValue::object(o);
    const uint32_t uid = object.uid;
    auto alive = [o, uid] { return o->clip() != nullptr && o->clip()->uid == uid; };
    object.locked = 1;
    // The construct actions run at once, before the constructor's body, so it sees them.
    if (stage.dispatchClipEvent(*t, kEventConstruct, &constructQueue_)) {
        ActionEntry entry;
        while (constructQueue_.pop(entry) && alive()) runEntry(kQueueFrame, entry);
        constructQueue_.clear();
    }
    if (withClass && alive()) {
        ScriptValue result;
        interpreter.callValue(ctor, ScriptValue::clip(o->clipHandle()), nullptr, 0, result);
        AtomRef onLoad(interpreter.names().intern("onLoad"));
        if (alive() && t->clipActions.isEmpty() && definesMember(interpreter, o, onLoad.get()))
            stage.queueAction(kQueueFrame, {nullptr, 0, t, 0, nullptr});
    }
    if (alive()) object.locked = 0;
}

}  // namespace vexel
