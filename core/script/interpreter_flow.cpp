// Handlers of the variable, object, call, control-flow, clip and URL opcodes.
#include <cstring>

#include "core/script/conversions.h"
#include "core/script/number_format.h"
#include "core/script/opcode_handlers_p.h"
#include "core/script/script_string.h"

namespace vexel {

using H = OpcodeHandlers;

namespace {

// Carries out the script opcodes that steer clips, read and write variables and members, build
// objects, call, branch, throw and queue URL requests. A handler gets the interpreter, the running
// context and a reader over its record's operand bytes; it pops stack operands last pushed first
// and pushes its result. When it starts, the context's pc already points past the record, so a
// jump or a block end is made by rewriting pc. Other effects on control are left as state, such as
// skipCount, the scope list, new contexts or the throw state, for the loop to act on after the
// handler returns. Playback and clip properties go to clips(), while scope lookup, calls and
// function definitions go to Interp.
constexpr uint16_t kHidden = kDontEnum | kDontDelete;
// The depths of clips created by scripts, the only ones removeSprite removes.
constexpr int32_t kScriptDepthFirst = 16384;
constexpr int32_t kScriptDepthLimit = 1064960;

// A branch outside the list ends the block; the end itself is a normal exit.
void branch(ActionContext& c, int32_t offset) {
    // The sum is taken in 64 bits so that a large offset cannot overflow. With length 100 and pc
    // 40, an offset of -10 goes to 30, while -50 gives -10 and so becomes 100, the end of the
    // block.
    int64_t target = int64_t(c.pc) + offset;
    c.pc = target < 0 || target > c.length ? c.length : int32_t(target);
}

// Pops a value and cuts its number down to an integer. The result can be negative or larger than
// the stack, so callers check it before using it as a count or depth.
int32_t popCount(ActionInterpreter& e) {
    return toIntegerTruncate(toNumber(e, e.pop()));
}

}  // namespace

DisplayObject* H::targetClip(ActionInterpreter& e, ActionContext& c) { return Interp::target(c); }

// Turns a popped value into a clip. A clip value resolves by itself and ignores the current
// target; other values become text, where an empty path means the current target and the rest is
// looked up from it. The result is null when the clip value no longer resolves, the path leads
// nowhere or there is no target, so callers must test it.
DisplayObject* H::clipAtPath(ActionInterpreter& e, ActionContext& c, const ScriptValue& path) {
    DisplayObject* base = Interp::target(c);
    if (path.isClip()) return path.asClip()->resolve();
    std::string text = toString(e, path);
    if (text.empty()) return base;
    return base != nullptr ? e.clips().resolvePath(base, text.data(), text.size()) : nullptr;
}

// Walks the prototype chain of the value, starting at its prototype rather than at the object
// itself, and at each level also searches the interface lists that op_implements stored. A match
// means reaching the very object held in the constructor's prototype member. Values that are
// neither objects nor clips give false, as does a constructor without an object as its prototype.
bool H::instanceOf(ActionInterpreter& e, const ScriptValue& value, const ScriptValue& ctor) {
    ScriptObject* o = (value.isObject() || value.isClip()) ? e.toObject(value) : nullptr;
    ScriptObject* k = ctor.asObject();
    ScriptValue protoValue;
    if (o == nullptr || k == nullptr || !k->getMember(e.names().prototype, protoValue, false) ||
        !protoValue.isObject()) {
        return false;
    }
    ScriptObject* target = protoValue.asObject();
    std::vector<ScriptObject*> work;
    int steps = 0;
    for (ScriptObject* p = o->getPrototype(); p != nullptr; p = p->getPrototype()) {
        // An explicit work list replaces recursion, so deeply nested interfaces cannot exhaust the
        // native stack.
        work.assign(1, p);
        while (!work.empty()) {
            ScriptObject* q = work.back();
            work.pop_back();
            if (q == target) return true;
            // The count runs on over the whole search and is not reset per level. A cycle in the
            // prototype chain or among the interfaces therefore ends in an abort instead of an
            // endless loop.
            if (++steps > kPrototypeWalkLimit) {
                e.abort();
                return false;
            }
            for (int32_t i = 0; i < q->interfaceCount; ++i) work.push_back(q->interfaces[i]);
        }
    }
    return false;
}

void H::op_nextFrame(ActionInterpreter& e, ActionContext& c, OperandReader&) {
    if (DisplayObject* t = targetClip(e, c)) e.clips().nextFrame(t);
}
void H::op_prevFrame(ActionInterpreter& e, ActionContext& c, OperandReader&) {
    if (DisplayObject* t = targetClip(e, c)) e.clips().prevFrame(t);
}
void H::op_play(ActionInterpreter& e, ActionContext& c, OperandReader&) {
    if (DisplayObject* t = targetClip(e, c)) e.clips().play(t);
}
void H::op_stop(ActionInterpreter& e, ActionContext& c, OperandReader&) {
    if (DisplayObject* t = targetClip(e, c)) e.clips().stop(t);
}
void H::op_toggleQuality(ActionInterpreter& e, ActionContext&, OperandReader&) { e.clips().toggleQuality(); }
void H::op_stopSounds(ActionInterpreter& e, ActionContext&, OperandReader&) { e.clips().stopSounds(); }
void H::op_stopDrag(ActionInterpreter& e, ActionContext&, OperandReader&) { e.clips().stopDrag(); }

void H::op_gotoFrame(ActionInterpreter& e, ActionContext& c, OperandReader& r) {
    int32_t frame = r.u16();
    if (DisplayObject* t = targetClip(e, c)) e.clips().gotoFrame(t, frame, false);
}
void H::op_gotoLabel(ActionInterpreter& e, ActionContext& c, OperandReader& r) {
    int32_t n = 0;
    const char* label = r.string(n);
    // The reader gives a pointer and a length, while gotoLabel takes a terminated string, so the
    // label is copied first.
    std::string text(label, size_t(n));
    if (DisplayObject* t = targetClip(e, c)) e.clips().gotoLabel(t, text.c_str(), false);
}
void H::op_waitForFrame(ActionInterpreter& e, ActionContext& c, OperandReader& r) {
    int32_t frame = r.u16();
    int32_t skip = r.u8();
    DisplayObject* t = targetClip(e, c);
    if (t != nullptr && e.clips().framesLoaded(t) < frame) c.skipCount = skip;
}
void H::op_waitForFrame2(ActionInterpreter& e, ActionContext& c, OperandReader& r) {
    int32_t skip = r.u8();
    ScriptValue frame = e.pop();
    DisplayObject* t = targetClip(e, c);
    DisplayObject* where = nullptr;
    int32_t index = 0;
    // resolveFrame must run first, since it fills in where and index; the frame may belong to
    // another clip than the target, so the loaded count is asked of where. A missing target or
    // unknown frame skips too. With 5 frames loaded, index 4 lets the following actions run and
    // index 5 skips them.
    if (t == nullptr || !e.clips().resolveFrame(t, frame, where, index) ||
        index >= e.clips().framesLoaded(where)) {
        c.skipCount = skip;
    }
}
void H::op_gotoFrameFromStack(ActionInterpreter& e, ActionContext& c, OperandReader& r) {
    uint8_t flags = r.u8();
    // The two bias bytes are in the record only when bit 1 of the flags is set, so the flags have
    // to be read first. Index 4 with bias 10 goes to frame 14.
    int32_t bias = (flags & 2) ? r.u16() : 0;
    ScriptValue frame = e.pop();
    DisplayObject* t = targetClip(e, c);
    DisplayObject* where = nullptr;
    int32_t index = 0;
    if (t != nullptr && e.clips().resolveFrame(t, frame, where, index)) {
        e.clips().gotoFrame(where, index + bias, (flags & 1) != 0);
    }
}

namespace {

// One action list of the called frame: its bytes and its movie's version.
struct FrameList {
    const uint8_t* actions;
    int32_t length;
    int version;
};

// Gathers the action lists before any context is pushed, so that they can then be walked
// backwards. It stores pointers and lengths, not copies of the bytes.
struct FrameCollector : FrameActionSink {
    std::vector<FrameList> blocks;
    void add(const uint8_t* actions, int32_t length, int version) override {
        blocks.push_back(FrameList{actions, length, version});
    }
};

}  // namespace

void H::op_callFrame(ActionInterpreter& e, ActionContext& c, OperandReader&) {
    ScriptValue frame = e.pop();
    // The frame operand is popped before this test, so the stack is the same whether or not the
    // call goes ahead.
    if (e.contextCount_ >= e.maxRecursion) {
        e.abort();
        return;
    }
    DisplayObject* t = targetClip(e, c);
    DisplayObject* where = nullptr;
    int32_t index = 0;
    if (t == nullptr || !e.clips().resolveFrame(t, frame, where, index)) return;
    FrameCollector found;
    e.clips().frameActions(where, index, found);
    ScriptValue clip = Interp::clipValue(e, where);
    // Contexts form a stack whose newest entry runs first, so the lists are pushed last to first:
    // A, B, C are pushed as C, B, A and run as A, B, C. Nothing runs here; the lists start after
    // this handler returns. The i-- > 0 form keeps the unsigned index from wrapping when there are
    // no lists.
    for (size_t i = found.blocks.size(); i-- > 0 && e.contextCount_ < e.maxRecursion;) {
        ActionContext* f = e.pushContext();
        if (f == nullptr) return;
        f->code = found.blocks[i].actions;
        f->length = found.blocks[i].length;
        f->version = found.blocks[i].version;
        f->legacy = f->version <= 4;
        f->hasScope = true;
        // The scope list is searched from its last entry, so the global object goes in first and
        // the clip pushed after it is found before it.
        f->scope.pushObject(e.global());
        if (clip.isClip()) {
            f->originalTarget = clip.asClip();
            // The context needs its own reference, because the local clip value goes away when
            // this handler returns.
            f->originalTarget->retain();
            f->scope.pushClip(f->originalTarget);
        }
    }
}

void H::op_getVariable(ActionInterpreter& e, ActionContext& c, OperandReader&) {
    ScriptValue name = e.pop();
    ScriptValue value;
    Interp::getVariable(e, c, name, value, nullptr);
    e.push(std::move(value));
}
void H::op_setVariable(ActionInterpreter& e, ActionContext& c, OperandReader&) {
    // Declarators in one statement are initialized left to right, so value takes the top of the
    // stack and name the entry below. Swapping them would swap the operands; the other handlers
    // with several pops on one line rely on the same order.
    ScriptValue value = e.pop(), name = e.pop();
    Interp::setVariable(e, c, name, value);
}
void H::op_defineLocal(ActionInterpreter& e, ActionContext& c, OperandReader&) {
    ScriptValue value = e.pop(), name = e.pop();
    Interp::defineLocal(e, c, name, value, false);
}
void H::op_declareLocal(ActionInterpreter& e, ActionContext& c, OperandReader&) {
    ScriptValue name = e.pop();
    Interp::defineLocal(e, c, name, ScriptValue(), true);
}
void H::op_deleteVariable(ActionInterpreter& e, ActionContext& c, OperandReader&) {
    ScriptValue name = e.pop();
    pushBool(e, Interp::deleteVariable(e, c, name));
}
void H::op_deleteMember(ActionInterpreter& e, ActionContext&, OperandReader&) {
    ScriptValue name = e.pop(), object = e.pop();
    ScriptObject* o = e.toObject(object);
    // The name is converted only when there is an object to delete from. A non-null atom thus
    // implies a non-null object, which the next line relies on before it calls deleteMember;
    // otherwise false is pushed.
    AtomRef atom = o != nullptr ? e.atomOf(name) : AtomRef();
    pushBool(e, atom != nullptr && o->deleteMember(atom));
}
void H::op_setTarget(ActionInterpreter& e, ActionContext& c, OperandReader& r) {
    int32_t n = 0;
    const char* path = r.string(n);
    Interp::setTarget(e, c, path, size_t(n));
}
void H::op_setTargetFromStack(ActionInterpreter& e, ActionContext& c, OperandReader&) {
    std::string path = toString(e, e.pop());
    Interp::setTarget(e, c, path.data(), path.size());
}

void H::op_getProperty(ActionInterpreter& e, ActionContext& c, OperandReader&) {
    int32_t index = popCount(e);
    DisplayObject* clip = clipAtPath(e, c, e.pop());
    ScriptValue value;
    // Without a clip the value stays undefined and is still pushed, so the opcode leaves one
    // result in either case.
    if (clip != nullptr) e.clips().getPropertyByIndex(clip, index, value);
    e.push(std::move(value));
}
void H::op_setProperty(ActionInterpreter& e, ActionContext& c, OperandReader&) {
    ScriptValue value = e.pop();
    int32_t index = popCount(e);
    DisplayObject* clip = clipAtPath(e, c, e.pop());
    if (clip != nullptr) e.clips().setPropertyByIndex(clip, index, value);
}
void H::op_cloneSprite(ActionInterpreter& e, ActionContext& c, OperandReader&) {
    int32_t depth = popCount(e);
    std::string name = toString(e, e.pop());
    DisplayObject* source = clipAtPath(e, c, e.pop());
    // The three operands are popped before this test, so a missing source or a negative depth does
    // nothing but still leaves the stack balanced.
    if (source != nullptr && depth >= 0) e.clips().cloneSprite(source, name.c_str(), depth);
}
void H::op_removeSprite(ActionInterpreter& e, ActionContext& c, OperandReader&) {
    DisplayObject* clip = clipAtPath(e, c, e.pop());
    int32_t depth = clip != nullptr ? e.clips().depthOf(clip) : 0;
    // The range includes its start and excludes its limit: depths 16384 and 1064959 are removed,
    // 16383 and 1064960 are left alone.
    if (clip != nullptr && depth >= kScriptDepthFirst && depth < kScriptDepthLimit) {
        e.clips().removeSprite(clip);
    }
}
void H::op_startDrag(ActionInterpreter& e, ActionContext& c, OperandReader&) {
    ScriptValue path = e.pop();
    bool lockCenter = toBoolean(e, e.pop());
    // Four more operands follow only when this number is exactly 1 after truncation; for any other
    // value they are not popped.
    bool constrained = popCount(e) == 1;
    double rect[4] = {0, 0, 0, 0};  // left, top, right, bottom
    // The bottom edge was pushed last, so the array is filled from its end. Pushing 10, 20, 200,
    // 150 gives left 10, top 20, right 200, bottom 150.
    for (int i = 3; constrained && i >= 0; --i) rect[i] = popNumber(e);
    // The path was popped first but is resolved after the other operands are taken, so they leave
    // the stack even if no clip is found.
    DisplayObject* clip = clipAtPath(e, c, path);
    if (clip != nullptr) {
        e.clips().startDrag(clip, lockCenter, constrained, rect[0], rect[1], rect[2], rect[3]);
    }
}
void H::op_targetPath(ActionInterpreter& e, ActionContext&, OperandReader&) {
    ScriptValue v = e.pop();
    // A clip value can outlast the clip it refers to; then, as for a value that is no clip, the
    // result is undefined.
    if (!v.isClip() || v.asClip()->resolve() == nullptr) {
        e.push(ScriptValue());
        return;
    }
    e.push(e.makeString(clipPathOf(e, v)));
}

void H::op_getMember(ActionInterpreter& e, ActionContext&, OperandReader&) {
    ScriptValue name = e.pop(), object = e.pop();
    ScriptObject* o = e.toObject(object);
    ScriptValue value;
    if (o != nullptr) {
        // Held before the name is converted, because that conversion or an accessor run by
        // getMember can execute script that drops the last other reference to the object.
        ScriptValue keep = ScriptValue::object(o);
        AtomRef atom = e.atomOf(name);
        if (atom != nullptr) o->getMember(atom, value);
    }
    e.push(std::move(value));
}
void H::op_setMember(ActionInterpreter& e, ActionContext&, OperandReader&) {
    ScriptValue value = e.pop(), name = e.pop(), object = e.pop();
    ScriptObject* o = e.toObject(object);
    if (o == nullptr) return;
    ScriptValue keep = ScriptValue::object(o);
    AtomRef atom = e.atomOf(name);
    if (atom == nullptr) return;
    // For a clip, the host gets the first chance at the name; when it accepts the assignment, no
    // ordinary member is written.
    if (o->clip() != nullptr && e.clips().setClipProperty(o->clip(), atom, value)) return;
    o->putMember(atom, value, true);
}
void H::op_initArray(ActionInterpreter& e, ActionContext&, OperandReader&) {
    int32_t count = popCount(e);
    // A negative count pops no elements and yields undefined instead of an array.
    if (count < 0) {
        e.push(ScriptValue());
        return;
    }
    ScriptObject* a = e.newArray();
    ScriptValue result = ScriptValue::object(a);
    // Elements beyond the stack are undefined; only the length records them.
    int32_t stored = count < e.stackSize() ? count : e.stackSize();
    for (int32_t i = 0; i < stored; ++i) {
        ScriptValue v = e.pop();
        // When the array could not be allocated, the elements are still popped so that they do not
        // stay behind on the stack.
        if (a == nullptr) continue;
        AtomRef index(e.names().internInteger(i));
        // The first value popped gets index 0. A count of 5 with three values left fills indexes 0
        // to 2 and still gives a length of 5.
        a->putMember(index.get(), v);
    }
    if (a != nullptr) a->setDirect(e.names().length, ScriptValue::number(count), kHidden);
    e.push(std::move(result));
}
void H::op_initObject(ActionInterpreter& e, ActionContext&, OperandReader&) {
    int32_t count = popCount(e);
    ScriptObject* o = e.newObject();
    ScriptValue result = ScriptValue::object(o);
    // Each round takes a value and the name below it, and the loop ends early on an empty stack.
    // Pairs come off in reverse, so for a name given twice the pair pushed first is written last
    // and stays. A zero or negative count gives an empty object.
    for (int32_t i = 0; i < count && e.stackSize() > 0; ++i) {
        ScriptValue value = e.pop(), name = e.pop();
        AtomRef atom = o != nullptr ? e.atomOf(name) : AtomRef();
        if (atom != nullptr) o->putMember(atom, value);
    }
    e.push(std::move(result));
}
void H::op_enumerate(ActionInterpreter& e, ActionContext& c, OperandReader&) {
    ScriptValue name = e.pop();
    ScriptValue value;
    Interp::getVariable(e, c, name, value, nullptr);
    Interp::enumerate(e, value);
}
void H::op_enumerateValue(ActionInterpreter& e, ActionContext&, OperandReader&) {
    Interp::enumerate(e, e.pop());
}
void H::op_instanceOf(ActionInterpreter& e, ActionContext&, OperandReader&) {
    ScriptValue ctor = e.pop(), object = e.pop();
    pushBool(e, instanceOf(e, object, ctor));
}
void H::op_cast(ActionInterpreter& e, ActionContext&, OperandReader&) {
    // The operands lie the other way round than for op_instanceOf: here the object is on top and
    // the constructor below it.
    ScriptValue object = e.pop(), ctor = e.pop();
    // A successful cast pushes the same value unchanged; a failed one gives null, not undefined.
    e.push(instanceOf(e, object, ctor) ? object : ScriptValue::null());
}
// Replaces the interface list on a constructor's prototype object, which instanceOf later
// searches. The stack holds the constructor on top, then the count, then the interface
// constructors. A count of zero or less leaves the present list as it is.
void H::op_implements(ActionInterpreter& e, ActionContext&, OperandReader&) {
    ScriptValue ctor = e.pop();
    int32_t count = popCount(e);
    if (count <= 0) return;
    if (count > e.stackSize()) count = e.stackSize();
    std::vector<ScriptObject*> protos;
    for (int32_t i = 0; i < count; ++i) {
        ScriptValue iface = e.pop(), p;
        // An interface without an object as its prototype is left out, so the stored list can be
        // shorter than the count.
        if (iface.isObject() && iface.asObject()->getMember(e.names().prototype, p, false) && p.isObject()) {
            protos.push_back(p.asObject());
        }
    }
    ScriptValue target;
    // Tested after the interfaces are popped, so an unusable constructor does not leave them on
    // the stack.
    if (!ctor.isObject() || !ctor.asObject()->getMember(e.names().prototype, target, false) ||
        !target.isObject()) {
        return;
    }
    ScriptObject* t = target.asObject();
    ScriptObject** list = new (std::nothrow) ScriptObject*[protos.size()];
    // The old list is untouched up to here, so a failed allocation leaves the object with a
    // complete list and a matching count.
    if (list == nullptr) return;
    for (size_t i = 0; i < protos.size(); ++i) {
        list[i] = protos[i];
        // New entries are retained before the old ones are released. A prototype in both lists
        // would otherwise lose its holder for a moment and could be freed while still needed.
        list[i]->retainHolder();
    }
    for (int32_t i = 0; i < t->interfaceCount; ++i) t->interfaces[i]->releaseHolder();
    // The object owns this array, which must come from new[] to match this delete[].
    delete[] t->interfaces;
    t->interfaces = list;
    t->interfaceCount = int32_t(protos.size());
}
// Links two constructors by giving the subclass a fresh prototype object whose own prototype is
// that of the superclass. Members added to it do not reach the superclass, while instanceOf still
// finds the superclass by walking up from an instance.
void H::op_extends(ActionInterpreter& e, ActionContext&, OperandReader&) {
    ScriptValue superclass = e.pop(), subclass = e.pop();
    ScriptObject* sub = subclass.asObject();
    ScriptObject* sup = superclass.asObject();
    if (sub == nullptr || sup == nullptr) return;
    NameTable& names = e.names();
    ScriptValue superProto;
    ScriptObject* proto = e.heap().make();
    if (proto == nullptr) return;
    ScriptValue keep = ScriptValue::object(proto);
    if (sup->getMember(names.prototype, superProto, false) && superProto.isObject()) {
        proto->setPrototype(superProto.asObject());
    }
    proto->setDirect(names.constructorInternal, superclass, kDontEnum | kVisibleFrom6);
    // This replaces the subclass's prototype object, and members put on the previous one are not
    // carried over, so the opcode has to run before methods are added.
    sub->setDirect(names.prototype, keep, kHidden);
}

void H::op_callFunction(ActionInterpreter& e, ActionContext& c, OperandReader&) {
    // The four call opcodes differ only in two flags: the first says that a method of an object is
    // called, the second that the call constructs an object.
    Interp::callOperation(e, c, false, false);
}
void H::op_callMethod(ActionInterpreter& e, ActionContext& c, OperandReader&) {
    Interp::callOperation(e, c, true, false);
}
void H::op_newObject(ActionInterpreter& e, ActionContext& c, OperandReader&) {
    Interp::callOperation(e, c, false, true);
}
void H::op_newMethod(ActionInterpreter& e, ActionContext& c, OperandReader&) {
    Interp::callOperation(e, c, true, true);
}
void H::op_return(ActionInterpreter& e, ActionContext& c, OperandReader&) { Interp::doReturn(e, c); }
void H::op_throw(ActionInterpreter& e, ActionContext&, OperandReader&) {
    e.thrown_ = e.pop();
    // Nothing is unwound here. The value and the state are recorded, and the loop leaves its fast
    // path once it sees a pending throw.
    e.throwState_ = kThrowing;
}
void H::op_try(ActionInterpreter& e, ActionContext& c, OperandReader& r) { Interp::beginTry(e, c, r); }
void H::op_defineFunction(ActionInterpreter& e, ActionContext& c, OperandReader& r) {
    Interp::defineFunction(e, c, r, false);
}
void H::op_defineFunction2(ActionInterpreter& e, ActionContext& c, OperandReader& r) {
    Interp::defineFunction(e, c, r, true);
}
void H::op_with(ActionInterpreter& e, ActionContext& c, OperandReader& r) {
    int32_t size = r.u16();
    ScriptValue value = e.pop();
    ScriptObject* o = e.toObject(value);
    ScriptValue keep = ScriptValue::object(o);  // a wrapper made for a primitive has no other owner
    // The body starts at pc, just past this record, and its size is cut at the end of the list.
    // With pc 50, size 80 and length 100, end is 100.
    int32_t end = c.pc + size > c.length ? c.length : c.pc + size;
    // When there is no object or the scope list cannot take it, the whole body is skipped; running
    // it would send its names to the wrong scope.
    if (o == nullptr || c.scope.isFull() || !c.scope.pushWith(o, c.pc, end)) c.pc = end;
}
// The operand is read unsigned and reinterpreted as signed, so 0xFFF6 jumps back 10 bytes, counted
// from the action after this one.
void H::op_jump(ActionInterpreter&, ActionContext& c, OperandReader& r) { branch(c, int16_t(r.u16())); }
void H::op_branchIfTrue(ActionInterpreter& e, ActionContext& c, OperandReader& r) {
    int32_t offset = int16_t(r.u16());
    if (toBoolean(e, e.pop())) branch(c, offset);
}
void H::op_storeRegister(ActionInterpreter& e, ActionContext& c, OperandReader& r) {
    int32_t reg = r.u8();
    // The value stays on the stack; a separate pop removes it. An empty stack stores undefined.
    ScriptValue top = e.stackSize() > 0 ? e.stackTop() : ScriptValue();
    Interp::storeRegister(e, c, reg, top);
}
void H::op_constantPool(ActionInterpreter& e, ActionContext& c, OperandReader& r) {
    ConstantPool* pool = e.poolFor(r.data, r.length);
    if (pool == nullptr) return;
    if (c.pool != nullptr) c.pool->release();
    // The old pool is released and the new one is not retained, as the context takes over the
    // reference that poolFor returns. A null result keeps the old pool in use.
    c.pool = pool;
}

void H::queueRequest(ActionInterpreter& e, ActionContext& c, std::string url, std::string target,
                     uint8_t flags) {
    // Requests are queued here, not carried out. Once the queue is full, further ones are dropped
    // before any clip is looked up.
    if (e.urlRequests().size() >= ActionInterpreter::kMaxUrlRequests) return;
    UrlRequest request;
    // Both prefixes are compared without regard to case. The first includes its colon, so it does
    // not match the longer one, which needs its own test.
    bool print = strncasecmp(url.c_str(), "Print:", 6) == 0 || strncasecmp(url.c_str(), "PrintAsBitmap:", 14) == 0;
    if (print || (flags & 0x40) || (flags & 0x80)) {
        DisplayObject* base = Interp::target(c);
        DisplayObject* d = base != nullptr && !target.empty()
                               ? e.clips().resolvePath(base, target.data(), target.size()) : nullptr;
        if (d != nullptr) {
            ScriptValue v = Interp::clipValue(e, d);
            if (v.isClip()) {
                request.targetClip = v.asClip();
                // The queued request outlives the local value, so it holds its own reference to
                // the clip, and whoever takes it off the queue has to account for that reference.
                request.targetClip->retain();
            }
            // Only a print request has its target rewritten to the full slash path of the clip
            // found. If no clip is found, the text stays as the script gave it.
            if (print) target = e.clips().targetPath(d, '/');
        }
    }
    request.url = std::move(url);
    request.target = std::move(target);
    // Reads request.url because url was moved from above. The method is the low two bits of the
    // flags, so 0x41 gives 1, except that a mailto address gets 0; request.flags keeps the full
    // byte.
    request.method = strncasecmp(request.url.c_str(), "mailto:", 7) == 0 ? 0 : flags & 3;
    request.flags = flags;
    request.requester = Interp::target(c);
    request.version = c.version;
    e.urlRequests().push_back(std::move(request));
}

void H::op_getUrl(ActionInterpreter& e, ActionContext& c, OperandReader& r) {
    int32_t n = 0, m = 0;
    const char* url = r.string(n);
    const char* target = r.string(m);
    // With flags of 0, the target is resolved to a clip only if the URL has one of the print
    // prefixes.
    queueRequest(e, c, std::string(url, size_t(n)), std::string(target, size_t(m)), 0);
}
void H::op_getUrlFromStack(ActionInterpreter& e, ActionContext& c, OperandReader& r) {
    uint8_t flags = r.u8();
    std::string target = toString(e, e.pop());
    std::string url = toString(e, e.pop());
    queueRequest(e, c, std::move(url), std::move(target), flags);
}

}  // namespace vexel
