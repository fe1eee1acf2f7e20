/*
 * Owns the script objects of an engine through an intrusive list and frees them by two routes.
 * When counts drop to zero, release queues the object and drain deletes it; collect finds cycles
 * by marking from the roots and breaks them, so that the counts finish the work. Clip objects are
 * exempt from counting until destroyClipObject detaches them. Code that drops references must pin
 * the object first, since the drop can lead back into release.
 */
#include "core/script/object_heap.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "core/script/action_interpreter.h"
#include "core/script/script_function.h"
#include "core/script/script_object.h"

namespace vexel {

namespace {
constexpr uint32_t kCollectInterval = 60000;
constexpr size_t kMinimumThreshold = 1000;
}  // namespace

ObjectHeap::~ObjectHeap() { freeAll(); }

ScriptObject* ObjectHeap::make() {
    ScriptObject* o = new (std::nothrow) ScriptObject(&engine_);
    if (o == nullptr) return nullptr;
    o->nextObject_ = head_;
    if (head_ != nullptr) head_->prevObject_ = o;
    head_ = o;
    ++count_;
    return o;
}

void ObjectHeap::unlink(ScriptObject* o) {
    if (o->prevObject_ != nullptr) o->prevObject_->nextObject_ = o->nextObject_;
    else head_ = o->nextObject_;
    if (o->nextObject_ != nullptr) o->nextObject_->prevObject_ = o->prevObject_;
    o->prevObject_ = o->nextObject_ = nullptr;
    --count_;
}

void ObjectHeap::release(ScriptObject* o) {
    if (o->queued_ || o->dying_) return;
    o->queued_ = true;
    pending_.push_back(o);
    drain();
}

void ObjectHeap::drain() {
    // Deleting an object can release others, which re-enters here. The nested call returns at once
    // and the outer loop takes the new entries, so the depth of the stack stays bounded.
    if (draining_) return;
    draining_ = true;
    while (!pending_.empty()) {
        ScriptObject* o = pending_.back();
        pending_.pop_back();
        o->queued_ = false;
        // An object may have been referenced again while it waited, so the counts are checked once
        // more.
        if (o->valueCount_ != 0 || o->holderCount_ != 0 || o->clip_ != nullptr) continue;
        o->dying_ = true;
        unlink(o);
        delete o;
    }
    draining_ = false;
}

void ObjectHeap::destroyClipObject(ScriptObject* o) {
    if (o == nullptr) return;
    o->clip_ = nullptr;
    if (o->clipHandle_ != nullptr) o->clipHandle_->clear();
    // The temporary hold keeps the object alive while its references are cleared, since one of
    // them may lead back to it.
    o->retainHolder();
    o->clearReferences();
    o->releaseHolder();
}

void ObjectHeap::addRoot(ScriptObject* o) {
    o->retainHolder();
    // Adding an object twice stores two entries and two holds, and each removeRoot undoes just
    // one.
    roots_.push_back(o);
}

void ObjectHeap::removeRoot(ScriptObject* o) {
    auto it = std::find(roots_.begin(), roots_.end(), o);
    if (it == roots_.end()) return;
    // The entry goes before the hold, because giving up the hold may free the object.
    roots_.erase(it);
    o->releaseHolder();
}

void ObjectHeap::Marker::mark(ScriptObject* o) {
    if (o == nullptr || o->marked_) return;
    o->marked_ = true;
    work_.push_back(o);
}

void ObjectHeap::Marker::mark(const ScriptValue& v) { mark(v.asObject()); }

void ObjectHeap::traverse(Marker& m, ScriptObject* o) {
    for (PropertySlot* s = o->oldest_; s != nullptr; s = s->newer) {
        m.mark(s->value);
        if (s->accessors != nullptr) {
            m.mark(s->accessors->getter);
            m.mark(s->accessors->setter);
        }
    }
    m.mark(o->primitive);
    m.mark(o->superTarget);
    m.mark(o->superStart);
    for (int32_t i = 0; i < o->interfaceCount; ++i) m.mark(o->interfaces[i]);
    if (o->watches_ != nullptr) {
        for (const WatchEntry& w : *o->watches_) {
            m.mark(w.callback);
            m.mark(w.userData);
        }
    }
    if (o->function != nullptr) {
        const ScopeChain& scope = o->function->scope;
        for (int32_t i = 0; i < scope.size(); ++i) m.mark(scope.at(i).object);
    }
}

void ObjectHeap::collect() {
    for (ScriptObject* o = head_; o != nullptr; o = o->nextObject_) o->marked_ = false;
    Marker marker;
    for (ScriptObject* o : roots_) marker.mark(o);
    for (ScriptObject* o = head_; o != nullptr; o = o->nextObject_) {
        if (o->clip_ != nullptr) marker.mark(o);
    }
    engine_.visitRoots(marker);
    while (!marker.work_.empty()) {
        ScriptObject* o = marker.work_.back();
        marker.work_.pop_back();
        traverse(marker, o);
    }
    std::vector<ScriptObject*> dead;
    for (ScriptObject* o = head_; o != nullptr; o = o->nextObject_) {
        if (!o->marked_) dead.push_back(o);
    }
    // Pinned while their references are dropped, so that no object of the cycle is freed
    // while another still points at it.
    for (ScriptObject* o : dead) o->retainHolder();
    // Unreached objects are emptied even if a count still holds them, so work in progress must
    // register its objects with addRoot.
    for (ScriptObject* o : dead) o->clearReferences();
    for (ScriptObject* o : dead) o->releaseHolder();
    // Lets the heap grow by a quarter before the next pass: 4000 survivors give 5000, while 500
    // give the minimum of 1000.
    threshold_ = std::max(kMinimumThreshold, count_ * 5 / 4);
    lastCollection_ = engine_.milliseconds();
}

bool ObjectHeap::shouldCollect(uint32_t now) const {
    // Unsigned subtraction keeps the elapsed time right when the millisecond clock wraps.
    return now - lastCollection_ > kCollectInterval || count_ > threshold_;
}

void ObjectHeap::freeAll() {
    for (ScriptObject* o : roots_) o->releaseHolder();
    roots_.clear();
    for (ScriptObject* o = head_; o != nullptr; o = o->nextObject_) o->retainHolder();
    for (ScriptObject* o = head_; o != nullptr; o = o->nextObject_) o->clearReferences();
    while (head_ != nullptr) {
        ScriptObject* o = head_;
        // Marked as dying so that a release during the delete does not queue it again.
        o->dying_ = true;
        unlink(o);
        delete o;
    }
    pending_.clear();
}

}  // namespace vexel
