// The complete action opcode set, defined once. The list drives the opcode enum, the
// mnemonic table, the disassembler, the assembler of the movie writer and the dispatch.
#pragma once

#include <cstdint>

namespace vexel {

// Operand layouts of the records that carry data.
enum class OperandFormat : uint8_t {
    // Also the default in the opcode table, so a code missing from the list reports None as well;
    // only its null name tells the two apart. callFrame uses it too, despite its code above 0x80.
    None,          // no data
    Frame16,       // u16 frame
    // Used by getUrl, whose strings sit in the record one after the other. getUrlFromStack carries
    // only flags, as its strings come from the stack.
    UrlPair,       // url string, target string
    // One byte wide like Byte8, Skip8 and Flags8; the format tells how the byte is meant, not just
    // its size.
    Register8,     // u8 register
    // The strings are referred to by position through kPushConstant8 and kPushConstant16, so their
    // order matters.
    Pool,          // u16 count, count strings
    Byte8,         // one byte
    // The frame is part of the record here, whereas waitForFrame2 takes it from the stack and
    // keeps only the skip count.
    WaitFrame,     // u16 frame, u8 skip
    Text,          // one string
    // The skip counts actions, not bytes, so finding its end means stepping over whole records.
    Skip8,         // u8 skip
    // Differs from Function in that parameters can be placed in registers; in both, the code of
    // the body follows the definition.
    Function2,     // register-form function definition
    // The catch target is a register number when kTryCatchInRegister is set, and a variable name
    // otherwise.
    Try,           // try block sizes and catch target
    // Used by with: the count gives the length of the block that follows the record.
    Size16,        // u16 byte count
    // One record can hold several values, each led by its PushType byte, so a reader continues
    // until the data of the record is used up.
    Push,          // typed values
    // The offset is counted from the end of the record and may be negative. A jump takes 5 bytes
    // (code, two of length, two of offset), so an offset of -5 leads back to the jump itself.
    Branch16,      // s16 offset
    Flags8,        // u8 flags
    Function,      // plain function definition
    // The scene bias is there only if a flag bit announces it, so the flags must be read before
    // the size of the operand is known.
    GotoStack,     // u8 flags [, u16 scene bias]
};

// X(code, name, format)
#define VEXEL_ACTION_OPCODES(X)                        \
    X(0x00, end, None)                                 \
    X(0x04, nextFrame, None)                           \
    X(0x05, prevFrame, None)                           \
    X(0x06, play, None)                                \
    X(0x07, stop, None)                                \
    X(0x08, toggleQuality, None)                       \
    X(0x09, stopSounds, None)                          \
    X(0x0A, add, None)                                 \
    X(0x0B, subtract, None)                            \
    X(0x0C, multiply, None)                            \
    X(0x0D, divide, None)                              \
    X(0x0E, numericEquals, None)                       \
    X(0x0F, numericLess, None)                         \
    X(0x10, logicalAnd, None)                          \
    X(0x11, logicalOr, None)                           \
    X(0x12, logicalNot, None)                          \
    X(0x13, stringEquals, None)                        \
    X(0x14, stringLength, None)                        \
    X(0x15, substring, None)                           \
    X(0x17, pop, None)                                 \
    X(0x18, toInteger, None)                           \
    X(0x1C, getVariable, None)                         \
    X(0x1D, setVariable, None)                         \
    X(0x20, setTargetFromStack, None)                  \
    X(0x21, stringConcat, None)                        \
    X(0x22, getProperty, None)                         \
    X(0x23, setProperty, None)                         \
    X(0x24, cloneSprite, None)                         \
    X(0x25, removeSprite, None)                        \
    X(0x26, trace, None)                               \
    X(0x27, startDrag, None)                           \
    X(0x28, stopDrag, None)                            \
    X(0x29, stringLess, None)                          \
    X(0x2A, throw, None)                               \
    X(0x2B, cast, None)                                \
    X(0x2C, implements, None)                          \
    X(0x30, random, None)                              \
    X(0x31, mbStringLength, None)                      \
    X(0x32, charToCode, None)                          \
    X(0x33, codeToChar, None)                          \
    X(0x34, getTimer, None)                            \
    X(0x35, mbSubstring, None)                         \
    X(0x36, mbCharToCode, None)                        \
    X(0x37, mbCodeToChar, None)                        \
    X(0x3A, deleteMember, None)                        \
    X(0x3B, deleteVariable, None)                      \
    X(0x3C, defineLocal, None)                         \
    X(0x3D, callFunction, None)                        \
    X(0x3E, return, None)                              \
    X(0x3F, modulo, None)                              \
    X(0x40, newObject, None)                           \
    X(0x41, declareLocal, None)                        \
    X(0x42, initArray, None)                           \
    X(0x43, initObject, None)                          \
    X(0x44, typeOf, None)                              \
    X(0x45, targetPath, None)                          \
    X(0x46, enumerate, None)                           \
    X(0x47, typedAdd, None)                            \
    X(0x48, typedLess, None)                           \
    X(0x49, typedEquals, None)                         \
    X(0x4A, toNumber, None)                            \
    X(0x4B, toString, None)                            \
    X(0x4C, duplicate, None)                           \
    X(0x4D, swap, None)                                \
    X(0x4E, getMember, None)                           \
    X(0x4F, setMember, None)                           \
    X(0x50, increment, None)                           \
    X(0x51, decrement, None)                           \
    X(0x52, callMethod, None)                          \
    X(0x53, newMethod, None)                           \
    X(0x54, instanceOf, None)                          \
    X(0x55, enumerateValue, None)                      \
    X(0x60, bitAnd, None)                              \
    X(0x61, bitOr, None)                               \
    X(0x62, bitXor, None)                              \
    X(0x63, shiftLeft, None)                           \
    X(0x64, shiftRight, None)                          \
    X(0x65, shiftRightUnsigned, None)                  \
    X(0x66, strictEquals, None)                        \
    X(0x67, typedGreater, None)                        \
    X(0x68, stringGreater, None)                       \
    X(0x69, extends, None)                             \
    X(0x81, gotoFrame, Frame16)                        \
    X(0x83, getUrl, UrlPair)                           \
    X(0x87, storeRegister, Register8)                  \
    X(0x88, constantPool, Pool)                        \
    X(0x89, strictModeMarker, Byte8)                   \
    X(0x8A, waitForFrame, WaitFrame)                   \
    X(0x8B, setTarget, Text)                           \
    X(0x8C, gotoLabel, Text)                           \
    X(0x8D, waitForFrame2, Skip8)                      \
    X(0x8E, defineFunction2, Function2)                \
    X(0x8F, try, Try)                                  \
    X(0x94, with, Size16)                              \
    X(0x96, push, Push)                                \
    X(0x99, jump, Branch16)                            \
    X(0x9A, getUrlFromStack, Flags8)                   \
    X(0x9B, defineFunction, Function)                  \
    X(0x9D, branchIfTrue, Branch16)                    \
    X(0x9E, callFrame, None)                           \
    X(0x9F, gotoFrameFromStack, GotoStack)

// The values are the bytes found in the action stream, so renumbering a row of the list changes
// which files can be read. A new row also declares a handler in OpcodeHandlers that has to be
// defined.
enum class Opcode : uint8_t {
// The trailing underscore is needed because names such as return, throw and try are C++ keywords:
// X(0x3E, return, None) becomes return_ = 0x3E.
#define VEXEL_OPCODE_ENUM(code, name, format) name##_ = code,
    VEXEL_ACTION_OPCODES(VEXEL_OPCODE_ENUM)
#undef VEXEL_OPCODE_ENUM
};

// The mnemonic of a code, or null for a code without an operation.
const char* opcodeName(uint8_t code);
// Gives None for a code outside the list, so check opcodeName for null to learn whether the code
// exists.
OperandFormat opcodeFormat(uint8_t code);
// The code of a mnemonic; -1 when unknown.
int opcodeByName(const char* name, int length);

// Types of the push operand.
enum PushType : uint8_t {
    // The text runs to its terminating zero, so its size is known only after scanning it.
    kPushString = 0,
    kPushFloat = 1,
    // Null and undefined consist of the type byte alone, with no data after it.
    kPushNull = 2,
    kPushUndefined = 3,
    // The byte that follows names a register; what gets pushed is the register's value at run
    // time, not the number.
    kPushRegister = 4,
    kPushBoolean = 5,
    // The eight bytes are stored as two 32-bit halves with the high half first, so they cannot be
    // read as one little-endian double.
    kPushDouble = 6,
    kPushInteger = 7,
    // A one-byte index into the constant pool, which reaches entries 0 to 255.
    kPushConstant8 = 8,
    // The two-byte form of the index, needed from entry 256 on.
    kPushConstant16 = 9,
};

// Try flags.
enum TryFlag : uint8_t { kTryHasCatch = 1, kTryHasFinally = 2, kTryCatchInRegister = 4 };

}  // namespace vexel
