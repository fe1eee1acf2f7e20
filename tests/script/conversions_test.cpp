/*
 * Checks how script values turn into numbers, text and booleans, and how they compare, by running
 * short programs and reading the global variables they store. Many rules depend on the movie
 * version, so table rows pair a snippet with a version, and neighbouring rows often differ in the
 * version alone. Every case gets its own ScriptRunner, which keeps globals and counters of one
 * case out of the next. Calls made to an object's valueOf and toString are counted by the script
 * itself, in globals read after the run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/script/script_test_support.h"

namespace vexel {
namespace {

using testing::ScriptRunner;

// Runs `push <operand>; toNumber` style checks through the opcodes, so the version and
// legacy mode come from the running code as they do in movies.
struct VersionCase {
    const char* script;  // leaves its result in the global variable r
    int version;
    const char* expected;  // the text of r: its string, or <kind> for a non-string
};

// Runs each row in a fresh engine. A program that fails to run ends the whole table, because
// ASSERT returns from this function; a wrong result only records a failure and the next row
// follows.
void runTable(const VersionCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        ScriptRunner t;
        // The name "r" is pushed first and waits under the operands until setVariable takes it
        // together with the result, so a snippet must leave exactly one value. The added toString
        // runs in the row's version too: undefined becomes empty text in 6 but "undefined" in 7.
        ASSERT_TRUE(t.run(std::string("push \"r\"\n") + cases[i].script + "\ntoString\nsetVariable",
                          cases[i].version))
            << t.lastError;
        EXPECT_EQ(t.text("r"), cases[i].expected)
            << cases[i].script << " in version " << cases[i].version;
    }
}

TEST(Conversions, TextToNumberAtEveryThreshold) {
    // The same text is read differently by version: "010" is octal 8 in 6 but decimal 10 in 5, and
    // "12abc" gives 12 in 4 but NaN in 5. "08" stays decimal because 8 is no octal digit.
    // "0xFFFFFFFF" wraps to a signed 32-bit -1. A minus sign is accepted before octal, where
    // "-017" is -(8 + 7) = -15, but not before hex.
    const VersionCase cases[] = {
        {"push \"0x10\"\ntoNumber", 6, "16"},     {"push \"0x10\"\ntoNumber", 5, "NaN"},
        {"push \"010\"\ntoNumber", 6, "8"},       {"push \"010\"\ntoNumber", 5, "10"},
        {"push \"08\"\ntoNumber", 6, "8"},        {"push \"-0x10\"\ntoNumber", 7, "NaN"},
        {"push \"0xFFFFFFFF\"\ntoNumber", 7, "-1"}, {"push \"-017\"\ntoNumber", 7, "-15"},
        {"push \" 12\"\ntoNumber", 7, "12"},      {"push \"12 \"\ntoNumber", 7, "NaN"},
        {"push \"\"\ntoNumber", 7, "NaN"},        {"push \"abc\"\ntoNumber", 4, "0"},
        {"push \"12abc\"\ntoNumber", 4, "12"},    {"push \"12abc\"\ntoNumber", 5, "NaN"},
        {"push \"1e3\"\ntoNumber", 6, "1000"},    {"push \"-Infinity\"\ntoNumber", 7, "NaN"},
        {"push undefined\ntoNumber", 6, "0"},     {"push undefined\ntoNumber", 7, "NaN"},
        {"push null\ntoNumber", 5, "0"},          {"push null\ntoNumber", 7, "NaN"},
        {"push true\ntoNumber", 7, "1"},
    };
    runTable(cases, std::size(cases));
}

TEST(Conversions, ValueToTextAndBooleanByVersion) {
    // Two logicalNot steps turn a value into a boolean without changing its truth. "abc" is false
    // in 6, where text counts by its number, and true in 7. Shift counts use their low five bits,
    // so 1 << 33 is 1 << 1 = 2, and the unsigned shift of -1 by 28 leaves the top four bits, 15.
    // The remainder takes the sign of the left operand: -7 modulo 3 is -1.
    const VersionCase cases[] = {
        {"push undefined", 6, ""},
        {"push undefined", 7, "undefined"},
        {"push null", 6, "null"},
        {"push true", 4, "1"},
        {"push true", 5, "true"},
        {"push \"0\"\nlogicalNot\nlogicalNot", 6, "false"},
        {"push \"0\"\nlogicalNot\nlogicalNot", 7, "true"},
        {"push \"abc\"\nlogicalNot\nlogicalNot", 6, "false"},
        {"push \"abc\"\nlogicalNot\nlogicalNot", 7, "true"},
        {"push d:0\nlogicalNot", 7, "true"},
        {"push 5, 0\ndivide", 7, "Infinity"},
        {"push -5, 0\ndivide", 7, "-Infinity"},
        {"push 0, 0\ndivide", 7, "NaN"},
        {"push 5, 0\ndivide", 4, "#ERROR#"},
        {"push 5, 0\nmodulo", 7, "NaN"},
        {"push -7, 3\nmodulo", 7, "-1"},
        {"push d:1e21", 7, "1e+21"},
        {"push 1, \"2\"\ntypedAdd", 7, "12"},
        {"push 1, 2\ntypedAdd", 7, "3"},
        {"push -1, 28\nshiftRightUnsigned", 7, "15"},
        {"push -16, 2\nshiftRight", 7, "-4"},
        {"push 1, 33\nshiftLeft", 7, "2"},
        {"push d:4294967301\nd:0\nbitOr", 7, "5"},
    };
    runTable(cases, std::size(cases) - 1);
    ScriptRunner t;
    // 4294967301 is 2^32 + 5, so cutting it to 32 bits leaves 5. The result is read as a number
    // here, without a toString step.
    ASSERT_TRUE(t.run("push \"r\", d:4294967301, 0\nbitOr\nsetVariable"));
    EXPECT_EQ(t.number("r"), 5);
}

TEST(Conversions, EqualityAndOrderingAcrossKinds) {
    // Two texts compare character by character, so "10" is less than "9"; with one number involved
    // both sides become numbers, and 10 < 9 is false.
    struct Case {
        const char* operands;
        const char* op;
        const char* expected;
    } cases[] = {
        {"null, undefined", "typedEquals", "true"},
        {"null, 0", "typedEquals", "false"},
        {"\"1\", true", "typedEquals", "true"},
        {"d:NaN, d:NaN", "typedEquals", "false"},
        {"d:0, d:-0", "typedEquals", "true"},
        {"\"10\", 10", "typedEquals", "true"},
        {"\"10\", 10", "strictEquals", "false"},
        {"\"abc\", \"abc\"", "strictEquals", "true"},
        {"undefined, undefined", "strictEquals", "true"},
        {"1, d:NaN", "typedLess", "<undefined>"},
        {"\"a\", \"b\"", "typedLess", "true"},
        {"\"10\", \"9\"", "typedLess", "true"},
        {"\"10\", 9", "typedLess", "false"},
        {"2, 1", "typedGreater", "true"},
        {"\"b\", \"a\"", "stringGreater", "true"},
        {"\"ab\", \"abc\"", "stringLess", "true"},
    };
    for (const Case& c : cases) {
        ScriptRunner t;
        ASSERT_TRUE(t.run(std::string("push \"r\", ") + c.operands + "\n" + c.op + "\nsetVariable"))
            << t.lastError;
        ScriptValue r = t.global("r");
        // A comparison with NaN yields undefined and not false, so a result that is no boolean is
        // shown by its kind in angle brackets and cannot pass for "false".
        std::string text = r.isBoolean() ? (r.asBoolean() ? "true" : "false")
                                         : std::string("<") + typeOf(t.engine, r) + ">";
        EXPECT_EQ(text, c.expected) << c.operands << " " << c.op;
    }
}

// valueOf and toString of an object are called exactly when a conversion needs them, and
// the count is visible to the script through a global counter.
TEST(Conversions, ValueOfAndToStringCalledWhenNeeded) {
    // Each of the two functions raises its own counter, nv or ns, before it returns. The counters
    // are set to 0 at the end, after both members are in place, so only conversions made by the
    // case count.
    const char* define =
        "push \"o\", 0\ninitObject\nsetVariable\n"
        "push \"o\"\ngetVariable\npush \"valueOf\"\n"
        "defineFunction \"\" Lv\n"
        "push \"nv\", \"nv\"\ngetVariable\nincrement\nsetVariable\npush 42\nreturn\n"
        "Lv:\nsetMember\n"
        "push \"o\"\ngetVariable\npush \"toString\"\n"
        "defineFunction \"\" Ls\n"
        "push \"ns\", \"ns\"\ngetVariable\nincrement\nsetVariable\npush \"text\"\nreturn\n"
        "Ls:\nsetMember\n"
        "push \"nv\", 0\nsetVariable\npush \"ns\", 0\nsetVariable\n";
    // The operator decides which function runs: typedAdd with "!" asks valueOf and gives "42!",
    // while stringConcat asks toString and gives "text!". Strict equality, typeOf and logicalNot
    // call neither.
    struct Case {
        const char* use;
        int version;
        double valueOfCalls;
        double toStringCalls;
        const char* result;
    } cases[] = {
        {"push \"r\", \"o\"\ngetVariable\npush 1\nadd\nsetVariable", 7, 1, 0, "43"},
        {"push \"r\", \"o\"\ngetVariable\ntoString\nsetVariable", 7, 0, 1, "text"},
        {"push \"r\", \"o\"\ngetVariable\npush \"!\"\ntypedAdd\nsetVariable", 7, 1, 0, "42!"},
        {"push \"r\", \"o\"\ngetVariable\npush \"!\"\nstringConcat\nsetVariable", 7, 0, 1, "text!"},
        {"push \"r\", \"o\"\ngetVariable\npush 42\ntypedEquals\nsetVariable", 7, 1, 0, "true"},
        {"push \"r\", \"o\"\ngetVariable\nduplicate\nstrictEquals\nsetVariable", 7, 0, 0, "true"},
        {"push \"r\", \"o\"\ngetVariable\ntypeOf\nsetVariable", 7, 0, 0, "object"},
        {"push \"r\", \"o\"\ngetVariable\nlogicalNot\nsetVariable", 7, 0, 0, "false"},
    };
    for (const Case& c : cases) {
        ScriptRunner t;
        ASSERT_TRUE(t.run(std::string(define) + c.use, c.version)) << t.lastError;
        EXPECT_EQ(t.number("nv"), c.valueOfCalls) << c.use;
        EXPECT_EQ(t.number("ns"), c.toStringCalls) << c.use;
        ScriptValue r = t.global("r");
        std::string text = r.isBoolean() ? (r.asBoolean() ? "true" : "false") : t.text("r");
        // Going through int suits whole results such as 43; a fraction would be cut off.
        if (r.isNumber()) text = std::to_string(int(r.asNumber()));
        EXPECT_EQ(text, c.result) << c.use;
    }
}

TEST(Conversions, ObjectsEqualByValueOfUpToVersion5AndByIdentityAfter) {
    // Both variables hold separate Number objects made from 1. Version 5 compares their valueOf
    // results, 1 and 1, and answers true; version 6 sees two different objects and answers false.
    const char* script =
        "push \"a\", 1, 1\npush \"Number\"\nnewObject\nsetVariable\n"
        "push \"b\", 1, 1\npush \"Number\"\nnewObject\nsetVariable\n"
        "push \"r\", \"a\"\ngetVariable\npush \"b\"\ngetVariable\ntypedEquals\nsetVariable\n";
    for (int version : {5, 6}) {
        ScriptRunner t;
        ASSERT_TRUE(t.run(script, version)) << t.lastError;
        ScriptValue r = t.global("r");
        // Stops before asBoolean() is used on a value of another kind.
        ASSERT_TRUE(r.isBoolean());
        EXPECT_EQ(r.asBoolean(), version == 5) << version;
    }
}

TEST(Conversions, TypeNames) {
    ScriptRunner t;
    // The function defined without a name stays on the stack above "f", where setVariable picks up
    // both.
    ASSERT_TRUE(t.run("push \"f\"\ndefineFunction \"\" L\nL:\nsetVariable\n"
                      "push \"r\", \"f\"\ngetVariable\ntypeOf\nsetVariable\n"
                      "push \"s\", null\ntypeOf\nsetVariable\n"
                      "push \"u\", undefined\ntypeOf\nsetVariable\n"));
    EXPECT_EQ(t.text("r"), "function");
    // null has a type name of its own here, unlike the "object" that standard JavaScript reports.
    EXPECT_EQ(t.text("s"), "null");
    EXPECT_EQ(t.text("u"), "undefined");
}

}  // namespace
}  // namespace vexel
