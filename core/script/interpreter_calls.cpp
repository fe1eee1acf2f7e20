// The call protocol: finding the function, construction, native calls, and the contexts
// of script functions with their activation objects, registers and scope chains.
#include <cstring>
#include <utility>

#include "core/script/action_interpreter_p.h"
#include "core/script/conversions.h"
#include "core/script/number_format.h"
#include "core/script/script_string.h"

namespace vexel {

namespace {

constexpr uint16_t kHidden = kDontEnum | kDontDelete;

ScriptObject* makeSuper(ActionInterpreter& e, const ScriptValue& thisValue) {
    ScriptObject* self = e.toObject(thisValue);
    if (self == nullptr) return nullptr;
    ScriptObject* level = self->superTarget != nullptr
                              ? (self->superStart != nullptr ? self->superStart->getPrototype() : nullptr)
                              : self->getPrototype();
    ScriptObject* super = e.heap().make();
    if (super == nullptr) return nullptr;
    super->superTarget = self->superTarget != nullptr ? self->superTarget : self;
    super->superTarget->retainHolder();
    super->superStart = level;
    if (level != nullptr) level->retainHolder();
    return super;
}

void constructInto(ActionInterpreter& e, ScriptObject* fn, ScriptObject* object) {
    NameTable& names = e.names();
    ScriptValue proto;
    if (fn->getMember(names.prototype, proto, false) && proto.isObject()) {
        object->setPrototype(proto.asObject());
    }
    if (e.version() <= 6) {
        object->setDirect(names.constructor, ScriptValue::object(fn), kDontEnum | kVisibleUpTo5);
    }
    object->setDirect(names.constructorInternal, ScriptValue::object(fn), kDontEnum | kVisibleFrom6);
}

void callNative(ActionInterpreter& e, ScriptObject* fn, const ScriptValue& thisValue,
                const ScriptValue* args, int32_t argc, bool construct) {
    ScriptObject* self = e.toObject(thisValue);
    NativeCall call{e, self, thisValue, args, argc, construct, fn->nativeIndex, ScriptValue()};
    ScriptValue keepFn = ScriptValue::object(fn);
    ScriptValue keepThis = self != nullptr ? ScriptValue::object(self) : ScriptValue();
    fn->nativeDispatch(call);
    if (!construct) e.push(std::move(call.result));
}

}  // namespace

void Interp::popArguments(ActionInterpreter& e, int32_t argc) {
    for (int32_t i = 0; i < argc && e.stackSize() > 0; ++i) e.pop();
}

ScriptObject* ActionInterpreter::newObject() {
    ScriptObject* o = heap_.make();
    if (o != nullptr) o->attachClass(names_.object);
    return o;
}

ScriptObject* ActionInterpreter::newArray() {
    ScriptObject* a = heap_.make();
    if (a == nullptr) return nullptr;
    a->attachClass(names_.array);
    a->nativeTag = kTagArray;
    a->setDirect(names_.length, ScriptValue::number(0), kHidden);
    return a;
}

ScriptObject* ActionInterpreter::newNativeFunction(NativeDispatch dispatch, int32_t index) {
    ScriptObject* f = heap_.make();
    if (f == nullptr) return nullptr;
    f->nativeDispatch = dispatch;
    f->nativeIndex = index;
    f->attachClass(names_.function, kVisibleFrom6);
    return f;
}

ScriptObject* ActionInterpreter::toObject(const ScriptValue& value) {
    switch (value.kind()) {
        case ValueKind::Object: return value.asObject();
        case ValueKind::MovieClip: {
            DisplayObject* d = value.asClip()->resolve();
            return d != nullptr ? clips_->objectOf(d) : nullptr;
        }
        case ValueKind::Number:
        case ValueKind::Boolean:
        case ValueKind::String: {
            ScriptObject* o = heap_.make();
            if (o == nullptr) return nullptr;
            const char* cls = value.isNumber() ? "Number" : value.isBoolean() ? "Boolean" : "String";
            AtomRef name(names_.intern(cls));
            o->attachClass(name.get());
            o->nativeTag = value.isNumber() ? kTagNumber : value.isBoolean() ? kTagBoolean : kTagString;
            o->primitive = value;
            if (value.isString()) {
                o->setDirect(names_.length, ScriptValue::number(value.asString()->length()), kHidden);
            }
            return o;
        }
        default: return nullptr;
    }
}

void Interp::buildArguments(ActionInterpreter& e, ScriptObject* activation, PropertySlot* slot) {
    slot->lazyArguments = false;
    ScriptObject* array = e.newArray();
    if (array == nullptr) return;
    ScriptValue keep = ScriptValue::object(array);
    ActionContext* c = activation->runningCall;
    NameTable& names = e.names();
    if (c != nullptr) {
        for (size_t i = 0; i < c->arguments.size(); ++i) {
            AtomRef index(names.internInteger(int32_t(i)));
            array->putMember(index.get(), c->arguments[i]);
        }
        array->setDirect(names.callee, ScriptValue::object(c->callee), kHidden);
        ActionContext* caller = c->next;
        array->setDirect(names.caller, caller != nullptr && caller->callee != nullptr
                                           ? ScriptValue::object(caller->callee) : ScriptValue::null(),
                         kHidden);
    }
    PropertySlot* again = activation->findSlot(names.arguments, 7);
    if (again != nullptr) again->value = keep;
}

void Interp::dropArguments(ActionInterpreter& e, ActionContext& c) {
    ScriptObject* act = c.activation;
    if (act == nullptr || act->runningCall != &c) return;
    // An activation kept by a closure still answers `arguments` after the call ends.
    PropertySlot* slot = act->findSlot(e.names().arguments, 7);
    if (slot != nullptr && slot->lazyArguments && (act->holderCount() > 1 || act->valueCount() > 0)) {
        buildArguments(e, act, slot);
    }
    act->runningCall = nullptr;
}

namespace {

void bindParameters(ActionInterpreter& e, ActionContext& c, const ScriptFunction& f) {
    const ScriptValue none;
    const size_t argc = c.arguments.size();
    const size_t registerCount = c.registers.size();
    for (size_t i = 0; i < f.parameters.size(); ++i) {
        const FunctionParameter& p = f.parameters[i];
        const ScriptValue& arg = i < argc ? c.arguments[i] : none;
        if (f.registerForm && p.reg != 0) {
            if (p.reg < registerCount) c.registers[p.reg] = arg;
        } else if (p.name != nullptr && p.name->length() > 0) {
            int32_t local = c.compiled != nullptr ? c.compiled->localOf(p.name, f.version) : -1;
            if (local >= 0) {
                c.slots[size_t(c.compiled->tempCount + local)] = arg;
                c.defined[size_t(local)] = 1;
            } else {
                c.activation->setDirect(p.name, arg, 0);
            }
        }
    }
}

void preloadRegisters(ActionInterpreter& e, ActionContext& c, const ScriptFunction& f,
                      ScriptObject* super) {
    size_t next = 1;
    auto load = [&](const ScriptValue& v) {
        if (next < c.registers.size()) c.registers[next] = v;
        ++next;
    };
    if (f.flags & kPreloadThis) load(c.thisValue);
    if (f.flags & kPreloadArguments) {
        ScriptObject* array = e.newArray();
        ScriptValue keep = ScriptValue::object(array);
        if (array != nullptr) {
            for (size_t i = 0; i < c.arguments.size(); ++i) {
                AtomRef index(e.names().internInteger(int32_t(i)));
                array->putMember(index.get(), c.arguments[i]);
            }
            array->setDirect(e.names().callee, ScriptValue::object(c.callee), kHidden);
        }
        load(keep);
    }
    if (f.flags & kPreloadSuper) load(ScriptValue::object(super));
    DisplayObject* target = (f.flags & (kPreloadRoot | kPreloadParent)) ? Interp::target(c) : nullptr;
    if (f.flags & kPreloadRoot) {
        load(Interp::clipValue(e, target != nullptr ? e.clips().rootOf(target) : nullptr));
    }
    if (f.flags & kPreloadParent) {
        load(Interp::clipValue(e, target != nullptr ? e.clips().parentOf(target) : nullptr));
    }
    if (f.flags & kPreloadGlobal) load(ScriptValue::object(e.global()));
}

bool makeActivation(ActionInterpreter& e, ActionContext& c) {
    c.activation = e.heap().make();
    if (c.activation == nullptr) return false;
    c.activation->retainHolder();
    c.activation->runningCall = &c;
    return true;
}

void buildScope(ActionInterpreter& e, ActionContext& c, const ScriptFunction& f) {
    c.hasScope = true;
    if (f.version >= 6) {
        c.scope.borrowFrom(f.scope);  // the context holds the function, so its chain lives on
    } else {
        c.scope.pushObject(e.global());
        ClipHandle* clip = c.thisValue.isClip() ? c.thisValue.asClip() : nullptr;
        for (int32_t i = f.scope.size() - 1; i >= 0 && clip == nullptr; --i) clip = f.scope.at(i).clip;
        if (clip == nullptr && c.next != nullptr) clip = c.next->target != nullptr ? c.next->target : c.next->originalTarget;
        if (clip != nullptr) c.scope.pushClip(clip);
    }
    if (c.activation != nullptr) c.scope.pushObject(c.activation);
    else if (c.scope.pushPending()) c.pendingActivation = c.scope.size() - 1;
}

void setUpLocals(ActionInterpreter& e, ActionContext& c, const ScriptFunction& f) {
    NameTable& names = e.names();
    ScriptObject* act = c.activation;
    bool form2 = f.registerForm;
    if (!(form2 && (f.flags & kSuppressThis))) act->setDirect(names.thisName, c.thisValue, kHidden);
    if (!f.argumentsInRegisters) bindParameters(e, c, f);
    ScriptObject* super = nullptr;
    if (f.version >= 6 && !(form2 && (f.flags & kSuppressSuper))) {
        super = makeSuper(e, c.thisValue);
        if (super != nullptr && !(form2 && (f.flags & kPreloadSuper))) {
            act->setDirect(names.superName, ScriptValue::object(super), kHidden);
        }
    }
    if (!(form2 && (f.flags & (kSuppressArguments | kPreloadArguments)))) {
        PropertySlot* slot = act->addSlot(names.arguments, kHidden);
        if (slot != nullptr) slot->lazyArguments = true;
    }
    if (form2) {
        ScriptValue keep = super != nullptr ? ScriptValue::object(super) : ScriptValue();
        preloadRegisters(e, c, f, super);
    }
}

// Keeps a value with the context until it ends, as its argument list would keep it.
void keepArgument(ActionContext& c, ScriptValue& value) {
    if (!c.arguments.push_back(std::move(value))) value.reset();  // out of memory: dropped
}

}  // namespace

// Pops the arguments of a call whose parameters all live in registers straight into them,
// parameter by parameter as bindParameters does. Arguments no register takes, and values
// a later parameter's register replaces, are kept with the context.
void Interp::bindFromStack(ActionInterpreter& e, ActionContext& c, const ScriptFunction& f,
                           int32_t count) {
    c.hasRegisters = true;
    c.registers.resize(f.registerCount);
    const size_t registerCount = c.registers.size();
    const size_t params = f.parameters.size();
    const size_t n = params > size_t(count) ? params : size_t(count);
    ScriptValue* top = count > 0 ? &e.stack_[e.stackSize_ - 1] : nullptr;  // argument 0
    ScriptValue none;
    for (size_t i = 0; i < n; ++i) {
        ScriptValue& arg = i < size_t(count) ? top[-ptrdiff_t(i)] : none;
        uint8_t reg = i < params ? f.parameters[i].reg : 0;
        if (reg == 0 || reg >= registerCount) {
            if (!arg.isUndefined()) keepArgument(c, arg);
            continue;
        }
        ScriptValue& slot = c.registers[reg];
        if (!slot.isUndefined()) keepArgument(c, slot);
        slot = std::move(arg);
    }
    e.stackSize_ -= count;  // every argument was moved out or was undefined
}

namespace {

bool pushScriptCall(ActionInterpreter& e, ActionContext* caller, ScriptObject* fn,
                    ScriptValue&& thisValue, bool construct, ActionContext* c) {
    const ScriptFunction& f = *fn->function;
    c->code = f.code.data();
    c->length = int32_t(f.code.size());
    c->callKind = construct ? kCallConstruct : kCallFunction;
    c->version = f.version;
    c->legacy = false;
    c->callee = fn;
    fn->retainHolder();
    if (f.pool != nullptr) {
        c->pool = f.pool;
        c->pool->retain();
    }
    if (caller != nullptr) {
        ClipHandle* t = caller->target != nullptr ? caller->target : caller->originalTarget;
        if (thisValue.isClip()) t = thisValue.asClip();
        if (t != nullptr) {
            t->retain();
            c->originalTarget = t;
        }
    }
    c->thisValue = std::move(thisValue);
    if (!f.emptyActivation && !makeActivation(e, *c)) return false;
    if (!c->hasRegisters) {
        c->hasRegisters = f.registerForm;
        if (f.registerForm) c->registers.resize(f.registerCount);
    }
    // Out of memory for its slots, the call runs from the bytes.
    const CompiledCode* compiled = Interp::compiledFor(e, *fn->function);
    if (compiled != nullptr && c->slots.resize(size_t(compiled->tempCount + compiled->localCount()))) {
        c->compiled = compiled;
        c->defined.assign(size_t(compiled->localCount()), 0);
    }
    setUpLocals(e, *c, f);
    buildScope(e, *c, f);
    return true;
}

// Pops the arguments of a native call into a small buffer (argument 0 first).
class NativeArguments {
public:
    NativeArguments(ActionInterpreter& e, int32_t argc) {
        if (argc > kInline) heap_.reserve(size_t(argc < 256 ? argc : 256));
        for (int32_t i = 0; i < argc && e.stackSize() > 0; ++i) {
            if (argc <= kInline) inline_[count_] = e.pop();
            else heap_.push_back(e.pop());
            ++count_;
        }
    }
    const ScriptValue* data() const { return heap_.empty() ? inline_ : heap_.data(); }
    int32_t count() const { return count_; }

private:
    static constexpr int32_t kInline = 8;
    ScriptValue inline_[kInline];
    std::vector<ScriptValue> heap_;
    int32_t count_ = 0;
};

}  // namespace

ScriptObject* Interp::activationOf(ActionInterpreter& e, ActionContext& c) {
    if (c.activation != nullptr || c.callee == nullptr || !c.callee->isScriptFunction()) {
        return c.activation;
    }
    if (!makeActivation(e, c)) return nullptr;
    if (c.pendingActivation >= 0) c.scope.fill(c.pendingActivation, c.activation);
    c.pendingActivation = -1;
    return c.activation;
}

namespace {

// The argument count of a call operation; a negative or unusable count is no arguments.
int32_t argumentCount(ActionInterpreter& e, const ScriptValue& count) {
    double n = count.isNumber() ? count.asNumber() : toNumber(e, count);
    if (n >= 0 && n <= 2147483647.0) return int32_t(n);
    int32_t argc = toIntegerTruncate(n);
    return argc < 0 ? 0 : argc;
}

bool callLimitReached(ActionInterpreter& e, int32_t contexts, int32_t nesting) {
    if (contexts < e.maxRecursion && nesting < e.maxRecursion) return false;
    e.abort();
    return true;
}

// A new object made for a construction, pushed as the expression's result.
bool constructThis(ActionInterpreter& e, ScriptObject* fn, ScriptValue& thisValue) {
    ScriptObject* object = e.heap().make();
    if (object == nullptr) return false;
    constructInto(e, fn, object);
    thisValue = ScriptValue::object(object);
    e.push(thisValue);
    return true;
}

}  // namespace

void Interp::invokeNative(ActionInterpreter& e, ScriptObject* fn, ScriptValue& thisValue, int32_t argc,
                          bool construct) {
    NativeArguments args(e, argc);
    if (construct && !constructThis(e, fn, thisValue)) return;
    if (fn->nativeDispatch == nullptr) {
        if (!construct) e.push(ScriptValue());
        return;
    }
    ++e.nesting_;
    callNative(e, fn, thisValue, args.data(), args.count(), construct);
    --e.nesting_;
}

bool Interp::invoke(ActionInterpreter& e, ScriptObject* fn, ScriptValue thisValue, int32_t argc,
                    bool construct) {
    if (callLimitReached(e, e.contextCount_, e.nesting_)) return false;
    if (fn->function == nullptr) {
        invokeNative(e, fn, thisValue, argc, construct);
        return false;
    }
    ActionContext* caller = e.top_;
    ActionContext* c = e.pushContext();
    if (c == nullptr) {
        popArguments(e, argc);
        return false;
    }
    // The context keeps its argument storage from earlier calls, so this allocates nothing.
    int32_t count = argc < e.stackSize_ ? argc : e.stackSize_;
    if (fn->function->argumentsInRegisters) {
        bindFromStack(e, *c, *fn->function, count);
        count = 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        ScriptValue& arg = e.stack_[--e.stackSize_];
        if (!c->arguments.push_back(std::move(arg))) arg.reset();  // out of memory: dropped
    }
    if (construct && !constructThis(e, fn, thisValue)) {
        e.popContext();
        return false;
    }
    c->stackBase = e.stackSize();
    if (!pushScriptCall(e, caller, fn, std::move(thisValue), construct, c)) {
        e.popContext();
        return false;
    }
    return true;
}

namespace {

// The method of a call on an object: a named member, or for an empty name the object
// itself (the constructor of a super object). Leaves `fn` undefined when there is none.
void findMethod(ActionInterpreter& e, const ScriptValue& name, const ScriptValue& object,
                ScriptValue& fn, ScriptValue& thisValue) {
    bool emptyName = name.isUndefined() ? e.version() >= 7
                                        : (name.isString() && name.asString()->isEmpty());
    ScriptObject* o = e.toObject(object);
    if (o == nullptr) return;
    ScriptValue keep = ScriptValue::object(o);
    if (emptyName) {
        if (o->superTarget != nullptr && o->superStart != nullptr) {
            o->superStart->getMember(e.names().constructorInternal, fn);
            thisValue = object;
        } else {
            fn = ScriptValue::object(o);
        }
        return;
    }
    AtomRef atom = e.atomOf(name);
    if (atom != nullptr) o->getMember(atom, fn);
    thisValue = object.isObject() || object.isClip() ? object : ScriptValue::object(o);
}

// The argument count under the name of a call; a number is read in place.
int32_t popArgumentCount(ActionInterpreter& e) {
    if (e.stackSize() == 0 || !e.stackTop().isNumber()) return argumentCount(e, e.pop());
    double n = e.stackTop().asNumber();
    e.dropNumbers(1);
    return argumentCount(e, ScriptValue::number(n));
}

}  // namespace

void Interp::callOperation(ActionInterpreter& e, ActionContext& c, bool withObject, bool construct) {
    ScriptValue name = e.pop();
    ScriptValue object = withObject ? e.pop() : ScriptValue();
    int32_t argc = popArgumentCount(e);
    ScriptValue fn, thisValue;
    if (withObject) findMethod(e, name, object, fn, thisValue);
    else getVariable(e, c, name, fn, &thisValue);
    ScriptObject* f = fn.asObject();
    if (f == nullptr || !f->isFunction()) {
        popArguments(e, argc);
        e.push(ScriptValue());
        return;
    }
    invoke(e, f, std::move(thisValue), argc, construct);
}

namespace {

bool startsWithoutLocals(const ScriptFunction& f) {
    if (!f.registerForm || !(f.flags & kSuppressThis)) return false;
    if (!(f.flags & (kSuppressArguments | kPreloadArguments))) return false;
    if (f.version >= 6 && !(f.flags & (kSuppressSuper | kPreloadSuper))) return false;
    for (const FunctionParameter& p : f.parameters) {
        if (p.reg == 0 && p.name != nullptr && p.name->length() > 0) return false;
    }
    return true;
}

// Whether calls may bind the arguments from the stack: the list is never seen and no
// parameter shares a register with the preloaded values, which fill registers from 1 on.
bool argumentsInRegisters(const ScriptFunction& f) {
    if (!f.registerForm || !(f.flags & kSuppressArguments) || (f.flags & kPreloadArguments)) return false;
    int preloaded = 0;
    for (uint16_t flag : {kPreloadThis, kPreloadSuper, kPreloadRoot, kPreloadParent, kPreloadGlobal}) {
        if (f.flags & flag) ++preloaded;
    }
    for (const FunctionParameter& p : f.parameters) {
        bool named = p.name != nullptr && p.name->length() > 0;
        if (p.reg == 0 ? named : p.reg <= preloaded) return false;
    }
    return true;
}

}  // namespace

int32_t readFunctionHeader(OperandReader& r, bool form2, NameTable& names, ScriptFunction& f,
                           std::string_view& name) {
    int32_t nameLength = 0;
    const char* text = r.string(nameLength);
    name = std::string_view(text, size_t(nameLength));
    uint16_t count = r.u16();
    if (form2) {
        f.registerCount = r.u8();
        f.flags = r.u16();
        f.registerForm = true;
    }
    for (uint16_t i = 0; i < count && r.has(1); ++i) {
        FunctionParameter p;
        if (form2) p.reg = r.u8();
        int32_t n = 0;
        const char* parameter = r.string(n);
        p.name = names.intern(std::string_view(parameter, size_t(n)));
        f.parameters.push_back(p);
    }
    return r.u16();
}

void Interp::defineFunction(ActionInterpreter& e, ActionContext& c, OperandReader& r, bool form2) {
    ScriptFunction* f = new (std::nothrow) ScriptFunction();
    if (f == nullptr) return;
    NameTable& names = e.names();
    std::string_view nameText;
    int32_t size = readFunctionHeader(r, form2, names, *f, nameText);
    const char* name = nameText.data();
    int32_t nameLength = int32_t(nameText.size());
    int32_t bodyStart = c.pc;
    if (size > c.length - bodyStart) size = c.length - bodyStart;  // a body past the list is cut
    f->code.assign(c.code + bodyStart, c.code + bodyStart + size);
    c.pc = bodyStart + size;
    f->version = c.version;
    if (c.pool != nullptr) {
        f->pool = c.pool;
        f->pool->retain();
    }
    // A closure must see the locals its defining call makes later, so the activation is
    // made now.
    if (c.pendingActivation >= 0) activationOf(e, c);
    f->scope.copyFrom(c.scope);
    f->name = names.intern(std::string_view(name, size_t(nameLength)));
    f->emptyActivation = startsWithoutLocals(*f);
    f->argumentsInRegisters = argumentsInRegisters(*f);
    ScriptObject* fn = e.heap().make();
    if (fn == nullptr) {
        delete f;
        return;
    }
    fn->function = f;
    ScriptValue fnValue = ScriptValue::object(fn);
    fn->attachClass(names.function, kVisibleFrom6);
    ScriptObject* proto = e.newObject();
    if (proto != nullptr) {
        fn->setDirect(names.prototype, ScriptValue::object(proto), kHidden);
        proto->setDirect(names.constructor, fnValue, kHidden);
    }
    if (nameLength == 0) {
        e.push(std::move(fnValue));
    } else if (c.callKind != kCallFrame && c.version >= 6 && activationOf(e, c) != nullptr) {
        c.activation->putMember(f->name, fnValue, false, kDontDelete);
    } else {
        setVariable(e, c, e.makeString(name, size_t(nameLength)), fnValue);
    }
}

}  // namespace vexel
