// What the Array methods share: reading and writing elements by index and the length.
#pragma once

#include <cstdint>
#include <vector>

#include "core/script/script_value.h"

namespace vexel {

class ActionInterpreter;
class ScriptObject;
struct NativeCall;

// Methods that copy elements give up (out of memory) on arrays longer than this.
constexpr int32_t kMaxArrayCopy = 1 << 22;

struct ArrayAccess {
    ActionInterpreter& e;
    ScriptObject& array;

    int32_t length() const;
    void setLength(int32_t n) const;
    ScriptValue get(int32_t i) const;
    void put(int32_t i, const ScriptValue& v) const;
    void remove(int32_t i) const;
    // Elements 0 … n − 1 into `out`; false when the array is too long to copy.
    bool read(std::vector<ScriptValue>& out) const;
};

// A new array holding `values`, or undefined when out of memory.
ScriptValue makeArray(ActionInterpreter& e, const std::vector<ScriptValue>& values);

void sortArray(NativeCall& call, bool byFields);

}  // namespace vexel
