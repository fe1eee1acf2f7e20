/*
 * Runs ActionScript bytecode lists and script functions on one shared operand stack, with a linked
 * stack of contexts whose top one is executing. Entry points bracket their work with enter() and
 * leave(), push a context, then let execute() step the top context until the depth is back where
 * it started. A finished context hands its result to the operand stack, and a throw or an abort
 * travels through interpreter-wide state that step() and execute() check between steps. Contexts
 * are recycled through a free list, and literals, constant pools and name atoms are cached by the
 * same object. visitRoots() tells the collector which script values are still reachable.
 */
#include "core/script/action_interpreter.h"

#include <cassert>
#include <cfenv>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/host/host_services.h"
#include "core/script/action_interpreter_p.h"
#include "core/script/conversions.h"
#include "core/script/builtin_script.h"
#include "core/script/number_format.h"
#include "core/script/script_function.h"
#include "core/script/script_string.h"

namespace vexel {

namespace {
constexpr int32_t kInitialStack = 128;
constexpr int32_t kNestingLimit = 255;
}  // namespace

// An index outside 0..argc-1, negative ones included, yields a reference to one shared default
// value, so native functions can read optional arguments without checking argc first.
const ScriptValue& NativeCall::arg(int32_t i) const {
    static const ScriptValue kUndefined;
    return i >= 0 && i < argc ? args[i] : kUndefined;
}

// Capacity doubles from a minimum of 4, unless the request is larger: with capacity 4, asking for
// 5 gives 8 and asking for 20 gives 20. Nothing is moved until the allocation has succeeded, so a
// false return leaves the list as it was.
bool ValueList::grow(size_t atLeast) {
    if (atLeast > UINT32_MAX / 2) return false;
    size_t capacity = capacity_ < 4 ? 4 : size_t(capacity_) * 2;
    if (capacity < atLeast) capacity = atLeast;
    ScriptValue* grown = new (std::nothrow) ScriptValue[capacity];
    if (grown == nullptr) return false;
    for (uint32_t i = 0; i < size_; ++i) grown[i] = std::move(items_[i]);
    delete[] items_;
    items_ = grown;
    capacity_ = uint32_t(capacity);
    return true;
}

// Drops every reference the context owns, then puts the fields back to their starting values,
// since pushContext() hands out a recycled context without preparing anything but its link and
// stackBase. A new field that owns something must be released here as well.
void ActionContext::reset() {
    if (originalTarget != nullptr) originalTarget->release();
    if (target != nullptr) target->release();
    if (activation != nullptr) activation->releaseHolder();
    if (callee != nullptr) callee->releaseHolder();
    if (pool != nullptr) pool->release();
    // The lists keep their storage so that a reused context allocates nothing.
    if (!tryRecords.empty()) {
        for (TryRecord& t : tryRecords) {
            if (t.catchName != nullptr) t.catchName->release();
        }
        tryRecords.clear();
    }
    if (scope.size() > 0) scope.reset();
    if (!arguments.empty()) arguments.clear();
    if (!registers.empty()) registers.clear();
    if (!slots.empty()) slots.clear();
    if (!defined.empty()) defined.clear();
    compiled = nullptr;
    next = nullptr;
    code = nullptr;
    length = pc = actionPc = 0;
    originalTarget = target = nullptr;
    targetSet = false;
    callKind = kCallFrame;
    activation = callee = nullptr;
    pendingActivation = -1;
    thisValue.reset();
    version = 7;
    legacy = hasScope = hasRegisters = false;
    pool = nullptr;
    stackBase = skipCount = 0;
    finished = resultPushed = threwOut = false;
    returnValue.reset();
}

ActionInterpreter::ActionInterpreter(HostServices* host, ClipServices* clips)
    : heap_(*this), host_(host), clips_(clips != nullptr ? clips : &defaultClips_) {
    playerStart_ = milliseconds();
}

// Contexts are popped first because popContext() moves them to the free list, which the next loop
// deletes. The object heap is freed last, after the stack, registers, caches and holders have
// given up their values.
ActionInterpreter::~ActionInterpreter() {
    intervals_.reset();
    while (top_ != nullptr) popContext();
    while (freeContexts_ != nullptr) {
        ActionContext* c = freeContexts_;
        freeContexts_ = c->next;
        delete c;
    }
    for (int32_t i = 0; i < stackSize_; ++i) stack_[i].reset();
    delete[] stack_;
    for (ScriptValue& r : registers_) r.reset();
    thrown_.reset();
    clearUrlRequests();
    for (LiteralEntry& l : literals_) {
        if (l.string != nullptr) l.string->release();
    }
    for (PoolEntry& p : pools_) {
        if (p.pool != nullptr) p.pool->release();
    }
    compiledLists_.clear();
    if (global_ != nullptr) global_->releaseHolder();
    global_ = nullptr;
    if (classRegistry_ != nullptr) classRegistry_->releaseHolder();
    classRegistry_ = nullptr;
    heap_.freeAll();
}

// A version of zero or less counts as 7. While scripts run, the new version is only stored, and
// the outermost leave() puts it into effect, so a running script does not change version midway.
void ActionInterpreter::setRootVersion(int version) {
    rootVersion_ = version <= 0 ? 7 : version;
    if (nesting_ == 0) {
        version_ = rootVersion_;
        legacy_ = false;
    }
}

// The mask keeps readings within 0..0x7FFFFFFF. Without a host the clock stays at 0, so no run
// time elapses for checkTimeLimit().
uint32_t ActionInterpreter::scriptClock() const {
    return host_ != nullptr ? host_->scriptClock() & 0x7FFFFFFF : 0;
}

uint32_t ActionInterpreter::milliseconds() const {
    return host_ != nullptr ? host_->milliseconds() & 0x7FFFFFFF : 0;
}

// Gives capacities of 128, 256, 512 and so on. The values move to a new array, so a pointer or
// reference to a stack slot does not survive a push that grows the stack.
bool ActionInterpreter::growStack() {
    int32_t capacity = stackCapacity_ == 0 ? kInitialStack : stackCapacity_ * 2;
    ScriptValue* grown = new (std::nothrow) ScriptValue[size_t(capacity)];
    if (grown == nullptr) return false;
    for (int32_t i = 0; i < stackSize_; ++i) grown[i] = std::move(stack_[i]);
    delete[] stack_;
    stack_ = grown;
    stackCapacity_ = capacity;
    return true;
}

// Only raises the flag and drops a pending throw; execute() unwinds the contexts when it next
// tests the flag. leave() does not clear it, so a following runList() or callValue() returns
// without running anything.
void ActionInterpreter::abort() {
    aborted_ = true;
    throwState_ = kNotThrowing;
    thrown_.reset();
}

void ActionInterpreter::clearUrlRequests() {
    for (UrlRequest& r : urlRequests_) {
        if (r.targetClip != nullptr) r.targetClip->release();
    }
    urlRequests_.clear();
}

// Returns null when no context is free and none can be allocated. The stack height is noted so
// that finishContext() can remove whatever this context leaves above it.
ActionContext* ActionInterpreter::pushContext() {
    ActionContext* c = freeContexts_;
    if (c != nullptr) freeContexts_ = c->next;
    else c = new (std::nothrow) ActionContext();
    if (c == nullptr) return nullptr;
    c->next = top_;
    top_ = c;
    ++contextCount_;
    c->stackBase = stackSize_;
    return c;
}

void ActionInterpreter::popContext() {
    ActionContext* c = top_;
    assert(c != nullptr);
    top_ = c->next;
    --contextCount_;
    // Has to come before reset(), which releases the activation and clears the arguments.
    if (c->activation != nullptr) Interp::dropArguments(*this, *c);
    c->reset();
    c->next = freeContexts_;
    freeContexts_ = c;
}

// Only the outermost entry restarts the clock and clears the shared registers; nested ones share
// the time already running. The count rises even when the limit aborts the run, because each
// enter() is paired with a leave(). Entries 1 to 255 pass and the 256th aborts.
void ActionInterpreter::enter() {
    if (nesting_ == 0) {
        if (!runStartHeld_) startTime_ = scriptClock();
        for (ScriptValue& r : registers_) r.reset();
    }
    if (nesting_ >= kNestingLimit) abort();
    ++nesting_;
}

// State is cleaned up only when the outermost entry ends. `reentrant` stands for a native caller
// that still needs the operand stack: callValue() picks its result up from there afterwards. It
// also puts off collection, as visitRoots() does not list values kept in C++ locals.
void ActionInterpreter::leave(bool reentrant) {
    --nesting_;
    if (nesting_ > 0) return;
    throwState_ = kNotThrowing;
    thrown_.reset();
    for (ScriptValue& r : registers_) r.reset();
    version_ = rootVersion_;
    legacy_ = false;
    if (reentrant) return;
    while (stackSize_ > 0) stack_[--stackSize_].reset();
    if (heap_.shouldCollect(milliseconds())) collectGarbage();
}

// While the hold is on, enter() leaves startTime_ alone, so several outermost runs in a row share
// a single time allowance, counted from this call.
void ActionInterpreter::holdRunStart(bool hold) {
    runStartHeld_ = hold;
    if (hold) startTime_ = scriptClock();
}

void ActionInterpreter::checkTimeLimit() {
    if (ScriptHeapTally::used() > scriptHeapLimit) {
        stopForHeapLimit();
        return;
    }
    uint32_t now = scriptClock();
    // With a limit of 15000 and a start at 1000, a reading of 16000 still passes and 16001 brings
    // up the question.
    if (questionPending_ || now - startTime_ <= uint32_t(scriptTimeout)) return;
    // Raised while the host is asking, so that scripts run from within the question do not bring
    // up a second one.
    questionPending_ = true;
    bool stop = host_ != nullptr && host_->askAbortSlowScript();
    questionPending_ = false;
    // After a refusal the allowance starts afresh from the moment of the answer, so the time spent
    // waiting for it is not charged to the script.
    if (stop) abort();
    else startTime_ = scriptClock();
}

// Memory cannot be given back while the scripts that hold it run, so the host is shown the
// slow-script question and the scripts stop whatever the answer.
void ActionInterpreter::stopForHeapLimit() {
    // Scripts already stopped are asked nothing more, whatever work is still charged.
    if (questionPending_ || aborted_) return;
    if (host_ != nullptr) {
        char note[128];
        // The shift by 20 turns bytes into MiB: 268435456 becomes 256.
        std::snprintf(note, sizeof note, "scripts stopped: they hold more than the script heap limit of %zu MiB",
                      scriptHeapLimit >> 20);
        host_->note(note);
        questionPending_ = true;
        host_->askAbortSlowScript();
        questionPending_ = false;
    }
    abort();
}

void ActionInterpreter::finishContext(ActionContext& c) {
    // Everything needed later is taken out of the context first, because popContext() resets it
    // and puts it on the free list.
    bool threw = c.threwOut;
    int kind = c.callKind;
    // Only function calls leave a value for their caller, and not when they threw: then the throw
    // state stays set, and the calling context meets it in its next step().
    bool pushResult = kind == kCallFunction && !threw;
    ScriptValue result = std::move(c.returnValue);
    if (stackSize_ > c.stackBase) Interp::cutStack(*this, c.stackBase);
    popContext();
    if (pushResult) push(std::move(result));
    // An uncaught throw ends at a frame context, so it does not reach a context below that merely
    // happened to be running.
    if (threw && kind == kCallFrame) {
        throwState_ = kNotThrowing;
        thrown_.reset();
    }
}

// Runs contexts until only `stopDepth` of them remain; those belong to outer runs and are left
// alone. The floating-point environment is saved and restored around the loop, so that script
// arithmetic rounds to nearest whatever mode the host uses.
void ActionInterpreter::execute(int32_t stopDepth) {
    std::fenv_t saved;
    std::fegetenv(&saved);
    std::fesetround(FE_TONEAREST);
    while (contextCount_ > stopDepth && !aborted_) {
        ActionContext& c = *top_;
        version_ = c.version;
        legacy_ = c.legacy;
        // A false step() means the context has nothing more to run. If a step pushed a new context
        // instead, that one is on top in the next turn and this one waits. The reference stays
        // valid meanwhile, since contexts are recycled rather than deleted.
        if (c.finished || !step(c)) {
            finishContext(c);
        } else if (c.finished && top_ == &c && !aborted_) {
            // A context that returned during its step is finished at once.
            version_ = c.version;
            legacy_ = c.legacy;
            finishContext(c);
        }
    }
    while (contextCount_ > stopDepth) popContext();
    // With no outer context left, nobody needs the remaining operands. A nested run leaves them in
    // place for the contexts below it.
    if (aborted_ && stopDepth == 0) {
        while (stackSize_ > 0) stack_[--stackSize_].reset();
    }
    std::fesetenv(&saved);
}

// Advances one context by a compiled run, a burst or a single action, and returns false when it is
// over. Scopes, tries, throws and returns are settled before any code runs, because the previous
// step may have moved pc or left a throw or return pending.
bool ActionInterpreter::step(ActionContext& c) {
    while (c.scope.withCount() > 0) {
        const ScopeEntry& last = c.scope.at(c.scope.size() - 1);
        // A with scope lasts while pc lies in [withStart, withEnd), so leaving by a jump ends it
        // just like running off its end. Scopes are popped from the innermost outwards, stopping
        // at the first that still applies.
        if (!last.isWith || (c.pc >= last.withStart && c.pc < last.withEnd)) break;
        c.scope.pop();
    }
    if (throwState_ == kNotThrowing && !c.tryRecords.empty()) Interp::popFinishedTries(*this, c);
    if (throwState_ == kThrowing && !Interp::handleThrow(*this, c)) {
        c.threwOut = true;
        return false;
    }
    if (throwState_ == kReturning && !Interp::handleReturn(*this, c)) return false;
    if (c.finished || c.pc < 0 || c.pc >= c.length) return false;
    if (c.compiled != nullptr) {
        if (Interp::runCompiled(*this, c)) return true;
        // Only code the compiler never expected to leave it (a jump into a record, a skip
        // of waitForFrame) gets here.
        if (c.compiled->localCount() > 0) Interp::leaveCompiled(*this, c);
    }
    if (Interp::runBurst(*this, c)) return true;
    uint8_t code = c.code[c.pc];
    int32_t dataStart = c.pc + 1;
    int32_t dataLength = 0;
    // Codes from 0x80 up carry a 16-bit little-endian data length. At pc 10, the bytes 0x96 0x05
    // 0x00 give 5 data bytes starting at 13, and the next action is at 18. Lower codes are a
    // single byte without data.
    if (code >= 0x80) {
        if (c.pc + 3 > c.length) return false;  // truncated record header
        dataLength = c.code[c.pc + 1] | c.code[c.pc + 2] << 8;
        dataStart = c.pc + 3;
        if (dataStart + dataLength > c.length) return false;  // data past the list
    }
    // Code 0 ends the list: with pc at the end, the next step() returns false.
    if (code == 0) {
        c.pc = c.length;
        return true;
    }
    // pc moves to the following action before dispatch, so a handler that changes it has the last
    // word, while actionPc still points to the action being run.
    c.actionPc = c.pc;
    c.pc = dataStart + dataLength;
    // A skipped action is decoded to find its length but not dispatched, and it is charged as work
    // all the same.
    if (c.skipCount > 0) {
        --c.skipCount;
    } else {
        OperandReader reader{c.code + dataStart, dataLength};
        Interp::dispatch(*this, c, code, reader);
    }
    chargeWork(1);
    return true;
}

void ActionInterpreter::runActions(DisplayObject* target, const uint8_t* bytes, int32_t length,
                                   int version) {
    runList(target, false, bytes, length, version);
}

void ActionInterpreter::runGlobalScript(const uint8_t* bytes, int32_t length, int version) {
    runList(nullptr, true, bytes, length, version);
}

// A frame context on `target`, or with `globalScope` one whose scope and `this` are the
// global object twice over, so that its assignments land there.
void ActionInterpreter::runList(DisplayObject* target, bool globalScope, const uint8_t* bytes,
                                int32_t length, int version) {
    ScriptObject* g = global();
    if (aborted_ || bytes == nullptr || length <= 0) return;
    enter();
    if (!aborted_) {
        int32_t depth = contextCount_;
        ActionContext* c = pushContext();
        if (c != nullptr) {
            c->code = bytes;
            c->length = length;
            c->version = version <= 0 ? 7 : version;
            c->legacy = c->version <= 4;
            ScriptValue clip = Interp::clipValue(*this, target);
            if (clip.isClip()) {
                c->originalTarget = clip.asClip();
                c->originalTarget->retain();
            }
            c->hasScope = true;
            // Scopes are pushed from the outermost inwards, so the clip goes last and lies
            // innermost.
            c->scope.pushObject(g);
            if (globalScope) {
                c->thisValue = ScriptValue::object(g);
                c->scope.pushObject(g);
            }
            if (c->originalTarget != nullptr) c->scope.pushClip(c->originalTarget);
            const uint8_t* code = bytes;
            const CompiledCode* compiled = Interp::compiledList(*this, bytes, length, c->version, code);
            // The compiled form is used only if its temporaries can be allocated. Otherwise
            // `compiled` stays null and step() interprets the original bytes.
            if (compiled != nullptr && c->slots.resize(size_t(compiled->tempCount))) {
                c->code = code;
                c->compiled = compiled;
            }
            execute(depth);
        }
    }
    // nesting_ still counts this run, so 1 means it is the outermost; then the stack is emptied
    // and the heap may be collected.
    leave(nesting_ > 1);
}

// Calls a script function from native code and returns once it has finished. False means that the
// value is not a function or that scripts were aborted. A throw is not reported by the return
// value; in a nested call it stays pending for the outer contexts.
bool ActionInterpreter::callValue(const ScriptValue& function, const ScriptValue& thisValue,
                                  const ScriptValue* args, int32_t argc, ScriptValue& result) {
    result.reset();
    ScriptObject* fn = function.asObject();
    if (aborted_ || fn == nullptr || !fn->isFunction()) return false;
    int savedVersion = version_;
    bool savedLegacy = legacy_;
    int32_t base = stackSize_;
    // Pushed from last to first, so that the first argument ends up on top of the stack.
    for (int32_t i = argc - 1; i >= 0; --i) push(args[i]);
    enter();
    int32_t depth = contextCount_;
    if (!aborted_ && Interp::invoke(*this, fn, thisValue, argc, false)) execute(depth);
    leave(true);
    // Whatever lies on top above the starting height is the result; if nothing does, `result`
    // keeps its reset value. The cut then removes any leftovers, so the caller's stack height is
    // unchanged.
    if (stackSize_ > base) result = pop();
    Interp::cutStack(*this, base);
    version_ = savedVersion;
    legacy_ = savedLegacy;
    return !aborted_;
}

bool ActionInterpreter::callMethod(ScriptObject* object, NameAtom* name, const ScriptValue* args,
                                   int32_t argc, ScriptValue& result) {
    result.reset();
    ScriptValue fn;
    if (object == nullptr || !object->getMember(name, fn)) return false;
    return callValue(fn, ScriptValue::object(object), args, argc, result);
}

ScriptValue ActionInterpreter::makeString(const char* bytes, size_t length) {
    return ScriptValue::adoptString(ScriptString::fromBytes(bytes, length, utf8()));
}

// Caches strings by the address of their bytes, for literals read repeatedly from the same place.
// The address alone is no proof, as that memory may since hold other text, so encoding, length and
// content are compared too. Addresses that fall on the same entry replace each other.
ScriptValue ActionInterpreter::literalString(const char* bytes, size_t length) {
    uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(bytes)) * 0x9E3779B97F4A7C15ull;
    LiteralEntry& entry = literals_[size_t(key >> 56) % kLiteralCacheSize];
    ScriptString* s = entry.string;
    if (s != nullptr && entry.bytes == bytes && s->isUtf8() == utf8()) {
        const std::string& cached = s->bytes();
        if (cached.size() == length && std::memcmp(cached.data(), bytes, length) == 0) {
            return ScriptValue::string(s);
        }
    }
    ScriptValue v = makeString(bytes, length);
    if (!v.isString()) return v;
    if (entry.string != nullptr) entry.string->release();
    entry.bytes = bytes;
    entry.string = v.asString();
    entry.string->retain();
    return v;
}

