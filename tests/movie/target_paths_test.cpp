// Target paths: slash and dot forms, level names, the text of a clip's path, variables
// reached through "path:name", frame references and paths that lead nowhere.
#include <gtest/gtest.h>

#include "tests/movie/clip_test_support.h"

namespace vexel {
namespace {

using testing::ClipRig;
using testing::nestedClipMovie;
using testing::traceMember;
using testing::traceVariable;

struct PathCase {
    std::string script;
    const char* expected;
};

// Traced directly, a path that leads nowhere gives empty text, as the "../a:_target" case shows.
// typeOf tells a missing value from an empty one.
std::string typeOfVariable(const std::string& name) {
    return "push \"" + name + "\"\ngetVariable\ntypeOf\ntrace\n";
}
// targetPath prints the dot form that starts with the level, "_level0.a.b", where the _target
// property gives "/a/b".
std::string pathOfVariable(const std::string& name) {
    return "push \"" + name + "\"\ngetVariable\ntargetPath\ntrace\n";
}

TEST(TargetPaths, ResolveAndPrint) {
    // Writes by slash path and reads by member, then writes by dot path and reads by slash path:
    // both forms must reach the same variable.
    const std::string setThroughPath = "push \"/a/b:v\", 5\nsetVariable\n" + traceMember("a.b", "v") +
                                       "push \"_level0.a.b.w\", 6\nsetVariable\n" + traceVariable("/a/b:w");
    // The copy becomes a sibling of its source, /a/c. Variable r is stored before the removal, so
    // it then refers to a clip that is gone, and its targetPath traces as empty text: the nothing
    // after the last bar.
    const std::string duplicateAndRemove =
        "push \"a.b\", \"c\", 16384\ncloneSprite\n" + traceVariable("a.c._target") +
        "push \"r\", \"a.c\"\ngetVariable\nsetVariable\npush \"a.c\"\nremoveSprite\n" +
        typeOfVariable("a.c") + pathOfVariable("r");
    // Paths start from the root, which runs the script, so ".." has nowhere to go. In the last two
    // cases the number after the colon is a frame to go to, not a variable.
    const PathCase cases[] = {
        {traceVariable("/a/b:_target"), "/a/b"},
        {pathOfVariable("_root.a.b"), "_level0.a.b"},
        {pathOfVariable("_level0/a"), "_level0.a"},
        {traceVariable("_vexel0.a._target"), "/a"},
        {traceVariable("_LEVEL0.a._name"), "a"},
        {traceVariable("a.b._parent._target"), "/a"},
        {traceVariable("/a/b/..:_target"), "/a"},
        {traceVariable("../a:_target"), ""},
        {typeOfVariable(".."), "undefined"},
        {typeOfVariable("_level1.a"), "undefined"},
        {typeOfVariable("a.nothing.b"), "undefined"},
        {typeOfVariable("a"), "movieclip"},
        {traceVariable("a.b"), "_level0.a.b"},
        {traceVariable("/:_target"), "/"},
        {setThroughPath, "5|6"},
        {duplicateAndRemove, "/a/c|undefined|"},
        {"push \"a:3\"\ngotoFrameFromStack 0\n" + traceMember("a", "_currentframe"), "3"},
        {"push \"/a:2\"\ngotoFrameFromStack 0\n" + traceMember("a", "_currentframe"), "2"},
    };
    for (const PathCase& c : cases) {
        // Scripts here move playheads and create or remove clips, so each case gets a player of
        // its own.
        ClipRig rig;
        rig.load(nestedClipMovie(6, c.script));
        EXPECT_EQ(rig.joined(), c.expected) << c.script;
    }
}

TEST(TargetPaths, LevelNames) {
    struct Case {
        const char* name;
        bool strict;
        bool caseSensitive;
        int32_t level;
    } cases[] = {
        {"_level0", true, false, 0},   {"_LEVEL3", true, false, 3},  {"_LEVEL3", true, true, -1},
        {"_level3/", true, false, 3},  {"_level3x", true, false, -1}, {"_level3x", false, false, 3},
        {"_vexel2", true, false, 2},   {"_level", true, false, -1},  {"_level1.5", true, false, 1},
        {"_level-", true, false, -1},  {"level1", false, false, -1},
    };
    // A result of -1 means the name is no level. The strict form lets a slash or dot follow the
    // digits, as these begin the next part of a path, but refuses "_level3x", from which the loose
    // form takes 3.
    for (const Case& c : cases) EXPECT_EQ(levelNumber(c.name, c.strict, c.caseSensitive), c.level) << c.name;
}

// Paths from outside input: very long, with long segments and with embedded NULs.
TEST(TargetPaths, BadPaths) {
    ClipRig rig;
    rig.load(nestedClipMovie(6, ""));
    ScriptBridge& s = rig.player.scripts;
    DisplayObject* root = rig.player.level0.rootInstance;
    DisplayObject* a = root->firstChild;
    ASSERT_NE(a, nullptr);
    DisplayObject* b = a->firstChild;
    ASSERT_NE(b, nullptr);

    std::string deep = "/a";
    // Each round goes down to b and back up to a, so the walk ends on the clip it began with.
    for (int i = 0; i < 5000; ++i) deep += "/b/..";
    EXPECT_EQ(s.resolvePath(root, deep.data(), deep.size()), a) << "10,000 segments";
    std::string dotted = "a";
    for (int i = 0; i < 10000; ++i) dotted += ".b";
    EXPECT_EQ(s.resolvePath(root, dotted.data(), dotted.size()), nullptr);

    const char withNul[] = "a\0/b";
    // The length passed is 4, covering the NUL and the "/b" after it, so it is the resolver that
    // stops at a, not the length.
    EXPECT_EQ(s.resolvePath(root, withNul, sizeof withNul - 1), a) << "the path ends at the NUL";

    std::string longName(127, 'x');
    ScriptValue name = s.interpreter.makeString(longName);
    s.setPropertyByIndex(b, kPropName, name);
    // The last segment is 130 bytes long. Cut to 127 it equals the new name of b, so the three
    // extra letters make no difference.
    std::string longPath = "/a/" + longName + "yyy";
    EXPECT_EQ(s.resolvePath(root, longPath.data(), longPath.size()), b) << "segments keep 127 bytes";
    EXPECT_EQ(s.targetPath(b, '.'), "_level0.a." + longName);
}

}  // namespace
}  // namespace vexel

