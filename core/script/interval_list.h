// The script interval timers of setInterval and clearInterval: each calls a function, or a
// method of an object by name, with fixed arguments whenever its interval has passed on
// the frame driver's clock.
#pragma once

#include <cstdint>
#include <vector>

#include "core/script/name_atom.h"
#include "core/script/object_heap.h"
#include "core/script/script_value.h"

namespace vexel {

class ActionInterpreter;

class IntervalList {
public:
    // A list that scripts cannot grow past this many timers.
    static constexpr size_t kMaxTimers = 4096;

    // Adds a timer; its number (from 1), or 0 when the list is full.
    int32_t add(const ScriptValue& callee, AtomRef method, int32_t intervalMs,
                const ScriptValue* args, int32_t argc, uint32_t nowMs);
    bool remove(int32_t id);
    // Runs every timer that is due at `nowMs`, each at most once.
    void poll(ActionInterpreter& engine, uint32_t nowMs);
    void mark(ObjectHeap::Marker& marker) const;
    size_t size() const { return timers_.size(); }
    void reset();

private:
    struct Timer {
        int32_t id = 0;
        ScriptValue callee;  // the function, or the object whose method is called
        AtomRef method;      // empty for a function
        int32_t intervalMs = 0;
        uint32_t dueMs = 0;
        std::vector<ScriptValue> args;
    };
    std::vector<Timer> timers_;
    int32_t nextId_ = 1;
};

}  // namespace vexel
