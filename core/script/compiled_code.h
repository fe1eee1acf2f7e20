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

// X(name): the compiled instructions.
#define VEXEL_COMPILED_OPS(X)                                                                 \
    X(push)          /* push a */                                                             \
    X(pop)           /* drop the stack top */                                                 \
    X(move)          /* d = a */                                                              \
    X(storeTop)      /* d = a copy of the stack top (undefined on an empty stack) */          \
    X(popInto)       /* d = the popped stack top */                                           \
    X(add)           /* d = a + b as numbers */                                               \
    X(subtract)      /* d = a - b */                                                          \
    X(multiply)      /* d = a * b */                                                          \
    X(typedAdd)      /* d = a + b, strings or numbers */                                      \
    X(increment)     /* d = a + 1 */                                                          \
    X(decrement)     /* d = a - 1 */                                                          \
    X(incrementAndTest) /* increment, then the branchCompareElse that follows */             \
    X(logicalNot)    /* d = !a */                                                             \
    X(compare)       /* d = a <cmp> b (aux: the comparison action) */                         \
    X(branchCompare) /* jump when the comparison, after aux2 nots, holds */                   \
    X(branchCompareElse) /* the same, going on at `other` when it does not hold */            \
    X(jump)          /* jump */                                                               \
    X(branchIf)      /* jump when a is true */                                                \
    X(getMember)     /* d = a[b] */                                                           \
    X(setMember)     /* a[b] = d */                                                           \
    X(getVariable)   /* d = the variable named a */                                           \
    X(setVariable)   /* the variable named a = b */                                           \
    X(defineLocal)   /* local d = a */                                                        \
    X(declareLocal)  /* local d = undefined unless defined */                                 \
    X(callNamed)     /* call the function named a with b arguments from the stack */          \
    X(callLocal)     /* call the function in local a with b arguments from the stack */       \
    X(pushPool)      /* push entry a.index of the context's constant pool */                  \
    X(generic)       /* run the record at `target` through its handler */                     \
    X(returnValue)   /* return a */                                                           \
    X(end)           /* the end of the list */

enum class CompiledOp : uint8_t {
#define VEXEL_COMPILED_ENUM(name) name,
    VEXEL_COMPILED_OPS(VEXEL_COMPILED_ENUM)
#undef VEXEL_COMPILED_ENUM
};

const char* compiledOpName(CompiledOp op);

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
// A readable listing, one instruction per line.
std::string dumpCompiled(const CompiledCode& code);

}  // namespace vexel
