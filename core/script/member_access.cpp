// The member get and member set paths: prototype walk, clip members, accessors, watch
// points and the __resolve fallback, with the visibility and case rules of the running code.
#include <cmath>

#include "core/script/action_interpreter.h"
#include "core/script/action_interpreter_p.h"
#include "core/script/conversions.h"
#include "core/script/number_format.h"
#include "core/script/script_object.h"
#include "core/script/script_string.h"

namespace vexel {

namespace {

// Keeps an object alive across a call into script code.
class HolderPin {
public:
    explicit HolderPin(ScriptObject* o) : o_(o) { o_->retainHolder(); }
    ~HolderPin() { o_->releaseHolder(); }
    HolderPin(const HolderPin&) = delete;
    HolderPin& operator=(const HolderPin&) = delete;

private:
    ScriptObject* o_;
};

bool isCallable(const ScriptValue& v) { return v.isObject() && v.asObject()->isFunction(); }

// Marks or unmarks a slot as running one of its accessors or its watcher.
void markRunning(PropertySlot* slot, uint16_t bits, int version, bool on) {
    // The slot is null when the callback has deleted the member, and then there is no mark left to
    // clear.
    if (slot == nullptr) return;
    // Up to version 6 a flag bit for each kind of callback blocks re-entry outright. From 7 on,
    // one depth count per slot serves getter, setter and watcher alike, and nesting is allowed up
    // to kAccessorDepthLimit.
    if (version <= 6) {
        slot->flags = on ? uint16_t(slot->flags | bits) : uint16_t(slot->flags & ~bits);
    } else if (on) {
        ++slot->depth;
    } else if (slot->depth > 0) {
        --slot->depth;
    }
}

bool isRunning(const PropertySlot* slot, uint16_t bit, int version) {
    return version <= 6 ? (slot->flags & bit) != 0 : slot->depth >= kAccessorDepthLimit;
}

}  // namespace

bool ScriptObject::readSlot(PropertySlot* slot, ScriptObject* self, ScriptValue& out) {
    int version = engine_->version();
    if (slot->lazyArguments) Interp::buildArguments(*engine_, this, slot);
    // Without a callable getter, or with one already running, the stored value is returned
    // instead. On version 6 a getter of x that reads this.x therefore gets slot->value and does
    // not call itself.
    if (slot->accessors != nullptr && isCallable(slot->accessors->getter) &&
        !isRunning(slot, kGetterRunning, version)) {
        ScriptValue getter = slot->accessors->getter;
        NameAtom* name = slot->name;
        // The getter may delete the member or drop the last link to its object, so the name and
        // the holder are both held, and the slot is searched for again afterwards under its own
        // name.
        AtomRef keep((name->retain(), name));
        HolderPin pin(this);
        markRunning(slot, kGetterRunning, version, true);
        engine_->callValue(getter, ScriptValue::object(self), nullptr, 0, out);
        markRunning(findSlot(name, 7), kGetterRunning, version, false);
        return true;
    }
    out = slot->value;
    return true;
}

bool ScriptObject::getMember(NameAtom* name, ScriptValue& out, bool allowResolve) {
    ActionInterpreter& engine = *engine_;
    const int version = engine.version();
    const bool legacy = engine.legacyMode();
    ScriptObject* self = superTarget != nullptr ? superTarget : this;
    ScriptObject* obj = this;
    // A super object starts the walk above superStart, while self stays superTarget, so an
    // inherited getter runs with the real object as this.
    if (superTarget != nullptr) obj = superStart != nullptr ? superStart->getPrototype() : nullptr;
    ScriptValue resolver;
    for (int steps = 0; obj != nullptr; ++steps) {
        if (steps > kPrototypeWalkLimit) {
            engine.abort();
            out.reset();
            return false;
        }
        PropertySlot* slot = obj->findSlot(name, version);
        if (slot != nullptr && isVisible(slot->flags, version)) return obj->readSlot(slot, self, out);
        if (!legacy && obj->clip_ != nullptr && engine.clips().getClipMember(obj->clip_, name, out)) {
            return true;
        }
        if (legacy) break;
        // Only the first usable __resolve on the chain is remembered. It is called after the whole
        // walk has found nothing, so an ordinary member further up still wins.
        if (allowResolve && resolver.isUndefined() && obj->resolveSlot_ != nullptr &&
            isVisible(obj->resolveSlot_->flags, version)) {
            resolver = obj->resolveSlot_->value;
        }
        ScriptObject* next = obj->getPrototype();
        // A clip without a __proto__ slot is given its MovieClip class only when a lookup gets
        // this far; a clip that has the slot is left as it is, even if the chain ends there.
        if (next == nullptr && obj->clip_ != nullptr && obj->protoSlot_ == nullptr) {
            obj->attachClass(engine.names().movieClip);
            next = obj->getPrototype();
        }
        if (version >= 6 && sameName(name, engine.names().proto, version)) {
            out = next != nullptr ? ScriptValue::object(next) : ScriptValue();
            return next != nullptr;
        }
        obj = next;
    }
    if (isCallable(resolver)) {
        ScriptValue arg = ScriptValue::adoptString(ScriptString::fromBytes(
            name->text(), name->length(), true));
        engine.callValue(resolver, ScriptValue::object(self), &arg, 1, out);
        return true;
    }
    out.reset();
    return false;
}

PropertySlot* ScriptObject::findOwn(NameAtom* name) const {
    PropertySlot* slot = findSlot(name, engine_->version());
    if (slot == nullptr || !isVisible(slot->flags, engine_->version())) return nullptr;
    return slot;
}

// Returns a slot whose value can be used directly, and null for whatever has to go through
// getMember or putMember: clips, super objects, arrays, watched objects, accessors and arguments
// not yet built. It does not test kReadOnly, so a result does not mean the member may be written.
PropertySlot* ScriptObject::plainSlot(NameAtom* name) const {
    if (clip_ != nullptr || superTarget != nullptr || watches_ != nullptr || isArray()) return nullptr;
    PropertySlot* slot = findOwn(name);
    if (slot == nullptr || slot->accessors != nullptr || slot->lazyArguments) return nullptr;
    return slot;
}

bool ScriptObject::deleteMember(NameAtom* name) {
    PropertySlot* slot = findOwn(name);
    if (slot == nullptr || (slot->flags & kDontDelete)) return false;
    removeSlot(slot);
    return true;
}

void ScriptObject::updateArrayLength(NameAtom* name, const ScriptValue& value) {
    NameTable& names = engine_->names();
    if (name == names.length) return;  // the stored value is the new length
    int64_t index = -1;
    if (name->isInteger()) {
        index = name->integerValue();
    } else if (engine_->version() <= 6) {
        // A name such as "05" is not a canonical integer, yet up to version 6 text that parses to
        // a whole number in range still counts as an index.
        double d = 0;
        if (parseDecimal(name->text(), name->length(), d, true) && d >= 0 && d < 2147483647.0 &&
            d == std::floor(d)) {
            index = int64_t(d);
        }
    }
    if (index < 0) return;
    double length = lengthSlot_ != nullptr && lengthSlot_->value.isNumber()
                        ? lengthSlot_->value.asNumber() : 0;
    // With length 3, index 7 makes the length 8 and index 2 leaves it alone. The index is 64 bits
    // wide so that 2147483647 + 1 does not overflow.
    if (double(index) >= length) {
        setDirect(names.length, ScriptValue::number(double(index + 1)), kDontEnum | kDontDelete);
    }
}

// True means the write has been dealt with and putMember must not add an own slot. That covers an
// accessor without a callable setter, one already running and an aborted walk, as well as a setter
// that ran.
bool ScriptObject::callInheritedSetter(NameAtom* name, const ScriptValue& value) {
    int version = engine_->version();
    ScriptObject* obj = getPrototype();
    for (int steps = 0; obj != nullptr; ++steps, obj = obj->getPrototype()) {
        if (steps >= kPrototypeWalkLimit - 1) {
            engine_->abort();
            return true;
        }
        if (!obj->hasAccessors) continue;
        PropertySlot* slot = obj->findSlot(name, version);
        if (slot == nullptr || slot->accessors == nullptr) continue;
        if (!isCallable(slot->accessors->setter) || isRunning(slot, kSetterRunning, version)) {
            return true;
        }
        ScriptValue setter = slot->accessors->setter;
        AtomRef keep((name->retain(), name));
        HolderPin pin(obj);
        markRunning(slot, kSetterRunning, version, true);
        ScriptValue ignored;
        engine_->callValue(setter, ScriptValue::object(this), &value, 1, ignored);
        markRunning(obj->findSlot(name, 7), kSetterRunning, version, false);
        return true;
    }
    return false;
}

void ScriptObject::runWatcher(PropertySlot* slot, NameAtom* name, ScriptValue& value) {
    const WatchEntry* entry = findWatch(name);
    int version = engine_->version();
    if (entry == nullptr || isRunning(slot, kWatcherRunning, version)) return;
    // The callback is copied because the script it runs may remove or replace the watch entry.
    ScriptValue callback = entry->callback;
    ScriptValue args[4];
    args[0] = ScriptValue::adoptString(ScriptString::fromBytes(name->text(), name->length(), true));
    args[1] = slot->value;
    // putMember adds a missing slot before the watcher runs, so a new member has no old value of
    // its own here; the inherited one is passed instead, looked up without __resolve.
    if (slot->value.isUndefined() && getPrototype() != nullptr) {
        getPrototype()->getMember(name, args[1], false);
    }
    args[2] = value;
    args[3] = entry->userData;
    // Up to version 6 the getter and setter bits are set as well, so the callback can read and
    // write the member without starting its accessors.
    markRunning(slot, kWatcherRunning | kGetterRunning | kSetterRunning, version, true);
    // The callback's result replaces the proposed value, and that result is what putMember goes on
    // to store.
    engine_->callValue(callback, ScriptValue::object(this), args, 4, value);
    markRunning(findSlot(name, 7), kWatcherRunning | kGetterRunning | kSetterRunning, version, false);
}

// Makes no call when the setter is not callable or is already running; putMember stores the value
// in the slot either way, where readSlot can fall back on it.
void ScriptObject::runSetter(PropertySlot* slot, const ScriptValue& value) {
    int version = engine_->version();
    if (!isCallable(slot->accessors->setter) || isRunning(slot, kSetterRunning, version)) return;
    ScriptValue setter = slot->accessors->setter;
    NameAtom* name = slot->name;
    AtomRef keep((name->retain(), name));
    markRunning(slot, kSetterRunning, version, true);
    ScriptValue ignored;
    engine_->callValue(setter, ScriptValue::object(this), &value, 1, ignored);
    markRunning(findSlot(name, 7), kSetterRunning, version, false);
}

// Null does not by itself mean that the write failed: it is also the result when an inherited
// setter took the value. A read-only member returns its slot with the value unchanged unless
// kStoreForce is given.
PropertySlot* ScriptObject::putMember(NameAtom* name, const ScriptValue& value, bool fromScript,
                                      uint16_t flags) {
    if (name == nullptr || name->length() == 0) return nullptr;
    if (superTarget != nullptr) return superTarget->putMember(name, value, fromScript, flags);
    const int version = engine_->version();
    HolderPin pin(this);
    AtomRef keep((name->retain(), name));
    if (isArray()) updateArrayLength(name, value);
    PropertySlot* slot = findSlot(name, version);
    if (slot == nullptr) {
        if (!(flags & kNoInheritedSetter) && callInheritedSetter(name, value)) return nullptr;
        slot = addSlot(name, uint16_t(flags & ~kStoreForce));
        if (slot == nullptr) return nullptr;
    }
    if ((slot->flags & kReadOnly) && !(flags & kStoreForce)) return slot;
    ScriptValue stored = value;
    if (watches_ != nullptr) {
        runWatcher(slot, name, stored);
        // The callback may have deleted the member, which makes the old pointer invalid; if no
        // slot is found now, nothing is stored.
        if ((slot = findSlot(name, 7)) == nullptr) return nullptr;
    }
    if (slot->accessors != nullptr) {
        runSetter(slot, stored);
        if ((slot = findSlot(name, 7)) == nullptr) return nullptr;
    }
    // A store by version 5 or older clears the two visible-from bits except those passed in flags:
    // with flags 0 both go, with kVisibleFrom6 only kVisibleFrom7 goes.
    if (version <= 5) slot->flags &= uint16_t(~((kVisibleFrom6 | kVisibleFrom7) & ~flags));
    slot->value = stored;
    slot->flags &= uint16_t(~kVisibleUpTo5);
    if (fromScript && clip_ != nullptr) slot->flags |= kStoredByScript;
    return slot;
}

}  // namespace vexel
