// Try/catch/finally, throw and return through finally blocks, and the registers.
#include "core/script/action_interpreter_p.h"
#include "core/script/opcodes.h"

namespace vexel {

// Each slot is reset as it is dropped, so its value is let go now and not when the slot is next
// overwritten. A negative depth empties the stack, and one above the current size changes nothing.
void Interp::cutStack(ActionInterpreter& e, int32_t depth) {
    if (depth < 0) depth = 0;
    while (e.stackSize_ > depth) e.stack_[--e.stackSize_].reset();
}

void Interp::storeRegister(ActionInterpreter& e, ActionContext& c, int32_t reg, const ScriptValue& v) {
    // A context with registers of its own never falls back to the four shared ones, even for a
    // number out of range. Such a write is dropped, and readRegister gives undefined for the same
    // numbers.
    if (c.hasRegisters) {
        if (reg >= 0 && size_t(reg) < c.registers.size()) c.registers[size_t(reg)] = v;
    } else if (reg >= 0 && reg < 4) {
        e.registers_[reg] = v;
    }
}

ScriptValue Interp::readRegister(ActionInterpreter& e, ActionContext& c, int32_t reg) {
    if (c.hasRegisters) {
        return reg >= 0 && size_t(reg) < c.registers.size() ? c.registers[size_t(reg)] : ScriptValue();
    }
    return reg >= 0 && reg < 4 ? e.registers_[reg] : ScriptValue();
}

void Interp::beginTry(ActionInterpreter& e, ActionContext& c, OperandReader& r) {
    uint8_t flags = r.u8();
    int32_t trySize = r.u16(), catchSize = r.u16(), finallySize = r.u16();
    TryRecord t;
    auto clamp = [&](int32_t v) { return v > c.length ? c.length : v; };
    t.tryStart = c.pc;
    // The blocks follow each other from the current pc. With pc 100 and sizes 20, 10 and 5 the
    // ends are 120, 130 and 135; in code of length 125 the last two become 125.
    t.tryEnd = clamp(t.tryStart + trySize);
    t.catchEnd = clamp(t.tryEnd + catchSize);
    t.finallyEnd = clamp(t.catchEnd + finallySize);
    t.hasCatch = (flags & kTryHasCatch) != 0;
    // An empty finally block counts as none, so no throw or return is held up for it.
    t.hasFinally = (flags & kTryHasFinally) != 0 && finallySize > 0;
    // This exit comes before the name is interned, so there is no reference to give back.
    if (!t.hasCatch && !t.hasFinally) return;
    if (flags & kTryCatchInRegister) {
        t.catchRegister = r.u8();
    } else {
        int32_t n = 0;
        const char* name = r.string(n);
        // The record owns this reference. Whoever removes a record must release the name first, as
        // the pop sites below do.
        t.catchName = e.names().intern(std::string_view(name, size_t(n)));
    }
    t.stackDepth = e.stackSize();
    c.tryRecords.push_back(std::move(t));
}

// Drops the records that pc has left, innermost first, and stops at the first one that still
// applies. Inner records must lie inside outer ones for this to work.
void Interp::popFinishedTries(ActionInterpreter& e, ActionContext& c) {
    while (!c.tryRecords.empty()) {
        TryRecord& t = c.tryRecords.back();
        if (t.finallyRunning ? t.inFinally(c.pc) : t.covers(c.pc)) return;
        // The finally block has run to its end, so the throw or return that it interrupted takes
        // effect again, and a thrown value is handed back to the engine.
        if (t.finallyRunning && t.pendingCompletion != kNotThrowing) {
            e.throwState_ = t.pendingCompletion;
            if (t.pendingCompletion == kThrowing) e.thrown_ = std::move(t.pendingValue);
        }
        if (t.catchName != nullptr) t.catchName->release();
        c.tryRecords.pop_back();
    }
}

namespace {

void bindCatch(ActionInterpreter& e, ActionContext& c, const TryRecord& t, ScriptValue&& value) {
    if (t.catchRegister >= 0) {
        Interp::storeRegister(e, c, t.catchRegister, value);
        return;
    }
    ScriptObject* scope = e.heap().make();
    // Holds a reference to the new scope object until the function ends, whichever path is taken.
    ScriptValue keep = ScriptValue::object(scope);
    if (scope != nullptr && t.catchName != nullptr && !c.scope.isFull()) {
        scope->putMember(t.catchName, value);
        c.hasScope = c.hasScope || c.scope.size() > 0;
        // The scope is tied to the range of the catch block, tryEnd to catchEnd. If it can't be
        // made or pushed, the value goes into an ordinary variable below.
        if (c.scope.pushWith(scope, t.tryEnd, t.catchEnd)) return;
    }
    if (t.catchName != nullptr) {
        Interp::setVariable(e, c, e.makeString(t.catchName->text(), t.catchName->length()), value);
    }
}

}  // namespace

// Looks for the innermost record that can take the throw, and drops those that can't. A throw in a
// catch block goes to the finally of the same record. One in a running finally block drops the
// record together with its pending completion, so the newer throw replaces the older.
bool Interp::handleThrow(ActionInterpreter& e, ActionContext& c) {
    while (!c.tryRecords.empty()) {
        TryRecord& t = c.tryRecords.back();
        if (t.hasCatch && t.inTry(c.actionPc) && !t.finallyRunning) {
            cutStack(e, t.stackDepth);
            c.pc = t.tryEnd;
            // The throw is cleared before the binding, which may assign variables. The record
            // stays, so its finally block can still run after the catch.
            e.throwState_ = kNotThrowing;
            ScriptValue value = std::move(e.thrown_);
            bindCatch(e, c, t, std::move(value));
            return true;
        }
        if (t.hasFinally && t.inTryOrCatch(c.actionPc) && !t.finallyRunning) {
            cutStack(e, t.stackDepth);
            c.pc = t.catchEnd;
            // The flag keeps this block from being entered twice, and the value waits in the
            // record until popFinishedTries raises it again.
            t.finallyRunning = true;
            t.pendingCompletion = kThrowing;
            t.pendingValue = std::move(e.thrown_);
            e.throwState_ = kNotThrowing;
            return true;
        }
        if (t.catchName != nullptr) t.catchName->release();
        c.tryRecords.pop_back();
    }
    // No record took the throw, so the engine's throw state and value stay set for the caller.
    return false;
}

// Catch blocks don't stop a return, so only records with a finally block count. The return value
// stays in the context while that block runs, and the context finishes once no such record is
// left.
bool Interp::handleReturn(ActionInterpreter& e, ActionContext& c) {
    while (!c.tryRecords.empty()) {
        TryRecord& t = c.tryRecords.back();
        if (t.hasFinally && t.inTryOrCatch(c.actionPc) && !t.finallyRunning) {
            cutStack(e, t.stackDepth);
            c.pc = t.catchEnd;
            t.finallyRunning = true;
            t.pendingCompletion = kReturning;
            e.throwState_ = kNotThrowing;
            return true;
        }
        if (t.catchName != nullptr) t.catchName->release();
        c.tryRecords.pop_back();
    }
    e.throwState_ = kNotThrowing;
    c.finished = true;
    return false;
}

void Interp::doReturn(ActionInterpreter& e, ActionContext& c) {
    // Contexts other than function calls still pop the value, but keep none. A function that
    // returns with an empty stack gives undefined.
    if (c.callKind != kCallFunction) e.pop();
    else if (e.stackSize_ > 0) c.returnValue = std::move(e.stack_[--e.stackSize_]);
    else c.returnValue.reset();
    e.thrown_.reset();
    // One waiting finally block at any level is enough to postpone the return. The choice of the
    // block is left to handleReturn, which goes from the innermost outwards.
    for (const TryRecord& t : c.tryRecords) {
        if (t.hasFinally && !t.finallyRunning && t.inTryOrCatch(c.actionPc)) {
            e.throwState_ = kReturning;
            return;
        }
    }
    c.finished = true;
}

}  // namespace vexel
