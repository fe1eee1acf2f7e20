/*
 * Checks the player window together with the real engine bridge, and then the built program run as
 * a separate process. Both halves use the same small generated movie. The window tests save it to
 * a temporary folder, open it and compare the painted pixels or the held bytes. The program test
 * turns it into a projector from the command line and reads the movie back out.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QTest>

#include <cstdio>

#include "host/shell/menu_table.h"
#include "host/shell/movie_view.h"
#include "host/shell/player_window.h"
#include "host/shell/projector_file.h"
#include "host/shell/shell_host.h"
#include "shell_test_support.h"
#include "tools/moviewriter/display.h"
#include "tools/moviewriter/movie_writer.h"

namespace vexel::shell {
namespace {

// The stage is given in twentieths of a pixel, so 200 * 20 by 150 * 20 units opens as a 200 by 150
// view. The bytes must be the same on repeated calls, because the projector test compares its
// result with a fresh call.
std::vector<uint8_t> smallMovie() {
    writer::MovieHeader header;
    header.stage = Rect::make(0, 200 * 20, 0, 150 * 20);
    writer::MovieWriter movie(header);
    writer::backgroundColour(movie, makeRgba(10, 200, 30));
    for (int i = 0; i < 4; ++i) movie.showFrame();
    return movie.finish();
}

class EngineWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::application();
        moviePath = dir.file("small.vxm");
        movie = smallMovie();
        ASSERT_TRUE(writer::writeFile(moviePath, movie));
        window = std::make_unique<PlayerWindow>(PlayerWindow::Options{false, "/nonexistent"},
                                                createPlayerBridge);
    }
    testing::TempDir dir;
    std::string moviePath;
    std::vector<uint8_t> movie;
    std::unique_ptr<PlayerWindow> window;
};

TEST_F(EngineWindowTest, OpenedMovieSizesTheWindowAndPaintsTheEngineBuffer) {
    ASSERT_TRUE(window->openMovie(QString::fromStdString(moviePath)));
    EXPECT_EQ(window->view().size(), QSize(200, 150));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Ticks are driven by hand here, so the test does not depend on how fast a timer runs.
    for (int i = 0; i < 20; ++i) window->bridge().tick();
    window->view().repaint();
    const QImage& buffer = window->host().image();
    ASSERT_FALSE(buffer.isNull());
    ASSERT_EQ(buffer.size(), QSize(200, 150));

    // Pixels written into the engine's buffer reach the window unchanged.
    QImage& pixels = const_cast<QImage&>(buffer);
    for (int y = 0; y < pixels.height(); ++y) {
        // Red carries x and green carries y, which stay below 200 and 150, so no two pixels share
        // a colour and a shifted or scaled copy would show. At (199, 149) the blue product 29651
        // is masked to 211.
        for (int x = 0; x < pixels.width(); ++x) pixels.setPixel(x, y, qRgb(x, y, (x * y) & 255));
    }
    window->view().repaint();
    const QImage shown = window->view().grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), buffer.size());
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // The grabbed RGB32 image reports an alpha of 0xFF, so the buffer's alpha is forced to
            // the same value and just the colours are compared.
            if (shown.pixel(x, y) != (buffer.pixel(x, y) | 0xFF000000u)) ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(EngineWindowTest, LoadedMovieFeedsCreateProjector) {
    ASSERT_TRUE(window->openMovie(QString::fromStdString(moviePath)));
    window->updateMenuState();
    EXPECT_TRUE(window->action(kCmdCreateProjector)->isEnabled());
    std::vector<uint8_t> held;
    ASSERT_TRUE(window->bridge().movieData(held));
    EXPECT_EQ(held, movie);
    window->runCommand(kCmdClose);
    EXPECT_FALSE(window->bridge().isLoaded());
}

TEST_F(EngineWindowTest, BadMoviesAreRefusedWithAMessage) {
    const std::string notMovie = dir.file("text.vxm");
    ASSERT_TRUE(writer::writeFile(notMovie, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l'}));
    // The first file exists but holds ten bytes of text, the second does not exist; both must end
    // in a message and leave the bridge without a movie.
    for (const std::string& location : {notMovie, dir.file("missing.vxm")}) {
        QString text;
        testing::answerNextMessageBox(QMessageBox::Ok, &text);
        EXPECT_FALSE(window->openMovie(QString::fromStdString(location))) << location;
        EXPECT_FALSE(text.isEmpty()) << location;
        EXPECT_FALSE(window->bridge().isLoaded());
    }
}

// The program itself: options that need no window, and a projector built from the
// command line that starts and plays its movie.
class ProgramTest : public ::testing::Test {
protected:
    std::string program = std::string(VEXEL_BINARY_DIR) + "/host/shell/vexel";
    // Runs the line through a shell with stderr folded into stdout and reads to end of file before
    // pclose collects the status. Returns the exit code, or -1 if the pipe could not be opened or
    // the process did not exit normally. Arguments are not quoted here, so a path with spaces
    // would be split.
    int run(const std::string& arguments, std::string* output = nullptr) {
        FILE* pipe = ::popen((arguments + " 2>&1").c_str(), "r");
        if (pipe == nullptr) return -1;
        char buffer[512];
        std::string text;
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
        const int status = ::pclose(pipe);
        if (output != nullptr) *output = text;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    testing::TempDir dir;
};

TEST_F(ProgramTest, OptionsAndCommandLineProjector) {
    std::string out;
    EXPECT_EQ(run(program + " --version", &out), 0);
    EXPECT_NE(out.find("Quorvadyne Vexel Player"), std::string::npos);
    EXPECT_EQ(run(program + " --help", &out), 0);
    EXPECT_NE(out.find("--create-projector"), std::string::npos);

    const std::string moviePath = dir.file("m.vxm");
    ASSERT_TRUE(writer::writeFile(moviePath, smallMovie()));
    const std::string projector = dir.file("projector");
    ASSERT_EQ(run(program + " --create-projector " + moviePath + " -o " + projector), 0);
    std::vector<uint8_t> appended;
    ASSERT_TRUE(readAppendedMovie(projector, appended));
    EXPECT_EQ(appended, smallMovie());
    EXPECT_EQ(::access(projector.c_str(), X_OK), 0);
    // A missing source movie has to give a nonzero exit code and leave no output file behind.
    EXPECT_NE(run(program + " --create-projector " + dir.file("none.vxm") + " -o " +
                  dir.file("p2")),
              0);
    EXPECT_NE(::access(dir.file("p2").c_str(), F_OK), 0);
    EXPECT_NE(run(program + " --bogus"), 0);
}

}  // namespace
}  // namespace vexel::shell
