/*
 * Turns a pair of class number and index into a callable script function and routes the calls of
 * such functions to native code. A fixed table maps a class number to a dispatch routine or to a
 * handler object, and the constructor must enter the numbers before fill can find them. makeNative
 * reads the table once, when the function object is created, so a later fill does not reach
 * functions made earlier. setNative and bootstrapMethods give scripts access to makeNative, while
 * setPropFlags changes the flags of slots that already exist.
 */
#include "core/script/native_registry.h"

#include <string>

#include "core/script/action_interpreter.h"
#include "core/script/conversions.h"
#include "core/script/core_classes.h"
#include "core/script/number_format.h"

namespace vexel {

namespace {

constexpr uint16_t kHidden = kDontEnum | kDontDelete;

// A class of the table that no part of the player has filled: its functions exist and
// answer undefined.
void unfilledNative(NativeCall&) {}

// Functions of handler classes carry their class number above their index.
constexpr int32_t kHandlerClassShift = 16;

// Splits the packed index back into class and function, so the handler sees the plain index. For
// class 5 and index 2 the packed value is 5 * 65536 + 2 = 327682; the shift yields 5 and the mask
// yields 2. The handler is looked up at call time, so replacing it redirects existing functions,
// and after its removal they leave the result untouched.
void handledNative(NativeCall& call) {
    int32_t classNumber = call.index >> kHandlerClassShift;
    call.index &= (1 << kHandlerClassShift) - 1;
    if (NativeClassHandler* handler = call.engine.natives().handler(classNumber)) handler->call(call);
}

int32_t intArg(NativeCall& call, int32_t i) { return toInt32(toNumber(call.engine, call.arg(i))); }

// Applies flags := set | (flags & ~clear) to one slot.
void updateFlags(PropertySlot* slot, uint16_t set, uint16_t clear) {
    // A bit present in both masks ends up set, because clearing comes first: flags 6 with set 1
    // and clear 3 gives 1 | 4 = 5.
    if (slot != nullptr) slot->flags = uint16_t(set | (slot->flags & ~clear));
}

// Calls `visit` with each comma-separated piece of `text`.
template <typename Visit>
void forEachName(const std::string& text, Visit visit) {
    size_t start = 0;
    // The test is <= so that an empty text still yields one empty piece and "a," yields "a" and
    // then an empty piece. At the last piece start becomes size + 1, which ends the loop.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        visit(text.substr(start, comma - start));
        start = comma + 1;
    }
}

void emptyLength(ActionInterpreter& e, ScriptObject& object) {
    NameTable& names = e.names();
    if (object.findOwn(names.length) == nullptr) {
        object.setDirect(names.length, ScriptValue::number(0), kHidden);
    } else {
        object.putMember(names.length, ScriptValue::number(0));
    }
}

// Takes the object, the names, the bits to set and optionally the bits to clear. Both masks are
// cut to 16 bits.
void setPropFlags(NativeCall& call) {
    ActionInterpreter& e = call.engine;
    ScriptObject* object = e.toObject(call.arg(0));
    if (call.argc < 3 || object == nullptr) return;
    uint16_t set = uint16_t(intArg(call, 2));
    uint16_t clear = call.argc > 3 ? uint16_t(intArg(call, 3)) : 0;
    // With nothing to set or clear, the call resets the object's length to 0 instead and ignores
    // the names.
    if (set == 0 && clear == 0) {
        emptyLength(e, *object);
        return;
    }
    if (call.arg(1).isNull()) {
        for (PropertySlot* s = object->oldestSlot(); s != nullptr; s = s->newer) updateFlags(s, set, clear);
        return;
    }
    forEachName(toString(e, call.arg(1)), [&](const std::string& name) {
        e.chargeWork(1);
        AtomRef atom(e.names().intern(name));
        // A name the object does not own gives a null slot, which updateFlags skips; no slot is
        // created for it.
        updateFlags(object->findOwn(atom.get()), set, clear);
    });
}

void setNative(NativeCall& call) {
    ActionInterpreter& e = call.engine;
    ScriptObject* object = e.toObject(call.arg(0));
    if (call.argc < 3 || object == nullptr) return;
    int32_t classNumber = intArg(call, 1);
    int32_t index = intArg(call, 3);
    // The piece is taken by value because the version prefix is cut from it below.
    forEachName(toString(e, call.arg(2)), [&](std::string name) {
        uint16_t flags = 0;
        if (!name.empty() && (name[0] == '6' || name[0] == '7')) {
            flags = name[0] == '6' ? kVisibleFrom6 : kVisibleFrom7;
            name.erase(0, 1);
        }
        // The index advances before the name is tested, so an empty piece still uses up a number:
        // "a,,b" from index 3 binds a to 3 and b to 5.
        ScriptObject* fn = makeNative(e, classNumber, index++);
        if (fn == nullptr || name.empty()) return;
        AtomRef atom(e.names().intern(name));
        object->setDirect(atom.get(), ScriptValue::object(fn), flags);
    });
}

}  // namespace

