// The global functions (class 100), Math with isNaN and isFinite (200) and
// updateAfterEvent (9).
#include <cmath>
#include <limits>
#include <string>

#include "core/script/action_interpreter.h"
#include "core/script/conversions.h"
#include "core/script/core_classes.h"
#include "core/script/number_format.h"

namespace vexel {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

enum GlobalFunction { kEscape = 0, kUnescape, kParseInt, kParseFloat, kTrace };

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isAlnum(unsigned char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

std::string escapeText(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    for (unsigned char c : in) {
        if (isAlnum(c)) {
            out += char(c);
            continue;
        }
        out += '%';
        out += "0123456789ABCDEF"[c >> 4];
        out += "0123456789ABCDEF"[c & 15];
    }
    return out;
}

// "+" becomes a space and "%" with two hexadecimal digits that byte; an invalid first digit
// drops the "%" and it, an invalid second digit drops all three.
std::string unescapeText(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '+') {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else if (i + 1 < in.size() && hexValue(in[i + 1]) < 0) {
            ++i;
        } else if (i + 2 < in.size()) {
            int high = hexValue(in[i + 1]), low = hexValue(in[i + 2]);
            if (low >= 0) out += char(high * 16 + low);
            i += 2;
        } else {
            break;
        }
    }
    return out;
}

int digitValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = (unsigned char)(c | 0x20);
    return c >= 'a' && c <= 'z' ? c - 'a' + 10 : 99;
}

bool isOctalLiteral(const std::string& t, size_t from) {
    if (from >= t.size() || t[from] != '0' || from + 1 >= t.size()) return false;
    for (size_t i = from + 1; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '7') return false;
    }
    return true;
}

double parseIntText(const std::string& t, bool hasRadix, int32_t radix) {
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    bool hexPrefix = i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X');
    if (!hasRadix) radix = hexPrefix ? 16 : isOctalLiteral(t, i) ? 8 : 10;
    if (radix < 2 || radix > 36) return kNaN;
    if (hexPrefix && radix == 16) i += 2;
    double value = 0;
    size_t start = i;
    for (; i < t.size() && digitValue((unsigned char)t[i]) < radix; ++i) value = value * radix + digitValue((unsigned char)t[i]);
    if (i == start) return kNaN;
    return negative ? -value : value;
}

double parseFloatText(const std::string& t) {
    double v = 0;
    return parseDecimal(t.data(), t.size(), v, false) ? v : kNaN;
}

double numberArg(NativeCall& call, int32_t i) {
    return i < call.argc ? toNumber(call.engine, call.arg(i)) : kNaN;
}

double mathMinMax(NativeCall& call, bool isMax) {
    if (call.argc == 0) return isMax ? -INFINITY : INFINITY;
    double a = numberArg(call, 0);
    if (call.argc == 1) return a;
    double b = numberArg(call, 1);
    if (std::isnan(a) || std::isnan(b)) return kNaN;
    if (isMax) return a > b ? a : b;
    return a >= b ? b : a;
}

double mathUnary(int index, double x) {
    switch (index) {
        case 0: return std::fabs(x);
        case 3: return std::sin(x);
        case 4: return std::cos(x);
        case 6: return std::tan(x);
        case 7: return std::exp(x);
        case 8: return std::log(x);
        case 9: return std::sqrt(x);
        case 10: return std::floor(x + 0.5);
        case 12: return std::floor(x);
        case 13: return std::ceil(x);
        case 14: return std::atan(x);
        case 15: return std::asin(x);
        case 16: return std::acos(x);
        default: return kNaN;
    }
}

}  // namespace

void globalFunctions(NativeCall& call) {
    ActionInterpreter& e = call.engine;
    if (call.index == kTrace || call.argc == 0) return;
    std::string text = toString(e, call.arg(0));
    e.chargeCopy(text.size());
    switch (call.index) {
        case kEscape: call.result = e.makeString(escapeText(text)); break;
        case kUnescape: call.result = e.makeString(unescapeText(text)); break;
        case kParseInt: {
            bool hasRadix = call.argc > 1 && !call.arg(1).isUndefined();
            int32_t radix = hasRadix ? toInt32(toNumber(e, call.arg(1))) : 10;
            call.result = ScriptValue::number(parseIntText(text, hasRadix, radix));
            break;
        }
        case kParseFloat: call.result = ScriptValue::number(parseFloatText(text)); break;
        default: break;
    }
}

enum MathIndex { kMathMin = 1, kMathMax = 2, kMathAtan2 = 5, kMathRandom = 11, kMathPow = 17,
                 kIsNaN = 18, kIsFinite = 19 };

void mathMethods(NativeCall& call) {
    switch (call.index) {
        case kMathMin:
        case kMathMax: call.result = ScriptValue::number(mathMinMax(call, call.index == kMathMax)); return;
        case kMathAtan2: call.result = ScriptValue::number(std::atan2(numberArg(call, 0), numberArg(call, 1))); return;
        case kMathPow: call.result = ScriptValue::number(std::pow(numberArg(call, 0), numberArg(call, 1))); return;
        case kMathRandom:
            call.result = ScriptValue::number(double(uint32_t(call.engine.nextRandom()) & 0x7FFFFFFF) * (1.0 / 2147483648.0));
            return;
        case kIsNaN: call.result = ScriptValue::boolean(std::isnan(numberArg(call, 0))); return;
        case kIsFinite: call.result = ScriptValue::boolean(std::isfinite(numberArg(call, 0))); return;
        default:
            if (call.index >= 0 && call.index <= 16) call.result = ScriptValue::number(mathUnary(call.index, numberArg(call, 0)));
    }
}

void updateAfterEventMethod(NativeCall& call) { call.engine.requestUpdateAfterEvent(); }

}  // namespace vexel
