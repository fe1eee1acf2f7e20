/*
 * Keeps the property slots of a script object and decides when the object can go back to its heap.
 * Slots form a doubly linked list in insertion order, and a hash table is added once the list
 * grows past a small size. Adding and removing go through addSlot and removeSlot, which keep the
 * list, table, cached slot pointers and heap charge in step. The prototype, accessor and class
 * helpers build on those two, while watch points live in a separate list. An object is handed to
 * the heap when both of its reference counts are zero and no clip is bound.
 */
#include "core/script/script_object.h"

#include <cassert>
#include <new>

#include "core/script/action_interpreter.h"
#include "core/script/script_function.h"
#include "core/script/script_string.h"

namespace vexel {

namespace {

// Up to eight slots are searched through the list alone; the ninth creates the table.
constexpr int32_t kTableThreshold = 8;

uint32_t bucketOf(const NameAtom* name, uint32_t bucketCount) {
    // Hashing the address of the lower-case form puts names that differ only in case into one
    // bucket, so a single chain serves every name rule. The mask needs a bucket count that is a
    // power of two, which growTable keeps by starting at 16 and doubling.
    uint32_t h = uint32_t(reinterpret_cast<uintptr_t>(name->lower()) >> 3) * 0x9E3779B9u;
    return (h ^ (h >> 16)) & (bucketCount - 1);
}

}  // namespace

ScriptObject::~ScriptObject() {
    clearReferences();
    if (clipHandle_ != nullptr) {
        // Other holders may keep the handle after this object is gone, so it is cleared before the
        // object's own reference is dropped.
        clipHandle_->clear();
        clipHandle_->release();
    }
    delete[] buckets_;
}

// Pointers are nulled and counts zeroed along the way, so the destructor can run this again on an
// object that was already swept.
void ScriptObject::clearReferences() {
    clearSlots();
    delete function;
    function = nullptr;
    primitive.reset();
    runningCall = nullptr;
    if (superTarget != nullptr) superTarget->releaseHolder();
    if (superStart != nullptr) superStart->releaseHolder();
    superTarget = superStart = nullptr;
    for (int32_t i = 0; i < interfaceCount; ++i) interfaces[i]->releaseHolder();
    delete[] interfaces;
    interfaces = nullptr;
    interfaceCount = 0;
    if (watches_ != nullptr) {
        for (WatchEntry& w : *watches_) w.name->release();
        delete watches_;
        watches_ = nullptr;
    }
}

void ScriptObject::clearSlots() {
    while (newest_ != nullptr) removeSlot(newest_);
}

PropertySlot* ScriptObject::findSlot(NameAtom* name, int version) const {
    // The last hit is checked under the caller's version, as a slot found under one name rule may
    // not match under another. Misses are not remembered.
    if (lastLookup_ != nullptr && sameName(lastLookup_->name, name, version)) return lastLookup_;
    PropertySlot* slot = buckets_ != nullptr ? buckets_[bucketOf(name, bucketCount_)] : oldest_;
    for (; slot != nullptr; slot = buckets_ != nullptr ? slot->hashNext : slot->newer) {
        if (sameName(slot->name, name, version)) {
            lastLookup_ = slot;
            return slot;
        }
    }
    return nullptr;
}

void ScriptObject::growTable() {
    uint32_t count = bucketCount_ == 0 ? 16 : bucketCount_ * 2;
    PropertySlot** table = new (std::nothrow) PropertySlot*[count]();
    if (table == nullptr) return;  // lookups stay correct on the slower path
    delete[] buckets_;
    buckets_ = table;
    bucketCount_ = count;
    recharge();
    // Every slot is linked afresh from the list, which overwrites the old hashNext values. A slot
    // that addSlot has just appended is therefore picked up here too.
    for (PropertySlot* s = oldest_; s != nullptr; s = s->newer) {
        uint32_t b = bucketOf(s->name, count);
        s->hashNext = buckets_[b];
        buckets_[b] = s;
    }
    // Rehashing costs about an action per slot; uncharged, a growing array would stretch
    // the interval between checks of the time limit.
    engine_->chargeWork(uint32_t(slotCount_));
}

// The caller must have checked that the name is not present, since a second slot would be appended
// without complaint. Null means out of memory, with the object unchanged.
PropertySlot* ScriptObject::addSlot(NameAtom* name, uint16_t flags) {
    assert(name != nullptr);
    PropertySlot* slot = new (std::nothrow) PropertySlot();
    if (slot == nullptr) return nullptr;
    name->retain();
    slot->name = name;
    slot->flags = flags;
    slot->older = newest_;
    if (newest_ != nullptr) newest_->newer = slot;
    else oldest_ = slot;
    newest_ = slot;
    ++slotCount_;
    recharge();
    // A slot within the table's capacity is linked here, otherwise growTable links it with the
    // rest. The 9th slot makes 16 buckets, the 17th makes 32 and the 33rd makes 64.
    if (buckets_ != nullptr && uint32_t(slotCount_) <= bucketCount_) {
        uint32_t b = bucketOf(name, bucketCount_);
        slot->hashNext = buckets_[b];
        buckets_[b] = slot;
    } else if (slotCount_ > kTableThreshold) {
        growTable();
    }
    updateCaches(slot, false);
    return slot;
}

void ScriptObject::removeSlot(PropertySlot* slot) {
    if (buckets_ != nullptr) {
        // Walking the links rather than the slots lets the head of a chain and its middle be
        // unlinked in the same way.
        PropertySlot** link = &buckets_[bucketOf(slot->name, bucketCount_)];
        while (*link != nullptr && *link != slot) link = &(*link)->hashNext;
        if (*link == slot) *link = slot->hashNext;
    }
    if (slot->older != nullptr) slot->older->newer = slot->newer;
    else oldest_ = slot->newer;
    if (slot->newer != nullptr) slot->newer->older = slot->older;
    else newest_ = slot->older;
    --slotCount_;
    recharge();
    // Must run before the slot is deleted, because it compares the slot's address and name with
    // the caches.
    updateCaches(slot, true);
    // The name is saved first and released last, as the slot that points to it is gone by then.
    NameAtom* name = slot->name;
    delete slot->accessors;
    delete slot;
    name->release();
}

void ScriptObject::updateCaches(PropertySlot* slot, bool removed) {
    if (lastLookup_ == slot && removed) lastLookup_ = nullptr;
    NameTable& names = engine_->names();
    PropertySlot* value = removed ? nullptr : slot;
    // A new slot takes over the cache, but a removed one clears it only if the cache points at
    // that very slot. The names are compared by atom, without the version's name rule.
    if (slot->name == names.proto && (removed ? protoSlot_ == slot : true)) protoSlot_ = value;
    if (slot->name == names.resolve && (removed ? resolveSlot_ == slot : true)) resolveSlot_ = value;
    if (slot->name == names.length && (removed ? lengthSlot_ == slot : true)) lengthSlot_ = value;
}

void ScriptObject::setDirect(NameAtom* name, const ScriptValue& value, uint16_t flags) {
    // The lookup uses the version 7 name rule whatever version the engine runs. An existing slot
    // has its flags replaced, not merged.
    PropertySlot* slot = findSlot(name, 7);
    if (slot == nullptr) slot = addSlot(name, flags);
    if (slot == nullptr) return;
    slot->flags = flags;
    slot->value = value;
}

void ScriptObject::setPrototype(ScriptObject* prototype, uint16_t extraFlags) {
    NameAtom* proto = engine_->names().proto;
    // A null prototype is stored as a null value, so the slot exists either way.
    setDirect(proto, prototype != nullptr ? ScriptValue::object(prototype) : ScriptValue::null(),
              uint16_t(kDontEnum | kDontDelete | extraFlags));
}

ScriptObject* ScriptObject::getPrototype() const {
    // Reads the cached slot instead of searching. A slot hidden from the engine's current version
    // counts as no prototype.
    if (protoSlot_ == nullptr || !isVisible(protoSlot_->flags, engine_->version())) return nullptr;
    return protoSlot_->value.asObject();
}

void ScriptObject::attachClass(NameAtom* className, uint16_t extraFlags) {
    ScriptObject* global = engine_->global();
    ScriptValue cls;
    // Without a global object or a class object of that name, nothing is changed. If only the
    // class's prototype is missing, the constructor is still set.
    if (global == nullptr || !global->getMember(className, cls, false) || !cls.isObject()) return;
    NameTable& names = engine_->names();
    setDirect(names.constructor, cls, kDontEnum | kDontDelete);
    ScriptValue proto;
    if (cls.asObject()->getMember(names.prototype, proto, false) && proto.isObject()) {
        setPrototype(proto.asObject(), extraFlags);
    }
}

bool ScriptObject::addProperty(NameAtom* name, const ScriptValue& getter, const ScriptValue& setter) {
    if (name == nullptr || name->length() == 0) return false;
    if (!getter.isObject() || !getter.asObject()->isFunction()) return false;
    // A null setter is accepted, but any other value that is not a function is refused before a
    // slot is made.
    bool setterOk = setter.isNull() || (setter.isObject() && setter.asObject()->isFunction());
    if (!setterOk) return false;
    PropertySlot* slot = findSlot(name, engine_->version());
    if (slot == nullptr) slot = addSlot(name, 0);
    if (slot == nullptr) return false;
    if (slot->accessors == nullptr) slot->accessors = new (std::nothrow) Accessors();
    if (slot->accessors == nullptr) return false;
    slot->accessors->getter = getter;
    slot->accessors->setter = setter;
    hasAccessors = true;
    return true;
}

// The result points into the vector, so adding or removing a watch can invalidate it.
const WatchEntry* ScriptObject::findWatch(NameAtom* name) const {
    if (watches_ == nullptr) return nullptr;
    for (const WatchEntry& w : *watches_) {
        if (sameName(w.name, name, engine_->version())) return &w;
    }
    return nullptr;
}

bool ScriptObject::watch(NameAtom* name, const ScriptValue& callback, const ScriptValue& userData) {
    if (name == nullptr || name->length() == 0) return false;
    if (!callback.isObject() || !callback.asObject()->isFunction()) return false;
    if (watches_ == nullptr) watches_ = new (std::nothrow) std::vector<WatchEntry>();
    if (watches_ == nullptr) return false;
    // Watching a name again replaces the callback and user data in place, and the entry keeps the
    // name it already counted.
    WatchEntry* entry = const_cast<WatchEntry*>(findWatch(name));
    if (entry == nullptr) {
        watches_->emplace_back();
        entry = &watches_->back();
        name->retain();
        entry->name = name;
    }
    entry->callback = callback;
    entry->userData = userData;
    return true;
}

bool ScriptObject::unwatch(NameAtom* name) {
    const WatchEntry* entry = findWatch(name);
    if (entry == nullptr) return false;
    // The index is worked out from the entry's address, which holds because the vector stores its
    // entries contiguously.
    size_t index = size_t(entry - watches_->data());
    (*watches_)[index].name->release();
    watches_->erase(watches_->begin() + long(index));
    return true;
}

void ScriptObject::releaseValue() {
    assert(valueCount_ > 0);
    // Either count alone keeps the object alive, so whichever reaches zero last hands it over. A
    // bound clip prevents this even at zero.
    if (--valueCount_ == 0 && holderCount_ == 0 && clip_ == nullptr) engine_->heap().release(this);
}

void ScriptObject::releaseHolder() {
    assert(holderCount_ > 0);
    if (--holderCount_ == 0 && valueCount_ == 0 && clip_ == nullptr) engine_->heap().release(this);
}

ClipHandle* ScriptObject::clipHandle() {
    // Returns null for an object that has neither a clip nor an earlier handle. Callers that keep
    // the handle must retain it themselves.
    if (clipHandle_ == nullptr && clip_ != nullptr) clipHandle_ = ClipHandle::make(clip_);
    return clipHandle_;
}

}  // namespace vexel
