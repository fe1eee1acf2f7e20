// String (class 251): the methods work on code units of the string form of `this`.
#include <cmath>
#include <limits>
#include <string>

#include "core/script/action_interpreter.h"
#include "core/script/case_mapping.h"
#include "core/script/conversions.h"
#include "core/script/core_classes.h"
#include "core/script/number_format.h"
#include "core/script/script_object.h"
#include "core/script/script_string.h"

namespace vexel {

namespace {

constexpr uint16_t kHidden = kDontEnum | kDontDelete;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// stringMethods picks the method by comparing call.index with these values, so the registered
// indexes must follow this order.
enum StringMethod { kStringCtor = 0, kValueOf, kToString, kToUpperCase, kToLowerCase, kCharAt,
                    kCharCodeAt, kConcat, kIndexOf, kLastIndexOf, kSlice, kSubstring, kSplit,
                    kSubstr, kFromCharCode };

// Gives undefined when the string can't be made, and an empty string for a count of zero or less.
ScriptValue unitsValue(ActionInterpreter& e, const char16_t* units, int32_t count) {
    if (count < 0) count = 0;
    return ScriptValue::adoptString(ScriptString::fromUnits(units, size_t(count), e.utf8()));
}

int32_t intArg(NativeCall& call, int32_t i) { return toInt32(toNumber(call.engine, call.arg(i))); }
// An argument passed explicitly as undefined counts as left out, so the caller's default applies.
bool given(NativeCall& call, int32_t i) { return call.argc > i && !call.arg(i).isUndefined(); }

// A negative bound counts from the end, then both are kept inside the string.
int32_t clampBound(int32_t v, int32_t length) {
    // With length 5, -2 becomes 3, -9 becomes 0 and 8 becomes 5.
    if (v < 0) v = v + length < 0 ? 0 : v + length;
    return v > length ? length : v;
}

// Start must already lie within the string, since only the end is corrected here; an end before
// the start gives an empty string.
ScriptValue range(ActionInterpreter& e, const ScriptString& s, int32_t start, int32_t end) {
    if (end < start) end = start;
    e.chargeCopy(size_t(end - start));
    return unitsValue(e, s.units() + start, end - start);
}

int32_t findForward(const ScriptString& s, const ScriptString& search, int32_t start) {
    int32_t n = s.length(), m = search.length();
    // A search text longer than s makes n - m negative, so the loop doesn't run. An empty search
    // text matches at start, unless start is past the end of s.
    for (int32_t i = start; i <= n - m; ++i) {
        if (std::char_traits<char16_t>::compare(s.units() + i, search.units(), size_t(m)) == 0) return i;
    }
    return -1;
}

int32_t findBackward(const ScriptString& s, const ScriptString& search, int32_t start) {
    int32_t m = search.length();
    for (int32_t i = start; i >= 0; --i) {
        // This keeps the comparison inside s when start leaves too little room for the search
        // text.
        if (i + m <= s.length() &&
            std::char_traits<char16_t>::compare(s.units() + i, search.units(), size_t(m)) == 0) {
            return i;
        }
    }
    return -1;
}

ScriptValue mapCase(ActionInterpreter& e, const ScriptString& s, bool upper) {
    std::u16string out(s.units(), size_t(s.length()));
    bool ascii = true;
    for (char16_t& c : out) {
        if (c > 127) ascii = false;
        // From the first unit above 127 on, the rest of the text goes through unicodeCase, later
        // ASCII units included. Each unit maps to one unit, so the length stays the same.
        c = ascii ? asciiCase(c, upper) : unicodeCase(c, upper);
    }
    e.chargeCopy(out.size());
    return unitsValue(e, out.data(), int32_t(out.size()));
}

// In version 5 and lower a code of 256 or more is two bytes of the system code page.
ScriptValue fromCharCodes(NativeCall& call) {
    ActionInterpreter& e = call.engine;
    std::u16string units;
    std::string bytes;
    for (int32_t i = 0; i < call.argc && !e.aborted(); ++i) {
        // Codes wrap to 16 bits: 65601 becomes 65, the letter A.
        uint16_t code = uint16_t(intArg(call, i));
        e.chargeWork(1);
        if (e.utf8()) {
            units += char16_t(code);
        } else {
            // The high byte goes first, the order in which decodeText joins a lead byte with its
            // trail. Two separate codes below 256 can therefore also form one character, if the
            // first is a lead byte.
            if (code >= 256) bytes += char(code >> 8);
            bytes += char(code & 0xFF);
        }
    }
    if (e.utf8()) return unitsValue(e, units.data(), int32_t(units.size()));
    return ScriptValue::adoptString(ScriptString::fromBytes(bytes.data(), bytes.size(), false));
}

void construct(NativeCall& call) {
    ActionInterpreter& e = call.engine;
    ScriptValue text = call.argc > 0 ? toStringValue(e, call.arg(0)) : e.makeString("", 0);
    // Called as a plain function, String just returns the converted text; only a constructor call
    // fills in an object.
    if (!call.construct || call.thisObject == nullptr) {
        call.result = text;
        return;
    }
    ScriptObject* self = call.thisObject;
    self->nativeTag = kTagString;
    // The length must be read before the move below, which leaves text undefined.
    if (text.isString()) self->setDirect(e.names().length, ScriptValue::number(text.asString()->length()), kHidden);
    self->primitive = std::move(text);
    call.result = call.thisValue;
}

void charMethods(NativeCall& call, const ScriptString& s) {
    // Without an argument the index is 0, the first unit.
    int32_t i = call.argc > 0 ? intArg(call, 0) : 0;
    bool inside = i >= 0 && i < s.length();
    if (call.index == kCharAt) {
        call.result = unitsValue(call.engine, inside ? s.units() + i : nullptr, inside ? 1 : 0);
    } else if (inside) {
        call.result = ScriptValue::number(s.units()[i]);
    } else {
        // A code page string gives 0 for an index past its end but NaN for a negative one; a UTF-8
        // string gives NaN for both. The encoding of the string decides this, not the version of
        // the running movie.
        call.result = ScriptValue::number(i >= 0 && !s.isUtf8() ? 0 : kNaN);
    }
}

void searchMethods(NativeCall& call, const ScriptString& s) {
    ActionInterpreter& e = call.engine;
    if (call.argc == 0) return;
    ScriptValue searchValue = toStringValue(e, call.arg(0));
    if (!searchValue.isString()) return;
    const ScriptString& search = *searchValue.asString();
    // The search is charged by the full length of s, although it copies nothing.
    e.chargeCopy(size_t(s.length()));
    if (call.index == kIndexOf) {
        int32_t start = given(call, 1) ? intArg(call, 1) : 0;
        call.result = ScriptValue::number(findForward(s, search, start < 0 ? 0 : start));
        return;
    }
    // The last position where the search text still fits: 4 for "bc" in "abcabc". It is negative
    // when the search text is longer than s, and the result is then -1.
    int32_t last = s.length() - search.length();
    int32_t start = given(call, 1) ? intArg(call, 1) : last;
    call.result = ScriptValue::number(start < 0 ? -1 : findBackward(s, search, start > last ? last : start));
}

void rangeMethods(NativeCall& call, const ScriptString& s) {
    ActionInterpreter& e = call.engine;
    if (call.argc == 0) return;
    int32_t n = s.length();
    int32_t a = intArg(call, 0);
    if (call.index == kSlice) {
        int32_t end = given(call, 1) ? intArg(call, 1) : n;
        call.result = range(e, s, clampBound(a, n), clampBound(end, n));
    } else if (call.index == kSubstr) {
        int32_t count = given(call, 1) ? intArg(call, 1) : n;
        int32_t start = clampBound(a, n);
        // Start plus count can exceed 32 bits, so the sum is formed in 64 bits and limited to
        // -n..n before it is narrowed.
        int64_t end = int64_t(start) + count;
        int32_t endBound = end > n ? n : end < -int64_t(n) ? -n : int32_t(end);
        // A negative sum counts from the end: for "hello", start 1 and count -2 give -1, which
        // becomes 4, so the result is "ell".
        call.result = range(e, s, start, clampBound(endBound, n));
    } else {
        int32_t end = given(call, 1) ? intArg(call, 1) : n;
        // Unlike in slice, negative bounds become 0 here instead of counting from the end.
        end = end < 0 ? 0 : end > n ? n : end;
        int32_t start = a < 0 ? 0 : a;
        // This must come before the swap: for "hello", bounds 9 and 2 give an empty string, while
        // 3 and 1 are swapped and give "el".
        if (start >= n) start = end = 0;
        if (end < start) std::swap(start, end);
        call.result = range(e, s, start, end);
    }
}

}  // namespace

// Declared in string_split.cpp.
void splitString(NativeCall& call, const ScriptString& s);

void stringMethods(NativeCall& call) {
    ActionInterpreter& e = call.engine;
    if (call.index == kStringCtor) return construct(call);
    if (call.index == kFromCharCode) {
        call.result = fromCharCodes(call);
        return;
    }
    ScriptObject* self = call.thisObject;
    bool wrapper = self != nullptr && self->nativeTag == kTagString && self->primitive.isString();
    // toString on an object that wraps no string leaves the result untouched, while the other
    // methods go on with the converted text.
    if (call.index == kToString && !wrapper && self != nullptr) return;
    // This value holds a count on the string, so the reference s stays valid while arguments are
    // converted.
    ScriptValue text = wrapper ? self->primitive : toStringValue(e, call.thisValue);
    if (!text.isString()) return;
    const ScriptString& s = *text.asString();
    switch (call.index) {
        case kValueOf:
        case kToString: call.result = text; break;
        case kToUpperCase:
        case kToLowerCase: call.result = mapCase(e, s, call.index == kToUpperCase); break;
        case kCharAt:
        case kCharCodeAt: charMethods(call, s); break;
        case kConcat: {
            ScriptValue out = text;
            // Arguments are converted first, so addValues gets strings on both sides. The loop
            // ends as soon as a join no longer yields a string.
            for (int32_t i = 0; i < call.argc && out.isString(); ++i) out = addValues(e, out, toStringValue(e, call.arg(i)));
            call.result = out;
            break;
        }
        case kIndexOf:
        case kLastIndexOf: searchMethods(call, s); break;
        case kSlice:
        case kSubstring:
        case kSubstr: rangeMethods(call, s); break;
        case kSplit: splitString(call, s); break;
        default: break;
    }
}

}  // namespace vexel