// The caller receives a reference of its own and must release it. On a hit it is added here; a new
// pool is retained once more, so that the cache entry and the caller each hold one. Null means
// that the pool could not be made.
ConstantPool* ActionInterpreter::poolFor(const uint8_t* operand, int32_t length) {
    uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(operand)) * 0x9E3779B97F4A7C15ull;
    PoolEntry& entry = pools_[size_t(key >> 58) % kPoolCacheSize];
    if (entry.pool != nullptr && entry.operand == operand && entry.pool->matches(operand, length)) {
        entry.pool->retain();
        return entry.pool;
    }
    ConstantPool* pool = ConstantPool::make(operand, length);
    if (pool == nullptr) return nullptr;
    if (entry.pool != nullptr) entry.pool->release();
    entry.operand = operand;
    entry.pool = pool;
    pool->retain();
    return pool;
}

// The returned atom is borrowed: callers that keep it must retain it, as atomOf() does. Only the
// first lookup is charged, since a string that already has a cached atom returns early.
NameAtom* ActionInterpreter::atomOfString(const ScriptString& s) {
    if (s.cachedAtom() != nullptr) return s.cachedAtom();
    chargeCopy(size_t(s.length()) * 2);  // the text is encoded, hashed and folded
    return names_.atomOf(s);
}

