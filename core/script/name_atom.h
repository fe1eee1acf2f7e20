// Interned property names. Every name is stored once per engine; a name whose text is the
// canonical decimal form of a 32-bit integer also carries that integer, and every atom
// knows its ASCII lower-case form so that case-insensitive lookups compare identities.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/script/script_heap_budget.h"

namespace vexel {

class NameTable;
class ScriptString;

class NameAtom {
public:
    NameAtom(const NameAtom&) = delete;
    NameAtom& operator=(const NameAtom&) = delete;

    const char* text() const { return text_.c_str(); }
    uint32_t length() const { return uint32_t(text_.size()); }
    std::string_view view() const { return text_; }
    bool isInteger() const { return isInteger_; }
    // No '.', ':' or '/': the name is a variable, not a path.
    bool isPlain() const { return plain_; }
    int32_t integerValue() const { return integerValue_; }
    // The atom of the text with A-Z folded to lower case (this atom when there are none).
    NameAtom* lower() const { return lower_ != nullptr ? lower_ : const_cast<NameAtom*>(this); }
    uint32_t hash() const { return hash_; }

    void retain() { ++refs_; }
    void release();
    uint32_t refCount() const { return refs_; }

private:
    friend class NameTable;
    NameAtom() = default;
    ~NameAtom() = default;

    NameTable* table_ = nullptr;
    std::string text_;
    NameAtom* lower_ = nullptr;
    uint32_t refs_ = 0;
    uint32_t hash_ = 0;
    int32_t integerValue_ = 0;
    bool isInteger_ = false;
    bool plain_ = true;
    ScriptHeapCharge charge_;
};

// Equality of two names for code of `version`: identity from 7 on, lower forms below.
inline bool sameName(const NameAtom* a, const NameAtom* b, int version) {
    return a == b || (version < 7 && a->lower() == b->lower());
}

// The canonical integer form: "0", or an optional "-" and digits without a leading zero.
bool readCanonicalInteger(std::string_view text, int32_t& out);

class NameTable {
public:
    NameTable();
    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;
    ~NameTable();

    // New counted references (null only when out of memory).
    NameAtom* intern(std::string_view text);
    NameAtom* internInteger(int32_t value);
    // The atom of a string's text (UTF-8 form), cached in the string; not counted for the
    // caller, the string's cache holds it.
    NameAtom* atomOf(const ScriptString& s);

    size_t size() const { return byText_.size(); }

    // Names the engine uses directly; the table holds them for its whole life.
    NameAtom* callee;
    NameAtom* caller;
    NameAtom* prototype;
    NameAtom* thisName;
    NameAtom* superName;
    NameAtom* object;
    NameAtom* constructor;
    NameAtom* proto;
    NameAtom* arguments;
    NameAtom* constructorInternal;
    NameAtom* function;
    NameAtom* length;
    NameAtom* resolve;
    NameAtom* toStringName;
    NameAtom* valueOfName;
    NameAtom* array;
    NameAtom* global;
    NameAtom* movieClip;

private:
    friend class NameAtom;
    void remove(NameAtom* atom);
    NameAtom* make(std::string_view text);

    std::unordered_map<std::string_view, NameAtom*> byText_;
    std::unordered_map<int32_t, NameAtom*> byInteger_;
    bool destroying_ = false;
};

// A counted atom reference that releases itself.
class AtomRef {
public:
    AtomRef() = default;
    explicit AtomRef(NameAtom* adopted) : atom_(adopted) {}
    AtomRef(const AtomRef& o) : atom_(o.atom_) {
        if (atom_ != nullptr) atom_->retain();
    }
    AtomRef& operator=(const AtomRef& o) {
        if (o.atom_ != nullptr) o.atom_->retain();
        if (atom_ != nullptr) atom_->release();
        atom_ = o.atom_;
        return *this;
    }
    ~AtomRef() {
        if (atom_ != nullptr) atom_->release();
    }
    NameAtom* get() const { return atom_; }
    NameAtom* operator->() const { return atom_; }
    operator NameAtom*() const { return atom_; }

private:
    NameAtom* atom_ = nullptr;
};

}  // namespace vexel
