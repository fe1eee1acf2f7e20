// Internals of the interpreter: contexts, try records and the helpers its files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/script/action_interpreter.h"
#include "core/script/compiled_code.h"
#include "core/script/script_function.h"
#include "core/script/script_object.h"

namespace vexel {

enum CallKind { kCallFrame = 0, kCallFunction = 1, kCallConstruct = 2 };
enum ThrowState { kNotThrowing = 0, kThrowing = 1, kReturning = 2 };

struct TryRecord {
    int32_t tryStart = 0;
    int32_t tryEnd = 0;
    int32_t catchEnd = 0;    // == tryEnd without a catch
    int32_t finallyEnd = 0;  // == catchEnd without a finally
    bool hasCatch = false;
    bool hasFinally = false;
    int32_t catchRegister = -1;
    NameAtom* catchName = nullptr;  // counted
    int32_t stackDepth = 0;
    bool finallyRunning = false;
    int pendingCompletion = kNotThrowing;
    ScriptValue pendingValue;

    bool inTry(int32_t pc) const { return pc >= tryStart && pc < tryEnd; }
    bool inTryOrCatch(int32_t pc) const { return pc >= tryStart && pc < catchEnd; }
    bool inFinally(int32_t pc) const { return pc >= catchEnd && pc < finallyEnd; }
    bool covers(int32_t pc) const { return pc >= tryStart && pc < finallyEnd; }
};

// The arguments or registers of a context. The storage is kept when the list is cleared,
// so a reused context allocates nothing, and every entry past the size is undefined, so
// growing within the storage only moves the size. Growth fails softly when out of memory.
class ValueList {
public:
    ValueList() = default;
    ValueList(const ValueList&) = delete;
    ValueList& operator=(const ValueList&) = delete;
    ~ValueList() { delete[] items_; }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    ScriptValue* data() { return items_; }
    const ScriptValue* data() const { return items_; }
    ScriptValue& operator[](size_t i) { return items_[i]; }
    const ScriptValue& operator[](size_t i) const { return items_[i]; }
    const ScriptValue* begin() const { return items_; }
    const ScriptValue* end() const { return items_ + size_; }

    void clear() {
        for (uint32_t i = 0; i < size_; ++i) items_[i].reset();
        size_ = 0;
    }
    // New entries are undefined; false when the storage could not grow.
    bool resize(size_t n) {
        if (n > capacity_ && !grow(n)) return false;
        for (size_t i = n; i < size_; ++i) items_[i].reset();
        size_ = uint32_t(n);
        return true;
    }
    bool push_back(ScriptValue&& v) {
        if (size_ == capacity_ && !grow(size_t(size_) + 1)) return false;
        items_[size_++] = std::move(v);
        return true;
    }

private:
    bool grow(size_t atLeast);

    ScriptValue* items_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

struct ActionContext {
    ActionContext* next = nullptr;
    const uint8_t* code = nullptr;
    int32_t length = 0;
    int32_t pc = 0;
    int32_t actionPc = 0;  // start of the running action (throws and returns count from it)
    ClipHandle* originalTarget = nullptr;  // counted
    ClipHandle* target = nullptr;          // counted; null with targetSet = unresolved
    bool targetSet = false;
    int callKind = kCallFrame;
    ScriptObject* activation = nullptr;  // holder
    // The scope entry kept for an activation that is made on first need; -1 for none.
    int32_t pendingActivation = -1;
    ScriptObject* callee = nullptr;      // holder
    ScriptValue thisValue;
    int version = 7;
    bool legacy = false;
    bool hasScope = false;
    ScopeChain scope;
    ConstantPool* pool = nullptr;  // counted
    std::vector<TryRecord> tryRecords;
    ValueList arguments;
    ValueList registers;  // the register file of the register form
    bool hasRegisters = false;
    int32_t stackBase = 0;
    int32_t skipCount = 0;
    bool finished = false;
    bool resultPushed = false;
    bool threwOut = false;
    ScriptValue returnValue;
    // The compiled body of a function context, its temporaries and mapped locals (after the
    // temporaries), and which of those locals are declared.
    const CompiledCode* compiled = nullptr;
    ValueList slots;
    std::vector<uint8_t> defined;

    void reset();
};

// The running list and the position of the next action, kept in locals while the inner
// loop runs and written back to the context before any full handler sees it.
struct Cursor {
    const uint8_t* code;
    int32_t length;
    int32_t pc;
};

// Decoding helpers over one action record; every read is bounds-checked.
struct OperandReader {
    const uint8_t* data;
    int32_t length;
    int32_t pos = 0;

    bool has(int32_t n) const { return pos + n <= length; }
    uint8_t u8() { return has(1) ? data[pos++] : 0; }
    uint16_t u16() {
        if (!has(2)) {
            pos = length;
            return 0;
        }
        uint16_t v = uint16_t(data[pos] | data[pos + 1] << 8);
        pos += 2;
        return v;
    }
    uint32_t u32() {
        uint32_t lo = u16();
        return lo | uint32_t(u16()) << 16;
    }
    // A NUL-terminated string; an unterminated one ends at the record's end.
    const char* string(int32_t& n) {
        const char* s = reinterpret_cast<const char*>(data + pos);
        int32_t start = pos;
        while (pos < length && data[pos] != 0) ++pos;
        n = pos - start;
        if (pos < length) ++pos;
        return s;
    }
};

// The length of the action record at `pc` of a list, or 0 when it runs past the list.
inline int32_t actionRecordLength(const uint8_t* code, int32_t length, int32_t pc) {
    if (pc < 0 || pc >= length) return 0;
    if (code[pc] < 0x80) return 1;
    if (pc + 3 > length) return 0;
    int32_t n = 3 + (code[pc + 1] | code[pc + 2] << 8);
    return pc + n <= length ? n : 0;
}

// One item of a push record, decoded with the reader's bounds (missing bytes read as 0).
struct PushItem {
    uint8_t type = 0;
    double number = 0;
    int32_t index = 0;  // register, constant index, or the boolean byte
    const char* text = nullptr;
    int32_t textLength = 0;
};
void readPushItem(OperandReader& r, PushItem& item);

// The header of a function definition (name, parameters, registers and flags) into `f`;
// returns the body's declared size.
int32_t readFunctionHeader(OperandReader& r, bool form2, NameTable& names, ScriptFunction& f,
                           std::string_view& name);

}  // namespace vexel

namespace vexel {

// The interpreter's internal routines, spread over its source files.
struct Interp {
    // interpreter_ops.cpp
    static void dispatch(ActionInterpreter& e, ActionContext& c, uint8_t code, OperandReader& r);

