// The built-in class script: action bytes assembled at build time from
// core/script/builtin/builtins.vxa. Building a global object runs them once.
#pragma once

#include <cstdint>

namespace vexel {

class ActionInterpreter;
class ScriptObject;

// The movie version the script is written for.
constexpr int kBuiltinScriptVersion = 7;

// The script's bytes and their count.
const uint8_t* builtinScriptBytes();
int32_t builtinScriptLength();

// Fills a new global object: the bootstrap functions, Object and Function, NaN and
// Infinity, then the built-in script, then every global hidden from enumeration.
void buildGlobalObject(ActionInterpreter& engine, ScriptObject& global);

}  // namespace vexel
