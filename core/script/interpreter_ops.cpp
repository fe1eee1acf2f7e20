// Handlers of the stack, arithmetic, comparison and string opcodes, and the dispatch.
#include <cmath>
#include <cstring>

#include "core/host/host_services.h"
#include "core/script/conversions.h"
#include "core/script/number_format.h"
#include "core/script/opcode_handlers_p.h"
#include "core/script/script_string.h"

namespace vexel {

using H = OpcodeHandlers;

// The X-macro list expands to one case per opcode, each calling the op_ handler of the same name.
// Every handler gets the same three arguments: the engine, whose value stack holds the operands
// and takes results, the running context, and the reader over the operands stored with the action.
// Most handlers below need just the stack, so the other two parameters stay unnamed.
void Interp::dispatch(ActionInterpreter& e, ActionContext& c, uint8_t code, OperandReader& r) {
    switch (code) {
#define VEXEL_DISPATCH(op, name, format) \
    case op: H::op_##name(e, c, r); break;
        VEXEL_ACTION_OPCODES(VEXEL_DISPATCH)
#undef VEXEL_DISPATCH
        default: break;  // codes without an operation are skipped
    }
}

// The value leaves the stack before its conversion starts, so anything the conversion does to the
// stack happens below the operand.
double H::popNumber(ActionInterpreter& e) { return toNumber(e, e.pop()); }
void H::pushBool(ActionInterpreter& e, bool v) { e.push(ScriptValue::boolean(v)); }

namespace {

enum CountMode { kBytes, kDoubleByte, kUtf8 };

// From version 6 on, the plain and the multi-byte opcodes count alike, in UTF-8 characters. The
// flag matters up to version 5, where it chooses between single bytes and pairs of lead and trail
// byte.
CountMode modeFor(const ActionInterpreter& e, bool multiByte) {
    if (e.version() >= 6) return kUtf8;
    return multiByte ? kDoubleByte : kBytes;
}

// Byte offsets of every character of `s` in the counting mode, plus the end.
void charOffsets(ActionInterpreter& e, const std::string& s, CountMode mode,
                 std::vector<uint32_t>& out) {
    // The whole scan is charged before it runs. The vector is cleared next, so a caller may pass
    // one that was used before.
    e.chargeCopy(s.size());
    out.clear();
    for (size_t i = 0; i < s.size();) {
        out.push_back(uint32_t(i));
        uint8_t b = uint8_t(s[i]);
        size_t n = 1;
        // A lead byte that ends the string has no partner and counts as a character of its own,
        // which keeps the offsets inside the string.
        if (mode == kDoubleByte && systemCodePage().isLeadByte(b) && i + 1 < s.size()) n = 2;
        if (mode == kUtf8 && b >= 0xC0) {
            // The lead byte announces the length, and the loop cuts it at the first byte that is
            // missing or no continuation byte; setting n to k also ends the loop. For E2 82 41 the
            // announced 3 becomes 2, so 41 starts the next character. A stray continuation byte,
            // below C0, counts as one character.
            n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            for (size_t k = 1; k < n; ++k) {
                if (i + k >= s.size() || (uint8_t(s[i + k]) & 0xC0) != 0x80) n = k;
            }
        }
        i += n;
    }
    // The closing offset gives n characters n + 1 entries, so the end of the last one can be
    // looked up like the others. An empty string yields the single entry 0.
    out.push_back(uint32_t(s.size()));
}

void stringLengthOp(ActionInterpreter& e, bool multiByte) {
    std::string s = toString(e, e.pop());
    std::vector<uint32_t> offsets;
    charOffsets(e, s, modeFor(e, multiByte), offsets);
    // The closing offset is no character, hence the subtraction; an empty string gives 0.
    e.push(ScriptValue::number(double(offsets.size() - 1)));
}

void substringOp(ActionInterpreter& e, bool multiByte) {
    // The operands come off in reverse: count on top, then the start, then the string.
    int64_t count = toIntegerTruncate(toNumber(e, e.pop()));
    // Scripts count characters from 1, the offsets from 0. Widening to 64 bits before the
    // subtraction keeps the lowest start from wrapping round.
    int64_t start = int64_t(toIntegerTruncate(toNumber(e, e.pop()))) - 1;
    std::string s = toString(e, e.pop());
    std::vector<uint32_t> offsets;
    charOffsets(e, s, modeFor(e, multiByte), offsets);
    int64_t length = int64_t(offsets.size()) - 1;
    // A start before the string moves to its first character without shortening the count: start 0
    // and count 2 on "abcde" give "ab". A start beyond the end gives an empty result.
    start = start < 0 ? 0 : (start > length ? length : start);
    // A negative count means the rest of the string, and so does one that is too large. For
    // "hello" with start 2 and count 10, start is 1 and count becomes 4, which gives "ello".
    if (count < 0 || count > length - start) count = length - start;
    // Both indexes lie between 0 and length after the clamping, and offsets has an entry for
    // length itself. The cut therefore never splits a character.
    uint32_t from = offsets[size_t(start)], to = offsets[size_t(start + count)];
    e.push(e.makeString(s.data() + from, to - from));
}

uint32_t firstCode(ActionInterpreter& e, const std::string& s, bool multiByte) {
    // An empty string has code 0, the code that codeToCharOp turns back into an empty string.
    if (s.empty()) return 0;
    uint8_t b = uint8_t(s[0]);
    if (e.version() >= 6) {
        std::u16string units;
        decodeText(s.data(), s.size(), true, units);
        // The result is a single UTF-16 unit, so a character that needs a surrogate pair yields
        // the first half alone.
        return units.empty() ? 0 : units[0];
    }
    // The lead byte becomes the high half: 82 A0 gives 130 * 256 + 160 = 33440. A lead byte
    // without a partner falls through and yields its own value.
    if (multiByte && systemCodePage().isLeadByte(b) && s.size() > 1) return b * 256u + uint8_t(s[1]);
    return b;
}

void codeToCharOp(ActionInterpreter& e, bool multiByte) {
    uint32_t code = uint32_t(toIntegerTruncate(toNumber(e, e.pop())));
    std::string out;
    if (e.version() >= 6) {
        // Codes wrap at 16 bits: 65601 is 0x10041 and gives 0x41, "A". A unit of 0 leaves the
        // string empty instead of adding a zero character.
        char16_t unit = char16_t(code & 0xFFFF);
        if (unit != 0) encodeText(&unit, 1, true, out);
    } else if (multiByte && (code & 0xFFFF) >= 256) {
        // The high byte goes first, the order in which firstCode reads a pair. Multi-byte codes
        // below 256 take the single-byte branch that follows.
        out += char((code >> 8) & 0xFF);
        out += char(code & 0xFF);
    } else if ((code & 0xFF) != 0) {
        // Just the low byte counts here, so the plain opcode turns 321, which is 0x141, into the
        // byte 0x41.
        out += char(code & 0xFF);
    }
    e.push(e.makeString(out));
}

// Versions 5 and lower compare characters (a lead and trail byte as one, other bytes
// sign-extended); later versions compare code units.
int compareForOpcode(ActionInterpreter& e, const ScriptValue& a, const ScriptValue& b) {
    // Both operands are converted before either is examined. Callers may use nothing but the sign
    // of the result, as its size differs between the return paths.
    ScriptValue sa = toStringValue(e, a), sb = toStringValue(e, b);
    // Without two strings there is nothing to order, and 0 makes the equality opcode push true and
    // the other two false.
    if (!sa.isString() || !sb.isString()) return 0;
    if (e.version() >= 6) {
        const ScriptString& x = *sa.asString();
        const ScriptString& y = *sb.asString();
        int32_t n = x.length() < y.length() ? x.length() : y.length();
        // The length of the shorter string is the most the loop can compare, and it is charged in
        // full even when the first units differ.
        e.chargeCopy(size_t(n));
        for (int32_t i = 0; i < n; ++i) {
            if (x.units()[i] != y.units()[i]) return x.units()[i] < y.units()[i] ? -1 : 1;
        }
        // The common part is equal, so the shorter string sorts first and equal lengths give 0.
        return x.length() - y.length();
    }
    std::string x = sa.asString()->bytesIn(false), y = sb.asString()->bytesIn(false);
    e.chargeCopy(x.size() + y.size());
    size_t i = 0, j = 0;
    // Takes one character and moves the index past it, by two for a pair and by one otherwise. The
    // caller must make sure that the index is inside the string.
    auto next = [](const std::string& s, size_t& k) {
        uint8_t b = uint8_t(s[k++]);
        if (systemCodePage().isLeadByte(b) && k < s.size()) return uint16_t(b << 8 | uint8_t(s[k++]));
        // Sign extension puts high single bytes above the pairs: E9 becomes FFE9, which is greater
        // than the pair 82A0, while 41 stays 0041.
        return uint16_t(int16_t(int8_t(b)));
    };
    while (i < x.size() && j < y.size()) {
        // Each string has its own index, because a pair on one side may face a single byte on the
        // other.
        uint16_t p = next(x, i), q = next(y, j);
        if (p != q) return p < q ? -1 : 1;
    }
    // At least one string is used up here. Characters left in x give 1, characters left in y give
    // -1, and 0 means that both ended together.
    return (i < x.size()) - (j < y.size());
}

// Comparisons have three outcomes: 1 is true, 0 is false, and a negative result means that the
// operands have no order, which is pushed as undefined.
void pushCompare(ActionInterpreter& e, int result) {
    if (result < 0) e.push(ScriptValue());
    else e.push(ScriptValue::boolean(result == 1));
}

int32_t popInt32(ActionInterpreter& e) { return toInt32(toNumber(e, e.pop())); }

}  // namespace

// Moving pc to the end leaves no action to run. Unlike doReturn, this doesn't mark the context
// finished or set a return value.
void H::op_end(ActionInterpreter&, ActionContext& c, OperandReader&) { c.pc = c.length; }

void H::op_add(ActionInterpreter& e, ActionContext&, OperandReader&) {
    // The right operand lies on top and must be popped first. Declarators of one statement are
    // initialized from left to right, so the order is fixed here and in the binary handlers below;
    // with it, pushing 5 and then 2 subtracts to 3.
    double b = popNumber(e), a = popNumber(e);
    e.push(ScriptValue::number(a + b));
}
void H::op_subtract(ActionInterpreter& e, ActionContext&, OperandReader&) {
    double b = popNumber(e), a = popNumber(e);
    e.push(ScriptValue::number(a - b));
}
void H::op_multiply(ActionInterpreter& e, ActionContext&, OperandReader&) {
    double b = popNumber(e), a = popNumber(e);
    e.push(ScriptValue::number(a * b));
}
void H::op_divide(ActionInterpreter& e, ActionContext&, OperandReader&) {
    double b = popNumber(e), a = popNumber(e);
    // divideValues returns a finished script value and not a double, so it is pushed as it comes.
    e.push(divideValues(e, a, b));
}
void H::op_modulo(ActionInterpreter& e, ActionContext&, OperandReader&) {
    double b = popNumber(e), a = popNumber(e);
    e.push(ScriptValue::number(remainderOf(a, b)));
}
void H::op_numericEquals(ActionInterpreter& e, ActionContext&, OperandReader&) {
    // NaN is unequal to everything, itself included, so a NaN on either side pushes false.
    double b = popNumber(e), a = popNumber(e);
    pushBool(e, a == b);
}
// A NaN operand makes the result false, whether or not the operands needed conversion.
void H::op_numericLess(ActionInterpreter& e, ActionContext&, OperandReader&) {
    double b = popNumber(e), a = popNumber(e);
    pushBool(e, a < b);
}
void H::op_logicalAnd(ActionInterpreter& e, ActionContext&, OperandReader&) {
    // Both operands are popped and converted before they are combined. Nothing is short-circuited,
    // so the stack shrinks by the same amount whatever the first value is.
    bool b = toBoolean(e, e.pop()), a = toBoolean(e, e.pop());
    pushBool(e, a && b);
}
void H::op_logicalOr(ActionInterpreter& e, ActionContext&, OperandReader&) {
    bool b = toBoolean(e, e.pop()), a = toBoolean(e, e.pop());
    pushBool(e, a || b);
}
void H::op_logicalNot(ActionInterpreter& e, ActionContext&, OperandReader&) {
    pushBool(e, !toBoolean(e, e.pop()));
}
void H::op_stringEquals(ActionInterpreter& e, ActionContext&, OperandReader&) {
    ScriptValue b = e.pop(), a = e.pop();
    pushBool(e, compareForOpcode(e, a, b) == 0);
}
void H::op_stringLess(ActionInterpreter& e, ActionContext&, OperandReader&) {
    ScriptValue b = e.pop(), a = e.pop();
    pushBool(e, compareForOpcode(e, a, b) < 0);
}
void H::op_stringGreater(ActionInterpreter& e, ActionContext&, OperandReader&) {
    ScriptValue b = e.pop(), a = e.pop();
    pushBool(e, compareForOpcode(e, a, b) > 0);
}
void H::op_stringLength(ActionInterpreter& e, ActionContext&, OperandReader&) { stringLengthOp(e, false); }
void H::op_mbStringLength(ActionInterpreter& e, ActionContext&, OperandReader&) { stringLengthOp(e, true); }
void H::op_substring(ActionInterpreter& e, ActionContext&, OperandReader&) { substringOp(e, false); }
void H::op_mbSubstring(ActionInterpreter& e, ActionContext&, OperandReader&) { substringOp(e, true); }
void H::op_charToCode(ActionInterpreter& e, ActionContext&, OperandReader&) {
    e.push(ScriptValue::number(firstCode(e, toString(e, e.pop()), false)));
}
void H::op_mbCharToCode(ActionInterpreter& e, ActionContext&, OperandReader&) {
    e.push(ScriptValue::number(firstCode(e, toString(e, e.pop()), true)));
}
void H::op_codeToChar(ActionInterpreter& e, ActionContext&, OperandReader&) { codeToCharOp(e, false); }
void H::op_mbCodeToChar(ActionInterpreter& e, ActionContext&, OperandReader&) { codeToCharOp(e, true); }
void H::op_stringConcat(ActionInterpreter& e, ActionContext&, OperandReader&) {
    // Both operands leave the stack before the check, so the failing path also replaces two values
    // by one.
    ScriptValue b = toStringValue(e, e.pop()), a = toStringValue(e, e.pop());
    if (!a.isString() || !b.isString()) {
        e.push(ScriptValue());
        return;
    }
    // concat reports through this variable how much it copied, so the charge can only follow the
    // concatenation.
    size_t copied = 0;
    e.push(ScriptValue::adoptString(
        ScriptString::concat(*a.asString(), *b.asString(), e.utf8(), &copied)));
    e.chargeCopy(copied);
}
void H::op_pop(ActionInterpreter& e, ActionContext&, OperandReader&) { e.pop(); }
void H::op_toInteger(ActionInterpreter& e, ActionContext&, OperandReader&) {
    e.push(ScriptValue::number(toIntegerTruncate(popNumber(e))));
}
void H::op_toNumber(ActionInterpreter& e, ActionContext&, OperandReader&) {
    // A number on top stays where it is, which saves a pop and a push. The size test comes first
    // because an empty stack has no top to look at.
    if (e.stackSize() > 0 && e.stackTop().isNumber()) return;
    e.push(ScriptValue::number(popNumber(e)));
}
void H::op_toString(ActionInterpreter& e, ActionContext&, OperandReader&) {
    e.push(toStringValue(e, e.pop()));
}
void H::op_typedAdd(ActionInterpreter& e, ActionContext&, OperandReader&) {
    // The operands are passed on unconverted, unlike in op_add, so that addValues still sees their
    // types.
    ScriptValue b = e.pop(), a = e.pop();
    e.push(addValues(e, a, b));
}
void H::op_typedLess(ActionInterpreter& e, ActionContext&, OperandReader&) {
    ScriptValue b = e.pop(), a = e.pop();
    pushCompare(e, compareLess(e, a, b));
}
void H::op_typedGreater(ActionInterpreter& e, ActionContext&, OperandReader&) {
    ScriptValue b = e.pop(), a = e.pop();
    // Greater is less with the operands exchanged: for a = 5 and b = 3 it asks whether 3 < 5.
    // Negating a < b would instead turn equal operands into true and lose the undefined outcome.
    pushCompare(e, compareLess(e, b, a));
}
void H::op_typedEquals(ActionInterpreter& e, ActionContext&, OperandReader&) {
    ScriptValue b = e.pop(), a = e.pop();
    // Up to version 5 both sides are first reduced to primitives with the number hint. An operand
    // whose reduction fails keeps its value and is compared as it is.
    if (e.version() <= 5) {
        ScriptValue p;
        if (toPrimitive(e, a, kHintNumber, p)) a = std::move(p);
        if (toPrimitive(e, b, kHintNumber, p)) b = std::move(p);
    }
    pushBool(e, looseEquals(e, a, b));
}
void H::op_strictEquals(ActionInterpreter& e, ActionContext&, OperandReader&) {
    ScriptValue b = e.pop(), a = e.pop();
    pushBool(e, vexel::strictEquals(e, a, b));
}
void H::op_duplicate(ActionInterpreter& e, ActionContext&, OperandReader&) {
    // An empty stack stays empty. The copy of the top is complete before push changes the stack.
    if (e.stackSize() > 0) e.push(ScriptValue(e.stackTop()));
}
void H::op_swap(ActionInterpreter& e, ActionContext&, OperandReader&) {
    ScriptValue b = e.pop(), a = e.pop();
    // The former top goes back first and so ends up below the other value.
    e.push(std::move(b));
    e.push(std::move(a));
}
void H::op_increment(ActionInterpreter& e, ActionContext&, OperandReader&) {
    e.push(ScriptValue::number(popNumber(e) + 1));
}
void H::op_decrement(ActionInterpreter& e, ActionContext&, OperandReader&) {
    e.push(ScriptValue::number(popNumber(e) - 1));
}
void H::op_bitAnd(ActionInterpreter& e, ActionContext&, OperandReader&) {
    int32_t b = popInt32(e), a = popInt32(e);
    e.push(ScriptValue::number(a & b));
}
void H::op_bitOr(ActionInterpreter& e, ActionContext&, OperandReader&) {
    int32_t b = popInt32(e), a = popInt32(e);
    e.push(ScriptValue::number(a | b));
}
void H::op_bitXor(ActionInterpreter& e, ActionContext&, OperandReader&) {
    int32_t b = popInt32(e), a = popInt32(e);
    e.push(ScriptValue::number(a ^ b));
}
void H::op_shiftLeft(ActionInterpreter& e, ActionContext&, OperandReader&) {
    int32_t b = popInt32(e), a = popInt32(e);
    // The shift is done unsigned, so moving bits into the sign is well defined, and the cast back
    // brings the sign in: 1 shifted by 31 gives -2147483648. The mask limits the count to 0 to 31,
    // so 33 shifts by 1.
    e.push(ScriptValue::number(int32_t(uint32_t(a) << (b & 31))));
}
void H::op_shiftRight(ActionInterpreter& e, ActionContext&, OperandReader&) {
    int32_t b = popInt32(e), a = popInt32(e);
    // Shifting the signed value keeps its sign: -8 by 1 gives -4.
    e.push(ScriptValue::number(a >> (b & 31)));
}
void H::op_shiftRightUnsigned(ActionInterpreter& e, ActionContext&, OperandReader&) {
    int32_t b = popInt32(e), a = popInt32(e);
    // The left operand is read as unsigned, and the double holds results above the signed range:
    // -1 shifted by 0 gives 4294967295.
    e.push(ScriptValue::number(double(uint32_t(a) >> (b & 31))));
}
void H::op_typeOf(ActionInterpreter& e, ActionContext&, OperandReader&) {
    const char* name = vexel::typeOf(e, e.pop());
    e.push(e.makeString(name, std::strlen(name)));
}
void H::op_random(ActionInterpreter& e, ActionContext&, OperandReader&) {
    int32_t n = toIntegerTruncate(popNumber(e));
    // The test keeps zero and negative limits away from the remainder and answers them with 0. A
    // positive limit is itself never reached: 10 gives at most 9.
    e.push(ScriptValue::number(n <= 0 ? 0 : e.nextRandom() % n));
}
void H::op_getTimer(ActionInterpreter& e, ActionContext&, OperandReader&) {
    // The mask keeps 31 bits, so the result is never negative and starts again from 0 after about
    // 24.8 days.
    e.push(ScriptValue::number(double((e.milliseconds() - e.playerStart_) & 0x7FFFFFFF)));
}
void H::op_trace(ActionInterpreter& e, ActionContext&, OperandReader&) {
    // The value is popped and converted even when there is no host, so the stack ends the same way
    // in both cases.
    std::string text = vexel::toString(e, e.pop());
    // Text cut short because the scripts were stopped while it was made is not traced.
    if (e.host() != nullptr && !e.aborted()) e.host()->trace(text.c_str());
}
void H::op_strictModeMarker(ActionInterpreter&, ActionContext&, OperandReader&) {}

// One push action can carry many items. Each pass reads at least a type byte, which moves the
// reader on towards the end.
void H::op_push(ActionInterpreter& e, ActionContext& c, OperandReader& r) {
    while (r.has(1)) pushOne(e, c, r);
}

// Decodes one item without touching the engine; pushOne turns the result into a value. The type
// byte decides how many bytes follow, and an unknown type reads no more than that byte.
void readPushItem(OperandReader& r, PushItem& item) {
    item = PushItem{};
    item.type = r.u8();
    switch (item.type) {
        case kPushString: item.text = r.string(item.textLength); break;
        case kPushFloat: {
            // The bits are copied and not cast through a pointer, which the aliasing rules forbid.
            // The float is then widened, so 0.1 arrives as about 0.100000001.
            uint32_t bits = r.u32();
            float f;
            std::memcpy(&f, &bits, 4);
            item.number = f;
            break;
        }
        case kPushRegister:
        case kPushBoolean:
        case kPushConstant8: item.index = r.u8(); break;
        case kPushDouble: {
            // The high word of a double is stored first: 1.0 is 3FF00000 followed by 00000000. The
            // two reads stand in separate statements because their order within one expression
            // would not be fixed.
            uint64_t high = r.u32();
            uint64_t bits = high << 32 | r.u32();
            std::memcpy(&item.number, &bits, 8);
            break;
        }
        // The cast gives the bits their sign, so FFFFFFFF becomes -1 and not 4294967295.
        case kPushInteger: item.number = int32_t(r.u32()); break;
        case kPushConstant16: item.index = r.u16(); break;
        default: break;
    }
}

void H::pushOne(ActionInterpreter& e, ActionContext& c, OperandReader& r) {
    PushItem item;
    readPushItem(r, item);
    switch (item.type) {
        case kPushString: e.push(e.literalString(item.text, size_t(item.textLength))); break;
        case kPushFloat:
        case kPushDouble:
        case kPushInteger: e.push(ScriptValue::number(item.number)); break;
        case kPushNull: e.push(ScriptValue::null()); break;
        case kPushRegister: e.push(Interp::readRegister(e, c, item.index)); break;
        case kPushBoolean: e.push(ScriptValue::boolean(item.index != 0)); break;
        case kPushConstant8:
        case kPushConstant16:
            // Without a constant pool the item still pushes undefined, so later actions find the
            // expected number of values.
            e.push(c.pool != nullptr ? c.pool->entry(item.index, e.utf8()) : ScriptValue());
            break;
        default: e.push(ScriptValue()); break;  // undefined, and unknown types
    }
}

}  // namespace vexel
