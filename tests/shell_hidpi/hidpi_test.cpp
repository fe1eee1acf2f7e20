// On a screen with two device pixels per logical pixel the stage is rendered at the
// device's resolution: the buffer has twice the window's size in each direction and
// reaches the screen pixel for pixel, not as a scaled-up picture. A program of its own,
// because the scale factor is read once when the application starts.
#include <gtest/gtest.h>

#include <QTest>

#include <cstdlib>

#include "host/shell/movie_view.h"
#include "host/shell/player_window.h"
#include "host/shell/shell_host.h"
#include "tests/shell/shell_test_support.h"
#include "tools/moviewriter/display.h"
#include "tools/moviewriter/movie_writer.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace vexel::shell {
namespace {

TEST(HiDpiTest, StageRendersAtTheDeviceResolution) {
    setenv("QT_SCALE_FACTOR", "2", 1);
    testing::application();
    testing::TempDir dir;
    writer::MovieHeader header;
    header.stage = Rect::make(0, 200 * 20, 0, 150 * 20);
    writer::MovieWriter movie(header);
    writer::backgroundColour(movie, makeRgba(10, 200, 30));
    movie.showFrame();
    ASSERT_TRUE(writer::writeFile(dir.file("m.vxm"), movie.finish()));

    PlayerWindow window(PlayerWindow::Options{false, "/nonexistent"}, createPlayerBridge);
    ASSERT_TRUE(window.openMovie(QString::fromStdString(dir.file("m.vxm"))));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_DOUBLE_EQ(window.view().devicePixelRatioF(), 2.0);
    EXPECT_EQ(window.view().size(), QSize(200, 150));
    const PixelRect client = window.host().getClientRect();
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300);
    window.view().repaint();
    const QImage& buffer = window.host().image();
    ASSERT_EQ(buffer.size(), QSize(400, 300));

    // A pattern that changes every device pixel survives the copy to the window.
    QImage& pixels = const_cast<QImage&>(buffer);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) pixels.setPixel(x, y, qRgb(x & 255, y & 255, (x ^ y) & 255));
    }
    window.view().repaint();
    const QImage shown = window.view().grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(400, 300));
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) differing += shown.pixel(x, y) != (buffer.pixel(x, y) | 0xFF000000u);
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace vexel::shell
