// The interpreter's fast paths against the one-action-at-a-time path they stand in for:
// code inside a try block runs one action at a time, so the same body run outside and
// inside a try must give the same result.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/script/script_test_support.h"

namespace vexel {
namespace {

using testing::ScriptRunner;

struct FusionCase {
    const char* operands;
    const char* op;
    int nots;
    bool branch;
    const char* expected;  // the text of r
};

std::string fusionBody(const FusionCase& k) {
    std::string body = std::string("push ") + k.operands + "\n" + k.op + "\n";
    for (int i = 0; i < k.nots; ++i) body += "logicalNot\n";
    if (!k.branch) return body + "toString\npush \"r\"\nswap\nsetVariable\n";
    return body + "branchIfTrue Lyes\npush \"r\", \"no\"\nsetVariable\njump Lend\n"
                  "Lyes:\npush \"r\", \"yes\"\nsetVariable\nLend:\n";
}

std::string resultOf(const std::string& program) {
    ScriptRunner t;
    EXPECT_TRUE(t.run(program, 7)) << t.lastError;
    EXPECT_EQ(t.engine.stackSize(), 0);
    return t.text("r");
}

TEST(FastPaths, ComparisonsFollowedByNotsAndBranchesMatchStepByStep) {
    const FusionCase cases[] = {
        {"1, 2", "typedLess", 0, true, "yes"},
        {"1, 2", "typedLess", 1, true, "no"},
        {"1, 2", "typedLess", 2, true, "yes"},
        {"1, 2", "typedLess", 3, true, "no"},
        {"1, 2", "typedLess", 1, false, "false"},
        {"1, 2", "typedLess", 2, false, "true"},
        {"\"x\", 1", "typedLess", 0, false, "undefined"},  // no boolean, nothing fused
        {"\"x\", 1", "typedLess", 1, true, "yes"},
        {"\"b\", \"a\"", "typedGreater", 0, true, "yes"},
        {"\"10\", 9", "typedLess", 0, true, "no"},
        {"\"x\", 1", "numericLess", 1, true, "yes"},
        {"3, \"3\"", "numericEquals", 0, true, "yes"},
        {"3, \"3\"", "strictEquals", 0, true, "no"},
        {"3, \"3\"", "typedEquals", 1, false, "false"},
        {"null, undefined", "typedEquals", 0, true, "yes"},
    };
    for (const FusionCase& k : cases) {
        std::string body = fusionBody(k);
        std::string stepped = "try 0x01 \"e\" Lt Lc Lc\n" + body + "Lt:\nLc:\n";
        SCOPED_TRACE(body);
        EXPECT_EQ(resultOf(body), k.expected);
        EXPECT_EQ(resultOf(stepped), k.expected);
    }
}

TEST(FastPaths, StoreRegisterBeforePopMovesTheValue) {
    ScriptRunner t;
    ASSERT_TRUE(t.run("push 1, 5\nstoreRegister 0\npop\npush \"a\", r:0\nsetVariable\n"
                      "storeRegister 1\npop\npush \"b\", r:1\nsetVariable\n"
                      "defineFunction2 \"f\" 2 0x002A Lf\npush \"q\"\nstoreRegister 1\npop\n"
                      "push r:1\nreturn\nLf:\npush \"c\", 0, \"f\"\ncallFunction\nsetVariable\n"
                      "push \"d\", 9\nstoreRegister 2\nsetVariable\npush \"e\", r:2\nsetVariable\n"));
    EXPECT_EQ(t.number("a"), 5);
    EXPECT_EQ(t.number("b"), 1);  // the 1 left below the first store
    EXPECT_EQ(t.text("c"), "q");
    EXPECT_EQ(t.number("d"), 9);  // without a pop the value stays for the next action
    EXPECT_EQ(t.number("e"), 9);
    EXPECT_EQ(t.engine.stackSize(), 0);
}

TEST(FastPaths, NumberArithmeticInPlaceKeepsConversions) {
    ScriptRunner t;
    ASSERT_TRUE(t.run("push \"a\", 2, 3\nmultiply\npush 4\nsubtract\nsetVariable\n"
                      "push \"b\", \"6\", 1\nadd\nsetVariable\n"
                      "push \"c\", \"x\"\nincrement\nsetVariable\n"
                      "push \"d\", 1, \"2\"\ntypedAdd\nsetVariable\n"));
    EXPECT_EQ(t.number("a"), 2);
    EXPECT_EQ(t.number("b"), 7);
    EXPECT_TRUE(std::isnan(t.number("c")));
    EXPECT_EQ(t.text("d"), "12");
}

TEST(FastPaths, AppendsToLongStringsLeaveEveryPrefixIntact) {
    ScriptRunner t;
    std::string base(70, 'x');
    ASSERT_TRUE(t.run("push \"s\", \"" + base + "\"\nsetVariable\n"
                      "push \"t\", \"s\"\ngetVariable\npush \"a\"\ntypedAdd\nsetVariable\n"
                      "push \"u\", \"s\"\ngetVariable\npush \"b\"\ntypedAdd\nsetVariable\n"
                      "push \"v\", \"t\"\ngetVariable\npush \"t\"\ngetVariable\nstringConcat\nsetVariable\n"
                      "push \"w\", \"t\"\ngetVariable\npush \"cd\"\ntypedAdd\nsetVariable\n"
                      "push \"eqS\", \"s\"\ngetVariable\npush \"" + base + "\"\nstrictEquals\nsetVariable\n"
                      "push \"eqT\", \"t\"\ngetVariable\npush \"" + base + "a\"\nstrictEquals\nsetVariable\n"));
    EXPECT_TRUE(t.global("eqS").asBoolean());  // compared unit by unit
    EXPECT_TRUE(t.global("eqT").asBoolean());
    EXPECT_EQ(t.text("t"), base + "a");
    EXPECT_EQ(t.text("u"), base + "b");
    EXPECT_EQ(t.text("v"), base + "a" + base + "a");
    EXPECT_EQ(t.text("w"), base + "acd");
}

TEST(FastPaths, StringBuiltPieceByPieceInALoop) {
    ScriptRunner t;
    ASSERT_TRUE(t.run("push \"s\", \"\"\nsetVariable\npush 0\nstoreRegister 0\npop\n"
                      "Lt:\npush r:0, 300\ntypedLess\nlogicalNot\nbranchIfTrue Ld\n"
                      "push \"s\", \"s\"\ngetVariable\npush r:0\ntypedAdd\npush \",\"\ntypedAdd\n"
                      "setVariable\npush r:0\nincrement\nstoreRegister 0\npop\njump Lt\nLd:\n"
                      "push \"half\", \"s\"\ngetVariable\nsetVariable\n"
                      "push \"s\", \"s\"\ngetVariable\npush \"end\"\ntypedAdd\nsetVariable\n"));
    std::string expected;
    for (int i = 0; i < 300; ++i) expected += std::to_string(i) + ",";
    EXPECT_EQ(t.text("half"), expected);
    EXPECT_EQ(t.text("s"), expected + "end");
}

TEST(FastPaths, LiteralAtAReusedAddressIsReadAgain) {
    ScriptRunner t;
    std::vector<uint8_t> first = writer::actionBytes("push \"x\", \"abc\"\nsetVariable\n");
    std::vector<uint8_t> second = writer::actionBytes("push \"x\", \"xyz\"\nsetVariable\n");
    ASSERT_EQ(first.size(), second.size());
    std::vector<uint8_t> code = first;
    t.engine.runActions(t.stage.root(), code.data(), int32_t(code.size()), 7);
    EXPECT_EQ(t.text("x"), "abc");
    code = second;  // same buffer, same address, other bytes
    t.engine.runActions(t.stage.root(), code.data(), int32_t(code.size()), 7);
    EXPECT_EQ(t.text("x"), "xyz");
}

TEST(FastPaths, PoolAtAReusedAddressIsReadAgain) {
    ScriptRunner t;
    std::vector<uint8_t> first = writer::actionBytes("constantPool \"x\" \"abc\"\npush c:0, c:1\nsetVariable\n");
    std::vector<uint8_t> second = writer::actionBytes("constantPool \"x\" \"xyz\"\npush c:0, c:1\nsetVariable\n");
    ASSERT_EQ(first.size(), second.size());
    std::vector<uint8_t> code = first;
    for (int run = 0; run < 2; ++run) {  // the second run reuses the pool
        t.engine.runActions(t.stage.root(), code.data(), int32_t(code.size()), 7);
        EXPECT_EQ(t.text("x"), "abc");
    }
    code = second;
    t.engine.runActions(t.stage.root(), code.data(), int32_t(code.size()), 7);
    EXPECT_EQ(t.text("x"), "xyz");
    t.engine.runActions(t.stage.root(), code.data(), int32_t(code.size()), 6);
    EXPECT_EQ(t.text("x"), "xyz");  // a reused pool serves another version's encoding too
}

// A function in register form with everything suppressed starts with an empty activation.
const char kQuietFunction[] = "defineFunction2 \"f\" 2 0x002A r1:\"p\" Lf\n";

TEST(FastPaths, QuietFunctionStoresNewVariableInItsActivation) {
    // Without a clip the search list is [activation, global]: a new variable lands in the
    // activation and is gone after the call.
    ScriptRunner t;
    std::vector<uint8_t> code = writer::actionBytes(
        std::string(kQuietFunction) + "push \"x\", r:1\nsetVariable\npush \"x\"\ngetVariable\n"
        "return\nLf:\npush \"r\", 7, 1, \"f\"\ncallFunction\nsetVariable\n");
    t.engine.runActions(nullptr, code.data(), int32_t(code.size()), 7);
    AtomRef r(t.engine.names().intern("r")), x(t.engine.names().intern("x"));
    ScriptValue v;
    ASSERT_TRUE(t.engine.global()->getMember(r.get(), v));
    EXPECT_EQ(v.asNumber(), 7);
    EXPECT_FALSE(t.engine.global()->getMember(x.get(), v));
}

TEST(FastPaths, QuietFunctionLocalsSeenByClosuresAndWith) {
    ScriptRunner t;
    ASSERT_TRUE(t.run(
        std::string(kQuietFunction) +
        "defineFunction \"g\" Lg\npush \"v\"\ngetVariable\nreturn\nLg:\n"
        "push \"v\", r:1\ndefineLocal\n"
        "push 0\ninitObject\nwith Lw\npush \"w\", 2\ndefineLocal\nLw:\n"
        "push \"w\"\ngetVariable\npush 0, \"g\"\ncallFunction\nadd\nreturn\nLf:\n"
        "push \"r\", 40, 1, \"f\"\ncallFunction\nsetVariable\n"));
    EXPECT_EQ(t.number("r"), 42);  // the closure reads v, made after it was defined
    EXPECT_TRUE(t.global("v").isUndefined());
    EXPECT_TRUE(t.global("w").isUndefined());
}

TEST(FastPaths, CopyingLoopsReachTheTimeCheckEarly) {
    ScriptRunner t;
    t.host.step = 20000;  // every reading of the clock is past the limit
    // s doubles to 2^17 units, then each pass copies it twice over; n counts the passes.
    // Counting actions alone, the first check would come after thousands of passes.
    ASSERT_TRUE(t.run("push \"s\", \"x\"\nsetVariable\npush 0\nstoreRegister 0\npop\n"
                      "Lg:\npush r:0, 17\ntypedLess\nlogicalNot\nbranchIfTrue Lc\n"
                      "push \"s\", \"s\"\ngetVariable\npush \"s\"\ngetVariable\ntypedAdd\nsetVariable\n"
                      "push r:0\nincrement\nstoreRegister 0\npop\njump Lg\n"
                      "Lc:\npush \"n\", 0\nsetVariable\n"
                      "Ll:\npush \"s\"\ngetVariable\npush \"s\"\ngetVariable\ntypedAdd\npop\n"
                      "push \"n\", \"n\"\ngetVariable\nincrement\nsetVariable\njump Ll\n"));
    EXPECT_TRUE(t.engine.aborted());
    EXPECT_EQ(t.host.questions, 1);
    EXPECT_GE(t.number("n"), 1);
    EXPECT_LT(t.number("n"), 20);
}

TEST(FastPaths, JoinPastTheStringLimitIsUndefined) {
    // A separator of 2^21 units between a million elements would be terabytes of text.
    ScriptRunner t;
    ASSERT_TRUE(t.run("push \"p\", \"-\"\nsetVariable\npush 0\nstoreRegister 0\npop\n"
                      "Lg:\npush r:0, 21\ntypedLess\nlogicalNot\nbranchIfTrue Lj\n"
                      "push \"p\", \"p\"\ngetVariable\npush \"p\"\ngetVariable\ntypedAdd\nsetVariable\n"
                      "push r:0\nincrement\nstoreRegister 0\npop\njump Lg\nLj:\n"
                      "push \"a\", 1000000, 1, \"Array\"\nnewObject\nsetVariable\n"
                      "push \"j\", \"p\"\ngetVariable\npush 1, \"a\"\ngetVariable\npush \"join\"\n"
                      "callMethod\nsetVariable\n"
                      "push \"k\", \"+\", 1, 3, 2, 1, 3, \"Array\"\nnewObject\npush \"join\"\n"
                      "callMethod\nsetVariable\n"));
    EXPECT_FALSE(t.engine.aborted());
    EXPECT_TRUE(t.global("j").isUndefined());
    EXPECT_EQ(t.text("k"), "1+2+3");
}

// Arithmetic leaves the number it consumed in the slot above the top; a push of a register
// past the file must still give undefined there.
TEST(FastPaths, RegisterPastTheFileIsUndefinedAboveADroppedNumber) {
    EXPECT_EQ(resultOf("push 5, 6\nadd\npop\npush \"r\", r:9\ntypeOf\nsetVariable\n"), "undefined");
}

}  // namespace
}  // namespace vexel
