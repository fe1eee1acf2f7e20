/*
 * Keeps a flat list of repeating script timers and runs those that have come due. A setInterval
 * call reaches intervalMethods, which sorts its arguments into callee, method name, interval and
 * extra arguments and stores them through add; clearInterval goes to remove. Each poll first
 * collects the due numbers and only then calls into the engine, because the callbacks may change
 * the list.
 */
#include "core/script/interval_list.h"

#include "core/script/action_interpreter.h"
#include "core/script/conversions.h"
#include "core/script/native_registry.h"
#include "core/script/number_format.h"
#include "core/script/script_object.h"

namespace vexel {

int32_t IntervalList::add(const ScriptValue& callee, AtomRef method, int32_t intervalMs,
                          const ScriptValue* args, int32_t argc, uint32_t nowMs) {
    if (timers_.size() >= kMaxTimers) return 0;
    Timer t;
    t.id = nextId_++;
    t.callee = callee;
    t.method = std::move(method);
    // An interval below 1 becomes 1, so -5 gives 1, and a timer just run is not due again at the
    // same nowMs.
    t.intervalMs = intervalMs < 1 ? 1 : intervalMs;
    t.dueMs = nowMs + uint32_t(t.intervalMs);
    t.args.assign(args, args + (argc > 0 ? argc : 0));
    timers_.push_back(std::move(t));
    return timers_.back().id;
}

bool IntervalList::remove(int32_t id) {
    for (size_t i = 0; i < timers_.size(); ++i) {
        if (timers_[i].id != id) continue;
        timers_.erase(timers_.begin() + long(i));
        return true;
    }
    return false;
}

void IntervalList::poll(ActionInterpreter& engine, uint32_t nowMs) {
    // A callback may add or clear timers, so each step looks the next one up by number.
    std::vector<int32_t> due;
    for (const Timer& t : timers_) {
        // The unsigned difference read as signed survives the clock wrapping: with dueMs
        // 4294967290 and nowMs 4 it is 10, so the timer is due.
        if (int32_t(nowMs - t.dueMs) >= 0) due.push_back(t.id);
    }
    for (int32_t id : due) {
        Timer* t = nullptr;
        for (Timer& candidate : timers_) {
            if (candidate.id == id) t = &candidate;
        }
        if (t == nullptr || engine.aborted()) continue;
        // Counting from nowMs means missed periods are not made up: interval 100, due at 1000 and
        // polled at 1350 gives 1450. This is set, and the fields are copied, before the call,
        // since a callback that adds or clears timers can leave t dangling.
        t->dueMs = nowMs + uint32_t(t->intervalMs);
        ScriptValue callee = t->callee;
        AtomRef method = t->method;
        std::vector<ScriptValue> args = t->args;
        ScriptValue result;
        if (!method) {
            engine.callValue(callee, ScriptValue::null(), args.data(), int32_t(args.size()), result);
        } else if (ScriptObject* object = engine.toObject(callee)) {
            engine.callMethod(object, method.get(), args.data(), int32_t(args.size()), result);
        }
    }
}

void IntervalList::mark(ObjectHeap::Marker& marker) const {
    for (const Timer& t : timers_) {
        marker.mark(t.callee);
        for (const ScriptValue& v : t.args) marker.mark(v);
    }
}

void IntervalList::reset() {
    timers_.clear();
    nextId_ = 1;
}

enum IntervalIndex { kSetInterval = 0, kClearInterval = 1 };

void intervalMethods(NativeCall& call) {
    ActionInterpreter& e = call.engine;
    if (call.index == kClearInterval) {
        if (call.argc > 0) e.intervals().remove(toInt32(toNumber(e, call.arg(0))));
        return;
    }
    if (call.index != kSetInterval || call.argc < 2 || call.arg(0).isUndefined()) return;
    ScriptObject* first = call.arg(0).asObject();
    bool isFunction = first != nullptr && first->isFunction();
    // For (f, 100, a) the interval is argument 1 and the extra arguments start at 2; for (o, "m",
    // 100, a) these are 2 and 3.
    int32_t intervalAt = isFunction ? 1 : 2;
    if (call.argc <= intervalAt) return;
    AtomRef method = isFunction ? AtomRef() : e.atomOf(call.arg(1));
    if (!isFunction && !method) return;
    int32_t interval = toInt32(toNumber(e, call.arg(intervalAt)));
    int32_t id = e.intervals().add(call.arg(0), std::move(method), interval, call.args + intervalAt + 1,
                                   call.argc - intervalAt - 1, e.milliseconds());
    if (id > 0) call.result = ScriptValue::number(id);
}

}  // namespace vexel
