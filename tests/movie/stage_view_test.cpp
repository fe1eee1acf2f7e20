/*
 * Tests how a stage measured in twips is fitted into a window measured in pixels. The StageMatrix
 * tests call stageMatrixFor directly; the others drive a StageView over a player with no movie
 * loaded. There relayout reads the client size from the host, stores the matrix in the frame
 * driver and, where something changed, marks the dirty region or tells the resize listener. The
 * view remembers its last layout, so the counts a test expects depend on the calls before them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/host/host_services.h"
#include "core/movie/player.h"
#include "core/movie/stage_script.h"
#include "core/movie/stage_view.h"
#include "core/script/script_object.h"
#include "core/script/script_string.h"
#include "tools/moviewriter/actions.h"

namespace vexel {
namespace {

// A window whose client size the test sets, recording invalidations and host commands.
class ViewHost : public HostServices {
public:
    PixelRect getClientRect() override { return client; }
    void invalidate(const PixelRect& rect) override { invalidated.push_back(rect); }
    bool hostCommand(const char* command, const char* argument) override {
        commands.push_back(std::string(command) + " " + argument);
        return true;
    }
    PixelRect client{0, 0, 1100, 400};
    std::vector<PixelRect> invalidated;
    std::vector<std::string> commands;
};

// Member order matters: the player takes the host, and the view takes parts of the player, so each
// is built before what refers to it. This view is separate from player.view, which scripts reach
// through Stage.
struct ViewFixture : ::testing::Test, ResizeListener {
    ViewHost host;
    Player player{&host};
    StageView view{player.frameDriver, player.level0};
    int resizes = 0;

    void stageResized() override { ++resizes; }
    void SetUp() override {
        player.level0.stageRect = Rect::make(0, 11000, 0, 8000);
        player.level0.frameCount = 1;
        view.resizeListener = this;
    }
};

// Scales are 16.16 fixed point, from twips to pixels. The width allows 1100/11000 = 0.1 and the
// height 400/8000 = 0.05. showAll takes the smaller, 0.05 x 65536 = 3277 rounded, and noBorder the
// larger, 6554. At 0.05 the stage is 550 pixels wide, so centring gives tx 275 and right alignment
// 550. At 0.1 it is 800 high, so ty is -200 centred and -400 at the bottom.
TEST(StageMatrix, FiguresOfTheScaleModes) {
    const Rect stage = Rect::make(0, 11000, 0, 8000);
    const Rect client = Rect::make(0, 1100, 0, 400);
    const struct {
        const char* name;
        uint32_t flags;
        int quality;
        Fixed a, d;
        int32_t tx, ty;
    } cases[] = {
        {"showAll centres", kScaleShowAll, 0, 3277, 3277, 275, 0},
        {"noBorder crops", kScaleNoBorder, 0, 6554, 6554, 0, -200},
        {"exactFit stretches", kScaleExactFit, 0, 6554, 3277, 0, 0},
        {"showAll aligned left", kScaleShowAll | kAlignLeft, 0, 3277, 3277, 0, 0},
        {"showAll aligned right", kScaleShowAll | kAlignRight, 0, 3277, 3277, 550, 0},
        {"left wins over right", kScaleShowAll | kAlignLeft | kAlignRight, 0, 3277, 3277, 0, 0},
        {"noBorder aligned bottom", kScaleNoBorder | kAlignBottom, 0, 6554, 6554, 0, -400},
        {"noScale at factor 1", kScaleNoScale, 0, 3276, 3276, 275, 0},
        {"noScale at factor 2", kScaleNoScale, 1, 6553, 6553, 550, 0},
        {"noScale at factor 4", kScaleNoScale, 2, 13107, 13107, 1100, 0},
    };
    for (const auto& c : cases) {
        // The noScale rows expect truncation, not rounding: 65536/20 = 3276.8 gives 3276. Quality
        // is a power of two, so quality 2 multiplies scale and translation by 4, and 275 becomes
        // 1100.
        const Matrix m = stageMatrixFor(stage, client, c.quality, c.flags);
        EXPECT_EQ(m.a, c.a) << c.name;
        EXPECT_EQ(m.d, c.d) << c.name;
        EXPECT_EQ(m.b, 0) << c.name;
        EXPECT_EQ(m.c, 0) << c.name;
        EXPECT_EQ(m.tx, c.tx) << c.name;
        EXPECT_EQ(m.ty, c.ty) << c.name;
    }
}

TEST(StageMatrix, TranslationIsAWholePixelAndDegenerateInputsStayFinite) {
    const Rect stage = Rect::make(0, 11000, 0, 8000);
    for (int q = 0; q <= 2; q++)
        for (int32_t w : {333, 1001, 1279}) {
            const Matrix m = stageMatrixFor(stage, Rect::make(0, w, 0, 517), q, kScaleShowAll);
            // With 1 << q subpixels to a pixel, the translation must be a multiple of that factor,
            // or the stage would start part-way through a pixel.
            EXPECT_EQ(m.tx % (1 << q), 0) << w;
            EXPECT_EQ(m.ty % (1 << q), 0) << w;
        }
    // A minimised window shows the movie at its natural size: 550 x 400 pixels.
    const Matrix natural = stageMatrixFor(stage, Rect(), 0, kScaleShowAll);
    EXPECT_EQ(natural.a, 3277);
    EXPECT_EQ(natural.tx, 0);
    EXPECT_EQ(stageMatrixFor(stage, Rect::make(0, 0, 0, 400), 0, kScaleShowAll), natural);
    // Extents below 16 count as 16: no division by zero.
    const Matrix tiny = stageMatrixFor(Rect::make(0, 0, 0, 0), Rect::make(0, 3, 0, 2), 2, kScaleExactFit);
    // At quality 2 the 3 x 2 client becomes 12 x 8 subpixels, still below 16, so both sides of the
    // division are 16 and the scale is one.
    EXPECT_EQ(tiny.a, kFixedOne);
}

TEST_F(ViewFixture, UnchangedViewIsNotStoredOrInvalidatedAgain) {
    view.relayout(kRepaintNone);
    EXPECT_EQ(view.storedCount, 1);
    EXPECT_EQ(player.frameDriver.stageMatrix, view.stageMatrix);
    EXPECT_EQ(view.factor, 4);
    EXPECT_EQ(view.renderingMode, 2);
    DirtyRegion& region = player.frameDriver.stage.dirtyRegion;
    EXPECT_EQ(region.count(), 1);
    region.clear();
    view.relayout(kRepaintNone);
    EXPECT_EQ(view.storedCount, 1);
    EXPECT_EQ(region.count(), 0);
    // The lower quality alone changes the factor and the matrix, so the view counts as changed
    // although the window did not.
    player.frameDriver.quality = kQualityLow;
    view.relayout(kRepaintNone);
    EXPECT_EQ(view.storedCount, 2);
    EXPECT_EQ(view.factor, 1);
    EXPECT_EQ(view.renderingMode, 1);
    EXPECT_EQ(region.count(), 1);
    EXPECT_EQ(view.screenRect, Rect::make(0, 2000, 0, 2000));
}

// Smoothing needs a quality above low and then either a single frame or the best setting. The
// first two rows differ only in frame count, so relayout must work smoothing out again even when
// the matrix stays the same.
TEST_F(ViewFixture, SmoothingFollowsFramesQualityAndBest) {
    const struct {
        const char* name;
        uint16_t frames;
        int quality;
        bool best;
        bool smooth;
    } cases[] = {
        {"one frame at high", 1, kQualityHigh, false, true},  {"two frames at high", 2, kQualityHigh, false, false},
        {"two frames at best", 2, kQualityHigh, true, true},  {"one frame at medium", 1, kQualityMedium, false, true},
        {"never at low", 1, kQualityLow, true, false},
    };
    for (const auto& c : cases) {
        player.level0.frameCount = c.frames;
        player.frameDriver.quality = c.quality;
        player.frameDriver.bestQuality = c.best;
        view.relayout(kRepaintNone);
        EXPECT_EQ(view.smoothBitmaps, c.smooth) << c.name;
    }
}

TEST_F(ViewFixture, RepaintModesReachTheHost) {
    view.relayout(kRepaintRequest);
    ASSERT_EQ(host.invalidated.size(), 1u);
    EXPECT_EQ(host.invalidated[0].right, 2000);  // the whole screen, in pixels
    host.invalidated.clear();
    view.relayout(kRepaintNone);
    EXPECT_TRUE(host.invalidated.empty());
}

TEST_F(ViewFixture, StageSizeAndResizeNotifications) {
    view.relayout(kRepaintNone);
    EXPECT_EQ(view.stageWidth, 550);
    EXPECT_EQ(view.stageHeight, 400);
    EXPECT_EQ(resizes, 0);
    view.setScaleMode(kScaleNoScale);
    view.relayout(kRepaintNone);
    // In noScale the size follows the client rectangle instead of the movie, so 550 becomes 1100
    // and the listener is called once. Another relayout at the same size must not call it again.
    EXPECT_EQ(view.stageWidth, 1100);
    EXPECT_EQ(resizes, 1);
    view.relayout(kRepaintNone);
    EXPECT_EQ(resizes, 1);
    host.client = {0, 0, 640, 480};
    view.relayout(kRepaintNone);
    EXPECT_EQ(resizes, 2);
    EXPECT_EQ(stageHeight(&view), 480);
    host.client = {0, 0, 300, 200};
    // A new movie takes the current client size without a notification: the width becomes 300
    // while the count stays at 2.
    view.resetForNewMovie();
    EXPECT_EQ(resizes, 2);
    EXPECT_EQ(view.stageWidth, 300);
}

// The listener is told of a changed size, not of a changed mode. A 550 x 400 client equals the
// movie's own size, 11000/20 by 8000/20, so the switch changes no figure.
TEST_F(ViewFixture, SwitchingToNoScaleAtTheNaturalSizeSendsNoResize) {
    host.client = {0, 0, 550, 400};
    view.relayout(kRepaintNone);
    view.stageWidth = 550;  // as a noScale relayout at this size would have left it
    setStageScaleMode(&view, "noScale");
    EXPECT_EQ(resizes, 0);
    EXPECT_EQ(view.scaleMode(), kScaleNoScale);
}

TEST_F(ViewFixture, ZoomingInStopsAtOneTwipPerPixelAndOutResets) {
    view.relayout(kRepaintNone);
    // 0x8000 is 0.5, which halves the sides of the visible area. Thirty rounds are far more than
    // needed to reach the limit, where 1100 x 400 pixels show as many twips.
    for (int i = 0; i < 30; i++) view.zoomBy(0x8000, nullptr);
    ASSERT_FALSE(view.zoomRect.isEmpty());
    EXPECT_EQ(view.zoomRect.width(), 1100);
    EXPECT_EQ(view.zoomRect.height(), 400);
    // Doubling from 1100 soon passes the stage's 11000 twips, and the view then drops the zoom: an
    // empty zoomRect means none is in force.
    for (int i = 0; i < 30 && !view.zoomRect.isEmpty(); i++) view.zoomBy(0x20000, nullptr);
    EXPECT_TRUE(view.zoomRect.isEmpty());
    EXPECT_EQ(view.stageMatrix, stageMatrixFor(player.level0.stageRect, toRect(host.client), 2, 0));
}

TEST_F(ViewFixture, ZoomAboutAPointAndPanWithinTheStage) {
    view.relayout(kRepaintNone);
    // Pixel 40 lies 800 twips down the stage. A view 4000 high centred there would start at -1200,
    // so it has to be moved to start at 0.
    const Point corner{300, 40};  // window pixels inside the stage's left part
    view.zoomBy(0x8000, &corner);
    const Rect zoomed = view.zoomRect;
    ASSERT_FALSE(zoomed.isEmpty());
    // Half of the visible 22000 x 8000 twips, cut to the stage's width.
    EXPECT_EQ(zoomed.width(), 11000);
    EXPECT_EQ(zoomed.height(), 4000);
    EXPECT_EQ(zoomed.ymin, 0);  // pushed back inside the stage
    // Dragging the mouse up moves the view down, never past the stage.
    view.startPan({500, 300});
    view.panView({500, 250});
    EXPECT_GT(view.zoomRect.ymin, zoomed.ymin);
    EXPECT_EQ(view.zoomRect.xmin, zoomed.xmin);  // the stage fills the width: no horizontal pan
    // The view shows 4000 twips in 400 pixels, so each call asks for about 1000 twips more. Twenty
    // of them go well past the end of the stage.
    for (int i = 0; i < 20; i++) view.panView({500, view.panAnchor.y - 100});
    EXPECT_LE(view.zoomRect.ymax, 8000 + 40);
    EXPECT_GE(view.zoomRect.ymax, 8000 - 40);
}

TEST_F(ViewFixture, ZoomCommandsAndAllowScaleSetTheMode) {
    view.zoomActualSize();
    EXPECT_EQ(view.scaleMode(), kScaleNoScale);
    // 65536 x 4 / 20 = 13107.2, truncated: a movie pixel covers one window pixel at factor 4.
    EXPECT_EQ(view.stageMatrix.a, 13107);
    view.zoomBy(0x8000, nullptr);
    EXPECT_EQ(view.scaleMode(), kScaleShowAll);
    view.viewFlags = kScaleNoBorder | kAlignTop;
    view.allowScale(false);
    // Both calls overwrite the whole flag word: the alignment is lost, and allowing scaling again
    // gives showAll, not the earlier noBorder.
    EXPECT_EQ(view.viewFlags, kScaleNoScale);
    view.allowScale(true);
    EXPECT_EQ(view.viewFlags, kScaleShowAll);
    view.resetZoom();
    EXPECT_TRUE(view.zoomRect.isEmpty());
}

TEST_F(ViewFixture, StageAccessorsTextRules) {
    const struct {
        const char* set;
        const char* get;
    } aligns[] = {{"tl", "LT"}, {"BR", "RB"}, {"xyz", ""}, {"lTrB", "LTRB"}, {"t?T", "T"}, {"", ""}};
    // Case is ignored, unknown letters are skipped, repeats count once, and the text is read back
    // in the fixed order L, T, R, B. Each set replaces the last, so "xyz" clears the "RB" before
    // it.
    for (const auto& a : aligns) {
        setStageAlign(&view, a.set);
        EXPECT_EQ(stageAlign(&view), a.get) << a.set;
    }
    const struct {
        const char* set;
        const char* get;
    } modes[] = {{"NOSCALE", "noScale"}, {"bogus", "showAll"}, {"exactfit", "exactFit"}, {"noBorder", "noBorder"},
                 {"noBorderX", "showAll"}};
    // The whole name must match, in any case. An unknown name selects showAll rather than keeping
    // the current mode, which "bogus" shows by following noScale.
    for (const auto& m : modes) {
        setStageScaleMode(&view, m.set);
        EXPECT_STREQ(stageScaleMode(&view), m.get) << m.set;
    }
    setStageAlign(&view, "R");
    setStageScaleMode(&view, "noScale");
    EXPECT_EQ(view.viewFlags, kScaleNoScale | kAlignRight);  // the alignment is kept
    setStageScaleMode(&view, nullptr);
    setStageAlign(&view, nullptr);
    EXPECT_EQ(view.viewFlags, kScaleNoScale | kAlignRight);
    EXPECT_STREQ(stageScaleMode(nullptr), "showAll");
    EXPECT_EQ(stageAlign(nullptr), "");
    EXPECT_EQ(stageWidth(nullptr), 0);
    setStageScaleMode(nullptr, "noScale");
}

// The first flag says whether the second, the new value, is to be used. (true, true) changes
// nothing and (false, false) is ignored, so the menu is still on when (true, false) sends the one
// command.
TEST_F(ViewFixture, ShowMenuSendsTheHostCommandOnlyOnChange) {
    EXPECT_TRUE(stageShowMenu(&view));
    setStageShowMenu(&view, true, true);
    EXPECT_TRUE(host.commands.empty());
    setStageShowMenu(&view, false, false);
    EXPECT_TRUE(host.commands.empty());
    setStageShowMenu(&view, true, false);
    ASSERT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(host.commands[0], "showmenu false");
    EXPECT_FALSE(stageShowMenu(&view));
}

// To read a member, the script pushes the result variable's name before it fetches Stage. The name
// waits lower on the stack until setVariable stores the member's value under it.
TEST_F(ViewFixture, ScriptsReachTheAccessorsThroughStage) {
    // Stage.scaleMode = "noScale"; Stage.align = "br"; then read them back with the size.
    const std::vector<uint8_t> code = writer::actionBytes(R"(
        push "Stage"
        getVariable
        push "scaleMode", "noScale"
        setMember
        push "Stage"
        getVariable
        push "align", "br"
        setMember
        push "mode", "Stage"
        getVariable
        push "scaleMode"
        getMember
        setVariable
        push "align", "Stage"
        getVariable
        push "align"
        getMember
        setVariable
        push "width", "Stage"
        getVariable
        push "width"
        getMember
        setVariable
    )");
    ASSERT_FALSE(code.empty());
    ActionInterpreter& engine = player.scripts.interpreter;
    engine.runGlobalScript(code.data(), int32_t(code.size()), 7);
    auto global = [&](const char* name) {
        ScriptValue v;
        AtomRef atom(engine.names().intern(name));
        engine.global()->getMember(atom.get(), v);
        return v;
    };
    EXPECT_EQ(player.view.scaleMode(), uint32_t(kScaleNoScale));
    ASSERT_TRUE(global("mode").isString());
    EXPECT_EQ(global("mode").asString()->bytes(), "noScale");
    EXPECT_EQ(global("align").asString()->bytes(), "RB");
    EXPECT_EQ(global("width").asNumber(), stageWidth(&player.view));
}

}  // namespace
}  // namespace vexel
