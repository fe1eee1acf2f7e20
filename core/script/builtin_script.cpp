/*
 * Populates a global object in stages that build on each other. Two native functions come first,
 * then the Object and Function constructors with their prototype links, and only after that are
 * the two natives attached to the Function class. The built-in script runs next, and a last pass
 * sets flags on the slots that exist by then. If one of the two natives cannot be made, the global
 * object is left without any of this.
 */
#include "core/script/builtin_script.h"

#include <limits>

#include "core/script/action_interpreter.h"
#include "core/script/native_registry.h"
#include "core/script/script_object.h"

// Declared outside the namespace, so the definitions must be at global scope and have external
// linkage.
extern const uint8_t kBuiltinScript[];
extern const int32_t kBuiltinScriptLength;

namespace vexel {

namespace {

// The globals that code of version 5 and lower does not see.
constexpr const char* kFrom6Globals[] = {
    "setInterval", "clearInterval", "LoadVars", "NetConnection", "NetStream", "SharedObject",
    "TextField", "TextFormat", "Stage", "Video", "Accessibility", "Camera", "Microphone",
    "System", "LocalConnection", "Button"};

void storeGlobal(ActionInterpreter& e, ScriptObject& global, const char* name, const ScriptValue& value,
                 uint16_t flags = 0) {
    AtomRef atom(e.names().intern(name));
    global.setDirect(atom.get(), value, flags);
}

// Object and Function share the constructor (101, 9); Object.prototype is the root of every
// chain, Function.prototype inherits from it.
void makeObjectAndFunction(ActionInterpreter& e, ScriptObject& global) {
    NameTable& names = e.names();
    ScriptObject* object = makeNativeConstructor(e, kClassObject, 9);
    if (object == nullptr) return;
    storeGlobal(e, global, "Object", ScriptValue::object(object));
    ScriptValue objectProto;
    object->getMember(names.prototype, objectProto, false);
    // The global object inherits from Object.prototype too, so lookups that fail on it continue
    // there.
    global.setPrototype(objectProto.asObject());
    ScriptObject* function = makeNativeConstructor(e, kClassObject, 9);
    if (function == nullptr) return;
    storeGlobal(e, global, "Function", ScriptValue::object(function), kVisibleFrom6);
    ScriptValue functionProto;
    function->getMember(names.prototype, functionProto, false);
    if (ScriptObject* p = functionProto.asObject()) p->setPrototype(objectProto.asObject());
    // Both constructors are themselves functions and inherit from Function.prototype, which exists
    // only once `function` has been made; hence the links come last.
    object->setPrototype(functionProto.asObject(), kVisibleFrom6);
    function->setPrototype(functionProto.asObject(), kVisibleFrom6);
}

// Flags are added with |=, so those a slot already has stay. Only slots present now are reached,
// which is why this runs after the script. Listed names that are not found are skipped.
void hideGlobals(ActionInterpreter& e, ScriptObject& global) {
    for (PropertySlot* s = global.oldestSlot(); s != nullptr; s = s->newer) s->flags |= kDontEnum;
    for (const char* name : kFrom6Globals) {
        AtomRef atom(e.names().intern(name));
        if (PropertySlot* s = global.findOwn(atom.get())) s->flags |= kVisibleFrom6;
    }
}

}  // namespace

const uint8_t* builtinScriptBytes() { return kBuiltinScript; }
int32_t builtinScriptLength() { return kBuiltinScriptLength; }

void buildGlobalObject(ActionInterpreter& e, ScriptObject& global) {
    ScriptObject* asNative = e.newNativeFunction(bootstrapMethods, kBootstrapNative);
    ScriptObject* asConstructor = e.newNativeFunction(bootstrapMethods, kBootstrapConstructor);
    if (asNative == nullptr || asConstructor == nullptr) return;
    storeGlobal(e, global, "ASnative", ScriptValue::object(asNative));
    storeGlobal(e, global, "ASconstructor", ScriptValue::object(asConstructor));
    makeObjectAndFunction(e, global);
    // Has to wait until makeObjectAndFunction has stored Function in the global object.
    asNative->attachClass(e.names().function, kVisibleFrom6);
    asConstructor->attachClass(e.names().function, kVisibleFrom6);
    storeGlobal(e, global, "NaN", ScriptValue::number(std::numeric_limits<double>::quiet_NaN()));
    storeGlobal(e, global, "Infinity", ScriptValue::number(std::numeric_limits<double>::infinity()));
    e.runGlobalScript(kBuiltinScript, kBuiltinScriptLength, kBuiltinScriptVersion);
    hideGlobals(e, global);
}

}  // namespace vexel
