// The loop that runs compiled function bodies. It runs under the same conditions as the
// byte interpreter's inner loop (no with-entries, try records, skip count or pending throw);
// values that are not numbers or plain objects are pushed back onto the operand stack and
// handed to the ordinary handler of the action, so both paths share one set of rules.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "core/script/action_interpreter_p.h"
#include "core/script/compiled_code.h"
#include "core/script/conversions.h"
#include "core/script/number_format.h"
#include "core/script/opcode_handlers_p.h"
#include "core/script/script_object.h"
#include "core/script/script_string.h"
#include "core/script/script_function.h"

namespace vexel {

namespace {

struct Frame {
    ActionInterpreter& e;
    ActionContext* c;
    const CompiledCode* code;
    uint8_t* defined;
    // The arrays of the operand kinds, indexed by kind (the stack has none).
    ScriptValue* base[7];

    ScriptValue* locals() const { return base[kOperandLocal]; }
};

// The operand's value in place when it needs neither a pop nor a lookup; else null. Left to
// itself the compiler moves the in-place case out of line, so every operand of a hot handler
// cost two taken jumps and the loop's speed hung on where its handlers happened to fall; the
// hint keeps that case on the straight path.
[[gnu::always_inline]] inline ScriptValue* quick(const Frame& f, Operand o) {
    if (uint32_t(o.kind) - 1u < 5u) [[likely]] return f.base[o.kind] + o.index;
    if (o.kind == kOperandLocal && f.defined[o.index]) return f.base[kOperandLocal] + o.index;
    return nullptr;
}

// A destination written in place (never a constant).
[[gnu::always_inline]] inline ScriptValue* quickDestination(const Frame& f, Operand o) {
    return o.kind == kOperandConstant ? nullptr : quick(f, o);
}

[[gnu::always_inline]] inline bool quickNumbers(const Frame& f, const Instruction& in, double& x, double& y) {
    const ScriptValue* a = quick(f, in.a);
    const ScriptValue* b = quick(f, in.b);
    if (a == nullptr || b == nullptr || !a->isNumber() || !b->isNumber()) return false;
    x = a->asNumber();
    y = b->asNumber();
    return true;
}

// The own plain slot that a member get or set of a constant or in-place name reaches
// directly (see ScriptObject::plainSlot); null when the full member path must run. Objects
// in the shared registers are left to that path, which holds them while script code runs.
[[gnu::always_inline]] inline PropertySlot* quickSlot(const Frame& f, Operand object, Operand name) {
    const ScriptValue* o = quick(f, object);
    const ScriptValue* n = quick(f, name);
    if (o == nullptr || n == nullptr || !o->isObject() || !n->isString() ||
        object.kind == kOperandGlobalRegister) {
        return nullptr;
    }
    NameAtom* atom = n->asString()->cachedAtom();
    return atom != nullptr ? o->asObject()->plainSlot(atom) : nullptr;
}

// What a member store from script does to a plain slot.
inline void storePlain(const Frame& f, PropertySlot& slot, const ScriptValue& v) {
    if (f.c->version <= 5) slot.flags &= uint16_t(~(kVisibleFrom6 | kVisibleFrom7));
    slot.value = v;
    slot.flags &= uint16_t(~kVisibleUpTo5);
}

// Two numbers on top of the stack, as the operands of an instruction that pops both.
[[gnu::always_inline]] inline bool stackNumbers(ActionInterpreter& e, const Instruction& in, double& x,
                                                double& y) {
    if (in.a.kind != kOperandStack || in.b.kind != kOperandStack || e.stackSize() < 2) return false;
    const ScriptValue& b = e.stackTop();
    const ScriptValue& a = e.stackTop(1);
    if (!a.isNumber() || !b.isNumber()) return false;
    x = a.asNumber();
    y = b.asNumber();
    e.dropNumbers(2);
    return true;
}

// The comparison of two numbers: 1 true, 0 false, -1 undefined.
[[gnu::always_inline]] inline int compareNumbers(uint8_t action, double x, double y) {
    bool nan = std::isnan(x) || std::isnan(y);
    switch (action) {
        case 0x0E:
        case 0x49:
        case 0x66: return x == y;
        case 0x0F: return x < y;
        case 0x48: return nan ? -1 : x < y;
        default: return nan ? -1 : y < x;  // typedGreater
    }
}

const ScriptValue& localName(const Frame& f, uint16_t local) {
    return f.code->constants[f.code->localNames[local]];
}

// The value of an operand; stack operands are popped into `scratch`.
const ScriptValue& fetch(Frame& f, Operand o, ScriptValue& scratch) {
    if (const ScriptValue* v = quick(f, o)) return *v;
    if (o.kind == kOperandLocal) {
        // Not declared yet: the name reaches past the locals to the outer variables.
        Interp::getVariable(f.e, *f.c, localName(f, o.index), scratch, nullptr);
    } else {
        scratch = f.e.pop();
    }
    return scratch;
}

// Two operands; when both come from the stack the top one (b) is popped first.
void fetch2(Frame& f, const Instruction& in, ScriptValue* scratch, const ScriptValue*& a,
            const ScriptValue*& b) {
    if (in.b.kind == kOperandStack) {
        b = &fetch(f, in.b, scratch[1]);
        a = &fetch(f, in.a, scratch[0]);
    } else {
        a = &fetch(f, in.a, scratch[0]);
        b = &fetch(f, in.b, scratch[1]);
    }
}

// A local not declared yet assigns the outer variable of its name, as the byte interpreter
// does; a stack destination is a push.
void store(Frame& f, Operand d, ScriptValue&& v) {
    if (ScriptValue* to = quickDestination(f, d)) *to = std::move(v);
    else if (d.kind == kOperandLocal) Interp::setVariable(f.e, *f.c, localName(f, d.index), v);
    else f.e.push(std::move(v));
}

void storeNumber(Frame& f, Operand d, double v) {
    if (ScriptValue* to = quickDestination(f, d)) to->setNumber(v);
    else store(f, d, ScriptValue::number(v));
}

// Runs the ordinary handler of `action` on operand values pushed back onto the stack.
void runHandler(Frame& f, uint8_t action, const ScriptValue* const* args, int n) {
    for (int i = 0; i < n; ++i) f.e.push(*args[i]);
    OperandReader none{nullptr, 0};
    Interp::dispatch(f.e, *f.c, action, none);
}

// The same, storing what the handler leaves on top.
void viaHandler(Frame& f, uint8_t action, const ScriptValue* const* args, int n, Operand d) {
    runHandler(f, action, args, n);
    store(f, d, f.e.pop());
}

uint8_t actionOf(CompiledOp op) {
    switch (op) {
        case CompiledOp::add: return 0x0A;
        case CompiledOp::subtract: return 0x0B;
        case CompiledOp::multiply:
        case CompiledOp::multiplyAdd: return 0x0C;
        case CompiledOp::typedAdd: return 0x47;
        case CompiledOp::increment:
        case CompiledOp::incrementAndTest: return 0x50;
        case CompiledOp::decrement: return 0x51;
        case CompiledOp::logicalNot: return 0x12;
        default: return 0x4E;  // getMember
    }
}

void binary(Frame& f, const Instruction& in) {
    ScriptValue scratch[2];
    const ScriptValue *a, *b;
    fetch2(f, in, scratch, a, b);
    if (a->isNumber() && b->isNumber()) {
        double x = a->asNumber(), y = b->asNumber();
        switch (in.op) {
            case CompiledOp::add:
            case CompiledOp::typedAdd: storeNumber(f, in.d, x + y); return;
            case CompiledOp::subtract: storeNumber(f, in.d, x - y); return;
            default: storeNumber(f, in.d, x * y); return;  // multiply, multiplyAdd
        }
    }
    if (in.op == CompiledOp::typedAdd && a->isString() && b->isString()) {
        store(f, in.d, Interp::joinStrings(f.e, *a->asString(), *b->asString()));
        return;
    }
    const ScriptValue* args[2] = {a, b};
    viaHandler(f, actionOf(in.op), args, 2, in.d);
}

void unary(Frame& f, const Instruction& in) {
    ScriptValue scratch;
    const ScriptValue& a = fetch(f, in.a, scratch);
    if (a.isNumber() && in.op != CompiledOp::logicalNot) {
        storeNumber(f, in.d, a.asNumber() + (in.op == CompiledOp::decrement ? -1 : 1));
        return;
    }
    if (a.isBoolean() && in.op == CompiledOp::logicalNot) {
        store(f, in.d, ScriptValue::boolean(!a.asBoolean()));
        return;
    }
    const ScriptValue* args[1] = {&a};
    viaHandler(f, actionOf(in.op), args, 1, in.d);
}

// 1 true, 0 false, -1 undefined; numbers are compared in place.
int compareValues(Frame& f, const Instruction& in) {
    ScriptValue scratch[2];
    const ScriptValue *a, *b;
    fetch2(f, in, scratch, a, b);
    if (a->isNumber() && b->isNumber()) return compareNumbers(in.aux, a->asNumber(), b->asNumber());
    const ScriptValue* args[2] = {a, b};
    runHandler(f, in.aux, args, 2);
    ScriptValue r = f.e.pop();
    if (r.isUndefined()) return -1;
    return toBoolean(f.e, r) ? 1 : 0;
}

bool branchTaken(int result, int nots) {
    for (int i = 0; i < nots; ++i) result = result == 1 ? 0 : 1;  // !undefined is true
    return result == 1;
}

void getMember(Frame& f, const Instruction& in) {
    ScriptValue scratch[2];
    const ScriptValue *a, *b;
    fetch2(f, in, scratch, a, b);
    if (a->isObject() && b->isString()) {
        NameAtom* atom = f.e.atomOfString(*b->asString());
        if (atom != nullptr) {
            ScriptValue object = *a, value;
            object.asObject()->getMember(atom, value);
            store(f, in.d, std::move(value));
            return;
        }
    }
    const ScriptValue* args[2] = {a, b};
    viaHandler(f, 0x4E, args, 2, in.d);
}

void setMember(Frame& f, const Instruction& in) {
    ScriptValue scratch[3];
    const ScriptValue* v[3];
    const Operand ops[3] = {in.a, in.b, in.d};
    for (int i = 2; i >= 0; --i) {
        if (ops[i].kind == kOperandStack) v[i] = &fetch(f, ops[i], scratch[i]);
    }
    for (int i = 0; i < 3; ++i) {
        if (ops[i].kind != kOperandStack) v[i] = &fetch(f, ops[i], scratch[i]);
    }
    if (v[0]->isObject() && v[1]->isString()) {
        NameAtom* atom = f.e.atomOfString(*v[1]->asString());
        if (atom != nullptr) {
            ScriptValue object = *v[0], value = *v[2];
            ScriptObject* o = object.asObject();
            if (o->clip() != nullptr && f.e.clips().setClipProperty(o->clip(), atom, value)) return;
            o->putMember(atom, value, true);
            return;
        }
    }
    runHandler(f, 0x4F, v, 3);
}

void variable(Frame& f, const Instruction& in) {
    ScriptValue scratch[2];
    if (in.op == CompiledOp::getVariable) {
        ScriptValue name = fetch(f, in.a, scratch[0]), value;
        Interp::getVariable(f.e, *f.c, name, value, nullptr);
        store(f, in.d, std::move(value));
        return;
    }
    const ScriptValue *a, *b;
    fetch2(f, in, scratch, a, b);
    ScriptValue name = *a, value = *b;
    Interp::setVariable(f.e, *f.c, name, value);
}

// Calls the function named by a constant (or kept in a local) with a constant argument
// count; the arguments are on the stack.
void callNamed(Frame& f, const Instruction& in) {
    int32_t argc = in.other;
    ScriptValue fn, thisValue;
    if (in.op == CompiledOp::callLocal && f.defined[in.a.index]) {  // set once declared
        fn = f.locals()[in.a.index];
        thisValue = ScriptValue::object(Interp::activationOf(f.e, *f.c));
    } else {
        Interp::getVariable(f.e, *f.c, f.code->constants[in.d.index], fn, &thisValue);
    }
    ScriptObject* function = fn.asObject();
    if (function == nullptr || !function->isFunction()) {
        Interp::popArguments(f.e, argc);
        f.e.push(ScriptValue());
        return;
    }
    Interp::invoke(f.e, function, std::move(thisValue), argc, false);
}

// Runs the record of a generic instruction; false when compiled code cannot go on.
bool runRecord(Frame& f, int32_t start, int32_t& ip) {
    ActionContext& c = *f.c;
    const uint8_t* code = c.code;
    uint8_t op = code[start];
    int32_t end = start + actionRecordLength(code, c.length, start);  // whole, as compiled
    int32_t dataStart = op >= 0x80 ? start + 3 : start + 1;
    int32_t dataLength = end - dataStart;
    c.actionPc = start;
    c.pc = end;
    OperandReader r{code + dataStart, dataLength};
    Interp::dispatch(f.e, c, op, r);
    f.e.setRunningVersion(c.version, c.legacy);
    if (!Interp::runsFast(f.e, c)) return false;
    if (c.pc != end) {
        ip = f.code->entryAt(c.pc);
        return ip >= 0;
    }
    return true;
}

// Whether the body has a loop, so that compiling it pays off on the first call.
bool hasBackwardBranch(const ScriptFunction& f) {
    const uint8_t* code = f.code.data();
    int32_t length = int32_t(f.code.size());
    for (int32_t pc = 0; pc < length && code[pc] != 0;) {
        int32_t n = actionRecordLength(code, length, pc);
        if (n == 0) break;
        if ((code[pc] == 0x99 || code[pc] == 0x9D) && n >= 5 && int16_t(code[pc + 3] | code[pc + 4] << 8) < 0) {
            return true;
        }
        pc += n;
    }
    return false;
}

// Points the frame at a context and its compiled code.
void bind(Frame& f, ActionContext& c) {
    ScriptValue* temps = c.slots.data();
    ScriptValue* locals = temps + c.compiled->tempCount;
    f.c = &c;
    f.code = c.compiled;
    f.defined = c.defined.data();
    f.base[kOperandStack] = nullptr;
    f.base[kOperandRegister] = c.registers.data();
    f.base[kOperandGlobalRegister] = f.e.globalRegisters();
    f.base[kOperandTemp] = temps;
    f.base[kOperandConstant] = const_cast<ScriptValue*>(c.compiled->constants.data());
    f.base[kOperandFixedLocal] = locals;
    f.base[kOperandLocal] = locals;
    f.e.setRunningVersion(c.version, c.legacy);
}

// A context just pushed on top of the frame's one that can run compiled from its position.
ActionContext* compiledCallee(const Frame& f) {
    ActionContext* top = const_cast<ActionContext*>(f.e.topContext());
    if (top == f.c || top == nullptr || top->next != f.c || top->compiled == nullptr) return nullptr;
    if (!Interp::runsFast(f.e, *top) || top->compiled->entryAt(top->pc) < 0) return nullptr;
    return top;
}

}  // namespace

void Interp::leaveCompiled(ActionInterpreter& e, ActionContext& c) {
    const CompiledCode* code = c.compiled;
    c.compiled = nullptr;
    if (code == nullptr || code->localCount() == 0) return;
    ScriptObject* activation = activationOf(e, c);
    if (activation == nullptr) return;
    for (int32_t i = 0; i < code->localCount(); ++i) {
        if (!c.defined[size_t(i)]) continue;
        activation->putMember(code->localAtoms[size_t(i)], c.slots[size_t(code->tempCount + i)], false,
                              kDontDelete);
    }
}

const CompiledCode* Interp::compiledFor(ActionInterpreter& e, ScriptFunction& f) {
    if (f.compiled != nullptr || f.compileFailed || !e.compileFunctions) return f.compiled;
    if (++f.calls < 2 && !hasBackwardBranch(f)) return nullptr;
    f.compiled = compileFunction(e, f);
    f.compileFailed = f.compiled == nullptr;
    return f.compiled;
}

const CompiledCode* Interp::compiledList(ActionInterpreter& e, const uint8_t* bytes, int32_t length,
                                         int version, const uint8_t*& code) {
    code = bytes;
    if (!e.compileFunctions || length > ActionInterpreter::kMaxCompiledList) return nullptr;
    std::unique_ptr<ScriptFunction>& slot = e.compiledLists_[bytes];
    ScriptFunction* f = slot.get();
    const bool same = f != nullptr && f->version == version && f->code.size() == size_t(length) &&
                      std::memcmp(f->code.data(), bytes, size_t(length)) == 0;
    if (!same) {
        slot.reset(new (std::nothrow) ScriptFunction());
        f = slot.get();
        if (f == nullptr) return nullptr;
        f->code.assign(bytes, bytes + length);
        f->version = version;
    }
    if (f->compiled == nullptr && !f->compileFailed && (++f->calls >= 2 || hasBackwardBranch(*f))) {
        f->compiled = compileActionList(e, *f);
        f->compileFailed = f->compiled == nullptr;
    }
    if (f->compiled != nullptr) code = f->code.data();
    return f->compiled;
}

// Each handler ends by dispatching the next instruction itself (one indirect jump per
// handler predicts far better than a shared one); handlers whose work may have run script
// code go through `checked`, where throws and aborts stop the loop.
bool Interp::runCompiled(ActionInterpreter& e, ActionContext& start) {
    if (!Interp::runsFast(e, start)) return false;
    int32_t ip = start.compiled->entryAt(start.pc);
    if (ip < 0) return false;
    Frame f{e, nullptr, nullptr, nullptr, {}};
    bind(f, start);
    const Instruction* program = f.code->code.data();
    // Calls into compiled functions go on in this loop; `depth` counts the contexts entered
    // so, which return here too.
    int32_t depth = 0;
    static const void* const kHandlers[] = {
#define VEXEL_COMPILED_LABEL(name, operands) &&op_##name,
        VEXEL_COMPILED_OPS(VEXEL_COMPILED_LABEL)
#undef VEXEL_COMPILED_LABEL
    };
    const Instruction* in = nullptr;
    const Instruction* next = program + ip;
    double x, y;
#define VEXEL_NEXT()                     \
    do {                                 \
        in = next++;                     \
        goto* kHandlers[size_t(in->op)]; \
    } while (0)
    VEXEL_NEXT();
// A number result stored in place, or through store(): onto the stack, or into a local not
// declared yet, which assigns an outer variable and may run a setter.
#define VEXEL_PUT_NUMBER(value)                              \
    do {                                                     \
        double result = (value);                             \
        if (ScriptValue* to = quickDestination(f, in->d)) { \
            to->setNumber(result);                           \
            VEXEL_NEXT();                                    \
        }                                                    \
        storeNumber(f, in->d, result);                       \
        goto checked;                                        \
    } while (0)

op_push : {
    if (const ScriptValue* v = quick(f, in->a)) {
        e.push(*v);
        VEXEL_NEXT();
    }
    ScriptValue scratch;
    e.push(fetch(f, in->a, scratch));
    goto checked;
}
op_pop : {
    e.pop();
    VEXEL_NEXT();
}
op_move : {
    ScriptValue* from = quick(f, in->a);
    ScriptValue* to = quickDestination(f, in->d);
    if (from != nullptr && to != nullptr) {
        *to = *from;
        VEXEL_NEXT();
    }
    ScriptValue scratch;
    ScriptValue v = fetch(f, in->a, scratch);
    store(f, in->d, std::move(v));
    goto checked;
}
op_storeTop : {
    store(f, in->d, e.stackSize() > 0 ? ScriptValue(e.stackTop()) : ScriptValue());
    goto checked;
}
op_popInto : {
    store(f, in->d, e.pop());
    goto checked;
}
op_typedAdd : {
    if (quickNumbers(f, *in, x, y) || stackNumbers(e, *in, x, y)) VEXEL_PUT_NUMBER(x + y);
    ScriptValue* to = quickDestination(f, in->d);
    const ScriptValue* a = quick(f, in->a);
    const ScriptValue* b = quick(f, in->b);
    if (to != nullptr && a != nullptr && b != nullptr && a->isString() && b->isString()) {
        *to = Interp::joinStrings(e, *a->asString(), *b->asString());
        goto checked;
    }
    binary(f, *in);
    goto checked;
}
op_add : {
    if (quickNumbers(f, *in, x, y) || stackNumbers(e, *in, x, y)) VEXEL_PUT_NUMBER(x + y);
    binary(f, *in);
    goto checked;
}
op_subtract : {
    if (quickNumbers(f, *in, x, y) || stackNumbers(e, *in, x, y)) VEXEL_PUT_NUMBER(x - y);
    binary(f, *in);
    goto checked;
}
op_multiplyAdd : {
    // Both steps at once when everything is a number in place; otherwise this is a plain
    // multiply and the addition runs after it.
    const Instruction& sum = *next;
    const ScriptValue* addend = quick(f, sum.a);
    ScriptValue* to = quickDestination(f, sum.d);
    if (addend != nullptr && to != nullptr && addend->isNumber() && quickNumbers(f, *in, x, y)) {
        double product = x * y;
        to->setNumber(addend->asNumber() + product);
        ++next;
        VEXEL_NEXT();
    }
    goto op_multiply;
}
op_multiply : {
    if (quickNumbers(f, *in, x, y) || stackNumbers(e, *in, x, y)) VEXEL_PUT_NUMBER(x * y);
    binary(f, *in);
    goto checked;
}
op_increment:
op_decrement : {
    ScriptValue* from = quick(f, in->a);
    ScriptValue* to = quickDestination(f, in->d);
    if (from != nullptr && to != nullptr && from->isNumber()) {
        to->setNumber(from->asNumber() + (in->op == CompiledOp::increment ? 1 : -1));
        VEXEL_NEXT();
    }
    unary(f, *in);
    goto checked;
}
op_incrementAndTest : {
    ScriptValue* from = quick(f, in->a);
    ScriptValue* to = quickDestination(f, in->d);
    if (from != nullptr && to != nullptr && from->isNumber()) {
        to->setNumber(from->asNumber() + 1);
    } else {
        unary(f, *in);
        e.chargeWork(1);
        if (e.throwing() || e.aborted()) return true;
    }
    in = next++;
    goto op_branchCompareElse;
}
op_logicalNot : {
    unary(f, *in);
    goto checked;
}
op_compare : {
    int r = compareValues(f, *in);
    store(f, in->d, r < 0 ? ScriptValue() : ScriptValue::boolean(r == 1));
    goto checked;
}
op_branchCompare : {
    int r = quickNumbers(f, *in, x, y) ? compareNumbers(in->aux, x, y) : compareValues(f, *in);
    if (branchTaken(r, in->aux2)) next = program + in->target;
    goto checked;
}
op_branchCompareElse : {
    int r = quickNumbers(f, *in, x, y) ? compareNumbers(in->aux, x, y) : compareValues(f, *in);
    next = program + (branchTaken(r, in->aux2) ? in->target : in->other);
    goto checked;
}
op_jump : {
    next = program + in->target;
    goto checked;
}
op_branchIf : {
    ScriptValue scratch;
    if (Interp::truth(e, fetch(f, in->a, scratch))) next = program + in->target;
    goto checked;
}
op_getMember : {
    if (PropertySlot* slot = quickSlot(f, in->a, in->b)) {
        if (ScriptValue* to = quickDestination(f, in->d)) *to = slot->value;
        else store(f, in->d, ScriptValue(slot->value));
        VEXEL_NEXT();
    }
    getMember(f, *in);
    goto checked;
}
op_setMember : {
    if (PropertySlot* slot = quickSlot(f, in->a, in->b); slot != nullptr && !(slot->flags & kReadOnly)) {
        if (const ScriptValue* v = quick(f, in->d)) {
            storePlain(f, *slot, *v);
            VEXEL_NEXT();
        }
    }
    setMember(f, *in);
    goto checked;
}
op_getVariable:
op_setVariable : {
    variable(f, *in);
    goto checked;
}
op_defineLocal : {
    ScriptValue scratch;
    f.locals()[in->d.index] = fetch(f, in->a, scratch);
    f.defined[in->d.index] = 1;
    goto checked;
}
op_declareLocal : {
    if (!f.defined[in->d.index]) {
        f.locals()[in->d.index].reset();
        f.defined[in->d.index] = 1;
    }
    VEXEL_NEXT();
}
op_callNamed:
op_callLocal : {
    f.c->pc = in->target;
    callNamed(f, *in);
    e.chargeWork(1);
    if (!Interp::runsFast(e, *f.c)) goto called;
    VEXEL_NEXT();
}
op_pushPool : {
    ActionContext& c = *f.c;
    e.push(c.pool != nullptr ? c.pool->entry(in->a.index, e.utf8()) : ScriptValue());
    VEXEL_NEXT();
}
op_generic : {
    e.chargeWork(1);
    ip = int32_t(next - program);
    if (!runRecord(f, in->target, ip)) goto called;
    next = program + ip;
    VEXEL_NEXT();
}
op_returnValue : {
    ScriptValue scratch;
    ScriptValue v = fetch(f, in->a, scratch);
    if (f.c->callKind == kCallFunction) f.c->returnValue = std::move(v);
    e.thrown_.reset();
    f.c->finished = true;  // compiled code runs outside try blocks, so nothing is pending
    goto finished;
}
op_end : {
    f.c->pc = f.c->length;
    goto finished;
}
called:
    // A call left a script function's context on top: run it here when it is compiled.
    if (ActionContext* callee = compiledCallee(f)) {
        bind(f, *callee);
        program = f.code->code.data();
        next = program + f.code->entryAt(callee->pc);
        ++depth;
        VEXEL_NEXT();
    }
    return true;
finished:
    if (depth == 0) return true;  // the run's first context: the frame driver's loop ends it
    e.finishContext(*f.c);
    --depth;
    {
        ActionContext* caller = const_cast<ActionContext*>(e.topContext());
        if (e.throwing() || e.aborted() || caller == nullptr || caller->compiled == nullptr ||
            !Interp::runsFast(e, *caller) || caller->compiled->entryAt(caller->pc) < 0) {
            return true;
        }
        bind(f, *caller);
        program = f.code->code.data();
        next = program + f.code->entryAt(caller->pc);
    }
    VEXEL_NEXT();
checked:
    e.chargeWork(1);
    if (e.throwing() || e.aborted()) return true;
    VEXEL_NEXT();
#undef VEXEL_PUT_NUMBER
#undef VEXEL_NEXT
}

}  // namespace vexel
