// The dispatch routines of the engine's own native classes: Object and Function (101),
// Number (106), Boolean (107), the global functions (100), Math (200), the interval timers
// (250), String (251), Array (252) and Date (103).
#pragma once

#include <cstdint>

namespace vexel {

class NativeRegistry;
struct NativeCall;

void objectMethods(NativeCall& call);
void numberMethods(NativeCall& call);
void booleanMethods(NativeCall& call);
void globalFunctions(NativeCall& call);
void mathMethods(NativeCall& call);
void intervalMethods(NativeCall& call);
void updateAfterEventMethod(NativeCall& call);
void stringMethods(NativeCall& call);
void arrayMethods(NativeCall& call);
void dateMethods(NativeCall& call);

// Fills the registry with the routines above.
void installCoreNatives(NativeRegistry& registry);

}  // namespace vexel
