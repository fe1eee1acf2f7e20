/*
 * Runs short action texts through ScriptRunner, which assembles them, executes them on a one-clip
 * stage and lets the C++ side read the resulting variables back by name. Operands sit on a stack
 * with the last pushed on top, so a call is written backwards: last argument first, then the first
 * argument, the argument count and the function name. Some tests call run() again on the same
 * runner to see what outlives one list, such as variables, the heap or an abort. Others change the
 * scripted clock or the movie version to reach limits and version rules.
 */
#include <gtest/gtest.h>

#include "tests/script/script_test_support.h"

namespace vexel {
namespace {

using testing::ScriptRunner;

// number() gives -12345 for a value that is not a number, so the numeric checks also fail when
// push decodes the wrong type.
TEST(Interpreter, PushDecodesEveryTypeAndDoubleHalves) {
    ScriptRunner t;
    // Type 6 with bytes 00 00 F0 3F 00 00 00 00 is 1.0 (high half first).
    ASSERT_TRUE(t.run("push \"d\"\nraw 0x96 \"060000f03f00000000\"\nsetVariable\n"
                      "push \"f\", f:2.5\nsetVariable\npush \"i\", -7\nsetVariable\n"
                      "push \"u\"\nraw 0x96 \"ff\"\nsetVariable\n"));
    EXPECT_EQ(t.number("d"), 1.0);
    EXPECT_EQ(t.number("f"), 2.5);
    EXPECT_EQ(t.number("i"), -7);
    EXPECT_TRUE(t.global("u").isUndefined());
}

// A loop of URL requests fills the request list up to its bound and runs to its end.
TEST(Interpreter, UrlRequestsAreBoundedWhileWaitingForTheLoader) {
    ScriptRunner t;
    ASSERT_TRUE(t.run("push \"i\", 0\nsetVariable\nLloop:\n"
                      "getUrl \"http://example.invalid/a\" \"\"\n"
                      "push \"i\", \"i\"\ngetVariable\nincrement\nsetVariable\n"
                      "push \"i\"\ngetVariable\npush 5000\ntypedLess\nbranchIfTrue Lloop\n"));
    // Reaching 5000 shows that a full request list drops further requests without ending the
    // script.
    EXPECT_EQ(t.number("i"), 5000);
    // The size must match before front() is read, because front() of an empty list is undefined
    // behaviour.
    ASSERT_EQ(t.engine.urlRequests().size(), ActionInterpreter::kMaxUrlRequests);
    EXPECT_EQ(t.engine.urlRequests().front().url, "http://example.invalid/a");
}

TEST(Interpreter, ConstantPoolAndRegisters) {
    ScriptRunner t;
    // The unnamed function is left on the stack as a value. setVariable needs the name below the
    // value, so the name is pushed and swapped under it. The call pushes 4, 3 and the count 2,
    // which makes a = 3 and b = 4. The last line reads a constant and a register far outside what
    // was set up; add still takes two operands and setVariable the remaining pair, which is why
    // the stack must end empty.
    ASSERT_TRUE(t.run(
        "constantPool \"sum\" \"r\" \"s\"\n"
        "defineFunction2 \"\" 3 0x002A r1:\"a\" r2:\"b\" Lend\n"
        "push r:1, r:2\nadd\nreturn\n"
        "Lend:\n"
        "push c:0\nswap\nsetVariable\n"
        "push c:1, 4, 3, 2, c:0\ncallFunction\nsetVariable\n"
        "push 9\nstoreRegister 0\npop\npush c:2, r:0\nsetVariable\n"
        "push \"missing\", c:200, r:200\nadd\nsetVariable\n"));
    EXPECT_EQ(t.number("r"), 7);  // 3 + 4; the surplus argument is not bound
    EXPECT_EQ(t.number("s"), 9);
    EXPECT_EQ(t.engine.stackSize(), 0);
}

// The result of the first recursive call waits on the operand stack while r:1 is read again for
// the second one. This works only if every call has its own registers: a shared r:1 would hold the
// inner call's n by then. Calls with n below 2 return n, which gives fib(15) = 610.
TEST(Interpreter, RegisterFormRecursionComputesFibonacci) {
    ScriptRunner t;
    ASSERT_TRUE(t.run(
        "defineFunction2 \"fib\" 2 0x002A r1:\"n\" Lf\n"
        "push r:1, 2\ntypedLess\nbranchIfTrue Ls\n"
        "push r:1, 1\nsubtract\npush 1, \"fib\"\ncallFunction\n"
        "push r:1, 2\nsubtract\npush 1, \"fib\"\ncallFunction\ntypedAdd\nreturn\n"
        "Ls:\npush r:1\nreturn\nLf:\n"
        "push \"r\", 15, 1, \"fib\"\ncallFunction\nsetVariable\n"));
    EXPECT_EQ(t.number("r"), 610);
    EXPECT_EQ(t.engine.stackSize(), 0);
}

// Each call of make defines a fresh local n and returns a function that captures it. Calling c
// twice takes its n from 0 to 2, while d still starts from its own 0 and returns 1.
TEST(Interpreter, ClosuresKeepTheirScope) {
    ScriptRunner t;
    ASSERT_TRUE(t.run(
        "defineFunction \"make\" Lm\n"
        "push \"n\", 0\ndefineLocal\n"
        "defineFunction \"\" Li\n"
        "push \"n\", \"n\"\ngetVariable\nincrement\nsetVariable\npush \"n\"\ngetVariable\nreturn\n"
        "Li:\nreturn\n"
        "Lm:\n"
        "push \"c\", 0, \"make\"\ncallFunction\nsetVariable\n"
        "push \"d\", 0, \"make\"\ncallFunction\nsetVariable\n"
        "push 0, \"c\"\ncallFunction\npop\n"
        "push \"r\", 0, \"c\"\ncallFunction\nsetVariable\n"
        "push \"q\", 0, \"d\"\ncallFunction\nsetVariable\n"));
    EXPECT_EQ(t.number("r"), 2);
    EXPECT_EQ(t.number("q"), 1);
    EXPECT_TRUE(t.global("n").isUndefined());  // the local never leaked into the clip
}

// In f the catch range is empty (Lt to Lt), so the throw of "a" goes straight to the finally block
// between Lt and Lfin. That block throws "b", which is the value that leaves f and reaches the
// outer catch as e. The rest of the outer try body is skipped, and running on past Lc2 sets after.
TEST(Interpreter, ThrowInsideFinallyReplacesTheFirstThrow) {
    ScriptRunner t;
    ASSERT_TRUE(t.run(
        "defineFunction \"f\" Lf\n"
        "try 0x02 \"x\" Lt Lt Lfin\n"
        "push \"a\"\nthrow\n"
        "Lt:\npush \"b\"\nthrow\n"
        "Lfin:\n"
        "Lf:\n"
        "try 0x01 \"e\" Lt2 Lc2 Lc2\n"
        "push 0, \"f\"\ncallFunction\npop\npush \"notReached\", 1\nsetVariable\njump Lc2\n"
        "Lt2:\npush \"r\", \"e\"\ngetVariable\nsetVariable\n"
        "Lc2:\npush \"after\", 1\nsetVariable\n"));
    EXPECT_EQ(t.text("r"), "b");
    EXPECT_TRUE(t.global("notReached").isUndefined());
    EXPECT_EQ(t.number("after"), 1);
}

// The value "inner" has to be held while the finally block runs, and the return is completed
// afterwards. Execution must not carry on at Lfin, or the call would yield "after" instead.
TEST(Interpreter, ReturnInsideTryRunsTheFinallyFirst) {
    ScriptRunner t;
    ASSERT_TRUE(t.run(
        "defineFunction \"g\" Lg\n"
        "try 0x02 \"x\" Lt Lt Lfin\n"
        "push \"inner\"\nreturn\n"
        "Lt:\npush \"fin\", 1\nsetVariable\n"
        "Lfin:\npush \"after\"\nreturn\n"
        "Lg:\n"
        "push \"r\", 0, \"g\"\ncallFunction\nsetVariable\n"));
    EXPECT_EQ(t.text("r"), "inner");
    EXPECT_EQ(t.number("fin"), 1);
}

// The second list runs on the same runner to show that an uncaught throw ends its own list without
// putting the engine into the aborted state.
TEST(Interpreter, UncaughtThrowSkipsTheRestOfTheFrameOnly) {
    ScriptRunner t;
    ASSERT_TRUE(t.run("push \"oops\"\nthrow\npush \"skipped\", 1\nsetVariable\n"));
    EXPECT_TRUE(t.global("skipped").isUndefined());
    ASSERT_TRUE(t.run("push \"next\", 1\nsetVariable\n"));
    EXPECT_EQ(t.number("next"), 1);
    EXPECT_FALSE(t.engine.aborted());
}

// Unlike an uncaught throw, passing the call depth limit is final for the engine. All contexts are
// unwound, the rest of the calling list is skipped and lists started later do nothing.
TEST(Interpreter, RecursionPastTheLimitStopsAllScripts) {
    ScriptRunner t;
    ASSERT_TRUE(t.run("defineFunction \"f\" Lf\npush \"depth\", \"depth\"\ngetVariable\nincrement\n"
                      "setVariable\npush 0, \"f\"\ncallFunction\nLf:\n"
                      "push \"depth\", 0\nsetVariable\npush 0, \"f\"\ncallFunction\n"
                      "push \"after\", 1\nsetVariable\n"));
    EXPECT_TRUE(t.engine.aborted());
    EXPECT_EQ(t.number("depth"), 255);  // 255 nested calls above the frame context
    EXPECT_TRUE(t.global("after").isUndefined());
    EXPECT_EQ(t.engine.contextDepth(), 0);
    // run() reports only whether the text could be assembled, so it returns true even though the
    // stopped engine executes nothing.
    ASSERT_TRUE(t.run("push \"later\", 1\nsetVariable\n"));
    EXPECT_TRUE(t.global("later").isUndefined());
}

TEST(Interpreter, SlowScriptAsksTheHostAndAbortsWhenTold) {
    ScriptRunner t;
    t.host.step = 1000;  // every read of the clock advances a second
    t.host.abortAt = 2;  // "continue" once, then "abort"
    // The loop has no exit of its own, so the test ends only if the second answer stops it. The
    // host counts before comparing: 1 >= 2 lets the script go on, 2 >= 2 aborts.
    ASSERT_TRUE(t.run("L:\njump L\n"));
    EXPECT_EQ(t.host.questions, 2);
    EXPECT_TRUE(t.engine.aborted());
}

// A trace whose text is cut short when the time limit stops the scripts prints nothing.
TEST(Interpreter, TraceCutShortByTheTimeLimitIsDropped) {
    ScriptRunner t;
    // The clock stands still while the 70000 elements are stored, so building the array cannot use
    // up the time limit. The array has to be this long for the later join to run into a time
    // check.
    ASSERT_TRUE(t.run("push \"a\", 0\ninitArray\nsetVariable\npush \"i\", 0\nsetVariable\n"
                      "L:\npush \"a\"\ngetVariable\npush \"i\"\ngetVariable\npush 7\nsetMember\n"
                      "push \"i\", \"i\"\ngetVariable\nincrement\nsetVariable\n"
                      "push \"i\"\ngetVariable\npush 70000\ntypedLess\nbranchIfTrue L\n"));
    ASSERT_FALSE(t.engine.aborted());
    t.host.step = 100000;  // from now on the join of the array runs past the limit
    ASSERT_TRUE(t.run("push \"a\"\ngetVariable\ntrace\n"));
    EXPECT_TRUE(t.engine.aborted());
    EXPECT_TRUE(t.host.traces.empty());
}

// In version 6 "Name" and "name" reach the same member, and "Abc" and "abc" the same variable;
// from version 7 they are distinct and the lookups give undefined. A new runner per version keeps
// the variables of one pass out of the next.
TEST(Interpreter, NameCaseFollowsTheVersion) {
    const char* script =
        "push \"o\", 0\ninitObject\nsetVariable\n"
        "push \"o\"\ngetVariable\npush \"Name\", 1\nsetMember\n"
        "push \"r\", \"o\"\ngetVariable\npush \"name\"\ngetMember\nsetVariable\n"
        "push \"Abc\", 5\nsetVariable\npush \"v\", \"abc\"\ngetVariable\nsetVariable\n";
    for (int version : {6, 7}) {
        ScriptRunner t;
        ASSERT_TRUE(t.run(script, version));
        if (version == 6) {
            EXPECT_EQ(t.number("r"), 1);
            EXPECT_EQ(t.number("v"), 5);
        } else {
            EXPECT_TRUE(t.global("r").isUndefined());
            EXPECT_TRUE(t.global("v").isUndefined());
        }
    }
}

TEST(Interpreter, CollectorFreesUnreachableCycles) {
    ScriptRunner t;
    // The first run makes whatever the engine creates on first use, such as the clip's object,
    // part of the baseline. Otherwise the final size could not return to it. The object in warm
    // also stands for data the collector must keep.
    ASSERT_TRUE(t.run("push \"warm\", 0\ninitObject\nsetVariable\n"));
    t.engine.collectGarbage();
    size_t baseline = t.engine.heap().size();
    // The two objects point at each other through p, and then both variables are deleted. Each
    // object still holds a reference to the other, so their counts do not reach zero.
    ASSERT_TRUE(t.run(
        "push \"a\", 0\ninitObject\nsetVariable\npush \"b\", 0\ninitObject\nsetVariable\n"
        "push \"a\"\ngetVariable\npush \"p\", \"b\"\ngetVariable\nsetMember\n"
        "push \"b\"\ngetVariable\npush \"p\", \"a\"\ngetVariable\nsetMember\n"
        "push \"a\"\ndeleteVariable\npop\npush \"b\"\ndeleteVariable\npop\n"));
    EXPECT_GE(t.engine.heap().size(), baseline + 2);  // counting alone keeps the cycle
    t.engine.collectGarbage();
    EXPECT_EQ(t.engine.heap().size(), baseline);
    EXPECT_FALSE(t.global("warm").isUndefined());  // reachable objects survive
}

// initArray takes the count from the top and then the elements, so 3, 2, 1 with count 3 becomes
// "1,2,3". A count of 0 gives an empty array of length 0, and a negative count gives undefined.
TEST(Interpreter, ArraysObjectsAndTrace) {
    ScriptRunner t;
    ASSERT_TRUE(t.run("push \"e\", 0\ninitArray\nsetVariable\n"
                      "push \"n\", -1\ninitArray\nsetVariable\n"
                      "push \"a\", 3, 2, 1, 3\ninitArray\nsetVariable\n"
                      "push \"a\"\ngetVariable\ntoString\ntrace\n"
                      "push \"e\"\ngetVariable\npush \"length\"\ngetMember\ntrace\n"));
    EXPECT_TRUE(t.global("n").isUndefined());
    ASSERT_EQ(t.host.traces.size(), 2u);
    EXPECT_EQ(t.host.traces[0], "1,2,3");
    EXPECT_EQ(t.host.traces[1], "0");
}

// The watcher on x assigns this.x itself, which would trigger it again without end. Version 6 does
// not re-enter it, so it runs once; version 7 nests until 64 calls have been made. Both stop
// without aborting the engine, and since w returns the new value, x ends as 5.
TEST(Interpreter, WatchersAndSettersDoNotRecurseWithoutBound) {
    const char* script =
        "push \"calls\", 0\nsetVariable\n"
        "push \"o\", 0\ninitObject\nsetVariable\n"
        "defineFunction \"w\" \"p\" \"old\" \"nv\" Lw\n"
        "push \"calls\", \"calls\"\ngetVariable\nincrement\nsetVariable\n"
        "push \"this\"\ngetVariable\npush \"x\", \"nv\"\ngetVariable\nsetMember\n"
        "push \"nv\"\ngetVariable\nreturn\n"
        "Lw:\n"
        "push \"w\"\ngetVariable\npush \"x\", 2, \"o\"\ngetVariable\npush \"watch\"\ncallMethod\npop\n"
        "push \"o\"\ngetVariable\npush \"x\", 5\nsetMember\n"
        "push \"r\", \"o\"\ngetVariable\npush \"x\"\ngetMember\nsetVariable\n";
    for (int version : {6, 7}) {
        ScriptRunner t;
        ASSERT_TRUE(t.run(script, version));
        EXPECT_EQ(t.number("calls"), version == 6 ? 1 : 64) << version;
        EXPECT_EQ(t.number("r"), 5);
        EXPECT_FALSE(t.engine.aborted());
    }
}

// The objects are each other's prototype, so looking up a name that neither has would circle for
// ever. The lookup has to give up and stop the scripts, and r stays undefined.
TEST(Interpreter, PrototypeCyclesEndOnTheAbortPath) {
    ScriptRunner t;
    ASSERT_TRUE(t.run(
        "push \"a\", 0\ninitObject\nsetVariable\npush \"b\", 0\ninitObject\nsetVariable\n"
        "push \"a\"\ngetVariable\npush \"__proto__\", \"b\"\ngetVariable\nsetMember\n"
        "push \"b\"\ngetVariable\npush \"__proto__\", \"a\"\ngetVariable\nsetMember\n"
        "push \"r\", \"a\"\ngetVariable\npush \"missing\"\ngetMember\nsetVariable\n"));
    EXPECT_TRUE(t.engine.aborted());
    EXPECT_TRUE(t.global("r").isUndefined());
}

TEST(Interpreter, DoublingStringsStopAtTheLengthLimit) {
    ScriptRunner t;
    // The loop counter stays on the operand stack below the string work; duplicate makes a copy
    // for the comparison, so the counter survives each pass. Without a limit, 26 doublings of "ab"
    // would make 2 << 26 = 134217728 units.
    ASSERT_TRUE(t.run("push \"s\", \"ab\"\nsetVariable\npush 0\nL:\n"
                      "push \"s\", \"s\"\ngetVariable\npush \"s\"\ngetVariable\nstringConcat\nsetVariable\n"
                      "increment\nduplicate\npush 26\ntypedLess\nbranchIfTrue L\n"));
    ScriptValue s = t.global("s");
    ASSERT_TRUE(s.isString());
    // 2 << 26 units would pass the limit; the overflowing step yields undefined and the
    // text starts again from "undefined".
    EXPECT_LE(size_t(s.asString()->length()), kMaxStringLength);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(s.asString()->bytes().rfind("undefinedundefined", 0), 0u);
}

// Outside input: malformed action bytes run to an end without reading outside the list.
TEST(Interpreter, MalformedBytecodeNeverEscapesTheList) {
    // Both texts nest blocks that share one end label: 40 with blocks, and 300 try blocks around a
    // single throw. They press on the engine's nesting limits rather than on the decoding of
    // bytes.
    std::string deepWith, deepTry;
    for (int i = 0; i < 40; ++i) deepWith += "push \"o\"\ngetVariable\nwith Lw\n";
    deepWith += "push \"inner\", 1\nsetVariable\nLw:\n";
    for (int i = 0; i < 300; ++i) deepTry += "try 0x01 \"e\" Lt Lt Lt\n";
    deepTry += "push 1\nthrow\nLt:\n";
    // Some lists break off inside an action: "9602" ends within the length field, and "9605000701"
    // announces five bytes of data but carries two. Others jump outside the list, take operands
    // from an empty stack, or give counts, registers and block sizes far beyond what exists.
    const std::string cases[] = {
        "bytes \"96\"",
        "bytes \"9602\"",
        "bytes \"9605000701\"",
        "jump #+32767",
        "jump #-32768",
        "push 1\njump #-3",
        "constantPool \"a\"\npush c:5, C:65535\nadd\npop",
        "storeRegister 200\npush r:250\npop",
        "add\nsubtract\nmultiply\ndivide\npop\npop\ngetVariable\nsetVariable\ncallFunction\n"
        "callMethod\nnewObject\nnewMethod\ninitArray\ninitObject\nsetMember\nextends\nimplements\n"
        "swap\nduplicate\nenumerate\nenumerateValue\nsubstring\nthrow",
        "push 1000000000\ninitArray\npush 1000000000\ninitObject\npush 1000000000, \"x\"\ncallFunction",
        "push \"o\", 0\ninitObject\nsetVariable\n" + deepWith,
        deepTry,
        "defineFunction \"f\" #+200",
        "defineFunction2 \"f\" 255 0xFFFF r255:\"a\" L\nL:\npush 1, 2, 3, 3, \"f\"\ncallFunction",
        "try 0x07 r9 #+100 #+100 #+100\npush 1\nthrow",
        "raw 0x8E \"0001\"\nraw 0x8F \"07\"\nraw 0x9B \"\"\nraw 0x88 \"ffff\"\nraw 0x96 \"0661\"",
        "push \"x\"\nwith #+60000\nraw 0x99 \"01\"\nraw 0x9D \"\"",
        "push 0\ninitObject\nwith Lw2\npush \"y\", 1\nsetVariable\nLw2:",
    };
    // Each text gets its own runner, because an abort caused by one would silence all those after
    // it. The object o is created first for the with blocks that look it up.
    for (const std::string& text : cases) {
        ScriptRunner t;
        ASSERT_TRUE(t.run("push \"o\", 0\ninitObject\nsetVariable\n" + text)) << t.lastError << "\n" << text;
        EXPECT_EQ(t.engine.contextDepth(), 0) << text;
        ASSERT_TRUE(t.run("push \"alive\", 1\nsetVariable\n"));
        // Either outcome is accepted, but it must be consistent: a running engine sets alive to 1,
        // while an aborted one ignores the list and number() falls back to -12345.
        EXPECT_EQ(t.number("alive"), t.engine.aborted() ? -12345.0 : 1.0) << text;
    }
}

}  // namespace
}  // namespace vexel
