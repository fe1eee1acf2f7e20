// String.split under the current rules (version 6 and later) and the legacy ones.
#include <string>

#include "core/script/action_interpreter.h"
#include "core/script/conversions.h"
#include "core/script/number_format.h"
#include "core/script/script_object.h"
#include "core/script/script_string.h"

namespace vexel {

namespace {

// Collects the pieces for both rule sets; count is the number stored so far and also the next
// array index.
struct Splitter {
    ActionInterpreter& e;
    ScriptObject* array;
    int64_t limit;
    int32_t count = 0;

    // False once the limit is reached.
    bool add(const char16_t* units, int32_t n) {
        // The limit is tested before a piece is stored, so a limit of 2 lets two pieces in and
        // refuses the third, and a zero or negative limit leaves the array empty.
        if (count >= limit || e.aborted()) return false;
        e.chargeWork(1);
        e.chargeCopy(size_t(n));
        ScriptValue v = ScriptValue::adoptString(ScriptString::fromUnits(units, size_t(n), e.utf8()));
        AtomRef index(e.names().internInteger(count++));
        array->putMember(index.get(), v);
        return true;
    }
};

void splitCurrent(Splitter& out, const ScriptString& s, const ScriptValue& separatorArg, bool hasSeparator) {
    if (!hasSeparator) {
        out.add(s.units(), s.length());
        return;
    }
    ScriptValue sepValue = toStringValue(out.e, separatorArg);
    if (!sepValue.isString()) return;
    const ScriptString& sep = *sepValue.asString();
    int32_t n = s.length(), m = sep.length();
    if (n == 0) {
        // Empty text gives one empty piece, but an empty array when the separator is empty too.
        if (m != 0) out.add(s.units(), 0);
        return;
    }
    if (m == 0) {
        // An empty separator cuts between code units, so a surrogate pair ends up as two pieces.
        for (int32_t i = 0; i < n && out.add(s.units() + i, 1); ++i) {}
        return;
    }
    int32_t from = 0;
    for (int32_t i = 0; i + m <= n;) {
        if (std::char_traits<char16_t>::compare(s.units() + i, sep.units(), size_t(m)) != 0) {
            ++i;
            continue;
        }
        if (!out.add(s.units() + from, i - from)) return;
        // Jumping over the whole separator keeps matches from overlapping: "aaa" split at "aa"
        // gives "" and "a".
        i += m;
        from = i;
    }
    // The rest after the last match is added even when it is empty, so "a," split at "," gives "a"
    // and "".
    out.add(s.units() + from, n - from);
}

void splitLegacy(Splitter& out, const ScriptString& s, const ScriptValue& separatorArg, bool hasSeparator) {
    ScriptValue sepValue = hasSeparator ? toStringValue(out.e, separatorArg) : out.e.makeString(",", 1);
    if (!sepValue.isString()) return;
    const ScriptString& sep = *sepValue.asString();
    // Only a separator of exactly one unit splits here; "a--b" with "--" stays whole, and so does
    // any text with an empty separator.
    if (sep.length() != 1) {
        out.add(s.units(), s.length());
        return;
    }
    char16_t c = sep.units()[0];
    int32_t from = 0;
    for (int32_t i = 0; i < s.length(); ++i) {
        if (s.units()[i] != c) continue;
        if (!out.add(s.units() + from, i - from)) return;
        from = i + 1;
    }
    out.add(s.units() + from, s.length() - from);
}

}  // namespace

void splitString(NativeCall& call, const ScriptString& s) {
    ActionInterpreter& e = call.engine;
    ScriptObject* array = e.newArray();
    if (array == nullptr) return;
    // The result takes hold of the array before it is filled, so an early return still hands the
    // script the pieces stored so far.
    call.result = ScriptValue::object(array);
    bool hasLimit = call.argc > 1 && !call.arg(1).isUndefined();
    Splitter out{e, array, hasLimit ? int64_t(toInt32(toNumber(e, call.arg(1)))) : INT64_MAX};
    bool hasSeparator = call.argc > 0 && !call.arg(0).isUndefined();
    if (e.version() <= 5) splitLegacy(out, s, call.arg(0), hasSeparator);
    else splitCurrent(out, s, call.arg(0), hasSeparator);
}

}  // namespace vexel
