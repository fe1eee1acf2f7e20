// Conversions between value kinds and the operators that combine values, with the
// version rules of the running code (the engine's version and legacy mode).
#pragma once

#include <string>

#include "core/script/script_value.h"

namespace vexel {

class ActionInterpreter;

enum PrimitiveHint { kHintDefault = 0, kHintNumber = 1, kHintString = 2 };

double toNumber(ActionInterpreter& engine, const ScriptValue& value, bool strict = false);
// The text of a value as a string value (undefined only when out of memory).
ScriptValue toStringValue(ActionInterpreter& engine, const ScriptValue& value);
// The text of a value as bytes in the running code's encoding.
std::string toString(ActionInterpreter& engine, const ScriptValue& value);
bool toBoolean(ActionInterpreter& engine, const ScriptValue& value);
bool toPrimitive(ActionInterpreter& engine, const ScriptValue& value, int hint, ScriptValue& out);

bool looseEquals(ActionInterpreter& engine, const ScriptValue& a, const ScriptValue& b);
bool strictEquals(ActionInterpreter& engine, const ScriptValue& a, const ScriptValue& b);
// 1 when a < b, 0 when not, -1 for "undefined" (a NaN took part).
int compareLess(ActionInterpreter& engine, const ScriptValue& a, const ScriptValue& b);
const char* typeOf(ActionInterpreter& engine, const ScriptValue& value);

ScriptValue addValues(ActionInterpreter& engine, const ScriptValue& a, const ScriptValue& b);
ScriptValue divideValues(ActionInterpreter& engine, double a, double b);
double remainderOf(double a, double b);

// The dot-form target path of a movieclip value; empty when it no longer resolves.
std::string clipPathOf(ActionInterpreter& engine, const ScriptValue& clip);

}  // namespace vexel