AtomRef ActionInterpreter::atomOf(const ScriptValue& value) {
    NameAtom* atom = nullptr;
    if (value.isString()) {
        atom = atomOfString(*value.asString());
        if (atom != nullptr) atom->retain();
        return AtomRef(atom);
    }
    // Whole numbers skip the conversion to text: 5.0 interns 5, while 2.5 truncates to 2, differs
    // and goes through text. NaN equals nothing, so it takes the text route, as does a result of
    // INT32_MIN.
    if (value.isNumber() && value.asNumber() == double(toIntegerTruncate(value.asNumber())) &&
        toIntegerTruncate(value.asNumber()) != INT32_MIN) {
        return AtomRef(names_.internInteger(toIntegerTruncate(value.asNumber())));
    }
    ScriptValue text = toStringValue(*this, value);
    if (!text.isString()) return AtomRef();
    atom = atomOfString(*text.asString());
    if (atom != nullptr) atom->retain();
    return AtomRef(atom);
}

// Builds the global object on first use. The flag stops a call made during its creation from
// starting a second build; such a call gets null until global_ is set. If creation fails, the next
// call tries again.
ScriptObject* ActionInterpreter::global() {
    if (global_ == nullptr && !makingGlobal_) makeGlobal();
    return global_;
}

void ActionInterpreter::makeGlobal() {
    makingGlobal_ = true;
    ScriptObject* g = heap_.make();
    if (g != nullptr) {
        g->retainHolder();
        // Stored before it is filled, so that code reached from buildGlobalObject() can already
        // get it through global().
        global_ = g;
        buildGlobalObject(*this, *g);
    }
    makingGlobal_ = false;
}

