// Clip events: the order of clip actions and methods over a nested tree, registered classes
// and their constructors, handlers that remove or duplicate their own clip, key codes, and
// clip-action records that are malformed.
#include <gtest/gtest.h>

#include "core/movie/display_list_p.h"
#include "tests/movie/clip_test_support.h"

namespace vexel {
namespace {

using testing::ClipRig;
using writer::actionBytes;
using writer::ClipActionRecord;

std::vector<uint8_t> traceBytes(const std::string& text) { return actionBytes("push \"" + text + "\"\ntrace\n"); }

std::vector<ClipActionRecord> lifeRecords(const std::string& who) {
    return {{kEventLoad, 0, traceBytes(who + " load")},
            {kEventEnterFrame, 0, traceBytes(who + " enterFrame")},
            {kEventUnload, 0, traceBytes(who + " unload")}};
}

// Root: "a" with clip actions, whose own timeline places "b" with clip actions; frame 3 of
// the root removes "a". `rootScript` runs in the root's first frame.
std::vector<uint8_t> lifeMovie(int version, const std::string& rootScript) {
    writer::MovieWriter m({.version = version});
    writer::MovieWriter inner({.version = version});
    inner.showFrame();
    writer::defineSprite(m, 3, inner);
    std::vector<ClipActionRecord> b = lifeRecords("b"), a = lifeRecords("a");
    writer::MovieWriter outer({.version = version});
    writer::placeObject2(outer, {.depth = 1, .characterId = 3, .name = "b", .clipActions = &b, .version = version});
    outer.showFrame();
    writer::defineSprite(m, 2, outer);
    writer::placeObject2(m, {.depth = 1, .characterId = 2, .name = "a", .clipActions = &a, .version = version});
    if (!rootScript.empty()) writer::frameActions(m, actionBytes(rootScript));
    m.showFrame();
    m.showFrame();
    writer::removeObject2(m, 1);
    writer::frameActions(m, actionBytes("stop\n"));
    m.showFrame();
    return m.finish();
}

TEST(ClipEvents, NestedTreeOverThreeFrames) {
    // enterFrame goes to the newest timeline first; unload goes to descendants first.
    const char* expected =
        "a load|b load|"
        "b enterFrame|a enterFrame|"
        "b enterFrame|a enterFrame|b unload|a unload";
    for (int version : {5, 6}) {
        ClipRig rig;
        rig.load(lifeMovie(version, ""));
        rig.driver.advanceFrames(3);
        EXPECT_EQ(rig.joined(), expected) << version;
    }
}

TEST(ClipEvents, MethodsFollowTheClipActionsFromVersion6) {
    // a.onEnterFrame = function () { trace("m enterFrame") }; a.onUnload likewise.
    const std::string define =
        "push \"a\"\ngetVariable\npush \"onEnterFrame\"\ndefineFunction \"\" Lf\npush \"m enterFrame\"\ntrace\nLf:\nsetMember\n"
        "push \"a\"\ngetVariable\npush \"onUnload\"\ndefineFunction \"\" Lg\npush \"m unload\"\ntrace\nLg:\nsetMember\n";
    ClipRig v6;
    v6.load(lifeMovie(6, define));
    v6.driver.advanceFrames(3);
    EXPECT_EQ(v6.joined(),
              "a load|b load|b enterFrame|a enterFrame|m enterFrame|"
              "b enterFrame|a enterFrame|m enterFrame|b unload|a unload|m unload");
    ClipRig v5;
    v5.load(lifeMovie(5, define));
    v5.driver.advanceFrames(3);
    EXPECT_EQ(v5.joined().find("m "), std::string::npos) << "no methods before version 6";
}

TEST(ClipEvents, LoadRunsOncePerFrame) {
    ClipRig rig;
    rig.load(lifeMovie(6, ""));
    Timeline* a = rig.player.level0.rootInstance->firstChild->timeline;
    rig.host.traces.clear();
    a->firedOnce = 0;
    DisplayList& stage = rig.player.frameDriver.stage;
    EXPECT_TRUE(stage.dispatchClipEvent(*a, kEventLoad));
    EXPECT_FALSE(stage.dispatchClipEvent(*a, kEventLoad));
    rig.player.runQueuedActions();
    EXPECT_EQ(rig.joined(), "a load");
}

TEST(ClipEvents, KeyPressRecordsMatchTheirKeyCode) {
    std::vector<ClipActionRecord> records = {{kEventKeyPress, 18, traceBytes("tab")},
                                             {kEventKeyPress, 255, traceBytes("255")}};
    writer::MovieWriter m({.version = 6});
    writer::MovieWriter inner({.version = 6});
    inner.showFrame();
    writer::defineSprite(m, 2, inner);
    writer::placeObject2(m, {.depth = 1, .characterId = 2, .name = "k", .clipActions = &records, .version = 6});
    writer::frameActions(m, actionBytes("stop\n"));
    m.showFrame();
    ClipRig rig;
    rig.load(m.finish());
    DisplayList& stage = rig.player.frameDriver.stage;
    for (int key : {65, 18, 0, 255}) {
        stage.broadcastClipEvent(kEventKeyPress, uint8_t(key));
        rig.player.runQueuedActions();
    }
    EXPECT_EQ(rig.joined(), "tab|255");
}

// A class registered by the symbol's initialisation actions constructs each instance: the
// construct actions and the constructor see the clip's own properties, and the class's
// "onLoad" runs for a clip without clip actions.
TEST(ClipEvents, RegisteredClassConstructsTheClip) {
    writer::MovieWriter m({.version = 6});
    writer::MovieWriter inner({.version = 6});
    inner.showFrame();
    writer::defineSprite(m, 2, inner);
    writer::exportAssets(m, {{2, "Ball"}});
    writer::initActions(m, 2, actionBytes(
        "push \"Ball\"\ngetVariable\ntypeOf\ntrace\n"
        "defineFunction \"Ball\" Lc\n"
        "push \"ctor \", \"this\"\ngetVariable\npush \"_name\"\ngetMember\ntypedAdd\n"
        "push \" \"\ntypedAdd\npush \"this\"\ngetVariable\npush \"_x\"\ngetMember\ntypedAdd\ntrace\nLc:\n"
        "push \"Ball\"\ngetVariable\npush \"prototype\"\ngetMember\npush \"onLoad\"\n"
        "defineFunction \"\" Ll\npush \"onLoad\"\ntrace\nLl:\nsetMember\n"
        "push \"Ball\"\ngetVariable\npush \"Ball\", 2, \"Object\"\ngetVariable\npush \"registerClass\"\ncallMethod\ntrace\n"));
    const Matrix at{kFixedOne, 0, 0, kFixedOne, 100, 0};
    writer::placeObject2(m, {.depth = 1, .characterId = 2, .matrix = &at, .name = "b1", .version = 6});
    writer::frameActions(m, actionBytes("push \"frame\"\ntrace\nstop\n"));
    m.showFrame();
    ClipRig rig;
    rig.load(m.finish());
    EXPECT_EQ(rig.joined(), "undefined|true|ctor b1 5|frame|onLoad");
    // The clip's object has the class's prototype.
    DisplayObject* ball = rig.player.level0.rootInstance->firstChild;
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->locked, 0) << "unlocked after construction";
}

TEST(ClipEvents, HandlersThatRemoveOrDuplicateTheirOwnClip) {
    // "a" duplicates itself into "d" on every enterFrame; "d" has the same actions, which
    // remove it again when it finds itself named "d".
    const std::string enterFrame =
        "push \"\", \"d\", 16384\ncloneSprite\n"
        "push \"_name\"\ngetVariable\npush \"d\"\nstringEquals\nlogicalNot\nbranchIfTrue Lk\n"
        "push \"\"\nremoveSprite\npush \"_name\"\ngetVariable\ntypeOf\ntrace\nLk:\n";
    std::vector<ClipActionRecord> records = {{kEventEnterFrame, 0, actionBytes(enterFrame)}};
    writer::MovieWriter m({.version = 6});
    writer::MovieWriter inner({.version = 6});
    inner.showFrame();
    writer::defineSprite(m, 2, inner);
    writer::placeObject2(m, {.depth = 1, .characterId = 2, .name = "a", .clipActions = &records, .version = 6});
    m.showFrame();
    ClipRig rig;
    rig.load(m.finish());
    rig.driver.advanceFrames(20);
    EXPECT_FALSE(rig.player.abortRequested());
    int children = 0;
    for (DisplayObject* c = rig.player.level0.rootInstance->firstChild; c != nullptr; c = c->nextSibling) ++children;
    EXPECT_LE(children, 2) << "the duplicates do not pile up";
    EXPECT_FALSE(rig.host.traces.empty());
    for (const std::string& t : rig.host.traces) EXPECT_EQ(t, "undefined") << "a removed clip has no name";
}

// Clip-action blocks from outside input: every malformed record ends its block.
TEST(ClipEvents, MalformedRecordsEndTheirBlock) {
    struct Case {
        const char* what;
        std::vector<uint8_t> records;  // after the reserved word and the union of flags
        int expected;                  // records read
    } cases[] = {
        {"one record and the end marker", {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
        {"truncated length", {1, 0, 0, 0, 1, 0}, 0},
        {"length past the block", {1, 0, 0, 0, 9, 0, 0, 0, 0}, 0},
        {"length with its top bit set", {1, 0, 0, 0, 0, 0, 0, 0x80}, 0},
        {"unknown event bits still read", {0, 0, 0, 0x80, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2},
        {"key press without its key byte", {0, 0, 2, 0, 0, 0, 0, 0}, 1},
        {"no end marker", {1, 0, 0, 0, 0, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block = {0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
        block.insert(block.end(), c.records.begin(), c.records.end());
        ClipActionBlock parsed = parseClipActions(block.data(), int32_t(block.size()), 6);
        ClipActionCursor cursor(parsed);
        vexel::ClipActionRecord r;
        int n = 0;
        while (cursor.next(r) && n < 100) {
            EXPECT_GE(r.length, 0);
            EXPECT_LE(r.actions + r.length, block.data() + block.size()) << c.what;
            ++n;
        }
        EXPECT_EQ(n, c.expected) << c.what;
    }
}

}  // namespace
}  // namespace vexel
