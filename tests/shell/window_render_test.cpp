// The window shows the engine's rendering: a generated movie played in the window gives
// the same pixels as the headless renderer writes for that frame, and the view commands
// move the stage.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <cstdlib>

#include "host/shell/menu_table.h"
#include "host/shell/movie_view.h"
#include "host/shell/player_bridge_p.h"
#include "host/shell/player_window.h"
#include "host/shell/shell_host.h"
#include "shell_test_support.h"
#include "tools/moviewriter/display.h"
#include "tools/moviewriter/movie_writer.h"
#include "tools/moviewriter/shapes.h"

namespace vexel::shell {
namespace {

// Frames count from zero, so the movie has four: 0 to 3.
constexpr int kLastFrame = 3;

// Coordinates are in twips, 20 to a pixel: the rectangle is 60 by 45 pixels. The triangle's last
// line returns to its start, which closes the outline.
void defineShape(writer::MovieWriter& movie, uint16_t id, Rgba colour, bool triangle) {
    writer::ShapeBuilder shape(2);
    shape.setFill0(shape.addFill(writer::FillStyle::solid(colour)));
    if (triangle) {
        shape.moveTo(0, 0);
        shape.lineTo(1500, 300);
        shape.lineTo(400, 1300);
        shape.lineTo(0, 0);
    } else {
        shape.rect(0, 0, 1200, 900);
    }
    shape.writeTag(movie, id);
}

// Takes pixels and converts them to twips, so 10 becomes 200. With `move` set, the object already
// at that depth gets a new matrix, and -1 says that no character is given. The matrix is a local
// that `p` points to, so the tag has to be written before this returns.
void place(writer::MovieWriter& movie, uint16_t id, uint16_t depth, int px, int py, bool move) {
    Matrix m;
    m.tx = px * 20;
    m.ty = py * 20;
    writer::Place2 p;
    p.depth = depth;
    p.move = move;
    p.characterId = move ? -1 : id;
    p.matrix = &m;
    writer::placeObject2(movie, p);
}

// A red rectangle and a slanted blue triangle that moves one step each frame, so the
// frame shown and the anti-aliased edges both show in the pixels.
std::vector<uint8_t> movingShapesMovie() {
    writer::MovieHeader header;
    header.stage = Rect::make(0, 200 * 20, 0, 150 * 20);
    // The rate has eight fraction bits, so this is 60 frames a second.
    header.frameRate = 60 << 8;
    writer::MovieWriter movie(header);
    writer::backgroundColour(movie, makeRgba(250, 240, 200));
    defineShape(movie, 1, makeRgba(220, 30, 30), false);
    defineShape(movie, 2, makeRgba(20, 40, 230), true);
    place(movie, 1, 1, 10, 10, false);
    place(movie, 2, 2, 30, 20, false);
    movie.showFrame();
    for (int frame = 1; frame <= kLastFrame; ++frame) {
        // In the last frame the triangle sits at 30 + 75 = 105 and 20 + 39 = 59, which keeps all
        // of it on the 200 by 150 stage.
        place(movie, 2, 2, 30 + 25 * frame, 20 + 13 * frame, true);
        movie.showFrame();
    }
    return movie.finish();
}

// Compares colour only and ignores the top byte, alpha. Images of different sizes give -1, which
// fails checks for zero as well as checks for more than some count.
int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) ++differing;
        }
    }
    return differing;
}

class WindowRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs the application object before any widget is made, so this precedes the window.
        testing::application();
        moviePath = dir.file("moving.vxm");
        ASSERT_TRUE(writer::writeFile(moviePath, movingShapesMovie()));
        window = std::make_unique<PlayerWindow>(PlayerWindow::Options{false, "/nonexistent"},
                                                createPlayerBridge);
        ASSERT_TRUE(window->openMovie(QString::fromStdString(moviePath)));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The cast relies on SetUp having passed createPlayerBridge to the window.
    PlayerBridge& bridge() { return static_cast<PlayerBridge&>(window->bridge()); }
    Player& player() { return bridge().player(); }
    // The window as it is now; `shownFrame` records the frame it shows, as the frame clock
    // keeps running while the test waits for the window.
    QImage shown() {
        shownFrame = player().level0.currentFrame;
        return window->view().grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Plays by the frame clock until the last frame is on screen.
    void playToEnd() {
        // The loop command is a toggle; with looping off the movie stays on its last frame instead
        // of starting again.
        window->runCommand(kCmdLoop);
        ASSERT_FALSE(bridge().isLooping());
        QElapsedTimer clock;
        clock.start();
        // Gives up after five seconds, and the assertion below then reports the frame reached.
        while (player().level0.currentFrame < kLastFrame && clock.elapsed() < 5000) {
            QTest::qWait(5);
            window->bridge().tick();
        }
        ASSERT_EQ(player().level0.currentFrame, kLastFrame);
    }
    // Runs the headless renderer as a separate process and loads the picture it wrote. If that
    // fails, the result is a null image or one that doesn't match.
    QImage rendered(int frame, const std::string& options = "") {
        const std::string png = dir.file("frame" + std::to_string(frame) + ".png");
        const std::string command = std::string(VEXEL_BINARY_DIR) + "/tools/vexel-render " +
                                    options + " --frame " + std::to_string(frame) + " " + moviePath +
                                    " -o " + png;
        const int status = std::system(command.c_str());
        // WIFEXITED must hold first, since the exit code means nothing for a process killed by a
        // signal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
    }

    testing::TempDir dir;
    std::string moviePath;
    int32_t shownFrame = 0;
    // Declared last and so destroyed first, before `dir` removes the folder holding the open
    // movie.
    std::unique_ptr<PlayerWindow> window;
};

