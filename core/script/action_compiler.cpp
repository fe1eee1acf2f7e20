// The compiler of function bodies. It walks the records once, keeping the values pushed by
// the body on a symbolic stack (the "pending" operands) until an instruction consumes them,
// so that `push r:1, 2; multiply; storeRegister 3; pop` becomes one instruction. Pending
// operands are pushed for real before anything the compiler hands to a handler, at every
// branch target and at the end, so the operand stack is exact wherever the handlers or the
// byte interpreter may look at it.
#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/script/action_interpreter_p.h"
#include "core/script/compiled_code.h"
#include "core/script/number_format.h"
#include "core/script/opcodes.h"
#include "core/script/script_string.h"

namespace vexel {

namespace {

// When this many operands are held back, the next push first moves them all to the operand stack.
constexpr int kMaxPending = 16;
// A body with more local names than this is compiled without slots.
constexpr size_t kMaxLocals = 64;

// One decoded action record, covering the bytes from start up to but not including end. data
// points into the function's code and is valid only as long as that is.
struct Record {
    int32_t start = 0;
    int32_t end = 0;
    uint8_t op = 0;
    const uint8_t* data = nullptr;
    int32_t dataLength = 0;
};

Operand operand(uint8_t kind, uint16_t index = 0) {
    Operand o;
    o.kind = kind;
    o.index = index;
    return o;
}

// Operands whose value may change while a handler runs script code (a conversion, a
// getter): a local that is still undeclared reads an outer variable, and the four shared
// registers belong to every function without a file of its own.
bool isVolatile(const Operand& o) {
    // kOperandFixedLocal is left out because such a local is known to be declared, so reading it
    // cannot reach an outer variable.
    return o.kind == kOperandLocal || o.kind == kOperandGlobalRegister;
}

// Compiles one body into one CompiledCode and is used for a single run. scan finds record starts
// and branch targets, then compileRecord emits instructions record by record, and run finally
// fills in the branch targets and fuses some neighbouring instructions. compileFunction reads
// declared, dynamicNames and scopeOpen after a first run to decide whether a second one may use
// slots.
class Compiler {
public:
    Compiler(ActionInterpreter& e, const ScriptFunction& f, CompiledCode& out,
             const std::vector<NameAtom*>* locals)
        : e_(e), f_(f), out_(out), locals_(locals) {}

    bool run();
    // Names of locals declared with a constant name, and whether any variable was named by
    // a value only known when running (then no local can live in a slot).
    std::vector<NameAtom*> declared;
    bool dynamicNames = false;
    // Something other than the body's constant names can reach the activation object: a
    // nested function, with, try, a target change or a pool change.
    bool scopeOpen = false;

private:
    bool decode(int32_t pc, Record& r) const;
    void scan();
    void compileRecord(const Record& r);
    bool nextIs(int32_t pc, uint8_t op, Record& r) const;

    // The symbolic stack.
    void pushPending(Operand o);
    void take(int n, Operand* ops);
    Operand produce();
    // `held` are operands already taken for the instruction about to be emitted.
    void materializeAll(const Operand* held = nullptr, int heldCount = 0);
    void materializeBelow();
    void materializeRefs(Operand target);
    void forceRead(int position);
    Instruction& emit(CompiledOp op);
    uint16_t constant(ScriptValue v);
    int32_t localOfConstant(const Operand& name);
    void noteName(const Operand& name, bool declaring);

    void compilePush(const Record& r);
    void compileStore(const Record& r);
    void compileBranch(const Record& r, bool conditional);
    void compileCompare(const Record& r);
    void compileUnary(CompiledOp op);
    void compileBinary(CompiledOp op);
    void compileVariable(const Record& r);
    void compileCall(const Record& r);
    void compileGeneric(const Record& r);
    void finishProducer(size_t index);
    int32_t branchTarget(const Record& r) const;

