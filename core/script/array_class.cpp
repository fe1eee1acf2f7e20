// Array (class 252).
#include "core/script/array_class.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/script/action_interpreter.h"
#include "core/script/conversions.h"
#include "core/script/core_classes.h"
#include "core/script/number_format.h"
#include "core/script/script_object.h"
#include "core/script/script_string.h"

namespace vexel {

namespace {

// Flags for the length slot that construct creates: skipped by enumeration and protected from
// delete.
constexpr uint16_t kHidden = kDontEnum | kDontDelete;

// arrayMethods, edits and copies match call.index against these values, so a name inserted in the
// middle renumbers those after it: kPush is 1 and kSortOn is 12.
enum ArrayMethod { kArrayCtor = 0, kPush, kPop, kConcat, kShift, kUnshift, kSlice, kJoin, kSplice,
                   kToString, kSort, kReverse, kSortOn };

// Turns a script position into one within 0 … length, counting negative ones from the end. With
// length 5, -2 becomes 3, -9 becomes 0 and 8 becomes 5.
int32_t clampBound(int32_t v, int32_t length) {
    if (v < 0) v = v + length < 0 ? 0 : v + length;
    return v > length ? length : v;
}

int32_t intArg(NativeCall& call, int32_t i) { return toInt32(toNumber(call.engine, call.arg(i))); }

// Fills the object made by `new`, or a fresh array when called as a plain function.
void construct(NativeCall& call) {
    ActionInterpreter& e = call.engine;
    ScriptObject* a = call.construct && call.thisObject != nullptr ? call.thisObject : e.newArray();
    if (a == nullptr) return;
    ScriptValue keep = ScriptValue::object(a);
    a->nativeTag = kTagArray;
    a->setDirect(e.names().length, ScriptValue::number(0), kHidden);
    ArrayAccess array{e, *a};
    // A single number is a length, not an element: Array(3) has length 3 and nothing stored, while
    // Array("3") and Array(3, 4) store their arguments.
    if (call.argc == 1 && call.arg(0).isNumber()) {
        a->setDirect(e.names().length, ScriptValue::number(toIntegerTruncate(call.arg(0).asNumber())), kHidden);
    } else {
        for (int32_t i = 0; i < call.argc; ++i) array.put(i, call.args[i]);
    }
    call.result = keep;
}

// join: an undefined element, or an undefined separator, writes "undefined" from version 7.
void join(NativeCall& call, ArrayAccess& array, bool commas) {
    ActionInterpreter& e = call.engine;
    // toString passes `commas`, so it ignores its arguments and joins with ",".
    std::string separator = !commas && call.argc > 0 ? toString(e, call.arg(0)) : ",";
    int32_t n = array.length();
    std::string text;
    for (int32_t i = 0; i < n && !e.aborted(); ++i) {
        // Remembered so that the charge below covers just what this round added, separator
        // included.
        size_t before = text.size();
        if (i > 0) text += separator;
        ScriptValue element = array.get(i);
        // Below version 7 an undefined element adds no text but keeps its separator, so 1,
        // undefined, 3 gives "1,,3".
        if (!element.isUndefined() || e.version() >= 7) text += toString(e, element);
        // Giving up here leaves call.result unset. The test runs after each element, so the text
        // passes the limit by one separator and element at most.
        if (text.size() > kMaxStringLength) return;
        e.chargeWork(1);
        e.chargeCopy(text.size() - before);
    }
    call.result = e.makeString(text);
}

// Flattens array arguments by one level: [1].concat([2, [3]], 4) holds 1, 2, [3] and 4. `read`
// limits each array by itself; the size test in the loop limits the running total.
void concat(NativeCall& call, ArrayAccess& array) {
    std::vector<ScriptValue> values;
    if (!array.read(values)) return;
    for (int32_t i = 0; i < call.argc; ++i) {
        ScriptObject* o = call.arg(i).asObject();
        if (o == nullptr || !o->isArray()) {
            values.push_back(call.arg(i));
        } else if (!ArrayAccess{call.engine, *o}.read(values) || values.size() > size_t(kMaxArrayCopy)) {
            return;
        }
    }
    call.result = makeArray(call.engine, values);
}

// Moves `count` elements between ranges that may overlap. The direction matters: moving down goes
// first to last and moving up goes last to first, so no element is overwritten before it has been
// read.
void shiftElements(ArrayAccess& array, int32_t from, int32_t to, int32_t count) {
    if (to < from) {
        for (int32_t i = 0; i < count; ++i) array.put(to + i, array.get(from + i));
    } else {
        for (int32_t i = count - 1; i >= 0; --i) array.put(to + i, array.get(from + i));
    }
}

// Example: splice(1, 2, x) on five elements gives start 1, count 2, items 1 and tail 2. Elements 3
// and 4 move to 2 and 3, x goes to 1, slot 4 is removed and the length becomes 4.
void splice(NativeCall& call, ArrayAccess& array) {
    if (call.argc == 0 || call.arg(0).isUndefined() || (call.argc > 1 && call.arg(1).isUndefined())) return;
    int32_t n = array.length();
    int32_t start = clampBound(intArg(call, 0), n);
    int32_t count = call.argc > 1 ? intArg(call, 1) : n - start;
    // A negative count leaves the array untouched and sets no result, while a count that is too
    // large is cut to what follows `start`.
    if (count < 0) return;
    if (count > n - start) count = n - start;
    if (n > kMaxArrayCopy) return;
    std::vector<ScriptValue> removed;
    // Copied out first, because the shift and the new items overwrite these slots.
    for (int32_t i = 0; i < count; ++i) removed.push_back(array.get(start + i));
    int32_t items = call.argc > 2 ? call.argc - 2 : 0;
    int32_t tail = n - start - count;
    call.engine.chargeCopy(size_t(tail + items) * 32);
    // The tail has to move before the new items are stored; with count 0, an item put at `start`
    // would otherwise replace an element that should stay.
    shiftElements(array, start + count, start + items, tail);
    for (int32_t i = 0; i < items; ++i) array.put(start + i, call.args[2 + i]);
    // Runs only when the array shrinks, deleting the slots past the new end.
    for (int32_t i = start + items + tail; i < n; ++i) array.remove(i);
    array.setLength(start + items + tail);
    call.result = makeArray(call.engine, removed);
}

// Sets the length explicitly in each case, since arrayMethods lets through any non-null object,
// not just arrays.
void edits(NativeCall& call, ArrayAccess& array) {
    int32_t n = array.length();
    switch (call.index) {
        case kPush:
            // Added in 64 bits so that the overflow test cannot itself overflow.
            if (int64_t(n) + call.argc > INT32_MAX) return;
            for (int32_t i = 0; i < call.argc; ++i) array.put(n + i, call.args[i]);
            array.setLength(n + call.argc);
            call.result = ScriptValue::number(n + call.argc);
            return;
        case kPop:
            if (n <= 0) return;
            call.result = array.get(n - 1);
            array.remove(n - 1);
            array.setLength(n - 1);
            return;
        case kShift:
            if (n <= 0 || n > kMaxArrayCopy) return;
            call.result = array.get(0);
            call.engine.chargeCopy(size_t(n) * 32);
            shiftElements(array, 1, 0, n - 1);
            // After the move down, the last element sits in both n - 2 and n - 1; this drops the
            // second copy.
            array.remove(n - 1);
            array.setLength(n - 1);
            return;
        case kUnshift:
            if (n > kMaxArrayCopy || int64_t(n) + call.argc > INT32_MAX) return;
            call.engine.chargeCopy(size_t(n) * 32);
            // The old elements make room first: with one argument, slots 0 and 1 move to 1 and 2
            // before slot 0 is written.
            shiftElements(array, 0, call.argc, n);
            for (int32_t i = 0; i < call.argc; ++i) array.put(i, call.args[i]);
            array.setLength(n + call.argc);
            call.result = ScriptValue::number(n + call.argc);
            return;
        default: return;
    }
}

// slice builds a new array and leaves this one alone; reverse swaps in place and returns the same
// object.
void copies(NativeCall& call, ArrayAccess& array) {
    int32_t n = array.length();
    if (call.index == kSlice) {
        int32_t start = call.argc > 0 ? clampBound(intArg(call, 0), n) : 0;
        int32_t end = call.argc > 1 ? clampBound(intArg(call, 1), n) : n;
        // Limits the range rather than the whole array, so a short slice of a very long array
        // still works. An end before the start yields an empty array.
        if (end - start > kMaxArrayCopy) return;
        std::vector<ScriptValue> values;
        for (int32_t i = start; i < end; ++i) values.push_back(array.get(i));
        call.result = makeArray(call.engine, values);
        return;
    }
    if (n > kMaxArrayCopy) return;
    for (int32_t i = 0, j = n - 1; i < j; ++i, --j) {
        // Both ends are read before either is written. With an odd length the middle element stays
        // where it is.
        ScriptValue a = array.get(i), b = array.get(j);
        array.put(i, b);
        array.put(j, a);
    }
    call.result = call.thisValue;
}

}  // namespace

int32_t ArrayAccess::length() const {
    ScriptValue v;
    array.getMember(e.names().length, v);
    // A negative length holds no elements.
    int32_t n = toInt32(toNumber(e, v));
    return n < 0 ? 0 : n;
}

void ArrayAccess::setLength(int32_t n) const { array.putMember(e.names().length, ScriptValue::number(n)); }

ScriptValue ArrayAccess::get(int32_t i) const {
    ScriptValue v;
    AtomRef index(e.names().internInteger(i));
    array.getMember(index.get(), v);
    return v;
}

void ArrayAccess::put(int32_t i, const ScriptValue& v) const {
    AtomRef index(e.names().internInteger(i));
    array.putMember(index.get(), v);
}

void ArrayAccess::remove(int32_t i) const {
    AtomRef index(e.names().internInteger(i));
    array.deleteMember(index.get());
}

// Appends without clearing `out`, which lets concat gather several arrays in one vector. After an
// abort, `out` may hold only the first elements.
bool ArrayAccess::read(std::vector<ScriptValue>& out) const {
    int32_t n = length();
    if (n > kMaxArrayCopy) return false;
    for (int32_t i = 0; i < n && !e.aborted(); ++i) {
        e.chargeWork(1);
        out.push_back(get(i));
    }
    return !e.aborted();
}

ScriptValue makeArray(ActionInterpreter& e, const std::vector<ScriptValue>& values) {
    ScriptObject* a = e.newArray();
    ScriptValue keep = ScriptValue::object(a);
    if (a == nullptr) return keep;
    ArrayAccess array{e, *a};
    for (size_t i = 0; i < values.size(); ++i) array.put(int32_t(i), values[i]);
    array.setLength(int32_t(values.size()));
    return keep;
}

// Entry point that picks the method by call.index. The constructor is handled before the null test
// because it can make its own array; push, pop, shift and unshift take the default branch.
void arrayMethods(NativeCall& call) {
    if (call.index == kArrayCtor) return construct(call);
    if (call.thisObject == nullptr) return;
    ArrayAccess array{call.engine, *call.thisObject};
    switch (call.index) {
        case kJoin:
        case kToString: join(call, array, call.index == kToString); break;
        case kConcat: concat(call, array); break;
        case kSplice: splice(call, array); break;
        case kSlice:
        case kReverse: copies(call, array); break;
        case kSort:
        case kSortOn: sortArray(call, call.index == kSortOn); break;
        default: edits(call, array); break;
    }
}

}  // namespace vexel