TEST_F(WindowRenderTest, WindowShowsTheFramesTheRendererWrites) {
    ASSERT_EQ(window->view().size(), QSize(200, 150));
    const QImage first = shown();
    const QImage expectedFirst = rendered(shownFrame);
    ASSERT_FALSE(expectedFirst.isNull());
    // The rectangle covers x 10 to 70 and y 10 to 55, while the triangle starts at x 30 and moves
    // right, so (15, 50) is plain red in every frame. 0xDC1E1E is 220, 30, 30.
    EXPECT_EQ(differingPixels(first, expectedFirst), 0);
    // The rectangle's colour where nothing else covers it, and the background.
    EXPECT_EQ(first.pixel(15, 50) & 0xFFFFFF, 0xDC1E1Eu);
    EXPECT_EQ(first.pixel(190, 5) & 0xFFFFFF, 0xFAF0C8u);

    playToEnd();
    const QImage last = shown();
    const QImage expectedLast = rendered(kLastFrame);
    EXPECT_EQ(differingPixels(last, expectedLast), 0);
    // Guards against a window that never changes, which could still match a single frame.
    EXPECT_GT(differingPixels(last, first), 100);
}

TEST_F(WindowRenderTest, ZoomCommandsGoThroughTheStageView) {
    const int32_t natural = player().view.stageMatrix.a;
    ASSERT_GT(natural, 0);
    window->runCommand(kCmdZoomIn);
    EXPECT_EQ(player().view.stageMatrix.a, 2 * natural);
    const QImage zoomed = shown();
    EXPECT_EQ(differingPixels(zoomed, rendered(shownFrame, "--zoom 2")), 0);
    window->runCommand(kCmdZoomOut);
    EXPECT_EQ(player().view.stageMatrix.a, natural);

    // Zooming in about the menu point brings the stage point under it to the centre.
    const Point at{80, 60};
    const Matrix before = player().view.viewMatrix();
    // 0x8000 is one half in 16.16 fixed point. The factor applies to the visible part of the
    // stage, so halving it doubles the scale, as checked below.
    bridge().zoomBy(0x8000, &at);
    const Matrix after = player().view.viewMatrix();
    // Goes back through the old matrix to find the stage point under the menu point, then forward
    // through the new one; it should land at the middle of the 200 by 150 view, give or take a
    // pixel of rounding.
    const Point stagePoint = transformPoint(invert(before), at);
    const Point mapped = transformPoint(after, stagePoint);
    EXPECT_NEAR(mapped.x, 100, 1);
    EXPECT_NEAR(mapped.y, 75, 1);
    EXPECT_EQ(player().view.stageMatrix.a, 2 * natural);
    window->runCommand(kCmdShowAll);
    EXPECT_EQ(player().view.stageMatrix.a, natural);
    EXPECT_TRUE(player().view.zoomRect.isEmpty());
}

TEST_F(WindowRenderTest, ActualSizeAndAllowScaleKeepTheStageAtItsNaturalSize) {
    window->resize(window->width() * 2, window->height() * 2);
    // Lets the resize events arrive; without them the fitted scale would still belong to the old
    // window size.
    QTest::qWait(20);
    window->view().repaint();
    const int32_t fitted = player().view.stageMatrix.a;
    window->runCommand(kCmdActualSize);
    EXPECT_EQ(player().view.scaleMode(), kScaleNoScale);
    EXPECT_LT(player().view.stageMatrix.a, fitted);
    window->runCommand(kCmdShowAll);
    EXPECT_EQ(player().view.stageMatrix.a, fitted);

    // The two calls spell the command and its value differently on purpose of coverage: letter
    // case in the name doesn't matter, and "1" turns scaling on.
    EXPECT_TRUE(window->executeHostCommand("allowscale", "false"));
    EXPECT_EQ(player().view.scaleMode(), kScaleNoScale);
    EXPECT_TRUE(window->executeHostCommand("AllowScale", "1"));
    EXPECT_EQ(player().view.scaleMode(), kScaleShowAll);
    EXPECT_EQ(player().view.stageMatrix.a, fitted);
}

TEST_F(WindowRenderTest, QualityItemsChangeTheRendering) {
    const QImage high = shown();
    window->runCommand(kCmdQualityLow);
    EXPECT_EQ(bridge().quality(), 0);
    // Brings the check marks up to date with the bridge before the action is read.
    window->updateMenuState();
    EXPECT_TRUE(window->action(kCmdQualityLow)->isChecked());
    const QImage low = shown();
    EXPECT_EQ(differingPixels(low, rendered(shownFrame, "--quality low")), 0);
    EXPECT_GT(differingPixels(low, high), 0);  // the triangle's edges lose their smoothing
}

}  // namespace
}  // namespace vexel::shell
