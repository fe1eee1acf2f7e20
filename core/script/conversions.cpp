/*
 * Converts script values to numbers, strings, booleans and primitives, and builds equality,
 * ordering, addition, division and typeof on those conversions. Objects are reduced through
 * toPrimitive, which calls the object's own valueOf or toString, so a conversion or comparison may
 * run script code. The other inputs that steer a result are the engine's version and legacy mode,
 * read at the moment of the call; the same operands can therefore give different answers under
 * different running versions. Work on strings is reported to the engine through chargeCopy, in
 * proportion to the text handled.
 */
#include "core/script/conversions.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/script/action_interpreter.h"
#include "core/script/number_format.h"
#include "core/script/script_object.h"
#include "core/script/script_string.h"

namespace vexel {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Text that is no number yields `fallback` on the decimal path, but the radix forms, tried from
// version 6 on, yield NaN when they fail, whatever the fallback is.
double stringToNumber(ActionInterpreter& engine, const ScriptString& s, double fallback) {
    engine.chargeCopy(size_t(s.length()));  // encoded once, read every time
    const std::string& bytes = s.bytes();
    const char* text = bytes.data();
    size_t length = bytes.size();
    if (engine.version() >= 6) {
        size_t i = (length > 0 && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
        int32_t n = 0;
        if (length >= i + 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            return parseIntegerRadix(text + 2, length - 2, n, 16, true) ? n : kNaN;
        }
        // A leading zero means octal only if every later character is a digit from 0 to 7. So
        // "010" gives 8, while "08" and "0.5" drop out of the loop and are read as decimals.
        bool octal = length > i && text[i] == '0';
        for (size_t j = i + 1; octal && j < length; ++j) octal = text[j] >= '0' && text[j] <= '7';
        if (octal) return parseIntegerRadix(text, length, n, 8, true) ? n : kNaN;
    }
    double d = 0;
    // NaN never equals 0, so the last argument is true exactly when the fallback is NaN.
    return parseDecimal(text, length, d, !(fallback == 0)) ? d : fallback;
}

// Equal when both resolve to the same display object, which includes both resolving to null.
// Otherwise the target paths decide, so two different objects with one path count as equal.
bool clipsEqual(ActionInterpreter& engine, const ScriptValue& a, const ScriptValue& b) {
    DisplayObject* x = a.asClip()->resolve();
    DisplayObject* y = b.asClip()->resolve();
    if (x == y) return true;
    return clipPathOf(engine, a) == clipPathOf(engine, b);
}

// Both values must already be of the same kind, since only the kind of `a` is examined before `b`
// is read. NaN differs from itself here, and the kinds left to the default, null and undefined,
// hold a single value each.
bool sameKindEquals(ActionInterpreter& engine, const ScriptValue& a, const ScriptValue& b) {
    switch (a.kind()) {
        case ValueKind::Number: return a.asNumber() == b.asNumber();
        case ValueKind::Boolean: return a.asBoolean() == b.asBoolean();
        case ValueKind::String:
            engine.chargeCopy(size_t(a.asString()->length()));
            return equalStrings(*a.asString(), *b.asString());
        case ValueKind::Object: return a.asObject() == b.asObject();
        case ValueKind::MovieClip: return clipsEqual(engine, a, b);
        default: return true;
    }
}

}  // namespace

// Gives an empty string both for a value that is not a clip and for a clip that no longer
// resolves.
std::string clipPathOf(ActionInterpreter& engine, const ScriptValue& clip) {
    DisplayObject* d = clip.isClip() ? clip.asClip()->resolve() : nullptr;
    return d != nullptr ? engine.clips().targetPath(d, '.') : std::string();
}

// `strict` turns off the zeros that legacy mode and versions up to 6 substitute for values without
// a number, leaving NaN.
double toNumber(ActionInterpreter& engine, const ScriptValue& value, bool strict) {
    double fallback = engine.legacyMode() && !strict ? 0.0 : kNaN;
    switch (value.kind()) {
        case ValueKind::Number: return value.asNumber();
        case ValueKind::Boolean: return value.asBoolean() ? 1.0 : 0.0;
        case ValueKind::String: return stringToNumber(engine, *value.asString(), fallback);
        case ValueKind::Object: {
            ScriptValue primitive;
            if (toPrimitive(engine, value, kHintNumber, primitive) && !primitive.isObject()) {
                // Recurses once at most, as the primitive is not an object. The strict flag is
                // dropped here, so an undefined returned by valueOf becomes 0 in version 6 even
                // for a strict caller.
                return toNumber(engine, primitive, false);
            }
            return fallback;
        }
        case ValueKind::MovieClip: return fallback;
        default: return !strict && engine.version() <= 6 ? 0.0 : fallback;
    }
}

ScriptValue toStringValue(ActionInterpreter& engine, const ScriptValue& value) {
    switch (value.kind()) {
        case ValueKind::String: return value;
        case ValueKind::Number: {
            char text[kNumberTextCapacity];
            int n = formatNumber(value.asNumber(), text);
            return engine.makeString(text, size_t(n));
        }
        case ValueKind::Boolean:
            if (engine.legacyMode()) return engine.makeString(value.asBoolean() ? "1" : "0", 1);
            return value.asBoolean() ? engine.makeString("true", 4) : engine.makeString("false", 5);
        case ValueKind::Object: {
            ScriptObject* o = value.asObject();
            // A string object hands over its stored text directly, without calling a toString that
            // script may have replaced.
            if (o->nativeTag == kTagString && o->primitive.isString()) return o->primitive;
            ScriptValue result;
            engine.callMethod(o, engine.names().toStringName, nullptr, 0, result);
            if (result.isString()) return result;
            return engine.makeString(o->isFunction() ? "[type Function]" : "[type Object]");
        }
        case ValueKind::MovieClip: return engine.makeString(clipPathOf(engine, value));
        case ValueKind::Null: return engine.makeString("null", 4);
        default: return engine.version() >= 7 ? engine.makeString("undefined", 9)
                                              : engine.makeString("", 0);
    }
}

std::string toString(ActionInterpreter& engine, const ScriptValue& value) {
    ScriptValue s = toStringValue(engine, value);
    if (!s.isString()) return std::string();
    engine.chargeCopy(size_t(s.asString()->length()));
    return s.asString()->bytesIn(engine.utf8());
}

bool toBoolean(ActionInterpreter& engine, const ScriptValue& value) {
    switch (value.kind()) {
        case ValueKind::Boolean: return value.asBoolean();
        case ValueKind::Number: return value.asNumber() != 0 && !std::isnan(value.asNumber());
        case ValueKind::String: {
            // From version 7 any non-empty string is true, even "0". Before that the text goes
            // through toNumber, so "0" and "abc" are both false and "1" is true.
            if (engine.version() >= 7) return !value.asString()->isEmpty();
            double d = toNumber(engine, value);
            return d != 0 && !std::isnan(d);
        }
        case ValueKind::Object:
        case ValueKind::MovieClip: return true;
        default: return false;
    }
}

// Makes a single method call and does not try the other method when that one returns an object; it
// then returns false and leaves `out` untouched. A value without an object passes through
// unchanged.
bool toPrimitive(ActionInterpreter& engine, const ScriptValue& value, int hint, ScriptValue& out) {
    ScriptObject* o = value.asObject();
    if (o == nullptr) {
        out = value;
        return true;
    }
    // With the default hint only date objects prefer toString; the rest use valueOf.
    bool asString = hint == kHintString || (hint == kHintDefault && o->nativeTag == kTagDate);
    NameTable& names = engine.names();
    ScriptValue result;
    engine.callMethod(o, asString ? names.toStringName : names.valueOfName, nullptr, 0, result);
    if (result.isObject()) return false;
    out = std::move(result);
    return true;
}

bool looseEquals(ActionInterpreter& engine, const ScriptValue& first, const ScriptValue& second) {
    ScriptValue a = first, b = second;
    // Four rounds cover the longest chain. For an object against true, true becomes 1, the object
    // becomes its primitive, a boolean primitive becomes a number, and the fourth round compares
    // two numbers.
    for (int round = 0; round < 4; ++round) {
        if (a.kind() == b.kind()) return sameKindEquals(engine, a, b);
        if (a.isNullish() && b.isNullish()) return true;
        if ((a.isNumber() && b.isString()) || (a.isString() && b.isNumber())) {
            return toNumber(engine, a) == toNumber(engine, b);
        }
        if (a.isBoolean() || b.isBoolean()) {
            if (a.isBoolean()) a = ScriptValue::number(a.asBoolean() ? 1 : 0);
            if (b.isBoolean()) b = ScriptValue::number(b.asBoolean() ? 1 : 0);
            continue;
        }
        if (a.isObject() || b.isObject()) {
            ScriptValue pa, pb;
            if (!toPrimitive(engine, a, kHintNumber, pa) || !toPrimitive(engine, b, kHintNumber, pb)) {
                return false;
            }
            a = std::move(pa);
            b = std::move(pb);
            continue;
        }
        return false;
    }
    return false;
}

// Nothing is converted, so null and undefined differ here although looseEquals joins them.
bool strictEquals(ActionInterpreter& engine, const ScriptValue& a, const ScriptValue& b) {
    return a.kind() == b.kind() && sameKindEquals(engine, a, b);
}

// Returns 1 for less, 0 for not less and -1 for undefined, which arises when a side is NaN. An
// operand that cannot be made primitive gives 0, and if that is `a`, the method of `b` is not
// called.
int compareLess(ActionInterpreter& engine, const ScriptValue& a, const ScriptValue& b) {
    if (a.isNumber() && b.isNumber()) {
        if (std::isnan(a.asNumber()) || std::isnan(b.asNumber())) return -1;
        return a.asNumber() < b.asNumber() ? 1 : 0;
    }
    int hint = engine.version() <= 5 ? kHintNumber : kHintDefault;
    ScriptValue pa, pb;
    if (!toPrimitive(engine, a, hint, pa) || !toPrimitive(engine, b, hint, pb)) return 0;
    if (pa.isString() && pb.isString()) {
        engine.chargeCopy(size_t(pa.asString()->length()));
        return compareStrings(*pa.asString(), *pb.asString()) < 0 ? 1 : 0;
    }
    double x = toNumber(engine, pa), y = toNumber(engine, pb);
    if (std::isnan(x) || std::isnan(y)) return -1;
    return x < y ? 1 : 0;
}

const char* typeOf(ActionInterpreter& engine, const ScriptValue& value) {
    // Indexed by the numeric value of ValueKind, so the order must follow that enum.
    static const char* const kNames[] = {"number", "boolean", "string", "object",
                                         "movieclip", "null", "undefined"};
    if (value.isObject() && value.asObject()->isFunction()) return "function";
    if (value.isClip()) {
        DisplayObject* d = value.asClip()->resolve();
        if (d != nullptr && engine.clips().reportsAsObject(d)) return "object";
    }
    return kNames[int(value.kind())];
}

ScriptValue addValues(ActionInterpreter& engine, const ScriptValue& a, const ScriptValue& b) {
    // Up to version 5 a date adds as its valueOf result; later versions take its toString, so
    // adding to a date joins text.
    int hint = engine.version() <= 5 ? kHintNumber : kHintDefault;
    // An operand whose conversion fails stays an object, and the string or number conversion below
    // deals with it. One string is enough to join: 1 + "2" gives "12", while 1 + true gives 2.
    ScriptValue pa = a, pb = b, p;
    if (toPrimitive(engine, a, hint, p)) pa = std::move(p);
    if (toPrimitive(engine, b, hint, p)) pb = std::move(p);
    if (pa.isString() || pb.isString()) {
        ScriptValue sa = toStringValue(engine, pa);
        ScriptValue sb = toStringValue(engine, pb);
        if (!sa.isString() || !sb.isString()) return {};
        size_t copied = 0;
        ScriptValue joined = ScriptValue::adoptString(
            ScriptString::concat(*sa.asString(), *sb.asString(), engine.utf8(), &copied));
        engine.chargeCopy(copied);
        return joined;
    }
    return ScriptValue::number(toNumber(engine, pa) + toNumber(engine, pb));
}

ScriptValue divideValues(ActionInterpreter& engine, double a, double b) {
    if (b != 0 && !std::isnan(b)) return ScriptValue::number(a / b);
    if (engine.legacyMode()) return engine.makeString("#ERROR#", 7);
    if (a == 0 || std::isnan(a)) return ScriptValue::number(kNaN);
    // The sign comes from the dividend alone, so 1 divided by negative zero is still positive
    // infinity.
    return ScriptValue::number(a > 0 ? std::numeric_limits<double>::infinity()
                                     : -std::numeric_limits<double>::infinity());
}

// The result takes the sign of the dividend, as fmod does: -5 and 3 give -2.
double remainderOf(double a, double b) {
    if (b == 0 || std::isnan(b)) return kNaN;
    return std::fmod(a, b);
}

}  // namespace vexel
