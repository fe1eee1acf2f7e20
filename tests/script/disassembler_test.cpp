/*
 * Checks the action disassembler and the text assembler against each other. Text is assembled into
 * bytes, the bytes are listed, and the listing is assembled again, which must give the same bytes.
 * Exact listing text and the form of assembler errors are checked separately.
 */
#include <gtest/gtest.h>

#include "core/script/disassembler.h"
#include "tools/moviewriter/actions.h"

namespace vexel {
namespace {

// EXPECT is used because ASSERT can't leave a function that returns a value; after an error the
// bytes are still returned, so callers carry on.
std::vector<uint8_t> assemble(const std::string& text) {
    writer::AssembledActions a = writer::assembleActions(text);
    EXPECT_TRUE(a.ok) << a.error;
    return a.bytes;
}

TEST(Disassembler, TextReadsBackIntoTheSameBytes) {
    const std::string programs[] = {
        "constantPool \"a\" \"b\\x01\"\npush c:0, C:1, \"s\\\"q\", f:2.5, d:0.1, d:-0, 7, -1, null, "
        "undefined, true, false, b:9, r:3\nsetVariable\nend",
        "L:\npush 1\nbranchIfTrue L\njump Lend\njump #+2\nLend:\n",
        "defineFunction2 \"f\" 4 0x0155 r1:\"a\" r0:\"b\" Lf\npush r:1\nreturn\nLf:\n"
        "defineFunction \"g\" \"x\" Lg\nLg:\n",
        "try 0x07 r2 Lt Lc Lfin\npush 1\nthrow\nLt:\npop\nLc:\ntrace\nLfin:\n"
        "try 0x02 \"e\" #+0 #+0 #+3\nstop\nplay\nstop\n",
        "gotoFrame 3\ngetUrl \"http://x\" \"_blank\"\nwaitForFrame 2 1\nsetTarget \"/a\"\n"
        "gotoLabel \"l\"\nwaitForFrame2 1\ngetUrlFromStack 0xC1\ngotoFrameFromStack 0x03 12\n"
        "gotoFrameFromStack 0x00\nstoreRegister 0\nstrictModeMarker 1\nwith Lw\nnextFrame\nLw:\n",
        "raw 0x16\nraw 0xA5 \"0102\"\nraw 0x96 \"0061\"\nraw 0x81 \"\"\nbytes \"96ff\"",
    };
    for (const std::string& text : programs) {
        std::vector<uint8_t> bytes = assemble(text);
        // Two empty results would compare equal, so an empty program must stop the test here.
        ASSERT_FALSE(bytes.empty()) << text;
        std::string listing = disassembleActions(bytes.data(), int32_t(bytes.size()));
        // Bytes are compared, not text, because the listing renames labels after their offsets.
        EXPECT_EQ(assemble(listing), bytes) << text << "\n---\n" << listing;
    }
}

TEST(Disassembler, ListingShowsOffsetsMnemonicsAndOperands) {
    std::vector<uint8_t> bytes = assemble("push 1, \"a\"\nL:\njump L\n");
    // The push record is 3 bytes of header, 5 for the integer and 3 for the text, 11 in all, so L
    // becomes L000B.
    EXPECT_EQ(disassembleActions(bytes.data(), int32_t(bytes.size())),
              "0x0000: push 1, \"a\"\nL000B:\n0x000B: jump L000B\n");
    // A branch into the middle of a record is kept as a raw offset.
    bytes = assemble("push 1\njump #-3\n");
    // The push takes 8 bytes and the jump 5, ending at 13; three back is 10, inside the jump
    // itself, where no label can stand.
    EXPECT_NE(disassembleActions(bytes.data(), int32_t(bytes.size())).find("jump #-3"), std::string::npos);
}

TEST(Assembler, ReportsErrorsWithTheLine) {
    const char* bad[] = {"nosuchop", "jump Lmissing", "push \"unterminated", "gotoFrame x",
                         "defineFunction2 \"f\" 1 0 a:\"x\" L\nL:"};
    for (const char* text : bad) {
        // Each text has one mistake, such as an unknown name or a missing label. The error must
        // begin with "line ", which rfind from position 0 tests.
        writer::AssembledActions a = writer::assembleActions(text);
        EXPECT_FALSE(a.ok) << text;
        EXPECT_EQ(a.error.rfind("line ", 0), 0u) << a.error;
    }
}

}  // namespace
}  // namespace vexel
