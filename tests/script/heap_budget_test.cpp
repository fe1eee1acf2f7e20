// The script heap budget: scripts that keep taking memory stop through the slow-script path
// once the thread's script heap passes the engine's limit, and the heap is given back.
#include <gtest/gtest.h>

#include "tests/script/script_test_support.h"

namespace vexel {
namespace {

using testing::ScriptRunner;

// r:3 is an array and r:2 a counter; `element` pushes what goes into the array.
std::string arrayFlood(const std::string& element) {
    return "push 0, \"Array\"\nnewObject\nstoreRegister 3\npop\npush 0\nstoreRegister 2\npop\n"
           "Lpush:\n" + element + "push 1, r:3, \"push\"\ncallMethod\npop\n"
           "push r:2\nincrement\nstoreRegister 2\npop\njump Lpush\n";
}

const std::string kLongString =
    "push \"" + std::string(64, 'x') + "\"\nstoreRegister 1\npop\npush 0\nstoreRegister 2\npop\n"
    "Ldouble:\npush r:1, r:1\ntypedAdd\nstoreRegister 1\npop\n"
    "push r:2\nincrement\nstoreRegister 2\npush 12\ntypedLess\nbranchIfTrue Ldouble\n";

TEST(ScriptHeapBudget, FloodsStopNearTheLimitAndGiveTheMemoryBack) {
    struct Case {
        const char* name;
        std::string script;
    };
    const Case cases[] = {
        {"numbers pushed into an array", arrayFlood("push r:2\n")},
        {"long strings pushed into an array", kLongString + arrayFlood("push r:1, r:2\ntypedAdd\n")},
        {"objects pushed into an array", arrayFlood("push 0\ninitObject\n")},
    };
    constexpr size_t kLimit = size_t(16) << 20;
    const size_t before = ScriptHeapTally::used();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            ScriptRunner t;
            t.engine.scriptHeapLimit = kLimit;
            t.host.abortAt = 1000000;  // an answer of "continue" must not let the script go on
            ASSERT_TRUE(t.run(c.script));
            EXPECT_TRUE(t.engine.aborted());
            EXPECT_EQ(t.host.questions, 1);
            ASSERT_EQ(t.host.notes.size(), 1u);
            EXPECT_EQ(t.host.notes[0], "scripts stopped: they hold more than the script heap limit of 16 MiB");
            // Stopped within one check interval's worth of growth.
            EXPECT_GT(t.host.heapAtQuestion, kLimit);
            EXPECT_LT(t.host.heapAtQuestion, kLimit + (size_t(8) << 20));
        }
        EXPECT_EQ(ScriptHeapTally::used(), before);
    }
}

TEST(ScriptHeapBudget, ScriptsBelowTheLimitRunToTheEnd) {
    ScriptRunner t;
    ASSERT_TRUE(t.run(kLongString + "push \"n\", r:1\nstringLength\nsetVariable\n"));
    EXPECT_FALSE(t.engine.aborted());
    EXPECT_EQ(t.number("n"), 64 << 12);
    EXPECT_TRUE(t.host.notes.empty());
}

}  // namespace
}  // namespace vexel
