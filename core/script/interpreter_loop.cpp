// The interpreter's inner loop: while a context has no with-entries, try records, pending
// throw or skip count, actions run here back to back, the common ones without leaving the
// loop and with number fast paths; every other action goes through the full dispatch.
#include <cmath>
#include <cstring>

#include "core/script/action_interpreter_p.h"
#include "core/script/conversions.h"
#include "core/script/opcode_handlers_p.h"
#include "core/script/script_string.h"

namespace vexel {

namespace {

constexpr uint8_t kLogicalNot = 0x12;
constexpr uint8_t kPop = 0x17;
constexpr uint8_t kBranchIfTrue = 0x9D;

double fastNumber(ActionInterpreter& e, const ScriptValue& v) {
    return v.isNumber() ? v.asNumber() : toNumber(e, v);
}

void branchTo(Cursor& c, int32_t offset) {
    int64_t target = int64_t(c.pc) + offset;
    c.pc = target < 0 || target > c.length ? c.length : int32_t(target);
}

// A comparison result followed by logical nots and a branch takes the branch directly: one
// not inverts, two cancel, and the branch consumes the boolean. Returns the actions consumed.
int32_t fuseBoolean(ActionInterpreter& e, Cursor& c, bool value) {
    int32_t consumed = 0;
    while (consumed < 2 && c.pc < c.length && c.code[c.pc] == kLogicalNot) {
        ++c.pc;
        ++consumed;
    }
    if (consumed == 1) value = !value;
    int32_t n = actionRecordLength(c.code, c.length, c.pc);
    if (n > 0 && c.code[c.pc] == kBranchIfTrue) {
        int32_t offset = n >= 5 ? int16_t(c.code[c.pc + 3] | c.code[c.pc + 4] << 8) : 0;
        c.pc += n;
        if (value) branchTo(c, offset);
        return consumed + 1;
    }
    e.push(ScriptValue::boolean(value));
    return consumed;
}

// Two numbers on top of the stack, read in place; false otherwise.
bool topNumbers(ActionInterpreter& e, double& a, double& b) {
    if (e.stackSize() < 2 || !e.stackTop().isNumber() || !e.stackTop(1).isNumber()) return false;
    b = e.stackTop().asNumber();
    a = e.stackTop(1).asNumber();
    e.dropNumbers(2);
    return true;
}

int32_t numberCompare(ActionInterpreter& e, Cursor& c, uint8_t op) {
    int result;
    double x, y;
    if (topNumbers(e, x, y)) {
        if (op == 0x67) std::swap(x, y);
        result = std::isnan(x) || std::isnan(y) ? -1 : (x < y ? 1 : 0);
    } else {
        ScriptValue b = e.pop(), a = e.pop();
        result = op == 0x67 ? compareLess(e, b, a) : compareLess(e, a, b);
    }
    if (result < 0) {
        e.push(ScriptValue());
        return 0;
    }
    return fuseBoolean(e, c, result == 1);
}

void arithmetic(ActionInterpreter& e, uint8_t op) {
    if (e.stackSize() >= 2 && e.stackTop().isNumber() && e.stackTop(1).isNumber()) {
        double b = e.stackTop().asNumber();
        ScriptValue& a = e.stackTop(1);
        double r = op == 0x0A ? a.asNumber() + b : op == 0x0B ? a.asNumber() - b : a.asNumber() * b;
        e.dropNumbers(1);
        a.setNumber(r);
        return;
    }
    double b = OpcodeHandlers::popNumber(e), a = OpcodeHandlers::popNumber(e);
    e.push(ScriptValue::number(op == 0x0A ? a + b : op == 0x0B ? a - b : a * b));
}

void typedAdd(ActionInterpreter& e) {
    if (e.stackSize() >= 2 && e.stackTop().isNumber() && e.stackTop(1).isNumber()) {
        double b = e.stackTop().asNumber();
        e.dropNumbers(1);
        e.stackTop().setNumber(e.stackTop().asNumber() + b);
        return;
    }
    ScriptValue b = e.pop(), a = e.pop();
    if (a.isString() && b.isString()) {
        e.push(Interp::joinStrings(e, *a.asString(), *b.asString()));
        return;
    }
    e.push(addValues(e, a, b));
}

void stepNumber(ActionInterpreter& e, double delta) {
    if (e.stackSize() > 0 && e.stackTop().isNumber()) {
        e.stackTop().setNumber(e.stackTop().asNumber() + delta);
        return;
    }
    e.push(ScriptValue::number(OpcodeHandlers::popNumber(e) + delta));
}

// storeRegister, moving the value when a pop follows (that pop is consumed).
int32_t storeAndPop(ActionInterpreter& e, ActionContext& c, Cursor& cur, OperandReader& r) {
    int32_t reg = r.u8();
    if (cur.pc < cur.length && cur.code[cur.pc] == kPop && e.stackSize() > 0) {
        ++cur.pc;
        Interp::popIntoRegister(e, c, reg);
        return 1;
    }
    Interp::storeRegister(e, c, reg, e.stackSize() > 0 ? e.stackTop() : ScriptValue());
    return 0;
}

// Member get and set on an object value with a string name, the common form; anything else
// takes the full handler.
bool objectGet(ActionInterpreter& e) {
    if (e.stackSize() < 2 || !e.stackTop(1).isObject() || !e.stackTop().isString()) return false;
    NameAtom* atom = e.atomOfString(*e.stackTop().asString());
    if (atom == nullptr) return false;
    ScriptValue name = e.pop(), object = e.pop();
    ScriptValue value;
    object.asObject()->getMember(atom, value);
    e.push(std::move(value));
    return true;
}

bool objectSet(ActionInterpreter& e) {
    if (e.stackSize() < 3 || !e.stackTop(2).isObject() || !e.stackTop(1).isString()) return false;
    NameAtom* atom = e.atomOfString(*e.stackTop(1).asString());
    if (atom == nullptr) return false;
    ScriptValue value = e.pop(), name = e.pop(), object = e.pop();
    ScriptObject* o = object.asObject();
    if (o->clip() != nullptr && e.clips().setClipProperty(o->clip(), atom, value)) return true;
    o->putMember(atom, value, true);
    return true;
}

// The slot of a plain name in the activation object when that object is the first entry of
// the search list, as it is for the locals of a function; else null.
PropertySlot* localSlot(ActionInterpreter& e, ActionContext& c, const ScriptValue& name) {
    if (c.activation == nullptr || c.legacy || !c.hasScope || e.version() <= 5 || !name.isString()) {
        return nullptr;
    }
    int32_t inner = c.scope.size() - 1;
    if (inner < 0 || (inner == 1 && c.targetSet) || c.scope.at(inner).object != c.activation) return nullptr;
    NameAtom* atom = e.atomOfString(*name.asString());
    if (atom == nullptr || !atom->isPlain() || atom->length() == 0) return nullptr;
    return c.activation->plainSlot(atom);
}

bool localGet(ActionInterpreter& e, ActionContext& c) {
    if (e.stackSize() < 1) return false;
    PropertySlot* slot = localSlot(e, c, e.stackTop());
    if (slot == nullptr) return false;
    e.stackTop() = slot->value;
    return true;
}

bool localSet(ActionInterpreter& e, ActionContext& c) {
    if (e.stackSize() < 2) return false;
    PropertySlot* slot = localSlot(e, c, e.stackTop(1));
    if (slot == nullptr || (slot->flags & kReadOnly)) return false;
    slot->value = e.pop();
    slot->flags &= uint16_t(~kVisibleUpTo5);
    e.pop();
    return true;
}

}  // namespace

bool Interp::truth(ActionInterpreter& e, const ScriptValue& v) {
    if (v.isBoolean()) return v.asBoolean();
    if (v.isNumber()) return v.asNumber() != 0 && !std::isnan(v.asNumber());
    return toBoolean(e, v);
}

ScriptValue Interp::joinStrings(ActionInterpreter& e, const ScriptString& a, const ScriptString& b) {
    size_t copied = 0;
    ScriptValue joined = ScriptValue::adoptString(ScriptString::concat(a, b, e.utf8(), &copied));
    e.chargeCopy(copied);
    return joined;
}

void Interp::popIntoRegister(ActionInterpreter& e, ActionContext& c, int32_t reg) {
    ScriptValue* file = c.hasRegisters ? c.registers.data() : e.registers_;
    size_t count = c.hasRegisters ? c.registers.size() : 4;
    if (reg >= 0 && size_t(reg) < count) file[reg] = e.pop();
    else e.pop();
}

// Push with the stack grown once for the whole record (every item takes at least one byte)
// and registers, numbers and pool entries written straight into their stack slots.
void Interp::fastPush(ActionInterpreter& e, ActionContext& c, OperandReader& r) {
    while (e.stackSize_ + r.length > e.stackCapacity_) {
        if (!e.growStack()) {
            OpcodeHandlers::op_push(e, c, r);
            return;
        }
    }
    const ScriptValue* registers = c.hasRegisters ? c.registers.data() : e.registers_;
    uint32_t registerCount = c.hasRegisters ? uint32_t(c.registers.size()) : 4;
    ScriptValue* stack = e.stack_;
    int32_t size = e.stackSize_;
    int32_t pos = r.pos;
    const uint8_t* data = r.data;
    while (pos < r.length) {
        uint8_t type = data[pos];
        if (type == kPushRegister && pos + 2 <= r.length) {
            uint8_t reg = data[pos + 1];
            pos += 2;
            if (reg < registerCount) stack[size] = registers[reg];
            else stack[size].reset();  // slots above the top may hold a dropped number
        } else if (type == kPushInteger && pos + 5 <= r.length) {
            int32_t v;
            std::memcpy(&v, data + pos + 1, 4);
            pos += 5;
            stack[size].setNumber(v);
        } else if (type == kPushConstant8 && pos + 2 <= r.length && c.pool != nullptr) {
            stack[size] = c.pool->entry(data[pos + 1], e.utf8());
            pos += 2;
        } else {
            e.stackSize_ = size;
            OperandReader one{data + pos, r.length - pos};
            OpcodeHandlers::pushOne(e, c, one);
            pos += one.pos;
            size = e.stackSize_;
            continue;
        }
        ++size;
    }
    e.stackSize_ = size;
    r.pos = pos;
}

namespace {

// Decodes the record at the cursor; false at the end of the list, at code 0 or when the
// record runs past the list (the single-step path ends the block there).
bool decode(Cursor& cur, uint8_t& op, OperandReader& r) {
    int32_t pc = cur.pc;
    if (pc < 0 || pc >= cur.length) return false;
    op = cur.code[pc];
    int32_t dataStart = pc + 1, dataLength = 0;
    if (op >= 0x80) {
        if (pc + 3 > cur.length) return false;
        dataLength = cur.code[pc + 1] | cur.code[pc + 2] << 8;
        dataStart = pc + 3;
        if (dataStart + dataLength > cur.length) return false;
    } else if (op == 0) {
        return false;
    }
    cur.pc = dataStart + dataLength;
    r = OperandReader{cur.code + dataStart, dataLength};
    return true;
}

// The comparisons whose boolean result may be fused with what follows; false when the
// full handler must run.
bool compareInline(ActionInterpreter& e, Cursor& cur, uint8_t op, int32_t& extra) {
    if (op == 0x0E || op == 0x0F) {
        double a, b;
        if (!topNumbers(e, a, b)) {
            b = fastNumber(e, e.pop());
            a = fastNumber(e, e.pop());
        }
        extra = fuseBoolean(e, cur, op == 0x0E ? a == b : a < b);
        return true;
    }
    if (op == 0x48 || op == 0x67) {
        extra = numberCompare(e, cur, op);
        return true;
    }
    if (op == 0x49 && e.version() <= 5) return false;  // operands first become primitives
    ScriptValue b = e.pop(), a = e.pop();
    extra = fuseBoolean(e, cur, op == 0x66 ? strictEquals(e, a, b) : looseEquals(e, a, b));
    return true;
}

// Runs one action without leaving the loop; false when it needs its full handler. `extra`
// receives the number of following actions it consumed.
inline bool runInline(ActionInterpreter& e, ActionContext& c, Cursor& cur, uint8_t op,
                      OperandReader& r, int32_t& extra) {
    switch (op) {
        case 0x96: Interp::fastPush(e, c, r); return true;
        case kPop: e.pop(); return true;
        case 0x87: extra = storeAndPop(e, c, cur, r); return true;
        case 0x99: branchTo(cur, int16_t(r.u16())); return true;
        case kBranchIfTrue: {
            int32_t offset = int16_t(r.u16());
            if (e.stackSize() > 0 && e.stackTop().isBoolean()) {
                bool taken = e.stackTop().asBoolean();
                e.dropNumbers(1);
                if (taken) branchTo(cur, offset);
                return true;
            }
            if (Interp::truth(e, e.pop())) branchTo(cur, offset);
            return true;
        }
        case 0x0A:
        case 0x0B:
        case 0x0C: arithmetic(e, op); return true;
        case 0x47: typedAdd(e); return true;
        case 0x50: stepNumber(e, 1); return true;
        case 0x51: stepNumber(e, -1); return true;
        case 0x0E:
        case 0x0F:
        case 0x48:
        case 0x49:
        case 0x66:
        case 0x67: return compareInline(e, cur, op, extra);
        case kLogicalNot: e.push(ScriptValue::boolean(!Interp::truth(e, e.pop()))); return true;
        case 0x1C: return localGet(e, c);
        case 0x1D: return localSet(e, c);
        case 0x4E: return objectGet(e);
        case 0x4F: return objectSet(e);
        case 0x4C:
            if (e.stackSize() > 0) e.push(ScriptValue(e.stackTop()));
            return true;
        default: return false;
    }
}

}  // namespace

bool Interp::runBurst(ActionInterpreter& e, ActionContext& c) {
    if (!Interp::runsFast(e, c)) return false;
    Cursor cur{c.code, c.length, c.pc};
    bool progressed = false;
    e.version_ = c.version;
    e.legacy_ = c.legacy;
    uint8_t op = 0;
    OperandReader r{nullptr, 0};
    for (int32_t start = cur.pc; decode(cur, op, r); start = cur.pc) {
        // Where compiled code can resume, it takes over again.
        if (progressed && c.compiled != nullptr && c.compiled->entryAt(start) >= 0) {
            cur.pc = start;
            break;
        }
        progressed = true;
        int32_t extra = 0;
        if (runInline(e, c, cur, op, r, extra)) {
            // Only a script method run by a conversion or accessor can throw or abort here.
            e.chargeWork(uint32_t(1 + extra));
            if (e.throwState_ != kNotThrowing || e.aborted_) break;
            continue;
        }
        // Full handlers may branch, call, throw, return or change the scope.
        c.actionPc = start;
        c.pc = cur.pc;
        dispatch(e, c, op, r);
        cur.pc = c.pc;
        e.version_ = c.version;
        e.legacy_ = c.legacy;
        e.chargeWork(1);
        if (!Interp::runsFast(e, c)) break;
    }
    c.pc = cur.pc;
    return progressed;
}

}  // namespace vexel
