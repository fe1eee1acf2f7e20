// The registry of native functions: a fixed table of class numbers, each served by one
// dispatch routine that switches on the index of the called function. The engine's own
// classes are filled here; the player classes of the layers above fill their numbers
// when they start, and a known number nobody filled answers undefined.
#pragma once

#include <cstdint>

#include "core/script/script_object.h"

namespace vexel {

class ActionInterpreter;

// Class numbers of the native table.
enum NativeClass : int32_t {
    kClassSetPropFlags = 1,
    kClassSetNative = 4,
    kClassMouse = 5,
    kClassUpdateAfterEvent = 9,
    kClassCapabilitiesQuery = 11,
    kClassSecurity = 12,
    kClassGlobals = 100,
    kClassObject = 101,
    kClassDate = 103,
    kClassTextField = 104,
    kClassButton = 105,
    kClassNumber = 106,
    kClassBoolean = 107,
    kClassTextFormat = 110,
    kClassPrintJob = 111,
    kClassMovieClipLoader = 112,
    kClassStyleSheet = 113,
    kClassMath = 200,
    kClassInterval = 250,
    kClassString = 251,
    kClassArray = 252,
    kClassXmlNode = 253,
    kClassLoading = 301,
    kClassXmlSocket = 400,
    kClassSound = 500,
    kClassSelection = 600,
    kClassStage = 666,
    kClassVideo = 667,
    kClassColor = 700,
    kClassKey = 800,
    kClassMovieClip = 900,
    kClassMovieClipDrawing = 901,
    kClassClipboard = 1066,
    kClassTextSnapshot = 1067,
    kClassAccessibility = 1999,
    kClassNetConnection = 2100,
    kClassNetStream = 2101,
    kClassCamera = 2102,
    kClassMicrophone = 2104,
    kClassSharedObject = 2106,
    kClassSystem = 2107,
    kClassLocalConnection = 2200,
};

// A class served by an object of the layers above, which keeps what its functions reach
// (the stage, the mixer, ...).
class NativeClassHandler {
public:
    virtual ~NativeClassHandler() = default;
    virtual void call(NativeCall& call) = 0;
};

class NativeRegistry {
public:
    NativeRegistry();
    // The routine of a class number; null for a number outside the table.
    NativeDispatch find(int32_t classNumber) const;
    // Serves a class number of the table with `dispatch`; false for a number outside it.
    bool fill(int32_t classNumber, NativeDispatch dispatch);
    // Serves a class number of the table with a handler object (null: unfilled again).
    bool serve(int32_t classNumber, NativeClassHandler* handler);
    NativeClassHandler* handler(int32_t classNumber) const;

private:
    struct Entry {
        int32_t classNumber;
        NativeDispatch dispatch;
        NativeClassHandler* handler;
    };
    static constexpr int kEntryCount = 42;
    Entry entries_[kEntryCount];
};

// ASnative(class, index): a native function object of the pair, or null for an unknown class.
ScriptObject* makeNative(ActionInterpreter& engine, int32_t classNumber, int32_t index);
// ASconstructor(class, index): as makeNative, with a new prototype object linked both ways.
ScriptObject* makeNativeConstructor(ActionInterpreter& engine, int32_t classNumber, int32_t index);

// The bootstrap functions stored in a new global object before the built-in script runs.
void bootstrapMethods(NativeCall& call);
enum BootstrapIndex : int32_t { kBootstrapNative = 0, kBootstrapConstructor = 1 };

}  // namespace vexel
