// One tiny handler per opcode, declared from the opcode list; the dispatch switch calls them.
#pragma once

#include "core/script/action_interpreter_p.h"
#include "core/script/opcodes.h"

namespace vexel {

struct OpcodeHandlers {
#define VEXEL_DECLARE_HANDLER(code, name, format) \
    static void op_##name(ActionInterpreter& e, ActionContext& c, OperandReader& r);
    VEXEL_ACTION_OPCODES(VEXEL_DECLARE_HANDLER)
#undef VEXEL_DECLARE_HANDLER

    // Pushes the value of the one push item at the reader's position.
    static void pushOne(ActionInterpreter& e, ActionContext& c, OperandReader& r);
    // Shared by several handlers.
    static DisplayObject* targetClip(ActionInterpreter& e, ActionContext& c);
    static DisplayObject* clipAtPath(ActionInterpreter& e, ActionContext& c, const ScriptValue& path);
    static double popNumber(ActionInterpreter& e);
    static void pushBool(ActionInterpreter& e, bool v);
    static bool instanceOf(ActionInterpreter& e, const ScriptValue& value, const ScriptValue& ctor);
    static void queueRequest(ActionInterpreter& e, ActionContext& c, std::string url,
                             std::string target, uint8_t flags);
};

}  // namespace vexel
