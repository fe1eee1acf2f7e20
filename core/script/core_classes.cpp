#include "core/script/core_classes.h"

#include <cmath>
#include <limits>

#include "core/script/action_interpreter.h"
#include "core/script/conversions.h"
#include "core/script/number_format.h"
#include "core/script/script_object.h"
#include "core/script/script_string.h"

namespace vexel {

namespace {

constexpr uint16_t kHidden = kDontEnum | kDontDelete;

enum ObjectMethod { kWatch = 0, kUnwatch, kAddProperty, kValueOf, kToString, kHasOwnProperty,
                    kIsPrototypeOf, kIsPropertyEnumerable, kRegisterClass, kObjectCtor,
                    kCall, kApply };

AtomRef nameArg(NativeCall& call, int32_t i) {
    return call.argc > i ? call.engine.atomOf(call.arg(i)) : AtomRef();
}

void callWithArguments(NativeCall& call, bool asArray) {
    ActionInterpreter& e = call.engine;
    ScriptValue self = call.arg(0);
    if (!asArray) {
        e.callValue(call.thisValue, self, call.argc > 1 ? call.args + 1 : nullptr,
                    call.argc > 1 ? call.argc - 1 : 0, call.result);
        return;
    }
    std::vector<ScriptValue> args;
    ScriptObject* list = call.arg(1).asObject();
    ScriptValue length;
    if (list != nullptr && list->getMember(e.names().length, length)) {
        int32_t n = toInt32(toNumber(e, length));
        for (int32_t i = 0; i < n && i < 65536; ++i) {
            e.chargeWork(1);
            args.emplace_back();
            AtomRef index(e.names().internInteger(i));
            list->getMember(index.get(), args.back());
        }
    }
    e.callValue(call.thisValue, self, args.data(), int32_t(args.size()), call.result);
}

void objectMethods(NativeCall& call) {
    ActionInterpreter& e = call.engine;
    ScriptObject* self = call.thisObject;
    switch (call.index) {
        case kWatch:
            if (self != nullptr && nameArg(call, 0)) {
                call.result = ScriptValue::boolean(self->watch(nameArg(call, 0).get(), call.arg(1), call.arg(2)));
            }
            break;
        case kUnwatch:
            if (self != nullptr && nameArg(call, 0)) {
                call.result = ScriptValue::boolean(self->unwatch(nameArg(call, 0).get()));
            }
            break;
        case kAddProperty:
            if (self != nullptr && nameArg(call, 0)) {
                call.result = ScriptValue::boolean(
                    self->addProperty(nameArg(call, 0).get(), call.arg(1), call.arg(2)));
            }
            break;
        case kValueOf: call.result = call.thisValue; break;
        case kToString: call.result = e.makeString("[object Object]", 15); break;
        case kHasOwnProperty: {
            PropertySlot* slot = self != nullptr && nameArg(call, 0)
                                     ? self->findOwn(nameArg(call, 0).get()) : nullptr;
            call.result = ScriptValue::boolean(slot != nullptr && !(slot->flags & kVisibleUpTo5));
            break;
        }
        case kIsPropertyEnumerable: {
            PropertySlot* slot = self != nullptr && nameArg(call, 0)
                                     ? self->findOwn(nameArg(call, 0).get()) : nullptr;
            call.result = ScriptValue::boolean(slot != nullptr && !(slot->flags & kDontEnum));
            break;
        }
        case kIsPrototypeOf: {
            ScriptObject* o = call.arg(0).asObject();
            bool found = false;
            for (int i = 0; o != nullptr && i < kPrototypeWalkLimit && !found; ++i) {
                o = o->getPrototype();
                found = o != nullptr && o == self;
            }
            call.result = ScriptValue::boolean(found);
            break;
        }
        case kObjectCtor:
            if (call.construct) call.result = call.thisValue;
            else if (call.arg(0).isObject()) call.result = call.arg(0);
            else {
                ScriptObject* wrapped = e.toObject(call.arg(0));
                call.result = ScriptValue::object(wrapped != nullptr ? wrapped : e.newObject());
            }
            break;
        case kRegisterClass: {
            ScriptValue ctor = call.arg(1);
            bool callable = ctor.isObject() && ctor.asObject()->isFunction();
            if (call.argc < 2 || (!callable && !ctor.isNull())) {
                call.result = ScriptValue::boolean(false);
                break;
            }
            std::string name = toString(e, call.arg(0));
            call.result = ScriptValue::boolean(e.registerClass(name, ctor));
            break;
        }
        case kCall: callWithArguments(call, false); break;
        case kApply: callWithArguments(call, true); break;
        default: break;
    }
}

// Number (106), Boolean (107) and String (251) share one routine: index 0 valueOf,
// 1 toString, 2 the constructor; the class is told apart by the tag they make.
template <uint8_t Tag>
void wrapperMethods(NativeCall& call) {
    ActionInterpreter& e = call.engine;
    ScriptObject* self = call.thisObject;
    bool mine = self != nullptr && self->nativeTag == Tag;
    if (call.index == 0 || call.index == 1) {
        if (!mine) return;
        call.result = call.index == 1 && Tag != kTagString ? toStringValue(e, self->primitive)
                                                            : self->primitive;
        return;
    }
    ScriptValue v;
    if (Tag == kTagNumber) v = ScriptValue::number(call.argc > 0 ? toNumber(e, call.arg(0)) : 0);
    else if (Tag == kTagBoolean) v = ScriptValue::boolean(call.argc > 0 && toBoolean(e, call.arg(0)));
    else v = call.argc > 0 ? toStringValue(e, call.arg(0)) : e.makeString("", 0);
    if (!call.construct || self == nullptr) {
        call.result = v;
        return;
    }
    self->nativeTag = Tag;
    if (Tag == kTagString && v.isString()) {
        self->setDirect(e.names().length, ScriptValue::number(v.asString()->length()), kHidden);
    }
    self->primitive = std::move(v);
    call.result = call.thisValue;
}

enum ArrayMethod { kArrayCtor = 0, kArrayPush = 1, kArrayJoin = 7, kArrayToString = 9 };

void arrayMethods(NativeCall& call) {
    ActionInterpreter& e = call.engine;
    NameTable& names = e.names();
    if (call.index == kArrayCtor) {
        ScriptObject* a = call.construct && call.thisObject != nullptr ? call.thisObject : e.newArray();
        ScriptValue keep = ScriptValue::object(a);
        if (a == nullptr) return;
        a->nativeTag = kTagArray;
        a->setDirect(names.length, ScriptValue::number(0), kHidden);
        if (call.argc == 1 && call.arg(0).isNumber()) {
            a->setDirect(names.length, ScriptValue::number(toIntegerTruncate(call.arg(0).asNumber())), kHidden);
        } else {
            for (int32_t i = 0; i < call.argc; ++i) {
                AtomRef index(names.internInteger(i));
                a->putMember(index.get(), call.args[i]);
            }
        }
        call.result = ScriptValue::object(a);
        return;
    }
    ScriptObject* self = call.thisObject;
    if (self == nullptr) return;
    ScriptValue lengthValue;
    self->getMember(names.length, lengthValue);
    int32_t length = toInt32(toNumber(e, lengthValue));
    if (call.index == kArrayPush) {
        for (int32_t i = 0; i < call.argc; ++i) {
            AtomRef index(names.internInteger(length + i));
            self->putMember(index.get(), call.args[i]);
        }
        self->setDirect(names.length, ScriptValue::number(length + call.argc), kHidden);
        call.result = ScriptValue::number(length + call.argc);
        return;
    }
    std::string separator = call.index == kArrayJoin && call.argc > 0 ? toString(e, call.arg(0)) : ",";
    std::string text;
    for (int32_t i = 0; i < length && i < (1 << 20) && !e.aborted(); ++i) {
        size_t before = text.size();
        if (i > 0) text += separator;
        AtomRef index(names.internInteger(i));
        ScriptValue element;
        if (self->getMember(index.get(), element) && !element.isUndefined()) text += toString(e, element);
        // A text past the string limit is out of memory, however it was reached.
        if (text.size() > kMaxStringLength) return;
        e.chargeWork(1);
        e.chargeCopy(text.size() - before);
    }
    call.result = e.makeString(text);
}

ScriptObject* makeConstructor(ActionInterpreter& e, ScriptObject& global, const char* name,
                              NativeDispatch dispatch, int32_t index, ScriptObject* prototype) {
    ScriptObject* ctor = e.newNativeFunction(dispatch, index);
    if (ctor == nullptr || prototype == nullptr) return ctor;
    NameTable& names = e.names();
    ctor->setDirect(names.prototype, ScriptValue::object(prototype), kHidden);
    prototype->setDirect(names.constructor, ScriptValue::object(ctor), kHidden);
    AtomRef atom(names.intern(name));
    global.setDirect(atom.get(), ScriptValue::object(ctor), kDontEnum);
    return ctor;
}

void addMethod(ActionInterpreter& e, ScriptObject* target, const char* name, NativeDispatch dispatch,
               int32_t index, uint16_t flags) {
    ScriptObject* fn = e.newNativeFunction(dispatch, index);
    if (fn == nullptr || target == nullptr) return;
    AtomRef atom(e.names().intern(name));
    target->setDirect(atom.get(), ScriptValue::object(fn), uint16_t(kDontEnum | flags));
}

ScriptObject* makePrototype(ActionInterpreter& e, ScriptObject* objectPrototype) {
    ScriptObject* p = e.heap().make();
    if (p != nullptr && objectPrototype != nullptr) p->setPrototype(objectPrototype);
    return p;
}

}  // namespace

void installCoreClasses(ActionInterpreter& e, ScriptObject& global) {
    ScriptObject* objectProto = e.heap().make();
    ScriptObject* functionProto = makePrototype(e, objectProto);
    if (objectProto == nullptr || functionProto == nullptr) return;
    global.setPrototype(objectProto);
    ScriptObject* objectCtor = makeConstructor(e, global, "Object", objectMethods, kObjectCtor, objectProto);
    ScriptObject* functionCtor = makeConstructor(e, global, "Function", objectMethods, kObjectCtor, functionProto);
    if (objectCtor != nullptr) objectCtor->setPrototype(functionProto, kVisibleFrom6);
    if (functionCtor != nullptr) functionCtor->setPrototype(functionProto, kVisibleFrom6);
    const char* objectNames[] = {"watch", "unwatch", "addProperty", "valueOf", "toString",
                                 "hasOwnProperty", "isPrototypeOf", "isPropertyEnumerable"};
    for (int i = 0; i < 8; ++i) {
        bool from6 = i != kValueOf && i != kToString;
        addMethod(e, objectProto, objectNames[i], objectMethods, i, from6 ? kVisibleFrom6 : 0);
    }
    addMethod(e, objectCtor, "registerClass", objectMethods, kRegisterClass, 0);
    addMethod(e, functionProto, "call", objectMethods, kCall, kVisibleFrom6);
    addMethod(e, functionProto, "apply", objectMethods, kApply, kVisibleFrom6);

    ScriptObject* arrayProto = makePrototype(e, objectProto);
    makeConstructor(e, global, "Array", arrayMethods, kArrayCtor, arrayProto);
    addMethod(e, arrayProto, "push", arrayMethods, kArrayPush, 0);
    addMethod(e, arrayProto, "join", arrayMethods, kArrayJoin, 0);
    addMethod(e, arrayProto, "toString", arrayMethods, kArrayToString, 0);

    // The clip class: clip objects reach its prototype at the end of their chains.
    makeConstructor(e, global, "MovieClip", objectMethods, kObjectCtor, makePrototype(e, objectProto));

    struct Wrapper { const char* name; NativeDispatch dispatch; };
    const Wrapper wrappers[] = {{"Number", wrapperMethods<kTagNumber>},
                                {"Boolean", wrapperMethods<kTagBoolean>},
                                {"String", wrapperMethods<kTagString>}};
    for (const Wrapper& w : wrappers) {
        ScriptObject* proto = makePrototype(e, objectProto);
        makeConstructor(e, global, w.name, w.dispatch, 2, proto);
        addMethod(e, proto, "valueOf", w.dispatch, 0, 0);
        addMethod(e, proto, "toString", w.dispatch, 1, 0);
    }
    AtomRef nan(e.names().intern("NaN")), infinity(e.names().intern("Infinity"));
    global.setDirect(nan.get(), ScriptValue::number(std::numeric_limits<double>::quiet_NaN()), kDontEnum);
    global.setDirect(infinity.get(), ScriptValue::number(std::numeric_limits<double>::infinity()), kDontEnum);
}

}  // namespace vexel