namespace vexel {
namespace {

// Frame and event action lists run compiled give the same traces as from their bytes: an
// enterFrame loop on "a" that walks paths, writes properties and renames and duplicates.
TEST(TargetPaths, CompiledActionListsMatchTheBytes) {
    // n is incremented before the test against 3, so the loop body sees 0, 1 and 2. "../a:v" steps
    // up to the root and back into a to store n, which leaves v at 2 for the last trace.
    const std::string loop =
        "push \"n\", 0\nsetVariable\nLl:\n"
        "push \"/a/b:_x\", \"/a/b:_x\"\ngetVariable\npush 1.5\ntypedAdd\nsetVariable\n"
        "push \"_root.a\", 10, \"_root.a\", 10\ngetProperty\npush 7\nadd\nsetProperty\n"
        "push \"_parent.a.b\"\ngetVariable\ntargetPath\ntrace\n"
        "push \"../a:v\", \"n\"\ngetVariable\nsetVariable\n"
        "push \"n\", \"n\"\ngetVariable\nincrement\nsetVariable\n"
        "push \"n\"\ngetVariable\npush 3\ntypedLess\nbranchIfTrue Ll\n"
        "push \"b\"\ngetVariable\npush \"_x\"\ngetMember\ntrace\n"
        "push \"_rotation\"\ngetVariable\ntrace\npush \"v\"\ngetVariable\ntrace\n";
    std::vector<writer::ClipActionRecord> records = {{kEventEnterFrame, 0, writer::actionBytes(loop)}};
    std::vector<std::string> traces[2];
    for (int compiled = 0; compiled < 2; ++compiled) {
        writer::MovieWriter m({.version = 6});
        testing::writeNestedClips(m, 6);
        writer::placeObject2(m, {.depth = 1, .characterId = 2, .name = "a", .clipActions = &records, .version = 6});
        writer::frameActions(m, writer::actionBytes("stop\n"));
        m.showFrame();
        ClipRig rig;
        // Set before the load, because the first frame's actions already run during it.
        rig.player.scripts.interpreter.compileFunctions = compiled != 0;
        rig.load(m.finish());
        rig.driver.advanceFrames(4);
        traces[compiled] = rig.host.traces;
    }
    // Two empty lists would also compare equal, so something must have been traced first.
    ASSERT_FALSE(traces[0].empty());
    EXPECT_EQ(traces[1], traces[0]);
    EXPECT_EQ(traces[0].back(), "2");
}

}  // namespace
}  // namespace vexel

namespace vexel {
namespace {

// The call-frame opcode runs the action lists of a frame named by "path:frame" or a label,
// in the clip's context, without moving its playhead.
TEST(TargetPaths, CallFrameRunsAnotherClipsFrame) {
    // The clip's second frame, labelled "second", holds two action lists, and each of the first
    // two calls must run both in order. _target reads "/a" although the root makes the call. The
    // clip has two frames, so "a:3" adds no trace, and _currentframe stays 1.
    writer::MovieWriter m({.version = 6});
    writer::MovieWriter clip({.version = 6});
    writer::frameActions(clip, writer::actionBytes("stop\n"));
    clip.showFrame();
    writer::frameLabel(clip, "second");
    writer::frameActions(clip, writer::actionBytes("push \"called \", \"_target\"\ngetVariable\ntypedAdd\ntrace\n"));
    writer::frameActions(clip, writer::actionBytes("push \"and again\"\ntrace\n"));
    clip.showFrame();
    writer::defineSprite(m, 2, clip);
    writer::placeObject2(m, {.depth = 1, .characterId = 2, .name = "a", .version = 6});
    writer::frameActions(m, writer::actionBytes("push \"/a:2\"\ncallFrame\npush \"a:second\"\ncallFrame\n"
                                                "push \"a:3\"\ncallFrame\n" + traceMember("a", "_currentframe") +
                                                "stop\n"));
    m.showFrame();
    ClipRig rig;
    rig.load(m.finish());
    EXPECT_EQ(rig.joined(), "called /a|and again|called /a|and again|1");
}

}  // namespace
}  // namespace vexel
