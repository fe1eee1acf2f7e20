// The immutable, shared text of string values: UTF-16 code units made from movie bytes in
// the system code page (movies of version 5 and lower) or UTF-8 (version 6 and higher),
// with lazily kept caches of the byte form and of the interned name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/script/script_heap_budget.h"

namespace vexel {

class NameAtom;

// The system multi-byte code page: single bytes map to the code units 0-255, and a byte
// marked as a lead byte starts a two-byte character (code unit lead × 256 + trail).
struct CodePage {
    uint8_t leadFirst = 0;  // lead-byte range; empty when leadFirst > leadLast
    uint8_t leadLast = 0;
    bool hasLeadBytes() const { return leadFirst != 0 && leadFirst <= leadLast; }
    bool isLeadByte(uint8_t b) const { return hasLeadBytes() && b >= leadFirst && b <= leadLast; }
};

// The code page used for text of version 5 movies; single-byte unless a host sets one.
CodePage& systemCodePage();

// The longest string the engine makes; longer results count as out of memory, so a script
// that keeps doubling a string ends with undefined instead of exhausting the host.
constexpr size_t kMaxStringLength = size_t(1) << 22;

class ScriptString {
public:
    // New strings with one count, or null when out of memory.
    static ScriptString* fromBytes(const char* bytes, size_t length, bool utf8);
    static ScriptString* fromUnits(const char16_t* units, size_t count, bool utf8);
    // `copied`, when given, receives the number of code units copied.
    static ScriptString* concat(const ScriptString& a, const ScriptString& b, bool utf8,
                                size_t* copied = nullptr);

    ScriptString(const ScriptString&) = delete;
    ScriptString& operator=(const ScriptString&) = delete;

    void retain() { ++refs_; }
    void release();
    uint32_t refCount() const { return refs_; }

    const char16_t* units() const { return (base_ != nullptr ? base_->units_ : units_).data(); }
    int32_t length() const { return length_; }
    bool isEmpty() const { return length_ == 0; }
    bool isUtf8() const { return utf8_; }
    bool isAscii() const;

    // The text as bytes in its own encoding (cached) or in a chosen one.
    const std::string& bytes() const;
    std::string bytesIn(bool utf8) const;

    // The interned name of this text, cached; the cache holds one count on the atom.
    NameAtom* cachedAtom() const { return atom_; }
    void setCachedAtom(NameAtom* atom) const;

private:
    // Strings at least this long let appends share their storage.
    static constexpr int32_t kShareLength = 64;
    ScriptString() = default;
    ~ScriptString();
    // Charges the script heap with what this string's storage and byte cache now take.
    void recharge() const;

    // A string made by appending to a long string whose text ends where this one's prefix
    // ends shares that string's storage: the storage grows in place and every string on it
    // reads its own prefix, so building a string piece by piece copies each piece once.
    mutable std::u16string units_;
    ScriptString* base_ = nullptr;  // counted; the owner of the shared storage
    int32_t length_ = 0;
    mutable std::string bytes_;
    mutable NameAtom* atom_ = nullptr;
    uint32_t refs_ = 1;
    bool utf8_ = true;
    mutable bool bytesValid_ = false;
    mutable ScriptHeapCharge charge_;
};

// Byte and UTF-16 conversions of the two encodings.
void decodeText(const char* bytes, size_t length, bool utf8, std::u16string& out);
void encodeText(const char16_t* units, size_t count, bool utf8, std::string& out);

// Compares two strings by code units; a pair of different encodings is equal only when
// both are plain ASCII and orders as "greater". Returns <0, 0, >0.
int compareStrings(const ScriptString& a, const ScriptString& b);
bool equalStrings(const ScriptString& a, const ScriptString& b);

}  // namespace vexel