    // interpreter_loop.cpp: runs actions back to back while the context allows it; false
    // when not even one ran (the single-step path then ends the block).
    static bool runBurst(ActionInterpreter& e, ActionContext& c);
    // compiled_loop.cpp: runs the compiled body of a context from its position; false when
    // compiled code cannot start there.
    static bool runCompiled(ActionInterpreter& e, ActionContext& c);
    // Hands a context over to the byte interpreter for the rest of its run, moving its
    // mapped locals into the activation object where the handlers look for them.
    static void leaveCompiled(ActionInterpreter& e, ActionContext& c);
    // The compiled form of a function, made on demand; null when it runs from its bytes.
    static const CompiledCode* compiledFor(ActionInterpreter& e, ScriptFunction& f);
    // The compiled form of an action list run in a frame context, made on its second run
    // (its first when it loops) and kept while the bytes at its address stay the same; null
    // when it runs from the bytes. `code` is where the context reads the list from.
    static const CompiledCode* compiledList(ActionInterpreter& e, const uint8_t* bytes, int32_t length,
                                            int version, const uint8_t*& code);
    static void fastPush(ActionInterpreter& e, ActionContext& c, OperandReader& r);
    // Moves the top of the stack into a register (out of range: the value is dropped).
    static void popIntoRegister(ActionInterpreter& e, ActionContext& c, int32_t reg);
    // Whether the fast loops may run the context: it is on top, nothing is thrown or
    // aborted, and it has no with-entries, try records or skip count.
    static bool runsFast(const ActionInterpreter& e, const ActionContext& c) {
        return e.top_ == &c && e.throwState_ == kNotThrowing && !e.aborted_ && !c.finished &&
               c.skipCount == 0 && c.tryRecords.empty() && c.scope.withCount() == 0;
    }
    // Truth of a value, booleans and numbers without a call.
    static bool truth(ActionInterpreter& e, const ScriptValue& v);
    // Two strings joined, the copy charged to the slow-script budget.
    static ScriptValue joinStrings(ActionInterpreter& e, const ScriptString& a, const ScriptString& b);

    // interpreter_calls.cpp
    static bool invoke(ActionInterpreter& e, ScriptObject* fn, ScriptValue thisValue, int32_t argc,
                       bool construct);
    // A native function runs at once on the popped arguments.
    static void invokeNative(ActionInterpreter& e, ScriptObject* fn, ScriptValue& thisValue,
                             int32_t argc, bool construct);
    static void bindFromStack(ActionInterpreter& e, ActionContext& c, const ScriptFunction& f,
                              int32_t count);
    static void callOperation(ActionInterpreter& e, ActionContext& c, bool withObject,
                              bool construct);
    static void defineFunction(ActionInterpreter& e, ActionContext& c, OperandReader& r,
                               bool registerForm);
    static void buildArguments(ActionInterpreter& e, ScriptObject* activation, PropertySlot* slot);
    static void dropArguments(ActionInterpreter& e, ActionContext& c);
    static void popArguments(ActionInterpreter& e, int32_t argc);
    // The activation object of a function context, made now if it was left for later.
    static ScriptObject* activationOf(ActionInterpreter& e, ActionContext& c);

    // interpreter_variables.cpp
    static bool getVariable(ActionInterpreter& e, ActionContext& c, const ScriptValue& name,
                            ScriptValue& out, ScriptValue* thisOut);
    static void setVariable(ActionInterpreter& e, ActionContext& c, const ScriptValue& name,
                            const ScriptValue& value);
    static bool deleteVariable(ActionInterpreter& e, ActionContext& c, const ScriptValue& name);
    static void defineLocal(ActionInterpreter& e, ActionContext& c, const ScriptValue& name,
                            const ScriptValue& value, bool declareOnly);
    static void enumerate(ActionInterpreter& e, const ScriptValue& value);
    static bool isFunctionContext(const ActionContext& c);
    static DisplayObject* target(const ActionContext& c);
    static ScriptValue clipValue(ActionInterpreter& e, DisplayObject* clip);
    static void setTarget(ActionInterpreter& e, ActionContext& c, const char* path, size_t length);

    // interpreter_try.cpp
    static void beginTry(ActionInterpreter& e, ActionContext& c, OperandReader& r);
    static void popFinishedTries(ActionInterpreter& e, ActionContext& c);
    static bool handleThrow(ActionInterpreter& e, ActionContext& c);
    static bool handleReturn(ActionInterpreter& e, ActionContext& c);
    static void doReturn(ActionInterpreter& e, ActionContext& c);
    static void cutStack(ActionInterpreter& e, int32_t depth);
    static void storeRegister(ActionInterpreter& e, ActionContext& c, int32_t reg,
                              const ScriptValue& value);
    static ScriptValue readRegister(ActionInterpreter& e, ActionContext& c, int32_t reg);
};

}  // namespace vexel