ScriptValue ActionInterpreter::registeredClass(std::string_view exportName) {
    if (classRegistry_ == nullptr || exportName.empty()) return {};
    AtomRef name(names_.intern(exportName));
    PropertySlot* slot = name ? classRegistry_->findSlot(name->lower(), 7) : nullptr;
    return slot != nullptr ? slot->value : ScriptValue();
}

// Keyed by lower(), as in registeredClass(), so names with the same lower() form share one entry
// and a later registration replaces the earlier. A null constructor removes the entry, and
// succeeds even if there was none.
bool ActionInterpreter::registerClass(std::string_view exportName, const ScriptValue& constructor) {
    if (exportName.empty()) return false;
    if (classRegistry_ == nullptr) {
        classRegistry_ = heap_.make();
        if (classRegistry_ == nullptr) return false;
        classRegistry_->retainHolder();
    }
    AtomRef name(names_.intern(exportName));
    if (!name) return false;
    PropertySlot* slot = classRegistry_->findSlot(name->lower(), 7);
    if (constructor.isNull()) {
        if (slot != nullptr) classRegistry_->removeSlot(slot);
        return true;
    }
    classRegistry_->setDirect(name->lower(), constructor, 0);
    return true;
}

namespace {

// Marks the roots the clip services find on the stage.
struct StageRoots final : ScriptRootSink {
    explicit StageRoots(ObjectHeap::Marker& m) : marker(m) {}
    void add(ScriptObject* object) override { marker.mark(object); }
    ObjectHeap::Marker& marker;
};

}  // namespace

