// The compiled form of a function body: the action records decoded once into instructions
// that name their operands (registers, temporaries, constants, mapped locals or the stack)
// instead of moving every value through the operand stack. Anything the compiler does not
// translate runs as a call of the ordinary handler on the original record, so the bytes
// stay the reference and the compiled form only ever adds speed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/script/script_value.h"

namespace vexel {

class ActionInterpreter;
class NameAtom;
struct ScriptFunction;

// Where an operand lives. Stack operands are popped from (or pushed to) the operand stack.
enum OperandKind : uint8_t {
    kOperandStack = 0,
    kOperandRegister = 1,        // the context's own register file
    kOperandGlobalRegister = 2,  // the four registers of code without a file of its own
    kOperandTemp = 3,            // a temporary of the context
    kOperandConstant = 4,        // a value of the compiled code
    kOperandFixedLocal = 5,      // a local declared before anything can read it
    kOperandLocal = 6,           // a local that may not be declared yet
};

struct Operand {
    uint8_t kind = kOperandStack;
    uint16_t index = 0;

    bool operator==(const Operand& o) const { return kind == o.kind && index == o.index; }
};

// X(name, operands): the compiled instructions and the operand fields they use.
#define VEXEL_COMPILED_OPS(X)                                                             \
    X(push, "a")                    /* push a */                                         \
    X(pop, "")                      /* drop the stack top */                             \
    X(move, "da")                   /* d = a */                                          \
    X(storeTop, "d")                /* d = a copy of the stack top, or undefined */      \
    X(popInto, "d")                 /* d = the popped stack top */                       \
    X(add, "dab")                   /* d = a + b as numbers */                           \
    X(subtract, "dab")              /* d = a - b */                                      \
    X(multiply, "dab")              /* d = a * b */                                      \
    X(multiplyAdd, "dab")           /* a multiply whose product the next addition adds */\
    X(typedAdd, "dab")              /* d = a + b, strings or numbers */                  \
    X(increment, "da")              /* d = a + 1 */                                      \
    X(decrement, "da")              /* d = a - 1 */                                      \
    X(incrementAndTest, "da")       /* increment, then the next branchCompareElse */     \
    X(logicalNot, "da")             /* d = !a */                                         \
    X(compare, "dab")               /* d = a <cmp> b (aux: the comparison action) */     \
    X(branchCompare, "ab")          /* jump when a <cmp> b, after aux2 nots, holds */    \
    X(branchCompareElse, "ab")      /* the same, else going on at `other` */             \
    X(jump, "")                     /* jump */                                           \
    X(branchIf, "a")                /* jump when a is true */                            \
    X(getMember, "dab")             /* d = a[b] */                                       \
    X(setMember, "abd")             /* a[b] = d */                                       \
    X(getVariable, "da")            /* d = the variable named a */                       \
    X(setVariable, "ab")            /* the variable named a = b */                       \
    X(defineLocal, "da")            /* local d = a */                                    \
    X(declareLocal, "d")            /* local d = undefined unless defined */             \
    X(callNamed, "a")               /* call the function named d, arguments stacked */   \
    X(callLocal, "a")               /* call the function in local a, else named d */     \
    X(pushPool, "")                 /* push a pool entry of the context (a.index) */     \
    X(generic, "")                  /* run the record at `target` through its handler */ \
    X(returnValue, "a")             /* return a */                                       \
    X(end, "")                      /* the end of the list */

enum class CompiledOp : uint8_t {
#define VEXEL_COMPILED_ENUM(name, operands) name,
    VEXEL_COMPILED_OPS(VEXEL_COMPILED_ENUM)
#undef VEXEL_COMPILED_ENUM
};

const char* compiledOpName(CompiledOp op);
// The operand fields an instruction uses, as letters of "dab".
const char* compiledOpOperands(CompiledOp op);

struct Instruction {
    CompiledOp op = CompiledOp::end;
    uint8_t aux = 0;   // compare: the action code
    uint8_t aux2 = 0;  // branchCompare: the number of nots (0 to 2)
    Operand a, b, d;
    int32_t target = 0;  // branches: the instruction; generic: the record's offset
    // branchCompareElse: the instruction when the branch is not taken; calls: the count.
    int32_t other = 0;
};

struct CompiledCode {
    CompiledCode() = default;
    CompiledCode(const CompiledCode&) = delete;
    CompiledCode& operator=(const CompiledCode&) = delete;

    std::vector<Instruction> code;
    std::vector<ScriptValue> constants;
    // For each byte offset of the list (and its end): the instruction that starts there with
    // nothing held back, or -1 where compiled code cannot resume.
    std::vector<int32_t> entries;
    // The names of the mapped locals, as string constants (their index in `constants`).
    std::vector<uint16_t> localNames;
    int32_t tempCount = 0;
    bool ownRegisters = false;

    int32_t entryAt(int32_t pc) const {
        return pc >= 0 && size_t(pc) < entries.size() ? entries[size_t(pc)] : -1;
    }
    int32_t localCount() const { return int32_t(localNames.size()); }
    // The slot of a mapped local of this name (an atom of the engine), or -1.
    int32_t localOf(const NameAtom* name, int version) const;
    std::vector<NameAtom*> localAtoms;  // counted
    ~CompiledCode();
};

// Compiles a function body; null when it has nothing worth compiling or memory ran out.
CompiledCode* compileFunction(ActionInterpreter& e, const ScriptFunction& f);
// The compiled form of a frame or event action list (given as the body of `f`): every
// variable is the timeline's, so nothing lives in local slots.
CompiledCode* compileActionList(ActionInterpreter& e, const ScriptFunction& f);
// A readable listing, one instruction per line.
std::string dumpCompiled(const CompiledCode& code);
// The compiled form of every function defined in an action list (nested ones included),
// each under a line naming it; the pool of a function is the list's last one before it.
std::string compiledListing(ActionInterpreter& e, const uint8_t* list, int32_t length, int version);

}  // namespace vexel
