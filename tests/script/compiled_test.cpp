// Compiled function bodies against the byte interpreter they stand in for: every program
// runs both ways and must trace the same lines and leave the same variables. Each program's
// function "f" loops or is called twice, so that its body is compiled.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/script/compiled_code.h"
#include "core/script/script_function.h"
#include "tests/script/script_test_support.h"

namespace vexel {
namespace {

using testing::ScriptRunner;

// Runs a table of small scripts twice, once with compiled functions switched off and once with
// them on, and compares the two Outcomes. runCase() makes a fresh engine for each run, so nothing
// carries over from one mode to the other, and gathers the traced lines, the abort flag and
// whether f ended up with compiled code. KnownResults fixes some traces by hand, and the last test
// compiles a function directly and reads its listing. Variables are compared only as far as a
// script traces them, so a new case has to trace whatever it is about.
struct CompiledCase {
    const char* name;
    const char* program;
    int version;
    bool aborts;
};

// Defines objects whose valueOf traces its name, to show the order of conversions.
const char* kTracingObjects =
    "defineFunction \"va\" Lva\npush \"a\"\ntrace\npush 1\nreturn\nLva:\n"
    "defineFunction \"vb\" Lvb\npush \"b\"\ntrace\npush 2\nreturn\nLvb:\n"
    "defineFunction \"vc\" Lvc\npush \"c\"\ntrace\npush 3\nreturn\nLvc:\n"
    "push \"oa\", \"valueOf\", \"va\"\ngetVariable\npush 1\ninitObject\nsetVariable\n"
    "push \"ob\", \"valueOf\", \"vb\"\ngetVariable\npush 1\ninitObject\nsetVariable\n"
    "push \"oc\", \"valueOf\", \"vc\"\ngetVariable\npush 1\ninitObject\nsetVariable\n";

// In the undefined-comparison case register 1 holds 0/0, so "r1 < 1" is neither true nor false,
// yet its logicalNot is true; compiled code therefore cannot turn "not less" into "greater or
// equal". In the recursion case f is the Fibonacci function: f(15) is 610, while f(300) would need
// far too many calls to finish, so an abort is expected. The endless loop never gets to its trace
// of "after" and leaves no lines in either mode.
const CompiledCase kCases[] = {
    {"RegisterLoopAndStrings",
     "defineFunction2 \"f\" 4 0x002A Lf\n"
     "push 0\nstoreRegister 1\npop\npush 0\nstoreRegister 2\npop\npush \"\"\nstoreRegister 3\npop\n"
     "Lt:\npush r:2, 10\ntypedLess\nlogicalNot\nbranchIfTrue Ld\n"
     "push r:1, r:2, 2\nmultiply\ntypedAdd\nstoreRegister 1\npop\n"
     "push r:3, r:2\ntypedAdd\nstoreRegister 3\npop\n"
     "push r:2\nincrement\nstoreRegister 2\npop\njump Lt\n"
     "Ld:\npush r:1\ntrace\npush r:3\ntrace\npush r:3, \"length\"\ngetMember\ntrace\nLf:\n"
     "push 0, \"f\"\ncallFunction\npop\n",
     7, false},
    {"UndeclaredLocalsReadAndWriteOuterVariables",
     "push \"x\", \"outer\"\nsetVariable\n"
     "defineFunction \"f\" Lf\n"
     "push \"x\"\ngetVariable\ntrace\n"
     "push \"y\", 5\nsetVariable\n"
     "push \"x\", \"inner\"\ndefineLocal\n"
     "push \"x\", \"x\"\ngetVariable\npush \"!\"\ntypedAdd\nsetVariable\n"
     "push \"x\"\ngetVariable\ntrace\npush \"x\"\ndeclareLocal\npush \"x\"\ngetVariable\ntrace\nLf:\n"
     "push 0, \"f\"\ncallFunction\npop\npush 0, \"f\"\ncallFunction\npop\n"
     "push \"x\"\ngetVariable\ntrace\npush \"y\"\ngetVariable\ntrace\n",
     7, false},
    {"ConversionsRunInTheirOrder",
     "defineFunction \"f\" Lf\n"
     "push \"p\", \"oa\"\ngetVariable\ndefineLocal\n"
     "push \"p\"\ngetVariable\npush \"ob\"\ngetVariable\npush \"oc\"\ngetVariable\nmultiply\nadd\ntrace\n"
     "push \"p\"\ngetVariable\npush \"oc\"\ngetVariable\ntypedLess\ntrace\n"
     "push \"ob\"\ngetVariable\npush \"p\"\ngetVariable\ntypedAdd\npush \"oc\"\ngetVariable\n"
     "subtract\ntrace\npush \"ob\"\ngetVariable\nincrement\ntrace\nLf:\n"
     "push 0, \"f\"\ncallFunction\npop\npush 0, \"f\"\ncallFunction\npop\n",
     7, false},
    {"UndefinedComparisonsWithNotsAndBranches",
     "defineFunction2 \"f\" 2 0x002A Lf\n"
     "push \"nan\", 0, 0\ndivide\nstoreRegister 1\npop\n"
     "push r:1, 1\ntypedLess\ntrace\n"
     "push r:1, 1\ntypedLess\nlogicalNot\ntrace\n"
     "push r:1, 1\ntypedLess\nbranchIfTrue L1\npush \"no1\"\ntrace\nL1:\n"
     "push r:1, 1\ntypedLess\nlogicalNot\nbranchIfTrue L2\npush \"no2\"\ntrace\nL2:\n"
     "push r:1, 1\ntypedGreater\nlogicalNot\nlogicalNot\nbranchIfTrue L3\npush \"no3\"\ntrace\nL3:\n"
     "push r:1, r:1\nstrictEquals\nbranchIfTrue L4\npush \"no4\"\ntrace\nL4:\n"
     "push 2, 1\nnumericLess\nlogicalNot\nbranchIfTrue L5\npush \"no5\"\ntrace\nL5:\nLf:\n"
     "push 0, \"f\"\ncallFunction\npop\npush 0, \"f\"\ncallFunction\npop\n",
     7, false},
    {"MembersOfObjectsStringsAndNothing",
     "defineFunction2 \"f\" 3 0x002A Lf\n"
     "push 0\ninitObject\nstoreRegister 1\npop\npush r:1, \"x\", 0\nsetMember\n"
     "push 0\nstoreRegister 2\npop\n"
     "Lt:\npush r:2, 5\ntypedLess\nlogicalNot\nbranchIfTrue Ld\n"
     "push r:1, \"x\", r:1, \"x\"\ngetMember\npush 1\ntypedAdd\nsetMember\n"
     "push r:2\nincrement\nstoreRegister 2\npop\njump Lt\n"
     "Ld:\npush r:1, \"x\"\ngetMember\ntrace\npush \"abc\", \"length\"\ngetMember\ntrace\n"
     "push r:9, \"x\"\ngetMember\ntrace\npush 4, \"x\", 1\nsetMember\npush r:1, 7, 8\nsetMember\n"
     "push r:1, 7\ngetMember\ntrace\nLf:\n"
     "push 0, \"f\"\ncallFunction\npop\n",
     7, false},
    {"FunctionsCalledThroughLocals",
     "defineFunction \"h\" Lh\npush \"this\"\ngetVariable\ntypeOf\ntrace\npush 9\nreturn\nLh:\n"
     "defineFunction \"f\" \"k\" Lf\n"
     "push \"g\", \"h\"\ngetVariable\ndefineLocal\n"
     "push 0, \"g\"\ncallFunction\ntrace\npush \"k\"\ngetVariable\ntrace\n"
     "push 0, \"missing\"\ncallFunction\ntrace\npush 0, \"k\"\ncallFunction\ntrace\nLf:\n"
     "push 4, 1, \"f\"\ncallFunction\npop\npush 5, 1, \"f\"\ncallFunction\npop\n",
     7, false},
    {"NamesFoldCaseInVersion6",
     "defineFunction \"f\" Lf\n"
     "push \"Count\", 0\ndefineLocal\n"
     "Lt:\npush \"count\"\ngetVariable\npush 3\ntypedLess\nlogicalNot\nbranchIfTrue Ld\n"
     "push \"COUNT\", \"cOUNT\"\ngetVariable\nincrement\nsetVariable\njump Lt\n"
     "Ld:\npush \"count\"\ngetVariable\ntrace\nLf:\n"
     "push 0, \"f\"\ncallFunction\npop\npush \"count\"\ngetVariable\ntrace\n",
     6, false},
    {"DuplicatesStoresAndSharedRegisters",
     "defineFunction2 \"f\" 2 0x002A Lf\n"
     "push 5\nduplicate\nadd\nstoreRegister 1\ntrace\npush r:1\ntrace\n"
     "push r:1\nstoreRegister 1\npush 1\nadd\nstoreRegister 1\npop\ntrace\npush r:1\ntrace\nLf:\n"
     "defineFunction \"g\" Lg\npush 3\nstoreRegister 0\npop\n"
     "push r:0, r:0\nmultiply\ntrace\npush r:7\ntypeOf\ntrace\nLg:\n"
     "push 0, \"f\"\ncallFunction\npop\npush 0, \"f\"\ncallFunction\npop\n"
     "push 0, \"g\"\ncallFunction\npop\npush 0, \"g\"\ncallFunction\npop\n",
     7, false},
    {"ResultsReadTwice",
     "defineFunction \"g\" \"v\" Lg\npush \"v\"\ngetVariable\nreturn\nLg:\n"
     "defineFunction2 \"f\" 2 0x002A Lf\n"
     "push 2, 3\nadd\nduplicate\ntrace\n"
     "push 4, 5\nmultiply\nduplicate\nbranchIfTrue L1\nL1:\ntrace\n"
     "push 6, 1\nsubtract\nduplicate\npush 1, \"g\"\ncallFunction\ntrace\ntrace\n"
     "push 7, 8\nadd\nduplicate\nreturn\nLf:\n"
     "push 0, \"f\"\ncallFunction\ntrace\npush 0, \"f\"\ncallFunction\ntrace\n",
     7, false},
    {"JumpIntoARecordLeavesCompiledCode",
     "defineFunction \"f\" Lf\n"
     "push \"hello\"\nraw 0x99 \"0400\"\nraw 0x96 \"002600\"\npush \"never\"\ntrace\nLf:\n"
     "push 0, \"f\"\ncallFunction\npop\npush 0, \"f\"\ncallFunction\npop\n",
     7, false},
    {"LocalsSurviveALeapIntoTheBytes",
     "defineFunction \"f\" Lf\n"
     "push \"x\", \"kept\"\ndefineLocal\npush \"x\"\ngetVariable\ntrace\n"
     "push \"x\"\nraw 0x99 \"0400\"\nraw 0x96 \"001c2600\"\npush \"never\"\ntrace\nLf:\n"
     "push 0, \"f\"\ncallFunction\npop\npush 0, \"f\"\ncallFunction\npop\n",
     7, false},
    {"ThrowFromAConversionReachesTheCaller",
     "defineFunction \"vt\" Lvt\npush \"boom\"\nthrow\nLvt:\n"
     "push \"ot\", \"valueOf\", \"vt\"\ngetVariable\npush 1\ninitObject\nsetVariable\n"
     "defineFunction2 \"f\" 2 0x002A Lf\n"
     "Lt:\npush r:1, \"ot\"\ngetVariable\nadd\nstoreRegister 1\npop\npush \"looped\"\ntrace\njump Lt\nLf:\n"
     "try 0x01 \"e\" Lt2 Lc2 Lc2\n"
     "push 0, \"f\"\ncallFunction\npop\njump Lc2\n"
     "Lt2:\npush \"e\"\ngetVariable\ntrace\nLc2:\npush \"after\"\ntrace\n",
     7, false},
    {"NestedCompiledCallsConstructAndThrow",
     "defineFunction2 \"inner\" 2 0x002A r1:\"n\" Li\n"
     "push r:1, 3\ntypedLess\nbranchIfTrue Lok\npush \"deep\"\nthrow\n"
     "Lok:\npush r:1, 10\nmultiply\nreturn\nLi:\n"
     "defineFunction \"Point\" \"v\" Lp\npush \"this\"\ngetVariable\npush \"v\", \"v\"\ngetVariable\n"
     "setMember\nLp:\n"
     "defineFunction2 \"f\" 3 0x002A Lf\npush 0\nstoreRegister 1\npop\n"
     "Lt:\npush r:1, 5\ntypedLess\nlogicalNot\nbranchIfTrue Ld\n"
     "push r:1, 1, \"inner\"\ncallFunction\ntrace\n"
     "push r:1, 1, \"Point\"\nnewObject\npush \"v\"\ngetMember\ntrace\n"
     "push r:1\nincrement\nstoreRegister 1\npop\njump Lt\nLd:\nLf:\n"
     "try 0x01 \"e\" Lt2 Lc2 Lc2\n"
     "push 0, \"f\"\ncallFunction\npop\njump Lc2\n"
     "Lt2:\npush \"e\"\ngetVariable\ntrace\nLc2:\n",
     7, false},
    {"ConstantPoolsChangedByTheBody",
     "defineFunction \"f\" Lf\n"
     "constantPool \"a\" \"b\"\npush c:1\ntrace\nconstantPool \"z\"\npush c:0, c:1\ntypedAdd\ntrace\nLf:\n"
     "push 0, \"f\"\ncallFunction\npop\npush 0, \"f\"\ncallFunction\npop\n",
     7, false},
    {"RecursionThroughCompiledCalls",
     "defineFunction2 \"f\" 2 0x002A r1:\"n\" Lf\n"
     "push r:1, 2\ntypedLess\nbranchIfTrue Ls\n"
     "push r:1, 1\nsubtract\npush 1, \"f\"\ncallFunction\n"
     "push r:1, 2\nsubtract\npush 1, \"f\"\ncallFunction\ntypedAdd\nreturn\n"
     "Ls:\npush r:1\nreturn\nLf:\n"
     "push 15, 1, \"f\"\ncallFunction\ntrace\npush 300, 1, \"f\"\ncallFunction\ntrace\n",
     7, true},
    {"EndlessLoopReachesTheTimeLimit",
     "defineFunction2 \"f\" 2 0x002A Lf\n"
     "Lt:\npush r:1\nincrement\nstoreRegister 1\npop\njump Lt\nLf:\n"
     "push 0, \"f\"\ncallFunction\npop\npush \"after\"\ntrace\n",
     7, true},
};

struct Outcome {
    std::vector<std::string> traces;
    bool aborted = false;
    bool compiled = false;
};

// Runs one program in a new engine and collects what the tests compare. It returns a value, so it
// can only use the EXPECT forms; the ASSERT forms need a void function. After a failed run the
// Outcome is still filled in and compared.
Outcome runCase(const CompiledCase& k, bool compile) {
    ScriptRunner t;
    // Has to be set before run(), because the program both defines and calls its functions within
    // that single run.
    t.engine.compileFunctions = compile;
    t.host.step = 1000;
    // Both texts become one program, so a case has to stay clear of the labels Lva, Lvb and Lvc
    // and of the globals va to vc and oa to oc, unless it means to use them. The added part traces
    // nothing by itself; its functions trace only when a conversion calls them.
    std::string program = std::string(kTracingObjects) + k.program;
    // An aborted script is also expected to make run() return true, so the abort is read from the
    // engine separately.
    EXPECT_TRUE(t.run(program, k.version)) << t.lastError;
    Outcome out;
    out.traces = t.host.traces;
    out.aborted = t.engine.aborted();
    ScriptObject* f = t.global("f").asObject();
    // Each pointer is tested before the next is followed, so a null on the way counts as "not
    // compiled" and shows up as a failed expectation in the caller instead of a crash here.
    out.compiled = f != nullptr && f->function != nullptr && f->function->compiled != nullptr;
    return out;
}

// Finds a table entry by its exact name. The reference stays valid because kCases lives as long as
// the program. An unknown name records a failure and falls back to the first case, since a
// function returning a reference has to return something; the caller then goes on with that wrong
// case.
const CompiledCase& caseNamed(const char* name) {
    for (const CompiledCase& k : kCases) {
        if (std::string(k.name) == name) return k;
    }
    ADD_FAILURE() << "no case " << name;
    return kCases[0];
}

// The byte run is the reference and the compiled run is held against it. Only EXPECT is used, so
// one failing program does not hide the results of those after it, and each message carries the
// case name.
TEST(CompiledCode, RunsEveryProgramLikeTheByteInterpreter) {
    for (const CompiledCase& k : kCases) {
        Outcome bytes = runCase(k, false);
        Outcome compiled = runCase(k, true);
        // Without this check a body that was never compiled would run as bytes both times, and the
        // traces would agree without proving anything. The next line guards the other side: the
        // reference must not have used compiled code.
        EXPECT_TRUE(compiled.compiled) << k.name;
        EXPECT_FALSE(bytes.compiled) << k.name;
        // Both flags are compared with the table and not just with each other, so an abort that
        // wrongly happens in both modes still fails.
        EXPECT_EQ(compiled.aborted, k.aborts) << k.name;
        EXPECT_EQ(bytes.aborted, k.aborts) << k.name;
        EXPECT_EQ(compiled.traces, bytes.traces) << k.name;
        // A program that traces nothing would match trivially, so silence is accepted only from
        // cases that are meant to abort.
        EXPECT_FALSE(bytes.traces.empty() && !k.aborts) << k.name;
    }
}

// A few outcomes pinned down, so that both paths agreeing on a wrong answer still fails.
TEST(CompiledCode, KnownResults) {
    // Register 1 sums 2 * i for i from 0 to 9, which is 2 * 45 = 90, and register 3 collects the
    // ten digits as text, hence the length 10.
    Outcome loop = runCase(caseNamed("RegisterLoopAndStrings"), true);
    EXPECT_EQ(loop.traces, (std::vector<std::string>{"90", "0123456789", "10"}));
    // Each call of f traces three lines. The first reads the outer x, because the local one does
    // not exist yet; the other two show that declareLocal keeps the value of a local already
    // there. The last two lines show that the outer x is untouched, while y, never declared in f,
    // was written outside.
    Outcome locals = runCase(caseNamed("UndeclaredLocalsReadAndWriteOuterVariables"), true);
    EXPECT_EQ(locals.traces, (std::vector<std::string>{"outer", "inner!", "inner!", "outer",
                                                       "inner!", "inner!", "outer", "5"}));
    Outcome order = runCase(caseNamed("ConversionsRunInTheirOrder"), true);
    // The elements are indexed below, so a shorter list has to end the test here.
    ASSERT_GE(order.traces.size(), 4u);
    EXPECT_EQ(order.traces[0], "c");  // the multiply converts its right operand first
    EXPECT_EQ(order.traces[1], "b");
    EXPECT_EQ(order.traces[2], "a");
    // The sum is 1 + 2 * 3: `a` is converted only after the product is ready.
    EXPECT_EQ(order.traces[3], "7");
    // The three spellings of count are one local variable, which the loop raises to 3. The second
    // line is empty because no outer count was created, and undefined turns into empty text in
    // version 6.
    Outcome folded = runCase(caseNamed("NamesFoldCaseInVersion6"), true);
    EXPECT_EQ(folded.traces, (std::vector<std::string>{"3", ""}));
    // One call gives 5, 20, 5, 5 and, traced by the caller, 15. Each result is duplicated and used
    // twice, so compiled code that hands a result straight to its first user still has to keep a
    // copy for the second.
    Outcome twice = runCase(caseNamed("ResultsReadTwice"), true);
    EXPECT_EQ(twice.traces, (std::vector<std::string>{"5", "20", "5", "5", "15", "5", "20", "5", "5", "15"}));
    // The loop would run to 5, but inner throws once its argument is 3. So i = 0, 1 and 2 each
    // trace i * 10 and then the member v of a new Point, and "deep" comes from the handler outside
    // f.
    Outcome nested = runCase(caseNamed("NestedCompiledCallsConstructAndThrow"), true);
    EXPECT_EQ(nested.traces, (std::vector<std::string>{"0", "0", "10", "1", "20", "2", "deep"}));
}

// The register-form loop of the benchmark becomes a handful of instructions per iteration
// that name registers directly, with nothing pushed inside the loop and the jump back
// running the loop's test.
TEST(CompiledCode, RegisterLoopKeepsValuesOffTheStack) {
    ScriptRunner t;
    ASSERT_TRUE(t.run("defineFunction2 \"f\" 3 0x002A Lf\n"
                      "Lt:\npush r:2, 3\ntypedLess\nlogicalNot\nbranchIfTrue Ld\n"
                      "push r:1, r:2, 2\nmultiply\ntypedAdd\nstoreRegister 1\npop\n"
                      "push r:2\nincrement\nstoreRegister 2\npop\njump Lt\nLd:\npush r:1\nreturn\nLf:\n"));
    ScriptObject* f = t.global("f").asObject();
    ASSERT_NE(f, nullptr);
    // The script only defines f and never calls it, so the compiler is invoked by hand. The result
    // is owned by this test and deleted at the end.
    CompiledCode* code = compileFunction(t.engine, *f->function);
    ASSERT_NE(code, nullptr);
    std::string listing = dumpCompiled(*code);
    // "branchCompare" is also the beginning of "branchCompareElse", so the first search can never
    // end up behind the second and the length below cannot underflow. If only the longer name were
    // listed, both positions would be equal and the slice empty.
    size_t loopStart = listing.find("branchCompare");
    size_t loopEnd = listing.find("branchCompareElse");
    ASSERT_NE(loopStart, std::string::npos);
    ASSERT_NE(loopEnd, std::string::npos);
    std::string loop = listing.substr(loopStart, loopEnd - loopStart);
    EXPECT_EQ(loop.find("push"), std::string::npos) << listing;
    EXPECT_EQ(loop.find("pop"), std::string::npos) << listing;
    // The slice holds the line of the loop's test and three more, as many as the body has
    // arithmetic steps (multiply, typedAdd, increment). This count also catches an empty slice,
    // which would pass the two searches above.
    EXPECT_EQ(std::count(loop.begin(), loop.end(), '\n'), 4) << listing;
    delete code;
}

}  // namespace
}  // namespace vexel