// Marks each place where the interpreter keeps script values; a new field that holds one needs a
// line here, or the collector will not learn of it from this pass. Free contexts are left out
// because reset() has already emptied them.
void ActionInterpreter::visitRoots(ObjectHeap::Marker& marker) {
    marker.mark(global_);
    marker.mark(classRegistry_);
    for (int32_t i = 0; i < stackSize_; ++i) marker.mark(stack_[i]);
    for (const ScriptValue& r : registers_) marker.mark(r);
    marker.mark(thrown_);
    intervals_.mark(marker);
    for (ActionContext* c = top_; c != nullptr; c = c->next) {
        marker.mark(c->activation);
        marker.mark(c->callee);
        marker.mark(c->thisValue);
        marker.mark(c->returnValue);
        for (int32_t i = 0; i < c->scope.size(); ++i) marker.mark(c->scope.at(i).object);
        for (const ScriptValue& v : c->arguments) marker.mark(v);
        for (const ScriptValue& v : c->registers) marker.mark(v);
        for (const ScriptValue& v : c->slots) marker.mark(v);
        for (const TryRecord& t : c->tryRecords) marker.mark(t.pendingValue);
    }
    StageRoots stageRoots(marker);
    clips_->visitRoots(stageRoots);
}

void ActionInterpreter::collectGarbage() { heap_.collect(); }

