/*
 * Runs the native methods of script objects, functions and the Number and Boolean wrappers. A
 * NativeCall brings the receiver, the arguments and an index: objectMethods switches on the index,
 * while wrapperMethods, one template for both wrappers, treats 0 and 1 as reads and other indexes
 * as the constructor. Answers go back through call.result, which several paths leave untouched
 * when the receiver or the arguments do not fit. A wrapper's state is its nativeTag and primitive,
 * written on construction and checked before a read. installCoreNatives ties the dispatch routines
 * to their classes.
 */
#include "core/script/core_classes.h"

#include <vector>

#include "core/script/action_interpreter.h"
#include "core/script/conversions.h"
#include "core/script/native_registry.h"
#include "core/script/number_format.h"
#include "core/script/script_object.h"
#include "core/script/script_string.h"

namespace vexel {

namespace {


// The values are matched against call.index, so inserting or reordering entries changes which
// method an index runs.
enum ObjectMethod { kWatch = 0, kUnwatch, kAddProperty, kValueOf, kToString, kHasOwnProperty,
                    kIsPrototypeOf, kIsPropertyEnumerable, kRegisterClass, kObjectCtor,
                    kCall, kApply, kBroadcastMessage };

// Lists longer than this are not spread into arguments.
constexpr int32_t kMaxSpreadArguments = 65536;

// Gives an empty AtomRef when the argument is absent, so callers test it before they use get().
AtomRef nameArg(NativeCall& call, int32_t i) {
    return call.argc > i ? call.engine.atomOf(call.arg(i)) : AtomRef();
}

// The elements 0 … length − 1 of an array-like object.
void readElements(ActionInterpreter& e, ScriptObject* list, std::vector<ScriptValue>& out) {
    ScriptValue length;
    // A null list or one without a length leaves `out` as it was; callWithArguments then passes no
    // arguments.
    if (list == nullptr || !list->getMember(e.names().length, length)) return;
    int32_t n = toInt32(toNumber(e, length));
    for (int32_t i = 0; i < n && i < kMaxSpreadArguments && !e.aborted(); ++i) {
        // Each element costs one unit of work, and the aborted() test in the loop condition ends a
        // long copy once the engine has stopped.
        e.chargeWork(1);
        // The slot is added before the lookup, so a missing element still takes its place and
        // later ones keep their positions.
        out.emplace_back();
        AtomRef index(e.names().internInteger(i));
        list->getMember(index.get(), out.back());
    }
}

// call and apply: the first argument as an object is `this`, the global object without one.
void callWithArguments(NativeCall& call, bool asArray) {
    ActionInterpreter& e = call.engine;
    ScriptObject* self = call.arg(0).isNullish() ? e.global() : e.toObject(call.arg(0));
    ScriptValue selfValue = ScriptValue::object(self);
    if (!asArray) {
        // call.thisValue is the function to run, because call and apply are themselves invoked on
        // it. For f.call(o, 1, 2) argc is 3, so two arguments are passed from args + 1; the argc >
        // 1 tests keep the count from becoming −1 when nothing was given.
        e.callValue(call.thisValue, selfValue, call.argc > 1 ? call.args + 1 : nullptr,
                    call.argc > 1 ? call.argc - 1 : 0, call.result);
        return;
    }
    std::vector<ScriptValue> args;
    readElements(e, call.arg(1).asObject(), args);
    e.callValue(call.thisValue, selfValue, args.data(), int32_t(args.size()), call.result);
}

// broadcastMessage(event, args…): version 7 code walks a copy of the listener list, older
// code the live list, re-reading its length each step.
void broadcastMessage(NativeCall& call) {
    ActionInterpreter& e = call.engine;
    ScriptObject* self = call.thisObject;
    AtomRef event = nameArg(call, 0);
    // A non-empty event also proves that argc is at least 1, which args + 1 and argc − 1 below
    // rely on.
    if (self == nullptr || !event) return;
    AtomRef listenersName(e.names().intern("_listeners"));
    ScriptValue listenersValue;
    self->getMember(listenersName.get(), listenersValue);
    ScriptObject* listeners = listenersValue.asObject();
    if (listeners == nullptr) return;
    std::vector<ScriptValue> copy;
    bool copied = e.version() >= 7;
    // The copy fixes the set of listeners up front, so one that removes itself does not disturb
    // the walk.
    if (copied) readElements(e, listeners, copy);
    bool reached = false;
    for (int32_t i = 0; !e.aborted(); ++i) {
        ScriptValue listener;
        if (copied) {
            if (i >= int32_t(copy.size())) break;
            listener = copy[size_t(i)];
        } else {
            // Removal during a call shifts the live list: with [A, B], if A takes itself out while
            // being called, the length is 1 when i is 1 and B is not reached.
            ScriptValue length;
            listeners->getMember(e.names().length, length);
            if (i >= toInt32(toNumber(e, length))) break;
            AtomRef index(e.names().internInteger(i));
            listeners->getMember(index.get(), listener);
        }
        ScriptObject* target = e.toObject(listener);
        // An entry that gives no object is skipped and does not count as reached.
        if (target == nullptr) continue;
        ScriptValue ignored;
        e.callMethod(target, event.get(), call.args + 1, call.argc - 1, ignored);
        reached = true;
    }
    if (reached) call.result = ScriptValue::boolean(true);
}

// Asks findOwn only, so an inherited property gives null, as does a missing receiver or name.
PropertySlot* ownSlot(NativeCall& call) {
    AtomRef name = nameArg(call, 0);
    return call.thisObject != nullptr && name ? call.thisObject->findOwn(name.get()) : nullptr;
}

// The walk starts at the prototype of `o`, so an object is not its own prototype.
// kPrototypeWalkLimit ends it on a cyclic chain, which would never reach null.
bool isPrototypeOf(ScriptObject* self, ScriptObject* o) {
    for (int i = 0; o != nullptr && i < kPrototypeWalkLimit; ++i) {
        o = o->getPrototype();
        if (o != nullptr && o == self) return true;
    }
    return false;
}

// Object(x) and new Object(x) both return x as an object. Without one, `new` keeps the object
// already made for the call, and a plain call makes a fresh one.
void constructObject(NativeCall& call) {
    ActionInterpreter& e = call.engine;
    if (!call.arg(0).isNullish()) {
        ScriptObject* wrapped = e.toObject(call.arg(0));
        if (wrapped != nullptr) {
            call.result = ScriptValue::object(wrapped);
            return;
        }
    }
    call.result = call.construct && call.thisObject != nullptr ? call.thisValue : ScriptValue::object(e.newObject());
}

// Which class tag a wrapper routine serves and how it converts its argument.
template <uint8_t Tag>
ScriptValue wrapperValue(NativeCall& call) {
    ActionInterpreter& e = call.engine;
    // Testing argc separates Number(), which is 0, from Number(undefined), which goes through
    // toNumber.
    if (Tag == kTagNumber) return ScriptValue::number(call.argc > 0 ? toNumber(e, call.arg(0)) : 0);
    return ScriptValue::boolean(call.argc > 0 && toBoolean(e, call.arg(0)));
}

// Number.toString(radix): radix 10 or outside 2 … 36 gives the ordinary text.
ScriptValue numberText(ActionInterpreter& e, double value, const ScriptValue& radixArg, bool hasRadix) {
    int32_t radix = hasRadix && !radixArg.isUndefined() ? toIntegerTruncate(toNumber(e, radixArg)) : 10;
    if (radix == 10 || radix < 2 || radix > 36) return toStringValue(e, ScriptValue::number(value));
    // Other radixes show only the 32-bit integer value, so a fraction is lost. It is held in 64
    // bits so that −2147483648 can be negated without overflow.
    int64_t v = toInt32(value);
    bool negative = v < 0;
    uint64_t magnitude = uint64_t(negative ? -v : v);
    // Radix 2 needs the most room: 32 digits for a 32-bit magnitude.
    char digits[40];
    int n = 0;
    // Digits come out lowest first and are reversed below: 26 in radix 16 yields "a", then "1",
    // and the text "1a". Testing at the end lets zero still produce one digit.
    do {
        digits[n++] = "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % uint64_t(radix)];
        magnitude /= uint64_t(radix);
    } while (magnitude != 0);
    std::string text = negative ? "-" : "";
    while (n > 0) text += digits[--n];
    return e.makeString(text);
}

// The tag test stops a method borrowed by an object of another class from reading a primitive that
// is not of this kind.
template <uint8_t Tag>
void wrapperMethods(NativeCall& call) {
    ScriptObject* self = call.thisObject;
    bool mine = self != nullptr && self->nativeTag == Tag;
    if (call.index == 0 || call.index == 1) {
        if (!mine) return;
        if (call.index == 0) call.result = self->primitive;
        else if (Tag == kTagNumber) call.result = numberText(call.engine, self->primitive.asNumber(), call.arg(0), call.argc > 0);
        else call.result = toStringValue(call.engine, self->primitive);
        return;
    }
    ScriptValue v = wrapperValue<Tag>(call);
    // A plain call returns the converted primitive itself; only `new` stores it in the object.
    if (!call.construct || self == nullptr) {
        call.result = v;
        return;
    }
    self->nativeTag = Tag;
    self->primitive = std::move(v);
    call.result = call.thisValue;
}

}  // namespace

void objectMethods(NativeCall& call) {
    ScriptObject* self = call.thisObject;
    switch (call.index) {
        case kWatch:
            if (self != nullptr && call.argc >= 2 && nameArg(call, 0)) {
                call.result = ScriptValue::boolean(self->watch(nameArg(call, 0).get(), call.arg(1), call.arg(2)));
            } else {
                call.result = ScriptValue::boolean(false);
            }
            break;
        case kUnwatch:
            call.result = ScriptValue::boolean(self != nullptr && nameArg(call, 0) &&
                                               self->unwatch(nameArg(call, 0).get()));
            break;
        case kAddProperty:
            call.result = ScriptValue::boolean(self != nullptr && call.argc >= 3 && nameArg(call, 0) &&
                                               self->addProperty(nameArg(call, 0).get(), call.arg(1), call.arg(2)));
            break;
        case kValueOf: call.result = call.thisValue; break;
        case kToString:
            // The number is the length of the literal and must change with it; both texts have 15
            // characters.
            call.result = self != nullptr && self->isFunction() ? call.engine.makeString("[type Function]", 15)
                                                                : call.engine.makeString("[object Object]", 15);
            break;
        case kHasOwnProperty: {
            PropertySlot* slot = ownSlot(call);
            call.result = ScriptValue::boolean(slot != nullptr && !(slot->flags & kVisibleUpTo5) &&
                                               isVisible(slot->flags, call.engine.version()));
            break;
        }
        case kIsPropertyEnumerable: {
            PropertySlot* slot = ownSlot(call);
            call.result = ScriptValue::boolean(slot != nullptr && !(slot->flags & kDontEnum));
            break;
        }
        case kIsPrototypeOf:
            call.result = ScriptValue::boolean(isPrototypeOf(self, call.engine.toObject(call.arg(0))));
            break;
        case kRegisterClass: {
            // The class that clips made from the symbol of this linkage name get.
            ScriptValue ctor = call.arg(1);
            bool callable = ctor.isObject() && ctor.asObject()->isFunction();
            // registerClass stands last in the chain, so nothing is registered unless there are
            // two arguments and the second is a function, null or undefined. Undefined is passed
            // on as null.
            bool ok = call.argc >= 2 && (callable || ctor.isNullish()) &&
                      call.engine.registerClass(toString(call.engine, call.arg(0)), ctor.isUndefined() ? ScriptValue::null() : ctor);
            call.result = ScriptValue::boolean(ok);
            break;
        }
        case kObjectCtor: constructObject(call); break;
        case kCall: callWithArguments(call, false); break;
        case kApply: callWithArguments(call, true); break;
        case kBroadcastMessage: broadcastMessage(call); break;
        default: break;
    }
}

void numberMethods(NativeCall& call) { wrapperMethods<kTagNumber>(call); }
void booleanMethods(NativeCall& call) { wrapperMethods<kTagBoolean>(call); }

void installCoreNatives(NativeRegistry& registry) {
    registry.fill(kClassObject, objectMethods);
    registry.fill(kClassNumber, numberMethods);
    registry.fill(kClassBoolean, booleanMethods);
    registry.fill(kClassGlobals, globalFunctions);
    registry.fill(kClassMath, mathMethods);
    registry.fill(kClassInterval, intervalMethods);
    registry.fill(kClassUpdateAfterEvent, updateAfterEventMethod);
    registry.fill(kClassString, stringMethods);
    registry.fill(kClassArray, arrayMethods);
    registry.fill(kClassDate, dateMethods);
}

}  // namespace vexel
