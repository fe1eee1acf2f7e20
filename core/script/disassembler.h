// Text of action bytes: one line per record with its offset, mnemonic and operands, and a
// label line before every record that a branch, block size or function body ends at. The
// text reads back through the movie writer's assembler into the same bytes.
#pragma once

#include <cstdint>
#include <string>

namespace vexel {

std::string disassembleActions(const uint8_t* bytes, int32_t length);

}  // namespace vexel