// Seeds itself from the clock on first use, then advances a shift register and scrambles its state
// into a result within 0..0x7FFFFFFF. The products are computed unsigned, where overflow wraps by
// definition.
int32_t ActionInterpreter::nextRandom() {
    if (!randomSeeded_) {
        randomState_ = milliseconds();
        randomSeeded_ = true;
    }
    // The low bit shifted out decides whether the mask is applied: state 4 becomes 2, while state
    // 5 becomes 2 ^ 0x48000000, that is 0x48000002.
    randomState_ = (randomState_ & 1) ? (randomState_ >> 1) ^ 0x48000000u : randomState_ >> 1;
    int32_t x = int32_t(randomState_ * 71u);
    // For 1 this gives (1 ^ 8192) - 0 = 8193. The right shift is done on the signed value, so a
    // negative input subtracts a sign-extended amount.
    auto h = [](int32_t v) {
        uint32_t u = uint32_t(v);
        return int32_t((u ^ (u << 13)) - uint32_t(v >> 21));
    };
    int32_t y = h(x);
    uint32_t uy = uint32_t(y);
    int32_t z = int32_t((((uy * uy * 15731u + 789221u) * uy - 771171059u) & 0x7FFFFFFFu) + uy);
    return h(z) & 0x7FFFFFFF;
}

}  // namespace vexel
