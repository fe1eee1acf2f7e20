// The script tools end to end: a movie's frame actions run in the player through the
// interpreter, and vexel-dump --run / vexel-render --trace print what they trace;
// vexel-dump --actions shows the disassembly of every action list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/tool_run.h"
#include "tools/moviewriter/actions.h"
#include "tools/moviewriter/definitions.h"
#include "tools/moviewriter/display.h"
#include "tools/moviewriter/movie_writer.h"

namespace {

using namespace vexel::writer;

using vexel::testing::ToolRun;

// Tests give the bare program name and one argument string; the tools/ folder is put in front
// here.
ToolRun runTool(const std::string& tool, const std::string& args) {
    return vexel::testing::runTool("tools/" + tool, args);
}

// Frame 0 traces "hello" and a sum computed in a loop; frame 1 traces from a sprite's own
// frame actions and from the movie; frame 2 traces "done" and stops, so the movie never
// loops back to frame 0.
std::string writeScriptedMovie() {
    MovieWriter w({.version = 7});
    // The loop tests its condition at the bottom, so i runs from 0 to 9 and the traced sum is 0 +
    // 1 + ... + 9 = 45. Each update pushes the variable's name twice: getVariable turns the top
    // copy into its value, and the copy below is left for setVariable as the name to store under.
    frameActions(w, actionBytes("push \"hello\"\ntrace\n"
                                "push \"i\", 0\nsetVariable\npush \"sum\", 0\nsetVariable\n"
                                "Lloop:\n"
                                "push \"sum\", \"sum\"\ngetVariable\npush \"i\"\ngetVariable\ntypedAdd\n"
                                "setVariable\n"
                                "push \"i\", \"i\"\ngetVariable\nincrement\nsetVariable\n"
                                "push \"i\"\ngetVariable\npush 10\ntypedLess\nbranchIfTrue Lloop\n"
                                "push \"sum\"\ngetVariable\ntrace\n"));
    w.showFrame();
    // The sprite's tags are built in a stream of their own and become the body of character 1.
    // Definition, placement and the parent's actions all stand between the first and second
    // showFrame, so they belong to frame 1, with the definition ahead of the placement that names
    // it.
    TagStream sprite;
    frameActions(sprite, actionBytes("push \"child\"\ntrace\n"));
    sprite.showFrame();
    defineSprite(w, 1, sprite);
    Place2 p;
    p.characterId = 1;
    placeObject2(w, p);
    frameActions(w, actionBytes("push \"parent\"\ntrace\n"));
    w.showFrame();
    frameActions(w, actionBytes("push \"done\"\ntrace\nstop\n"));
    w.showFrame();
    std::string path = testing::TempDir() + "scripted.vxm";
    // EXPECT, because an ASSERT macro returns without a value and cannot be used in a function
    // that returns a string. After a failed write the path is still returned and the caller goes
    // on.
    EXPECT_TRUE(writeFile(path, w.finish(false)));
    return path;
}

TEST(ScriptTools, RunPrintsTracesInFrameOrderAndStops) {
    std::string movie = writeScriptedMovie();
    ToolRun run = runTool("vexel-dump", "--run " + movie);
    EXPECT_EQ(run.exitCode, 0);
    // The whole output is compared, so a second "hello" from a movie that looped would fail here.
    // "child" comes before "parent" within frame 1.
    EXPECT_EQ(run.out, "hello\n45\nchild\nparent\ndone\n");
    // A limit of 1 leaves only what frame 0 traces.
    ToolRun bounded = runTool("vexel-dump", "--run --max-frames 1 " + movie);
    EXPECT_EQ(bounded.out, "hello\n45\n");
    // --frame takes an index from 0, unlike the count in --max-frames: 1 means that frames 0 and 1
    // have both run, so the traces of both are expected.
    ToolRun render = runTool("vexel-render", "--trace --frame 1 -o " + testing::TempDir() +
                                             "scripted.png " + movie);
    EXPECT_EQ(render.exitCode, 0);
    EXPECT_EQ(render.out, "hello\n45\nchild\nparent\n");
    ToolRun silent = runTool("vexel-render", "--frame 1 -o " + testing::TempDir() + "scripted.png " +
                                             movie);
    EXPECT_EQ(silent.out, "") << "traces are discarded without --trace";
}

TEST(ScriptTools, ActionsListsEveryActionList) {
    ToolRun run = runTool("vexel-dump", "--actions " + writeScriptedMovie());
    EXPECT_EQ(run.exitCode, 0);
    // Only the presence of each text is checked, not its order. The headings are cut off at the @,
    // so the test does not depend on what follows it.
    for (const char* expected :
         {"movie frame 0: frame actions, @", "sprite 1 frame 0: frame actions, @",
          "movie frame 1: frame actions", "movie frame 2: frame actions", "trace", "stop",
          "\"hello\"", "\"child\"", "typedLess"})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
}

// vexel-dump --compiled lists each function of a list in the form the engine runs.
TEST(ScriptTools, CompiledListsFunctionsAsTheEngineRunsThem) {
    MovieWriter w({.version = 7});
    // The function adds up the numbers from 0 to n - 1: c:1 is s, c:2 is i, and the loop leaves
    // for Ld once i is no longer below n. Nothing in the movie calls it, so the listing has to
    // come without a call.
    frameActions(w, actionBytes("constantPool \"sum\" \"s\" \"i\"\n"
                                "defineFunction \"sum\" \"n\" Lf\n"
                                "push c:1, 0\ndefineLocal\npush c:2, 0\ndefineLocal\n"
                                "Lt:\npush c:2\ngetVariable\npush \"n\"\ngetVariable\ntypedLess\n"
                                "logicalNot\nbranchIfTrue Ld\n"
                                "push c:1, c:1\ngetVariable\npush c:2\ngetVariable\ntypedAdd\nsetVariable\n"
                                "push c:2, c:2\ngetVariable\nincrement\nsetVariable\njump Lt\n"
                                "Ld:\npush c:1\ngetVariable\nreturn\nLf:\n"));
    w.showFrame();
    std::string path = testing::TempDir() + "compiled.vxm";
    // ASSERT ends the test here, so the tool is not run on a file that was not written.
    ASSERT_TRUE(writeFile(path, w.finish(false)));
    ToolRun run = runTool("vexel-dump", "--compiled " + path);
    EXPECT_EQ(run.exitCode, 0);
    // The three locals are the parameter n with s and i. The typedAdd line is s = s + i done in
    // slots, with s in L0 and i in L1, in place of the lookups by name in the source.
    for (const char* expected : {"movie frame 0: frame actions, @", "function \"sum\" @",
                                 "3 locals in slots", "branchCompare", "typedAdd d=L0 a=L0 b=L1", "else"})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
}

}  // namespace
