// The pieces a script function keeps from its definition: a private copy of its body, the
// constant pool that was current, the scope chain captured at definition and its
// parameter list. Scope chains also serve frame and call contexts of the interpreter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/script/script_string.h"
#include "core/script/script_value.h"

namespace vexel {

class NameAtom;
class ScriptObject;
struct CompiledCode;

// The strings of one constant-pool action, turned into values on first use.
class ConstantPool {
public:
    // A pool from the operand bytes; null when out of memory.
    static ConstantPool* make(const uint8_t* data, int32_t length);
    ConstantPool(const ConstantPool&) = delete;
    ConstantPool& operator=(const ConstantPool&) = delete;

    void retain() { ++refs_; }
    void release();
    // Whether the pool was made from exactly these operand bytes.
    bool matches(const uint8_t* data, int32_t length) const;
    int32_t count() const { return int32_t(offsets_.size()); }
    const char* entryText(int32_t index) const { return bytes_.data() + offsets_[size_t(index)]; }
    // The entry as a string value made with the given encoding (undefined when out of range).
    ScriptValue entry(int32_t index, bool utf8) {
        if (index >= 0 && index < count()) {
            ScriptString* s = strings_[size_t(index)];
            if (s != nullptr && s->isUtf8() == utf8) return ScriptValue::string(s);
        }
        return makeEntry(index, utf8);
    }

private:
    ConstantPool() = default;
    ~ConstantPool();
    ScriptValue makeEntry(int32_t index, bool utf8);
    std::vector<uint8_t> operand_;
    std::vector<char> bytes_;
    std::vector<uint32_t> offsets_;
    std::vector<ScriptString*> strings_;
    uint32_t refs_ = 1;
};

constexpr int kScopeChainCapacity = 16;

struct ScopeEntry {
    ScriptObject* object = nullptr;  // holder count; null for a clip entry
    ClipHandle* clip = nullptr;      // counted
    int32_t withStart = 0;           // for a with-entry: its code range
    int32_t withEnd = -1;
    bool isWith = false;
};

// At most 16 entries, outermost first; a 17th is ignored.
class ScopeChain {
public:
    ScopeChain() = default;
    ScopeChain(const ScopeChain&) = delete;
    ScopeChain& operator=(const ScopeChain&) = delete;
    ~ScopeChain() { reset(); }

    bool pushObject(ScriptObject* object);
    bool pushClip(ClipHandle* clip);
    bool pushWith(ScriptObject* object, int32_t start, int32_t end);
    // An entry for an activation object not made yet (lookups pass over it); fill() puts
    // the object in once it exists.
    bool pushPending() {
        if (isFull()) return false;
        entries_[count_++] = ScopeEntry{};
        return true;
    }
    void fill(int32_t index, ScriptObject* object);
    void pop();
    void copyFrom(const ScopeChain& other);  // with-entries become plain entries
    // As copyFrom, but the entries are not counted: the caller keeps `other` alive for as
    // long as this chain holds them (a call's context holds its function, whose captured
    // chain this is).
    void borrowFrom(const ScopeChain& other);
    void reset();

    int32_t size() const { return count_; }
    int32_t withCount() const { return withCount_; }
    const ScopeEntry& at(int32_t i) const { return entries_[i]; }
    bool isFull() const { return count_ >= kScopeChainCapacity; }

private:
    ScopeEntry entries_[kScopeChainCapacity];
    int32_t count_ = 0;
    int32_t withCount_ = 0;
    int32_t borrowed_ = 0;  // the first entries, held by the chain they were borrowed from
};

struct FunctionParameter {
    uint8_t reg = 0;           // register for the argument, 0 = none
    NameAtom* name = nullptr;  // counted
};

// Flags of the register form of function definition.
enum FunctionFlag : uint16_t {
    kPreloadThis = 0x0001,
    kSuppressThis = 0x0002,
    kPreloadArguments = 0x0004,
    kSuppressArguments = 0x0008,
    kPreloadSuper = 0x0010,
    kSuppressSuper = 0x0020,
    kPreloadRoot = 0x0040,
    kPreloadParent = 0x0080,
    kPreloadGlobal = 0x0100,
};

struct ScriptFunction {
    ScriptFunction() = default;
    ScriptFunction(const ScriptFunction&) = delete;
    ScriptFunction& operator=(const ScriptFunction&) = delete;
    ~ScriptFunction();

    std::vector<uint8_t> code;
    ConstantPool* pool = nullptr;  // counted
    ScopeChain scope;
    std::vector<FunctionParameter> parameters;
    NameAtom* name = nullptr;  // counted
    int32_t version = 7;
    uint16_t flags = 0;
    uint8_t registerCount = 0;
    bool registerForm = false;
    // Calls start with no locals in the activation object (everything suppressed or in
    // registers), so the object is only made when code needs it.
    bool emptyActivation = false;
    // The compiled body, made when the function is first called (or, without a loop,
    // called again); owned.
    CompiledCode* compiled = nullptr;
    uint32_t calls = 0;
    bool compileFailed = false;
    // The arguments cannot be seen as a list (suppressed, not preloaded) and every named
    // parameter has a register past the preloaded ones, so calls bind them straight from
    // the operand stack.
    bool argumentsInRegisters = false;
};

}  // namespace vexel
