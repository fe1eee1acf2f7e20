// The player's queues run through the interpreter: scripts steer their timelines, and a
// script loop that spans many queued lists is still stopped by the slow-script limit.
#include <gtest/gtest.h>

#include <cstring>

#include "core/movie/player.h"
#include "host/headless/headless_host.h"
#include "tools/moviewriter/actions.h"
#include "tools/moviewriter/display.h"
#include "tools/moviewriter/movie_writer.h"

namespace vexel {
namespace {

using writer::actionBytes;
using writer::frameActions;
using writer::MovieWriter;

struct ScriptRig {
    HeadlessHost host;
    Player player{&host};
    HeadlessDriver driver{host, player};

    void load(MovieWriter& w) {
        std::vector<uint8_t> bytes = w.finish();
        player.level0.load(bytes.data(), int32_t(bytes.size()));
    }
};

TEST(ScriptBridge, FrameScriptsSteerTheirTimeline) {
    ScriptRig rig;
    MovieWriter w({.version = 7});
    w.showFrame();
    frameActions(w, actionBytes("push \"end\"\ngotoLabel \"end\"\n"));
    w.showFrame();
    frameActions(w, actionBytes("stop\n"));
    w.showFrame();
    writer::frameLabel(w, "end");
    frameActions(w, actionBytes("push \"x\", 1\nsetVariable\ngotoFrame 2\n"));
    w.showFrame();
    rig.load(w);
    rig.driver.advanceFrames(1);
    // Frame 1 jumped to the label (frame 3), whose actions went to frame 2 (index 2), which
    // stops there.
    EXPECT_EQ(rig.player.level0.currentFrame, 2);
    rig.driver.advanceFrames(3);
    EXPECT_EQ(rig.player.level0.currentFrame, 2);
    EXPECT_FALSE(rig.player.level0.playing);
}

// Two frames whose actions jump to each other: every jump queues the other frame's actions
// in the same drain, so no single list is slow, but the drain never ends by itself.
TEST(ScriptBridge, JumpingBackAndForthMeetsTheTimeLimit) {
    ScriptRig rig;
    rig.host.scriptClockScale = 1000;  // the 15 s limit passes in 15 ms of real time
    MovieWriter w({.version = 7});
    frameActions(w, actionBytes("nextFrame\n"));
    w.showFrame();
    frameActions(w, actionBytes("prevFrame\n"));
    w.showFrame();
    rig.load(w);
    EXPECT_TRUE(rig.player.abortRequested());
    EXPECT_TRUE(rig.player.checkAbort()) << "the abort reaches the host as a quit";
    EXPECT_STREQ(rig.host.lastCommand, "quit");
}

}  // namespace
}  // namespace vexel
