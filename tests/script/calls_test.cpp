// The call protocol seen from scripts: argument counts, `this`, the search list of a call
// (activation made on need, set target, with-blocks, accessors), construction, native calls
// and calls re-entered from native code, each case checked by the results it stores.
#include <gtest/gtest.h>

#include "tests/script/script_test_support.h"

namespace vexel {
namespace {

using testing::ScriptRunner;

struct CallCase {
    const char* name;
    int version;
    const char* program;
    // Variables and the text of their values, as "name=text;name=text".
    const char* expected;
};

// f(a, b) answers "a,b" for the argument-count cases.
#define JOIN_AB                                                                               \
    "defineFunction \"f\" \"a\" \"b\" Lf\n"                                                   \
    "push \"a\"\ngetVariable\npush \",\"\ntypedAdd\npush \"b\"\ngetVariable\ntypedAdd\nreturn\n" \
    "Lf:\n"

const CallCase kCases[] = {
    {"CountAsTextFractionNegativeAndNaN", 7,
     JOIN_AB
     "push \"r1\", \"y\", \"x\", \"2\", \"f\"\ncallFunction\nsetVariable\n"
     "push \"r2\", \"x\", f:1.75, \"f\"\ncallFunction\nsetVariable\n"
     "push \"r3\", -1, \"f\"\ncallFunction\nsetVariable\n"
     "push \"r4\", \"abc\", \"f\"\ncallFunction\nsetVariable\n",
     "r1=x,y;r2=x,undefined;r3=undefined,undefined;r4=undefined,undefined"},
    // A count past the stack takes what there is; the name pushed first becomes an argument.
    {"CountPastTheStack", 7,
     JOIN_AB "push \"r\"\npush \"q\", 3, \"f\"\ncallFunction\npush \"r\"\nswap\nsetVariable\n",
     "r=q,r"},
    // A method sees its object as `this`; a plain call sees the object it was found in.
    {"ThisOfMethodAndPlainCalls", 7,
     "push \"o\", 0\ninitObject\nsetVariable\npush \"o\"\ngetVariable\npush \"x\", 5\nsetMember\n"
     "push \"x\", 9\nsetVariable\n"
     "defineFunction \"m\" Lm\npush \"this\"\ngetVariable\npush \"x\"\ngetMember\nreturn\nLm:\n"
     "push \"o\"\ngetVariable\npush \"m\", \"m\"\ngetVariable\nsetMember\n"
     "push \"r1\", 0, \"o\"\ngetVariable\npush \"m\"\ncallMethod\nsetVariable\n"
     "push \"r2\", 0, \"m\"\ncallFunction\nsetVariable\n",
     "r1=5;r2=9"},
    // The register form loads `this` into register 1 and its parameter into register 2.
    {"RegisterFormPreloadsThis", 7,
     "push \"o\", 0\ninitObject\nsetVariable\npush \"o\"\ngetVariable\npush \"x\", 4\nsetMember\n"
     "defineFunction2 \"m\" 3 0x002B r2:\"p\" Lm\npush r:1, \"x\"\ngetMember\npush r:2\n"
     "typedAdd\nreturn\nLm:\n"
     "push \"o\"\ngetVariable\npush \"m\", \"m\"\ngetVariable\nsetMember\n"
     "push \"r\", 3, 1, \"o\"\ngetVariable\npush \"m\"\ncallMethod\nsetVariable\n",
     "r=7"},
    // A set target takes the place of the clip in the function's search list until cleared.
    {"SetTargetInsideAFunction", 7,
     "push \"v\", 3\nsetVariable\n"
     "defineFunction \"g\" Lg\nsetTarget \"nowhere\"\npush \"v\"\ngetVariable\n"
     "setTarget \"\"\npush \",\", \"v\"\ngetVariable\ntypedAdd\ntypedAdd\nreturn\nLg:\n"
     "push \"r\", 0, \"g\"\ncallFunction\nsetVariable\n",
     "r=undefined,3"},
    // `arguments` is built on first read; the lazy slot must not be read as a plain value.
    {"ArgumentsBuiltOnFirstRead", 7,
     "defineFunction \"f\" \"a\" Lf\npush \"arguments\"\ngetVariable\npush \"length\"\ngetMember\n"
     "push \"arguments\"\ngetVariable\npush 2\ngetMember\ntypedAdd\nreturn\nLf:\n"
     "push \"r\", 30, 20, 10, 3, \"f\"\ncallFunction\nsetVariable\n",
     "r=33"},
    // A quiet function has no activation to search; a new name goes to the clip, one of the
    // last two entries of its search list, and a function found further out is still called.
    {"QuietFunctionMakesItsActivationOnNeed", 7,
     "defineFunction \"h\" Lh\npush 100\nreturn\nLh:\n"
     "defineFunction2 \"q\" 2 0x002A r1:\"n\" Lq\npush \"t\", r:1\nsetVariable\n"
     "push \"t\"\ngetVariable\npush 0, \"h\"\ncallFunction\ntypedAdd\nreturn\nLq:\n"
     "push \"r\", 5, 1, \"q\"\ncallFunction\nsetVariable\n",
     "r=105;t=5"},
    // Inside a with-block the object is searched first; a new name set there passes over the
    // object and the activation to the clip.
    {"WithBlockInsideAFunction", 7,
     "push \"w\", 1\nsetVariable\n"
     "defineFunction \"f\" Lf\npush \"o\", 0\ninitObject\ndefineLocal\n"
     "push \"o\"\ngetVariable\npush \"w\", 2\nsetMember\n"
     "push \"o\"\ngetVariable\nwith Lw\npush \"in\", \"w\"\ngetVariable\nsetVariable\nLw:\n"
     "push \"in\"\ngetVariable\npush \",\", \"w\"\ngetVariable\ntypedAdd\ntypedAdd\nreturn\nLf:\n"
     "push \"r\", 0, \"f\"\ncallFunction\nsetVariable\n",
     "r=2,1;in=2"},
    // A function reached through a getter is called with the getter's result.
    {"FunctionFromAnAccessor", 7,
     "defineFunction \"get\" Lget\ndefineFunction \"\" Lin\npush \"got\"\nreturn\nLin:\nreturn\n"
     "Lget:\n"
     "push \"o\", 0\ninitObject\nsetVariable\n"
     "push null, \"get\"\ngetVariable\npush \"g\", 3, \"o\"\ngetVariable\npush \"addProperty\"\n"
     "callMethod\npop\n"
     "push \"o\"\ngetVariable\nwith Lw\npush \"r\", 0, \"g\"\ncallFunction\nsetVariable\nLw:\n",
     "r=got"},
    {"ConstructionSetsThisAndReturnsTheObject", 7,
     "defineFunction \"P\" \"a\" LP\npush \"this\"\ngetVariable\npush \"v\", \"a\"\ngetVariable\n"
     "setMember\npush \"ignored\"\nreturn\nLP:\n"
     "push \"p\", 6, 1, \"P\"\nnewObject\nsetVariable\n"
     "push \"r\", \"p\"\ngetVariable\npush \"v\"\ngetMember\nsetVariable\n",
     "r=6"},
    // Native functions take the same call path, and call back into scripts through call().
    {"NativeCallsAndCallsFromNativeCode", 7,
     "push \"r1\", \"12\", 1, \"Number\"\ncallFunction\nsetVariable\n"
     "push \"o\", 0\ninitObject\nsetVariable\npush \"o\"\ngetVariable\npush \"x\", \"X\"\nsetMember\n"
     "defineFunction \"f\" \"a\" Lf\npush \"this\"\ngetVariable\npush \"x\"\ngetMember\n"
     "push \"a\"\ngetVariable\ntypedAdd\nreturn\nLf:\n"
     "push \"r2\", \"A\", \"o\"\ngetVariable\npush 2, \"f\"\ngetVariable\npush \"call\"\n"
     "callMethod\nsetVariable\n",
     "r1=12;r2=XA"},
    // Functions of version 5 movies search the global object and the clip only.
    {"Version5FunctionsSeeTheClipAndGlobals", 5,
     "push \"v\", \"clip\"\nsetVariable\n"
     "defineFunction \"f\" \"a\" Lf\npush \"v\"\ngetVariable\npush \"a\"\ngetVariable\ntypedAdd\nreturn\nLf:\n"
     "push \"r\", \"+\", 1, \"f\"\ncallFunction\nsetVariable\n",
     "r=clip+"},
    // Nested calls return through every level with the stack of each caller intact.
    {"NestedCallsKeepTheCallersStack", 7,
     "defineFunction2 \"add\" 3 0x002A r1:\"a\" r2:\"b\" La\npush r:1, r:2\ntypedAdd\nreturn\nLa:\n"
     "defineFunction2 \"twice\" 2 0x002A r1:\"x\" Lt\npush 7, r:1, r:1, 2, \"add\"\ncallFunction\n"
     "typedAdd\nreturn\nLt:\n"
     "push \"r\", 1000, 5, 1, \"twice\"\ncallFunction\npush 2, \"add\"\ncallFunction\nsetVariable\n",
     "r=1017"},
    // The function drops its own variable while it runs; it and the chain it captured (with
    // an object only that chain holds) live until it returns, and a closure made meanwhile
    // keeps that object after the function is gone.
    {"FunctionThatDropsItselfKeepsItsScope", 7,
     "push 0\ninitObject\nduplicate\npush \"w\", 5\nsetMember\nwith Lw\n"
     "defineFunction \"f\" Lf\npush \"f\", null\nsetVariable\n"
     "defineFunction \"\" Lg\npush \"w\"\ngetVariable\nreturn\nLg:\n"
     "push \"g\"\nswap\nsetVariable\npush \"w\"\ngetVariable\nreturn\nLf:\nLw:\n"
     "push \"r1\", 0, \"f\"\ncallFunction\nsetVariable\n"
     "push \"r2\", 0, \"g\"\ncallFunction\nsetVariable\n",
     "r1=5;r2=5;f=null"},
    // Forty arguments outgrow the first storage of the argument list, and a register file
    // of 255 entries holds a parameter in its last register.
    {"ManyArgumentsAndAFullRegisterFile", 7,
     "defineFunction \"f\" \"a\" Lf\npush \"arguments\"\ngetVariable\npush \"length\"\n"
     "getMember\npush \"arguments\"\ngetVariable\npush 39\ngetMember\ntypedAdd\n"
     "push \"a\"\ngetVariable\ntypedAdd\nreturn\nLf:\n"
     "defineFunction2 \"m\" 255 0x002A r254:\"p\" Lm\npush r:254\nreturn\nLm:\n"
     "push \"r1\", 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 40, \"f\"\ncallFunction\nsetVariable\n"
     "push \"r2\", 8, 1, \"m\"\ncallFunction\nsetVariable\n",
     "r1=81;r2=8"},
    // Parameters bound in order: a later one in the same register wins, even when missing.
    {"ParametersSharingARegister", 7,
     "defineFunction2 \"s\" 2 0x002A r1:\"a\" r1:\"b\" Ls\npush r:1\nreturn\nLs:\n"
     "push \"r1\", 2, 1, 2, \"s\"\ncallFunction\nsetVariable\n"
     "push \"r2\", 1, 1, \"s\"\ncallFunction\nsetVariable\n",
     "r1=2;r2=<undefined>"},
    // A preloaded `this` is loaded after the parameters and replaces one in its register.
    {"PreloadReplacesAParameterInItsRegister", 7,
     "push \"o\", 0\ninitObject\nsetVariable\npush \"o\"\ngetVariable\npush \"x\", 4\nsetMember\n"
     "defineFunction2 \"m\" 2 0x002B r1:\"p\" Lm\npush r:1, \"x\"\ngetMember\nreturn\nLm:\n"
     "push \"o\"\ngetVariable\npush \"m\", \"m\"\ngetVariable\nsetMember\n"
     "push \"r\", 3, 1, \"o\"\ngetVariable\npush \"m\"\ncallMethod\nsetVariable\n",
     "r=4"},
};

std::string valueText(ScriptRunner& t, const std::string& name) {
    ScriptValue v = t.global(name.c_str());
    if (v.isUndefined()) return "<undefined>";
    ScriptValue s = toStringValue(t.engine, v);
    return s.isString() ? s.asString()->bytes() : "<?>";
}

class CallProtocol : public ::testing::TestWithParam<CallCase> {};

TEST_P(CallProtocol, StoresTheExpectedResults) {
    const CallCase& c = GetParam();
    ScriptRunner t;
    ASSERT_TRUE(t.run(c.program, c.version)) << t.lastError;
    EXPECT_FALSE(t.engine.aborted());
    EXPECT_EQ(t.engine.stackSize(), 0);
    std::string expected = c.expected;
    for (size_t start = 0; start < expected.size();) {
        size_t end = expected.find(';', start);
        if (end == std::string::npos) end = expected.size();
        std::string pair = expected.substr(start, end - start);
        size_t eq = pair.find('=');
        ASSERT_NE(eq, std::string::npos);
        EXPECT_EQ(valueText(t, pair.substr(0, eq)), pair.substr(eq + 1)) << pair.substr(0, eq);
        start = end + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, CallProtocol, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CallCase>& info) {
                             return std::string(info.param.name);
                         });

// Every context a call used goes back to the free list, and the objects of finished calls
// are released, so a long run of calls leaves the engine as it found it.
TEST(CallProtocolState, ManyCallsLeaveNoContextsOrObjectsBehind) {
    ScriptRunner t;
    ASSERT_TRUE(t.run("defineFunction \"f\" \"a\" Lf\npush \"a\"\ngetVariable\nreturn\nLf:\n"
                      "push \"r\", 1, 1, \"f\"\ncallFunction\nsetVariable\n"));
    size_t objects = t.engine.heap().size();
    ASSERT_TRUE(t.run("push \"i\", 0\nsetVariable\nLl:\n"
                      "push \"r\", \"i\"\ngetVariable\npush 1, \"f\"\ncallFunction\nsetVariable\n"
                      "push \"i\", \"i\"\ngetVariable\nincrement\nsetVariable\n"
                      "push \"i\"\ngetVariable\npush 2000\ntypedLess\nbranchIfTrue Ll\n"));
    EXPECT_EQ(t.number("r"), 1999);
    EXPECT_EQ(t.engine.contextDepth(), 0);
    EXPECT_EQ(t.engine.stackSize(), 0);
    EXPECT_EQ(t.engine.heap().size(), objects);  // each call's activation was freed at its end
}

}  // namespace
}  // namespace vexel
