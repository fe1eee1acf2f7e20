// Objects of the action engine: an ordered list of property slots with a hash on the
// lower-case form of their names, a prototype link, accessors, watch points and the
// native and script payloads of functions and built-in classes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/script/name_atom.h"
#include "core/script/script_heap_budget.h"
#include "core/script/script_value.h"

namespace vexel {

class ActionInterpreter;
struct ActionContext;
struct ScriptFunction;

enum PropertyFlag : uint16_t {
    kDontEnum = 0x0001,
    kDontDelete = 0x0002,
    kReadOnly = 0x0004,
    kStoredByScript = 0x0008,
    kWatcherRunning = 0x0010,
    kStoreForce = 0x0040,
    kVisibleFrom6 = 0x0080,
    kVisibleUpTo5 = 0x0100,
    kNoInheritedSetter = 0x0200,
    kVisibleFrom7 = 0x0400,
    kPathRegistered = 0x0800,
    kGetterRunning = 0x1000,
    kSetterRunning = 0x2000,
};

// Class tags of objects of built-in classes.
enum NativeTag : uint8_t {
    kTagNone = 0,
    kTagTextField = 2,
    kTagButton = 3,
    kTagNumber = 4,
    kTagBoolean = 5,
    kTagString = 6,
    kTagArray = 7,
    kTagDate = 8,
};

// Accessors and watchers may nest this deep from version 7 on.
constexpr int kAccessorDepthLimit = 64;
// Prototype walks stop (and abort the scripts) after this many steps.
constexpr int kPrototypeWalkLimit = 256;

struct Accessors {
    ScriptValue getter;
    ScriptValue setter;
};

struct PropertySlot {
    ScriptValue value;
    PropertySlot* older = nullptr;
    PropertySlot* newer = nullptr;
    PropertySlot* hashNext = nullptr;
    NameAtom* name = nullptr;  // counted
    Accessors* accessors = nullptr;
    uint16_t flags = 0;
    uint8_t depth = 0;
    // The `arguments` local of an activation, built into an array on first read.
    bool lazyArguments = false;
};

// Whether a slot's visibility flags admit code of `version`.
inline bool isVisible(uint16_t flags, int version) {
    if ((flags & kVisibleUpTo5) && version > 5) return false;
    if ((flags & kVisibleFrom6) && version < 6) return false;
    if ((flags & kVisibleFrom7) && version < 7) return false;
    return true;
}

struct NativeCall;
using NativeDispatch = void (*)(NativeCall& call);

struct WatchEntry {
    NameAtom* name = nullptr;  // counted
    ScriptValue callback;
    ScriptValue userData;
};

class ScriptObject {
public:
    ScriptObject(const ScriptObject&) = delete;
    ScriptObject& operator=(const ScriptObject&) = delete;

    ActionInterpreter& engine() const { return *engine_; }

    // Slot table, honouring the name rule of `version`; visibility is the caller's concern.
    PropertySlot* findSlot(NameAtom* name, int version) const;
    PropertySlot* oldestSlot() const { return oldest_; }
    int32_t slotCount() const { return slotCount_; }
    // Appends a new slot (undefined value) without any checks.
    PropertySlot* addSlot(NameAtom* name, uint16_t flags);
    void removeSlot(PropertySlot* slot);

    // The member paths of the engine (see member_access.cpp).
    bool getMember(NameAtom* name, ScriptValue& out, bool allowResolve = true);
    PropertySlot* putMember(NameAtom* name, const ScriptValue& value, bool fromScript = false,
                            uint16_t flags = 0);
    PropertySlot* findOwn(NameAtom* name) const;
    // An own visible slot that member get and set would read and write as a plain value
    // (no clip, accessors, watch points, array length or super redirection); else null.
    PropertySlot* plainSlot(NameAtom* name) const;
    bool deleteMember(NameAtom* name);
    // Stores a value with flags, bypassing setters and watchers (for engine set-up).
    void setDirect(NameAtom* name, const ScriptValue& value, uint16_t flags);

    void setPrototype(ScriptObject* prototype, uint16_t extraFlags = 0);
    ScriptObject* getPrototype() const;
    void attachClass(NameAtom* className, uint16_t extraFlags = 0);

