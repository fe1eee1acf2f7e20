// The action assembler: readable mnemonics (the opcode names of the engine) with labels,
// constant pools, function definitions and try blocks, turned into exact action bytes.
//
//   constantPool "x" "f"
//   push c:0, 1.5, "text", r:1, true, null, d:0.1, f:2.5
//   defineFunction2 "f" 3 0x002A r1:"a" r2:"b" Lend   ; body runs to the label Lend
//   try 0x03 "e" LtryEnd LcatchEnd LfinallyEnd
//   jump Lloop        ; or a raw offset: jump #-5
//   raw 0x97 "0102"   ; any record by code and data bytes
//
// Sizes and branches take a label or "#n"; a line may start with a "0x0012:" offset, which
// is ignored, so the engine's disassembly reads back into the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexel::writer {

struct AssembledActions {
    bool ok = false;
    std::vector<uint8_t> bytes;
    std::string error;  // with the line number, when not ok
};

AssembledActions assembleActions(const std::string& text);

// The bytes of a text that must assemble (tests and benches); empty on error.
std::vector<uint8_t> actionBytes(const std::string& text);

}  // namespace vexel::writer
