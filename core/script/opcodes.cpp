/*
 * Expands the opcode list into a table indexed by code, built on first use, and answers lookups
 * from it in both directions.
 */
#include "core/script/opcodes.h"

#include <cstring>

namespace vexel {

namespace {

struct OpcodeInfo {
    // Stays null for codes missing from the list, which opcodeByName skips.
    const char* name = nullptr;
    OperandFormat format = OperandFormat::None;
};

struct OpcodeTable {
    OpcodeInfo entries[256];
    OpcodeTable() {
#define VEXEL_OPCODE_INFO(code, name, format) entries[code] = {#name, OperandFormat::format};
        VEXEL_ACTION_OPCODES(VEXEL_OPCODE_INFO)
#undef VEXEL_OPCODE_INFO
    }
};

const OpcodeTable& table() {
    static const OpcodeTable t;
    return t;
}

}  // namespace

const char* opcodeName(uint8_t code) { return table().entries[code].name; }

OperandFormat opcodeFormat(uint8_t code) { return table().entries[code].format; }

int opcodeByName(const char* name, int length) {
    for (int code = 0; code < 256; ++code) {
        const char* n = table().entries[code].name;
        // The given name need not end in a zero, so the lengths are compared first.
        if (n != nullptr && int(std::strlen(n)) == length && std::strncmp(n, name, size_t(length)) == 0) {
            return code;
        }
    }
    return -1;
}

}  // namespace vexel