    bool addProperty(NameAtom* name, const ScriptValue& getter, const ScriptValue& setter);
    bool watch(NameAtom* name, const ScriptValue& callback, const ScriptValue& userData);
    bool unwatch(NameAtom* name);
    const WatchEntry* findWatch(NameAtom* name) const;

    bool isFunction() const { return function != nullptr || nativeDispatch != nullptr; }
    bool isScriptFunction() const { return function != nullptr; }

    // Reference counts: held by values, and by engine structures.
    void retainValue() { ++valueCount_; }
    void releaseValue();
    void retainHolder() { ++holderCount_; }
    void releaseHolder();
    uint32_t valueCount() const { return valueCount_; }
    uint32_t holderCount() const { return holderCount_; }

    // The display object of a clip's object; such objects live as long as their clip.
    DisplayObject* clip() const { return clip_; }
    void bindClip(DisplayObject* clip) { clip_ = clip; }
    // The shared handle of movieclip values of this clip, made on first demand (not counted).
    ClipHandle* clipHandle();

    // Script functions: code, pool, captured scope and parameters.
    ScriptFunction* function = nullptr;
    // Native functions: the class dispatch routine and the index passed to it.
    NativeDispatch nativeDispatch = nullptr;
    int32_t nativeIndex = 0;
    // Objects of built-in classes.
    uint8_t nativeTag = kTagNone;
    ScriptValue primitive;  // the value wrapped by Number, Boolean and String objects
    // An activation object: the call it belongs to while that call runs (not owned).
    ActionContext* runningCall = nullptr;
    // A `super` object: the object whose prototype's methods it reaches.
    ScriptObject* superTarget = nullptr;  // holder count
    // Where the lookups of a `super` object start (holder count).
    ScriptObject* superStart = nullptr;
    // Interface prototypes recorded by `implements` (holder counts).
    ScriptObject** interfaces = nullptr;
    int32_t interfaceCount = 0;
    uint32_t eventMask = 0;
    bool hasAccessors = false;
    // True for the array of an activation's `arguments` (length kept by the array rules).
    bool isArray() const { return nativeTag == kTagArray; }

private:
    friend class ObjectHeap;
    explicit ScriptObject(ActionInterpreter* engine) : engine_(engine) { recharge(); }
    ~ScriptObject();

    // Charges the script heap with the object, its slots and its hash table.
    void recharge() {
        charge_.set(sizeof(ScriptObject) + size_t(slotCount_) * sizeof(PropertySlot) +
                    size_t(bucketCount_) * sizeof(PropertySlot*));
    }

    void growTable();
    void clearSlots();
    // Drops every reference this object holds (the collector's sweep).
    void clearReferences();
    void updateCaches(PropertySlot* slot, bool removed);
    void updateArrayLength(NameAtom* name, const ScriptValue& value);
    bool callInheritedSetter(NameAtom* name, const ScriptValue& value);
    void runWatcher(PropertySlot* slot, NameAtom* name, ScriptValue& value);
    void runSetter(PropertySlot* slot, const ScriptValue& value);
    bool readSlot(PropertySlot* slot, ScriptObject* self, ScriptValue& out);

    ActionInterpreter* engine_;
    DisplayObject* clip_ = nullptr;
    ClipHandle* clipHandle_ = nullptr;
    PropertySlot* oldest_ = nullptr;
    PropertySlot* newest_ = nullptr;
    PropertySlot** buckets_ = nullptr;
    uint32_t bucketCount_ = 0;
    int32_t slotCount_ = 0;
    mutable PropertySlot* lastLookup_ = nullptr;
    PropertySlot* protoSlot_ = nullptr;
    PropertySlot* resolveSlot_ = nullptr;
    PropertySlot* lengthSlot_ = nullptr;
    std::vector<WatchEntry>* watches_ = nullptr;
    uint32_t valueCount_ = 0;
    uint32_t holderCount_ = 0;
    // Registry links and collector state.
    ScriptObject* prevObject_ = nullptr;
    ScriptObject* nextObject_ = nullptr;
    bool marked_ = false;
    bool dying_ = false;
    bool queued_ = false;
    ScriptHeapCharge charge_;
};

}  // namespace vexel
