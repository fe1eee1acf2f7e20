// The core classes the engine itself needs: Object, Function, Array and the wrappers of
// primitives (String, Number, Boolean), with the few methods that conversions, accessors
// and watch points call. The full native registry adds to these.
#pragma once

namespace vexel {

class ActionInterpreter;
class ScriptObject;

void installCoreClasses(ActionInterpreter& engine, ScriptObject& global);

}  // namespace vexel