    ActionInterpreter& e_;
    const ScriptFunction& f_;
    CompiledCode& out_;
    const std::vector<NameAtom*>* locals_;
    Operand localOperand(int32_t local) const;
    // Until the first branch target or anything that may jump, code runs straight from the
    // start: a local declared there is declared wherever it is read.
    bool inPrefix_ = true;
    // One flag per slot; when set, reads use the fixed form of the operand, which needs no check
    // for an undeclared local.
    std::vector<uint8_t> sure_;
    // The deepest value comes first, and all of these lie above what is really on the operand
    // stack.
    Operand pending_[kMaxPending];
    int depth_ = 0;
    // Indexed by byte offset, with one extra place because the end of the body is a valid branch
    // target.
    std::vector<uint8_t> isStart_, isTarget_;
    std::vector<std::pair<size_t, int32_t>> fixups_;  // instruction, byte target
    // False when the body itself changes the constant pool, so that pool entries must be read at
    // run time.
    bool poolFixed_ = true;
    // Record compilers move it forward when they absorb the records that follow.
    int32_t next_ = 0;  // the offset after the records consumed so far
    // The instruction whose temporary result may still be redirected, or -1. emit clears it, since
    // a later instruction might depend on the order of the writes.
    int32_t lastProducer_ = -1;
};

bool Compiler::decode(int32_t pc, Record& r) const {
    const uint8_t* code = f_.code.data();
    int32_t n = actionRecordLength(code, int32_t(f_.code.size()), pc);
    // Zero means that no complete record starts here, which ends the walk.
    if (n == 0) return false;
    r.start = pc;
    r.op = code[pc];
    r.end = pc + n;
    // Codes from 0x80 up carry a two-byte length after the code; smaller codes have no data.
    r.data = code + pc + (r.op >= 0x80 ? 3 : 1);
    r.dataLength = r.end - int32_t(r.data - code);
    return true;
}

// The offset is a signed 16-bit little-endian number counted from the end of the record: at end 20
// the bytes FB FF mean -5, so the target is 15. A target outside the body becomes its end, and
// missing data counts as offset 0.
int32_t Compiler::branchTarget(const Record& r) const {
    int32_t offset = r.dataLength >= 2 ? int16_t(r.data[0] | r.data[1] << 8) : 0;
    int64_t target = int64_t(r.end) + offset;
    int32_t length = int32_t(f_.code.size());
    return target < 0 || target > length ? length : int32_t(target);
}

// Runs before any code is made because a forward branch must be known by the time its target is
// compiled, where held values have to be flushed.
void Compiler::scan() {
    size_t length = f_.code.size();
    isStart_.assign(length + 1, 0);
    isTarget_.assign(length + 1, 0);
    Record r;
    for (int32_t pc = 0; decode(pc, r) && r.op != 0; pc = r.end) {
        isStart_[size_t(pc)] = 1;
        if (r.op == 0x99 || r.op == 0x9D) isTarget_[size_t(branchTarget(r))] = 1;
        if (r.op == 0x88) poolFixed_ = false;
        switch (r.op) {
            case 0x94: case 0x8B: case 0x20: case 0x9B: case 0x8E: case 0x88: case 0x8F:
                scopeOpen = true;
                break;
            default: break;
        }
    }
    isStart_[length] = 1;
}

// Refuses a record that is a branch target: absorbing it into the previous instruction would leave
// the branch with no place to land.
bool Compiler::nextIs(int32_t pc, uint8_t op, Record& r) const {
    return size_t(pc) < isTarget_.size() && !isTarget_[size_t(pc)] && decode(pc, r) && r.op == op;
}

// Chooses the fixed form once the local is known to be declared at this point of the walk.
Operand Compiler::localOperand(int32_t local) const {
    bool sure = size_t(local) < sure_.size() && sure_[size_t(local)];
    return operand(sure ? kOperandFixedLocal : kOperandLocal, uint16_t(local));
}

// The returned reference is good only until the next emit, which may move the vector's storage.
// Fill it in at once, and keep an index where it is needed later.
Instruction& Compiler::emit(CompiledOp op) {
    if (op == CompiledOp::jump || op == CompiledOp::branchIf || op == CompiledOp::branchCompare ||
        op == CompiledOp::generic) {
        // After these, code may be skipped or entered from elsewhere, so a later declaration no
        // longer proves anything about later reads.
        inPrefix_ = false;
    }
    out_.code.emplace_back();
    Instruction& in = out_.code.back();
    in.op = op;
    lastProducer_ = -1;
    return in;
}

uint16_t Compiler::constant(ScriptValue v) {
    out_.constants.push_back(std::move(v));
    return uint16_t(out_.constants.size() - 1);
}

void Compiler::pushPending(Operand o) {
    // The new operand is passed as held: it may be a copy of the bottom value's temporary, which
    // must then still be written.
    if (depth_ == kMaxPending) materializeAll(&o, 1);
    pending_[depth_++] = o;
}

// The operands of the top n values, deepest first; values below the pending ones come
// from the operand stack.
void Compiler::take(int n, Operand* ops) {
    int fromPending = n < depth_ ? n : depth_;
    int fromStack = n - fromPending;
    // Asking for three values with one pending gives two stack operands followed by the pending
    // one.
    for (int i = 0; i < fromStack; ++i) ops[i] = operand(kOperandStack);
    for (int i = 0; i < fromPending; ++i) ops[fromStack + i] = pending_[depth_ - fromPending + i];
    depth_ -= fromPending;
}

// The temporary has the number of the pending position its result will take, so call this after
// take has removed the inputs. It only reserves the place; finishProducer does the push.
Operand Compiler::produce() {
    Operand t = operand(kOperandTemp, uint16_t(depth_));
    if (depth_ + 1 > out_.tempCount) out_.tempCount = depth_ + 1;
    return t;
}

// Moves the pending values to the operand stack, deepest first, and leaves none pending. After
// this the real stack is what the byte interpreter would have at the same record.
void Compiler::materializeAll(const Operand* held, int heldCount) {
    int first = 0;
    // A value just computed for the bottom of what is pushed goes to the stack directly,
    // unless something else still reads it from its temporary.
    if (depth_ > 0 && lastProducer_ >= 0 && pending_[0].kind == kOperandTemp &&
        out_.code[size_t(lastProducer_)].d == pending_[0]) {
        // With t0 and r1 pending, the instruction that made t0 writes to the stack itself and only
        // r1 needs a push. Only the bottom value qualifies, since a higher one would land beneath
        // those still waiting.
        bool shared = false;
        for (int i = 1; i < depth_; ++i) shared = shared || pending_[i] == pending_[0];
        for (int i = 0; i < heldCount; ++i) shared = shared || held[i] == pending_[0];
        if (!shared) {
            out_.code[size_t(lastProducer_)].d = operand(kOperandStack);
            first = 1;
        }
    }
    for (int i = first; i < depth_; ++i) emit(CompiledOp::push).a = pending_[i];
    depth_ = 0;
}

// Copies a pending value into the temporary of its own position, fixing what it is now; the stack
// order is unchanged.
void Compiler::forceRead(int position) {
    Operand t = operand(kOperandTemp, uint16_t(position));
    if (position + 1 > out_.tempCount) out_.tempCount = position + 1;
    Instruction& in = emit(CompiledOp::move);
    in.a = pending_[position];
    in.d = t;
    pending_[position] = t;
}

// Before an instruction that may run script code, volatile values still held back are read,
// as the byte interpreter read them when they were pushed.
void Compiler::materializeBelow() {
    for (int i = 0; i < depth_; ++i) {
        if (isVolatile(pending_[i])) forceRead(i);
    }
}

// Before `target` is written, values held back that refer to it are read.
void Compiler::materializeRefs(Operand target) {
    bool local = target.kind == kOperandLocal || target.kind == kOperandFixedLocal;
    for (int i = 0; i < depth_; ++i) {
        const Operand& p = pending_[i];
        // One slot may be held in both its plain and its fixed form, so locals are compared by
        // index alone.
        bool same = local ? (p.kind == kOperandLocal || p.kind == kOperandFixedLocal) && p.index == target.index
                          : p == target;
        if (same) forceRead(i);
    }
}

// Gives the slot of a constant string name, or -1 when slots are not in use or the name has none.
// The first run passes no locals, so there it is -1 throughout.
int32_t Compiler::localOfConstant(const Operand& name) {
    if (locals_ == nullptr || name.kind != kOperandConstant) return -1;
    const ScriptValue& v = out_.constants[name.index];
    if (!v.isString()) return -1;
    NameAtom* atom = e_.atomOfString(*v.asString());
    return atom != nullptr ? out_.localOf(atom, f_.version) : -1;
}

// Records what compileFunction needs to know about names. Repeated declarations are kept here and
// filtered there.
void Compiler::noteName(const Operand& name, bool declaring) {
    if (name.kind != kOperandConstant || !out_.constants[name.index].isString()) {
        dynamicNames = true;
        return;
    }
    if (!declaring) return;
    NameAtom* atom = e_.atomOfString(*out_.constants[name.index].asString());
    if (atom != nullptr) declared.push_back(atom);
}

// Produces the instructions and the entries table, which maps a byte offset to the instruction
// where compiled code can be entered. An offset keeps -1 when values are still pending there or
// its record was absorbed by an earlier one, since the operand stack would not be exact.
bool Compiler::run() {
    scan();
    size_t length = f_.code.size();
    out_.entries.assign(length + 1, -1);
    out_.ownRegisters = f_.registerForm;
    Record r;
    int32_t pc = 0;
    sure_.assign(out_.localAtoms.size(), 0);
    for (const FunctionParameter& p : f_.parameters) {
        // Parameters that are not passed in a register are locals declared before the first
        // record, so their slots are sure from the start.
        int32_t local = locals_ != nullptr && (!f_.registerForm || p.reg == 0) && p.name != nullptr
                            ? out_.localOf(p.name, f_.version) : -1;
        if (local >= 0) sure_[size_t(local)] = 1;
    }
    while (decode(pc, r) && r.op != 0) {
        if (isTarget_[size_t(pc)]) {
            // Every path into a branch target must find the same operand stack, so nothing may be
            // held back across it.
            materializeAll();
            inPrefix_ = false;
        }
        if (depth_ == 0) out_.entries[size_t(pc)] = int32_t(out_.code.size());
        next_ = r.end;
        compileRecord(r);
        // next_ may lie past r.end when later records were absorbed.
        pc = next_;
    }
    materializeAll();
    // A list cut short or ended by code 0 ends here, like the byte interpreter's block.
    if (size_t(pc) <= length && out_.entries[size_t(pc)] < 0) out_.entries[size_t(pc)] = int32_t(out_.code.size());
    // A branch to the very end lands on the end instruction emitted next.
    out_.entries[length] = int32_t(out_.code.size());
    emit(CompiledOp::end);
    // Targets are filled in only now, because a forward branch is emitted before its target has an
    // instruction. The flush at branch targets is what guarantees an entry here.
    for (const auto& [index, target] : fixups_) {
        int32_t to = out_.entries[size_t(target)];
        assert(to >= 0);
        out_.code[index].target = to;
    }
    // A jump back to a loop's test runs the test itself, one dispatch fewer per iteration.
    for (Instruction& in : out_.code) {
        if (in.op != CompiledOp::jump) continue;
        const Instruction& test = out_.code[size_t(in.target)];
        if (test.op != CompiledOp::branchCompare) continue;
        // Saved before the copy overwrites in.target. A jump to a test at 2 that branches to 10
        // becomes that test with target 10 and other 3.
        int32_t after = in.target + 1;
        in = test;
        in.op = CompiledOp::branchCompareElse;
        in.other = after;
    }
    // A product that only the next addition reads is added in the same step.
    for (size_t i = 0; i + 1 < out_.code.size(); ++i) {
        const Instruction& product = out_.code[i];
        const Instruction& sum = out_.code[i + 1];
        if (product.op == CompiledOp::multiply && product.d.kind == kOperandTemp &&
            (sum.op == CompiledOp::typedAdd || sum.op == CompiledOp::add) && sum.b == product.d &&
            !(sum.a == product.d)) {
            // Only the operation changes; the addition stays in its place so that instruction
            // indexes and branch targets still hold. A sum whose left operand is also the product
            // is excluded, as it needs the value twice.
            out_.code[i].op = CompiledOp::multiplyAdd;
        }
    }
    // The counter step of a loop goes straight on to the loop's test.
    for (size_t i = 0; i + 1 < out_.code.size(); ++i) {
        if (out_.code[i].op == CompiledOp::increment && out_.code[i + 1].op == CompiledOp::branchCompareElse) {
            // Also changed in place, with the test left behind it, so no target moves.
            out_.code[i].op = CompiledOp::incrementAndTest;
        }
    }
    return true;
}

// Cases that return have compiled the record themselves; those that break leave it to a handler
// through compileGeneric.
void Compiler::compileRecord(const Record& r) {
    switch (r.op) {
        case 0x96: compilePush(r); return;
        case 0x17:
            if (depth_ == 0) {
                emit(CompiledOp::pop);
                return;
            }
            // A pending value is dropped without emitting anything, except that a volatile one is
            // still read, because the read may reach an outer variable.
            if (isVolatile(pending_[depth_ - 1])) forceRead(depth_ - 1);
            --depth_;
            return;
        case 0x87: compileStore(r); return;
        case 0x99: compileBranch(r, false); return;
        case 0x9D: compileBranch(r, true); return;
        case 0x0A: compileBinary(CompiledOp::add); return;
        case 0x0B: compileBinary(CompiledOp::subtract); return;
        case 0x0C: compileBinary(CompiledOp::multiply); return;
        case 0x47: compileBinary(CompiledOp::typedAdd); return;
        case 0x4E: compileBinary(CompiledOp::getMember); return;
        case 0x50: compileUnary(CompiledOp::increment); return;
        case 0x51: compileUnary(CompiledOp::decrement); return;
        case 0x12: compileUnary(CompiledOp::logicalNot); return;
        case 0x49:
            // This leaves the switch for the generic form.
            if (f_.version <= 5) break;  // the operands first become primitives
            [[fallthrough]];
        case 0x0E:
        case 0x0F:
        case 0x48:
        case 0x66:
        case 0x67: compileCompare(r); return;
        case 0x4F: {
            Operand ops[3];
            take(3, ops);
            materializeBelow();
            Instruction& in = emit(CompiledOp::setMember);
            in.a = ops[0];
            in.b = ops[1];
            // Here d is a third source, the value to store, and not a destination.
            in.d = ops[2];
            return;
        }
        case 0x4C:
            if (depth_ > 0) {
                // Reading it once makes both copies the same value even if the variable changes
                // later.
                if (isVolatile(pending_[depth_ - 1])) forceRead(depth_ - 1);
                pushPending(pending_[depth_ - 1]);
                return;
            }
            break;
        case 0x1C:
        case 0x1D:
        case 0x3C:
        case 0x41: compileVariable(r); return;
        case 0x3D: compileCall(r); return;
        case 0x3E: {
            Operand value;
            take(1, &value);
            // What lies below the result is still pushed, leaving the operand stack exact when the
            // body returns.
            materializeAll(&value, 1);
            emit(CompiledOp::returnValue).a = value;
            return;
        }
        default: break;
    }
    compileGeneric(r);
}

// Hands one record to the byte interpreter's handler, which finds its operands on the real stack.
// The instruction's target is the record's byte offset, not an instruction index.
void Compiler::compileGeneric(const Record& r) {
    // A record naming variables by stack values may name any local.
    if (r.op == 0x3B || r.op == 0x46 || r.op == 0x40) dynamicNames = true;
    materializeAll();
    emit(CompiledOp::generic).target = r.start;
    // Compiled code can be entered again right after the record.
    if (size_t(r.end) < out_.entries.size()) out_.entries[size_t(r.end)] = int32_t(out_.code.size());
}

void Compiler::compilePush(const Record& r) {
    OperandReader reader{r.data, r.dataLength};
    bool utf8 = f_.version >= 6;
    // One record can push several values; each becomes its own pending operand and no instruction
    // is emitted for a constant or register.
    while (reader.has(1)) {
        PushItem item;
        readPushItem(reader, item);
        switch (item.type) {
            case kPushString:
                pushPending(operand(kOperandConstant, constant(ScriptValue::adoptString(
                    ScriptString::fromBytes(item.text, size_t(item.textLength), utf8)))));
                break;
            case kPushFloat:
            case kPushDouble:
            case kPushInteger:
                pushPending(operand(kOperandConstant, constant(ScriptValue::number(item.number))));
                break;
            case kPushNull: pushPending(operand(kOperandConstant, constant(ScriptValue::null()))); break;
            case kPushBoolean:
                pushPending(operand(kOperandConstant, constant(ScriptValue::boolean(item.index != 0))));
                break;
            case kPushRegister:
                // The register form has a file of registerCount entries, the other form the four
                // shared registers. A number outside the range pushes a default ScriptValue
                // instead.
                if (f_.registerForm && item.index < f_.registerCount) {
                    pushPending(operand(kOperandRegister, uint16_t(item.index)));
                } else if (!f_.registerForm && item.index < 4) {
                    pushPending(operand(kOperandGlobalRegister, uint16_t(item.index)));
                } else {
                    pushPending(operand(kOperandConstant, constant(ScriptValue())));
                }
                break;
            case kPushConstant8:
            case kPushConstant16:
                if (poolFixed_) {
                    // The pool cannot change during this body, so the entry is looked up once,
                    // now.
                    ScriptValue v = f_.pool != nullptr ? f_.pool->entry(item.index, utf8) : ScriptValue();
                    pushPending(operand(kOperandConstant, constant(std::move(v))));
                } else {
                    // pushPool writes to the operand stack directly, so the values pushed before
                    // it must already be there.
                    materializeAll();
                    emit(CompiledOp::pushPool).a = operand(kOperandConstant, uint16_t(item.index));
                }
                break;
            default: pushPending(operand(kOperandConstant, constant(ScriptValue()))); break;
        }
    }
}

// A value produced into a temporary goes straight to the register that the next records
// store it in; otherwise it is held back as the temporary.
void Compiler::finishProducer(size_t index) {
    Record store, pop;
    uint8_t kind = f_.registerForm ? kOperandRegister : kOperandGlobalRegister;
    int32_t count = f_.registerForm ? f_.registerCount : 4;
    if (nextIs(next_, 0x87, store) && store.dataLength >= 1 && store.data[0] < count) {
        Operand target = operand(kind, store.data[0]);
        // A pending read of the same register still wants the old value, so in that case the
        // result stays in its temporary and the store is compiled separately.
        bool heldBack = false;
        for (int i = 0; i < depth_; ++i) heldBack = heldBack || pending_[i] == target;
        if (!heldBack) {
            out_.code[index].d = target;
            next_ = store.end;
            // For `multiply; storeRegister 3; pop` the multiply writes r3 and both records are
            // consumed. Without the pop, r3 itself stands for the value left on the stack.
            if (nextIs(store.end, 0x17, pop)) next_ = pop.end;
            else pushPending(target);
            return;
        }
    }
    pushPending(out_.code[index].d);
    lastProducer_ = int32_t(index);
}

void Compiler::compileUnary(CompiledOp op) {
    Operand a;
    take(1, &a);
    // The operation may convert an object by running script code, so volatile values beneath its
    // operand are read first.
    materializeBelow();
    Instruction& in = emit(op);
    in.a = a;
    in.d = produce();
    finishProducer(out_.code.size() - 1);
}

void Compiler::compileBinary(CompiledOp op) {
    Operand ops[2];
    take(2, ops);
    materializeBelow();
    Instruction& in = emit(op);
    in.a = ops[0];
    in.b = ops[1];
    in.d = produce();
    // The index is passed because the reference may not outlive another emit.
    finishProducer(out_.code.size() - 1);
}

// Stores the top value in a register without removing it, and takes a following pop along. With r3
// and the constant 5 pending, storing to register 3 first copies r3 to t0 and then moves 5 into
// r3, so the older value survives.
void Compiler::compileStore(const Record& r) {
    int32_t reg = r.dataLength >= 1 ? r.data[0] : 0;
    uint8_t kind = f_.registerForm ? kOperandRegister : kOperandGlobalRegister;
    int32_t count = f_.registerForm ? f_.registerCount : 4;
    Record pop;
    bool popped = nextIs(r.end, 0x17, pop);
    if (reg >= count) {
        // Nothing is stored; a following pop still pops.
        return;
    }
    Operand target = operand(kind, uint16_t(reg));
    // The value is on the real stack: popInto removes it, storeTop leaves it there.
    if (depth_ == 0) {
        emit(popped ? CompiledOp::popInto : CompiledOp::storeTop).d = target;
        if (popped) next_ = pop.end;
        return;
    }
    Operand value = pending_[depth_ - 1];
    // Removed before the references are read, so a value that already is the target needs no copy
    // and no move.
    --depth_;
    materializeRefs(target);
    if (!(value == target)) {
        Instruction& in = emit(CompiledOp::move);
        in.a = value;
        in.d = target;
    }
    if (popped) next_ = pop.end;
    else pushPending(target);
}

void Compiler::compileBranch(const Record& r, bool conditional) {
    int32_t target = branchTarget(r);
    if (!isStart_[size_t(target)]) {
        compileGeneric(r);  // a jump into a record: the byte interpreter takes over there
        return;
    }
    Operand cond;
    // For an unconditional jump cond stays default and is not passed as held.
    if (conditional) take(1, &cond);
    materializeAll(&cond, conditional ? 1 : 0);  // values below the condition were pushed before it
    Instruction& in = emit(conditional ? CompiledOp::branchIf : CompiledOp::jump);
    in.a = cond;
    // The target is still a byte offset; run turns it into an instruction index.
    fixups_.emplace_back(out_.code.size() - 1, target);
}

// Fuses a comparison with up to two logical nots and a conditional branch behind it. aux keeps the
// action code to tell the comparisons apart, and aux2 the number of nots.
void Compiler::compileCompare(const Record& r) {
    Operand ops[2];
    take(2, ops);
    int32_t pc = r.end;
    int nots = 0;
    Record next;
    while (nots < 2 && nextIs(pc, 0x12, next)) {
        pc = next.end;
        ++nots;
    }
    if (nextIs(pc, 0x9D, next) && isStart_[size_t(branchTarget(next))]) {
        materializeAll(ops, 2);
        Instruction& in = emit(CompiledOp::branchCompare);
        in.aux = r.op;
        in.aux2 = uint8_t(nots);
        in.a = ops[0];
        in.b = ops[1];
        // The branch leaves this code, so everything below the operands was pushed above.
        fixups_.emplace_back(out_.code.size() - 1, branchTarget(next));
        next_ = next.end;
        return;
    }
    // No usable branch follows. next_ still points just past the comparison, so nots counted above
    // are compiled as records of their own.
    materializeBelow();
    Instruction& in = emit(CompiledOp::compare);
    in.aux = r.op;
    in.a = ops[0];
    in.b = ops[1];
    in.d = produce();
    finishProducer(out_.code.size() - 1);
}

// Handles reading (0x1C), assigning (0x1D), and declaring with a value (0x3C) or without one
// (0x41). A name with a slot becomes a slot operand; otherwise the name is looked up when running.
void Compiler::compileVariable(const Record& r) {
    int n = r.op == 0x1C || r.op == 0x41 ? 1 : 2;
    Operand ops[2];
    take(n, ops);
    noteName(ops[0], r.op == 0x3C || r.op == 0x41);
    int32_t local = localOfConstant(ops[0]);
    if (local >= 0) {
        Operand slot = localOperand(local);
        if (r.op == 0x1C) {
            // Reading a slot emits nothing: the slot itself is the pending value until it is used
            // or about to change.
            pushPending(slot);
            return;
        }
        // Values pushed before the assignment must keep the old content of the slot.
        materializeRefs(slot);
        if (r.op == 0x1D) materializeBelow();  // an undeclared local assigns an outer variable
        // When only this assignment needs the last result, its producer writes straight to the
        // slot: `multiply` followed by an assignment to x needs neither temporary nor move. A
        // second holder of the temporary prevents that.
        bool shared = false;
        for (int i = 0; i < depth_; ++i) shared = shared || pending_[i] == ops[1];
        if (r.op == 0x1D && !shared && lastProducer_ >= 0 && ops[1].kind == kOperandTemp &&
            out_.code[size_t(lastProducer_)].d == ops[1]) {
            out_.code[size_t(lastProducer_)].d = slot;
            lastProducer_ = -1;
            return;
        }
        bool prefix = inPrefix_;
        Instruction& in = emit(r.op == 0x1D ? CompiledOp::move
                               : r.op == 0x3C ? CompiledOp::defineLocal : CompiledOp::declareLocal);
        in.a = ops[1];
        in.d = operand(kOperandLocal, uint16_t(local));
        // A declaration in the straight opening stretch has run before any later read, so from
        // here on the slot is read in its fixed form. An assignment does not declare, so it proves
        // nothing.
        if (r.op == 0x1D) in.d = slot;
        else if (prefix) sure_[size_t(local)] = 1;
        return;
    }
    if (r.op == 0x3C || r.op == 0x41) {
        // The operands go back as they were, so that the handler finds them on the stack.
        for (int i = 0; i < n; ++i) pushPending(ops[i]);
        compileGeneric(r);
        return;
    }
    // Looking up or assigning a variable may run script code.
    materializeBelow();
    Instruction& in = emit(r.op == 0x1C ? CompiledOp::getVariable : CompiledOp::setVariable);
    in.a = ops[0];
    if (r.op == 0x1D) {
        in.b = ops[1];
        return;
    }
    in.d = produce();
    finishProducer(out_.code.size() - 1);
}

// Emits a direct call only when the argument count is a constant number and the name is constant;
// other calls go to the generic handler with both operands pushed back.
void Compiler::compileCall(const Record& r) {
    Operand ops[2];
    take(2, ops);  // argument count, name
    noteName(ops[1], false);
    int32_t local = localOfConstant(ops[1]);
    bool countKnown = ops[0].kind == kOperandConstant && out_.constants[ops[0].index].isNumber();
    if (!countKnown || (local < 0 && !(ops[1].kind == kOperandConstant))) {
        pushPending(ops[0]);
        pushPending(ops[1]);
        compileGeneric(r);
        return;
    }
    // The arguments are read from the operand stack, so they are pushed for real.
    materializeAll(ops, 2);
    Instruction& in = emit(local >= 0 ? CompiledOp::callLocal : CompiledOp::callNamed);
    // a is what to call, the slot or the name, while d keeps the name in both forms.
    in.a = local >= 0 ? localOperand(local) : ops[1];
    in.b = ops[0];
    in.d = ops[1];
    // A byte offset, the place where the body goes on after the call.
    in.target = r.end;
    int32_t argc = toIntegerTruncate(out_.constants[ops[0].index].asNumber());
    // A negative count means no arguments.
    in.other = argc < 0 ? 0 : argc;
    out_.entries[size_t(r.end)] = int32_t(out_.code.size());
}

// These names keep their lookup at run time: empty or not plain ones, and this, arguments and
// super.
bool reservedLocal(ActionInterpreter& e, NameAtom* atom, int version) {
    NameTable& n = e.names();
    return atom->length() == 0 || !atom->isPlain() || sameName(atom, n.thisName, version) ||
           sameName(atom, n.arguments, version) || sameName(atom, n.superName, version);
}

}  // namespace

// Compares under the version's case rule, so two spellings can share one slot. The list has at
// most kMaxLocals names, which keeps a linear search short.
int32_t CompiledCode::localOf(const NameAtom* name, int version) const {
    for (size_t i = 0; i < localAtoms.size(); ++i) {
        if (sameName(localAtoms[i], name, version)) return int32_t(i);
    }
    return -1;
}

CompiledCode::~CompiledCode() {
    // Gives back the references that compileFunction took for each slot.
    for (NameAtom* a : localAtoms) a->release();
}

const char* compiledOpName(CompiledOp op) {
    // Built from the VEXEL_COMPILED_OPS list, so its order has to be that of the enumeration.
    static const char* const kNames[] = {
#define VEXEL_COMPILED_NAME(name, operands) #name,
        VEXEL_COMPILED_OPS(VEXEL_COMPILED_NAME)
#undef VEXEL_COMPILED_NAME
    };
    size_t i = size_t(op);
    return i < sizeof(kNames) / sizeof(kNames[0]) ? kNames[i] : "?";
}

// Gives the operands an operation uses as letters: dumpCompiled prints one operand for each of a,
// b and d, in the order of the string.
const char* compiledOpOperands(CompiledOp op) {
    static const char* const kOperands[] = {
#define VEXEL_COMPILED_USES(name, operands) operands,
        VEXEL_COMPILED_OPS(VEXEL_COMPILED_USES)
#undef VEXEL_COMPILED_USES
    };
    size_t i = size_t(op);
    return i < sizeof(kOperands) / sizeof(kOperands[0]) ? kOperands[i] : "";
}

namespace {

std::string operandText(const CompiledCode& code, Operand o) {
    switch (o.kind) {
        case kOperandRegister: return "r" + std::to_string(o.index);
        case kOperandGlobalRegister: return "g" + std::to_string(o.index);
        case kOperandTemp: return "t" + std::to_string(o.index);
        case kOperandLocal: return "l" + std::to_string(o.index);
        // The capital letter marks a slot known to be declared, the small one a slot that may
        // still be undeclared.
        case kOperandFixedLocal: return "L" + std::to_string(o.index);
        case kOperandConstant: {
            const ScriptValue& v = code.constants[o.index];
            if (v.isNumber()) {
                char text[32];
                // 17 significant digits identify a double exactly, and the longest such text fits
                // in the buffer.
                std::snprintf(text, sizeof text, "#%.17g", v.asNumber());
                return text;
            }
            if (v.isString()) return "\"" + v.asString()->bytes() + "\"";
            return v.isBoolean() ? (v.asBoolean() ? "true" : "false") : v.isNull() ? "null" : "undefined";
        }
        default: return "stack";
    }
}

}  // namespace

// Writes one line per instruction, numbered by its index. Branch targets in the text are such
// indexes, while the number after "record @" is a byte offset into the body.
std::string dumpCompiled(const CompiledCode& code) {
    std::string out;
    for (size_t i = 0; i < code.code.size(); ++i) {
        const Instruction& in = code.code[i];
        out += std::to_string(i) + ": " + compiledOpName(in.op);
        for (const char* u = compiledOpOperands(in.op); *u != 0; ++u) {
            Operand o = *u == 'd' ? in.d : *u == 'a' ? in.a : in.b;
            out += std::string(" ") + *u + "=" + operandText(code, o);
        }
        switch (in.op) {
            case CompiledOp::compare:
            case CompiledOp::branchCompare:
            case CompiledOp::branchCompareElse:
                // Two hexadecimal digits, high half first: 0x0F prints as "0F".
                out += " action=0x" + std::string(1, "0123456789ABCDEF"[in.aux >> 4]) +
                       "0123456789ABCDEF"[in.aux & 15];
                if (in.op != CompiledOp::compare) out += " nots=" + std::to_string(in.aux2);
                break;
            default: break;
        }
        switch (in.op) {
            case CompiledOp::branchCompare:
            case CompiledOp::jump:
            case CompiledOp::branchIf: out += " -> " + std::to_string(in.target); break;
            case CompiledOp::branchCompareElse:
                out += " -> " + std::to_string(in.target) + " else " + std::to_string(in.other);
                break;
            case CompiledOp::callNamed:
            case CompiledOp::callLocal:
                out += " name=" + operandText(code, in.d) + " arguments=" + std::to_string(in.other);
                break;
            case CompiledOp::generic: out += " record @" + std::to_string(in.target); break;
            case CompiledOp::pushPool: out += " entry " + std::to_string(in.a.index); break;
            default: break;
        }
        out += "\n";
    }
    return out;
}

// Compiles once without slots, which also collects the names and the reasons against slots, and a
// second time with slots if that is allowed. The caller owns the result. Null means that even the
// first object could not be allocated; any later obstacle falls back to the plain code.
CompiledCode* compileFunction(ActionInterpreter& e, const ScriptFunction& f) {
    CompiledCode* plain = new (std::nothrow) CompiledCode();
    if (plain == nullptr) return nullptr;
    Compiler first(e, f, *plain, nullptr);
    first.run();
    // Locals live in slots only when nothing but the body's own constant names reaches them.
    if (f.version < 6 || first.dynamicNames || first.scopeOpen) return plain;
    std::vector<NameAtom*> names = first.declared;
    for (const FunctionParameter& p : f.parameters) {
        // Parameters delivered in a register are not locals and get no slot.
        if ((!f.registerForm || p.reg == 0) && p.name != nullptr) names.push_back(p.name);
    }
    CompiledCode* mapped = new (std::nothrow) CompiledCode();
    if (mapped == nullptr) return plain;
    for (NameAtom* atom : names) {
        // A name declared twice, or once more as a parameter, gets one slot.
        if (reservedLocal(e, atom, f.version) || mapped->localOf(atom, f.version) >= 0) continue;
        if (mapped->localAtoms.size() >= kMaxLocals) {
            // All or nothing: a body with some names outside slots is not produced.
            delete mapped;
            return plain;
        }
        atom->retain();
        mapped->localAtoms.push_back(atom);
        // The three lists stay in step: localNames[i] is the constant holding the text of
        // localAtoms[i]. These constants come before those the second run adds.
        mapped->localNames.push_back(uint16_t(mapped->constants.size()));
        mapped->constants.push_back(
            ScriptValue::adoptString(ScriptString::fromBytes(atom->text(), atom->length(), true)));
    }
    if (mapped->localAtoms.empty()) {
        delete mapped;
        return plain;
    }
    // The atoms are complete before this run starts, since it sizes its flags from them.
    Compiler second(e, f, *mapped, &mapped->localAtoms);
    second.run();
    delete plain;
    return mapped;
}

// Compiles in a single run without slots, so variables are looked up by name. The caller owns the
// result, which is null when memory runs out.
CompiledCode* compileActionList(ActionInterpreter& e, const ScriptFunction& f) {
    CompiledCode* plain = new (std::nothrow) CompiledCode();
    if (plain == nullptr) return nullptr;
    Compiler(e, f, *plain, nullptr).run();
    return plain;
}

namespace {

std::string listFunction(ActionInterpreter& e, const uint8_t* list, int32_t length, int32_t pc,
                         int32_t dataStart, int32_t end, bool form2, ConstantPool* pool, int version) {
    ScriptFunction f;
    OperandReader r{list + dataStart, end - dataStart};
    std::string_view name;
    int32_t size = readFunctionHeader(r, form2, e.names(), f, name);
    // The body follows the function record; a size reaching past the list is cut to what is there.
    if (size > length - end) size = length - end;
    f.code.assign(list + end, list + end + size);
    f.version = version;
    if (pool != nullptr) {
        f.pool = pool;
        // The function holds its own reference beside the caller's.
        pool->retain();
    }
    CompiledCode* code = compileFunction(e, f);
    std::string out = "function \"" + std::string(name) + "\" @" + std::to_string(pc);
    if (code == nullptr) return out + ": not compiled\n\n";
    out += ", " + std::to_string(code->localCount()) + " locals in slots, " +
           std::to_string(code->tempCount) + " temporaries\n" + dumpCompiled(*code) + "\n";
    delete code;
    return out;
}

}  // namespace

// Lists the functions found in an action list, each compiled with the pool in force at its place.
// The walk ends at code 0 or at an incomplete record.
std::string compiledListing(ActionInterpreter& e, const uint8_t* list, int32_t length, int version) {
    std::string out;
    ConstantPool* pool = nullptr;
    for (int32_t pc = 0; pc < length && list[pc] != 0;) {
        int32_t n = actionRecordLength(list, length, pc);
        if (n == 0) break;
        int32_t end = pc + n;
        int32_t dataStart = list[pc] >= 0x80 ? pc + 3 : pc + 1;
        int32_t dataLength = end - dataStart;
        if (list[pc] == 0x88) {
            // A pool that cannot be made leaves the previous one in force.
            if (ConstantPool* p = ConstantPool::make(list + dataStart, dataLength)) {
                if (pool != nullptr) pool->release();
                pool = p;
            }
        } else if (list[pc] == 0x8E || list[pc] == 0x9B) {
            // The body's records follow and are walked in turn, so nested functions are listed.
            out += listFunction(e, list, length, pc, dataStart, end, list[pc] == 0x8E, pool, version);
        }
        pc = end;
    }
    // The reference to the last pool made is still held by this walk.
    if (pool != nullptr) pool->release();
    return out;
}

}  // namespace vexel