NativeRegistry::NativeRegistry() {
    static constexpr int32_t kNumbers[kEntryCount] = {
        kClassSetPropFlags, kClassSetNative, kClassMouse, kClassUpdateAfterEvent,
        kClassCapabilitiesQuery, kClassSecurity, kClassGlobals, kClassObject, kClassDate,
        kClassTextField, kClassButton, kClassNumber, kClassBoolean, kClassTextFormat,
        kClassPrintJob, kClassMovieClipLoader, kClassStyleSheet, kClassMath, kClassInterval,
        kClassString, kClassArray, kClassXmlNode, kClassLoading, kClassXmlSocket, kClassSound,
        kClassSelection, kClassStage, kClassVideo, kClassColor, kClassKey, kClassMovieClip,
        kClassMovieClipDrawing, kClassClipboard, kClassTextSnapshot, kClassAccessibility,
        kClassNetConnection, kClassNetStream, kClassCamera, kClassMicrophone,
        kClassSharedObject, kClassSystem, kClassLocalConnection};
    for (int i = 0; i < kEntryCount; ++i) entries_[i] = {kNumbers[i], unfilledNative, nullptr};
    fill(kClassSetPropFlags, setPropFlags);
    fill(kClassSetNative, setNative);
    installCoreNatives(*this);
}

NativeDispatch NativeRegistry::find(int32_t classNumber) const {
    for (const Entry& entry : entries_) {
        // A handler wins over the dispatch routine, and once it is removed the stored routine
        // answers again.
        if (entry.classNumber == classNumber) return entry.handler != nullptr ? handledNative : entry.dispatch;
    }
    return nullptr;
}

bool NativeRegistry::serve(int32_t classNumber, NativeClassHandler* handler) {
    for (Entry& entry : entries_) {
        if (entry.classNumber != classNumber) continue;
        entry.handler = handler;
        return true;
    }
    return false;
}

NativeClassHandler* NativeRegistry::handler(int32_t classNumber) const {
    for (const Entry& entry : entries_) {
        if (entry.classNumber == classNumber) return entry.handler;
    }
    return nullptr;
}

bool NativeRegistry::fill(int32_t classNumber, NativeDispatch dispatch) {
    for (Entry& entry : entries_) {
        if (entry.classNumber != classNumber) continue;
        // Null is replaced here so that a null result from find can only mean a number outside the
        // table.
        entry.dispatch = dispatch != nullptr ? dispatch : unfilledNative;
        return true;
    }
    return false;
}

ScriptObject* makeNative(ActionInterpreter& engine, int32_t classNumber, int32_t index) {
    NativeDispatch dispatch = engine.natives().find(classNumber);
    if (dispatch == handledNative) {
        // Only 16 bits are left for the index beside the class number, so larger values wrap:
        // 65537 becomes 1. Functions with a plain routine keep the full index.
        return engine.newNativeFunction(dispatch, classNumber << kHandlerClassShift | (index & 0xFFFF));
    }
    return dispatch != nullptr ? engine.newNativeFunction(dispatch, index) : nullptr;
}

ScriptObject* makeNativeConstructor(ActionInterpreter& engine, int32_t classNumber, int32_t index) {
    ScriptObject* fn = makeNative(engine, classNumber, index);
    if (fn == nullptr) return nullptr;
    ScriptValue keep = ScriptValue::object(fn);
    ScriptObject* prototype = engine.newObject();
    if (prototype == nullptr) return fn;
    NameTable& names = engine.names();
    fn->setDirect(names.prototype, ScriptValue::object(prototype), kHidden);
    // The two links form a cycle that reference counts alone cannot free; it takes a pass of
    // ObjectHeap::collect.
    prototype->setDirect(names.constructor, keep, kHidden);
    return fn;
}

void bootstrapMethods(NativeCall& call) {
    int32_t classNumber = intArg(call, 0);
    int32_t index = intArg(call, 1);
    ScriptObject* fn = call.index == kBootstrapConstructor
                           ? makeNativeConstructor(call.engine, classNumber, index)
                           : makeNative(call.engine, classNumber, index);
    // For an unknown class the result stays as the caller left it.
    if (fn != nullptr) call.result = ScriptValue::object(fn);
}

}  // namespace vexel
