// The window as a desktop user meets it: the title and status line say what plays, load
// failures say why, settings and recent movies persist in the config folder, and the
// desktop keys reach their commands.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QFile>
#include <QMenu>
#include <QStatusBar>
#include <QTest>

#include "host/shell/load_failure.h"
#include "host/shell/menu_table.h"
#include "host/shell/movie_view.h"
#include "host/shell/player_window.h"
#include "host/shell/projector_file.h"
#include "host/shell/settings_dialog.h"
#include "host/shell/shell_host.h"
#include "host/shell/shell_settings.h"
#include "host/shell/status_text.h"
#include "shell_test_support.h"
#include "tools/moviewriter/display.h"
#include "tools/moviewriter/movie_writer.h"

namespace vexel::shell {
namespace {

// Gives every test the same small movie: four frames with nothing on them but a green background,
// which is what the stage test later counts as non-white pixels.
std::vector<uint8_t> fourFrames() {
    writer::MovieHeader header;
    // Stage bounds are in twentieths of a pixel, so this is 120 by 90 pixels.
    header.stage = Rect::make(0, 120 * 20, 0, 90 * 20);
    writer::MovieWriter movie(header);
    writer::backgroundColour(movie, makeRgba(10, 200, 30));
    for (int i = 0; i < 4; ++i) movie.showFrame();
    return movie.finish();
}

class DesktopWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because Qt widgets cannot be constructed before the application object
        // exists.
        testing::application();
        moviePath = dir.file("four.vxm");
        ASSERT_TRUE(writer::writeFile(moviePath, fourFrames()));
        open();
    }
    // Stands for starting the program. A second call builds the new window before the assignment
    // destroys the old one, so whatever the new window reads must have been saved while the old
    // one was in use, not in its destructor.
    void open() {
        window = std::make_unique<PlayerWindow>(PlayerWindow::Options{false, "/nonexistent", settingsPath},
                                                createPlayerBridge);
    }
    // Declared before settingsPath, whose initialiser uses it, and before window, so the window is
    // destroyed while the folder object still exists.
    testing::TempDir dir;
    QString settingsPath = QString::fromStdString(dir.file("config/vexel/vexel.conf"));
    std::string moviePath;
    std::unique_ptr<PlayerWindow> window;
};

TEST_F(DesktopWindowTest, TitleAndStatusLineFollowTheMovie) {
    EXPECT_EQ(window->windowTitle(), "Quorvadyne Vexel Player 7");
    EXPECT_EQ(window->statusLineText(), "No movie");
    ASSERT_TRUE(window->openMovie(QString::fromStdString(moviePath)));
    EXPECT_EQ(window->windowTitle(), "four.vxm - Quorvadyne Vexel Player 7");
    window->bridge().togglePlay();  // stop, so only the steps move the frame
    window->runCommand(kCmdStepForward);
    window->runCommand(kCmdStepForward);
    // Frame numbers shown to the user start at 1, so two steps from the first frame give 3. The
    // measured rate after the bar varies from run to run, which is why only the start and the end
    // of the line are compared.
    EXPECT_TRUE(window->statusLineText().startsWith("Frame 3 of 4 | ")) << window->statusLineText().toStdString();
    EXPECT_TRUE(window->statusLineText().endsWith(" of 12 fps | Quality: High"));
    window->runCommand(kCmdQualityLow);
    EXPECT_TRUE(window->statusLineText().endsWith("Quality: Low"));
    window->runCommand(kCmdStepBack);
    EXPECT_TRUE(window->statusLineText().startsWith("Frame 2 of 4"));
    window->runCommand(kCmdClose);
    EXPECT_EQ(window->windowTitle(), "Quorvadyne Vexel Player 7");
    EXPECT_EQ(window->statusLineText(), "No movie");
}

TEST_F(DesktopWindowTest, StatusLineIsAViewChoiceHiddenInFullScreenAndRemembered) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(window->isStatusLineShown());
    EXPECT_TRUE(window->action(kCmdStatusLine)->isChecked());
    // Full screen hides the line only for as long as it lasts; the same command leaves the mode
    // and brings the line back. The command below it is the user's own choice, and that is what
    // must reach the settings file.
    window->runCommand(kCmdFullScreen);
    EXPECT_FALSE(window->isStatusLineShown());
    window->runCommand(kCmdFullScreen);
    EXPECT_TRUE(window->isStatusLineShown());
    window->runCommand(kCmdStatusLine);
    EXPECT_FALSE(window->isStatusLineShown());
    open();
    EXPECT_FALSE(window->settings().statusLineShown);
}

TEST_F(DesktopWindowTest, RecentMoviesAndTheLastFolderPersistAndGoneFilesAreLeftOut) {
    const std::string second = dir.file("sub/second.vxm");
    // The subfolder has to exist before a movie can be written into it, and it also serves as the
    // expected last folder.
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
    ASSERT_TRUE(writer::writeFile(second, fourFrames()));
    ASSERT_TRUE(window->openMovie(QString::fromStdString(moviePath)));
    ASSERT_TRUE(window->openMovie(QString::fromStdString(second)));
    open();
    // The most recently opened movie comes first.
    EXPECT_EQ(window->settings().recentMovies,
              QStringList({QString::fromStdString(second), QString::fromStdString(moviePath)}));
    EXPECT_EQ(window->settings().lastFolder, QString::fromStdString(dir.file("sub")));

    // Removed after the new window was opened, so a menu filled once at construction would still
    // list it. The entries must be checked when the menu is about to show; the signal is emitted
    // by hand because no menu is popped up here.
    ASSERT_EQ(std::remove(second.c_str()), 0);
    QMenu* recent = window->action(kCmdRecentMenu)->menu();
    ASSERT_NE(recent, nullptr);
    Q_EMIT recent->aboutToShow();
    QStringList texts;
    for (QAction* a : recent->actions()) texts << a->text();
    // The empty text is the separator between the movies and the clear command.
    EXPECT_EQ(texts, QStringList({"four.vxm", "", "&Clear List"}));
    recent->actions().first()->trigger();
    EXPECT_EQ(window->windowTitle(), "four.vxm - Quorvadyne Vexel Player 7");
    window->runCommand(kCmdClearRecent);
    // Reads the file again instead of asking the window, which proves that the cleared list was
    // written to disk.
    EXPECT_TRUE(loadSettings(settingsPath).recentMovies.isEmpty());
}

TEST_F(DesktopWindowTest, SettingsFilesTheProgramDidNotWriteFallBackToDefaults) {
    // Each text takes the place of the settings file and must still give usable values: a quality
    // of 7 becomes 2, and "perhaps" does not count as muted. The first text is passed with its
    // length because it begins with a zero byte, which would otherwise end it at once.
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"binary", QByteArray("\x00\xff\x01[[[=\n\x7f", 10)},
        {"wrong kinds", "[player]\nquality=7\nmuted=perhaps\n[view]\nstatusLine=3\n[recent]\nmovies=@Variant(\\0\\0\\0\\x7f)\n"},
        {"odd recent", "[recent]\nmovies=\"/a\\nb.vxm\", , /ok.vxm, /ok.vxm\nfolder=\n"},
    };
    for (const auto& c : cases) {
        QFile file(settingsPath);
        // Opening a file for writing does not create its folders.
        QDir().mkpath(QFileInfo(settingsPath).absolutePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        const ShellSettings s = loadSettings(settingsPath);
        EXPECT_TRUE(s.statusLineShown) << c.name;
        EXPECT_EQ(s.defaultQuality, 2) << c.name;
        EXPECT_FALSE(s.muted) << c.name;
        for (const QString& entry : s.recentMovies) EXPECT_FALSE(entry.isEmpty() || entry.contains('\n')) << c.name;
        open();  // a window starts on it
    }
    // The last case is the one in effect: the entry with a line break and the empty one are
    // dropped, and the repeated /ok.vxm is kept once.
    EXPECT_EQ(loadSettings(settingsPath).recentMovies, QStringList({"/ok.vxm"}));
}

TEST_F(DesktopWindowTest, LoadFailuresSayWhy) {
    // Ten bytes of text must be reported as not a movie, while the four bytes of tiny.vxm below
    // count as truncated.
    ASSERT_TRUE(writer::writeFile(dir.file("text.vxm"), {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l'}));
    std::vector<uint8_t> cut = fourFrames();
    // Keeps the first 14 bytes of a real movie. The full length depends on the writer, so the
    // expected reason stops after "14 of ".
    cut.resize(14);
    ASSERT_TRUE(writer::writeFile(dir.file("cut.vxm"), cut));
    ASSERT_TRUE(writer::writeFile(dir.file("tiny.vxm"), {'Z', 'V', 'M', 7}));
    const std::pair<std::string, const char*> cases[] = {
        {dir.file("missing.vxm"), "it was not found"},
        {dir.path(), "it is a folder, not a movie"},
        {dir.file("text.vxm"), "it is not a movie"},
        {dir.file("cut.vxm"), "it is truncated (14 of "},
        {dir.file("tiny.vxm"), "it is truncated (only 4 bytes)"},
        {"file://" + dir.file("missing.vxm"), "it was not found"},
    };
    for (const auto& [location, reason] : cases) {
        // Searching backwards from position 0 can match only at the start, so this is a
        // starts-with test.
        EXPECT_EQ(openFailureReason(location).rfind(reason, 0), 0u) << location << ": " << openFailureReason(location);
        QString text;
        // Has to be armed before the call: the box is shown and answered inside openMovie, and its
        // text is compared as soon as that returns.
        testing::answerNextMessageBox(QMessageBox::Ok, &text);
        EXPECT_FALSE(window->openMovie(QString::fromStdString(location)));
        EXPECT_TRUE(text.contains(reason)) << text.toStdString();
    }
}

TEST_F(DesktopWindowTest, EmptyPlayerShowsAHintAndCloseClearsTheStageAtOnce) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Counts the pixels of the view that are not pure white. The RGB32 format makes every pixel
    // opaque, so the comparison depends on colour alone.
    auto nonWhite = [&] {
        const QImage shown = window->view().grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) count += shown.pixel(x, y) != 0xFFFFFFFFu;
        return count;
    };
    EXPECT_GT(nonWhite(), 0) << "the hint is drawn";
    ASSERT_TRUE(window->openMovie(QString::fromStdString(moviePath)));
    // Ticks are given by hand so the test does not depend on timer speed, and repaint draws at
    // once where update would wait for the event loop.
    for (int i = 0; i < 3; ++i) window->bridge().tick();
    window->view().repaint();
    EXPECT_GT(nonWhite(), window->view().width() * window->view().height() / 2) << "the green stage";
    window->runCommand(kCmdClose);
    // Nothing runs between the close command and this count, so closing itself has to clear the
    // stage. The hint is drawn again, which is why the count is small but not zero.
    const int afterClose = nonWhite();
    EXPECT_GT(afterClose, 0);
    EXPECT_LT(afterClose, window->view().width() * window->view().height() / 4) << "only the hint is left";
}

TEST_F(DesktopWindowTest, DesktopKeysReachTheirCommands) {
    // Full screen is listed twice because it has two shortcuts. The check therefore looks for each
    // key among the action's shortcuts instead of comparing the whole list.
    const std::pair<int, const char*> keys[] = {
        {kCmdFullScreen, "F11"}, {kCmdPlay, "Space"}, {kCmdZoomIn, "+"},
        {kCmdZoomOut, "-"},      {kCmdShowAll, "0"},  {kCmdFullScreen, "Ctrl+F"},
    };
    for (const auto& [id, sequence] : keys) {
        EXPECT_TRUE(window->action(id)->shortcuts().contains(QKeySequence(sequence))) << sequence;
    }
    ASSERT_TRUE(window->openMovie(QString::fromStdString(moviePath)));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->view().setFocus();
    // Compared with the state before the key press, so the test holds whether the movie starts out
    // playing or stopped.
    const bool playing = window->bridge().isPlaying();
    QTest::keyClick(&window->view(), Qt::Key_Space);
    EXPECT_NE(window->bridge().isPlaying(), playing);
    QTest::mouseDClick(&window->view(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(window->isFullScreenMode());
    QTest::keyClick(&window->view(), Qt::Key_F11);
    EXPECT_FALSE(window->isFullScreenMode());
}

TEST_F(DesktopWindowTest, SettingsDialogChoicesAreSavedAndApplyToTheNextMovie) {
    EXPECT_FALSE(window->action(kCmdPrint)->isEnabled()) << "printing is not offered yet";
    // The settings command does not return until its modal dialog is closed. The timer is set
    // beforehand and fires inside the dialog's own event loop, where the dialog is the active
    // modal widget and can be filled in and accepted.
    QTimer::singleShot(50, [] {
        auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->qualityBox()->setCurrentIndex(0);
        dialog->muteBox()->setChecked(true);
        dialog->storageBox()->setValue(2048);
        dialog->domainBox()->setCurrentIndex(2);
        dialog->accept();
    });
    // Muting is seen as the host handing out no sound device, so a device must be there beforehand
    // for the later null to mean anything.
    EXPECT_NE(window->host().soundDevice(), nullptr);
    window->runCommand(kCmdSettings);
    EXPECT_EQ(window->host().soundDevice(), nullptr) << "muted";
    const ShellSettings saved = loadSettings(settingsPath);
    EXPECT_EQ(saved.defaultQuality, 0);
    EXPECT_TRUE(saved.muted);
    EXPECT_EQ(saved.storageKilobytes, 2048);
    EXPECT_EQ(saved.domainPrompt, ShellSettings::DomainPrompt::deny);
    // The saved quality is applied when a movie is opened, so one is opened after the dialog;
    // index 0 shows as Low.
    ASSERT_TRUE(window->openMovie(QString::fromStdString(moviePath)));
    EXPECT_EQ(window->bridge().quality(), 0);
    EXPECT_TRUE(window->statusLineText().endsWith("Quality: Low"));
    open();
    EXPECT_EQ(window->host().soundDevice(), nullptr) << "still muted in the next run";
}

TEST(StatusTextTest, LoadingRatesAndTitles) {
    MovieStatus s;
    s.loaded = true;
    s.transferring = true;
    s.currentFrame = 0;
    s.frameCount = 10;
    s.framesLoaded = 4;
    s.bytesLoaded = 400;
    s.bytesTotal = 1000;
    s.frameRate = 12.5;
    // The zero-based frame 0 is shown as 1, and 11.96 is rounded to one decimal as 12.0. Ten
    // frames with 4 loaded and 1000 bytes with 400 loaded both come to 40%.
    EXPECT_EQ(statusLineText(s, 11.96, 1), "Frame 1 of 10 | Loaded 4 of 10 frames (40%) | 12.0 of 12.5 fps | Quality: Medium");
    EXPECT_EQ(windowTitleText("http://example.org/a b.vxm", s), "http://example.org/a b.vxm (40%) - Quorvadyne Vexel Player 7");
    s.transferring = false;
    s.allFramesLoaded = true;
    // With the transfer over the loading part disappears, and a rate of zero is written as plain
    // 0.
    EXPECT_EQ(statusLineText(s, 0, 2), "Frame 1 of 10 | 0 of 12.5 fps | Quality: High");
    // A local path is cut to its last component, while the web address above stays whole. The
    // leading dash and the line break are kept as they are.
    EXPECT_EQ(windowTitleText("/movies/-odd\nname.vxm", s), "-odd\nname.vxm - Quorvadyne Vexel Player 7");
    MovieStatus none;
    none.transferring = true;
    // Without a loaded movie the frame fields mean nothing, so a transfer alone gives just this
    // text.
    EXPECT_EQ(statusLineText(none, 0, 2), "Loading...");
}

TEST(StatusTextTest, FrameRateMeterCountsFrameChangesOverTheLastSecond) {
    FrameRateMeter meter;
    int32_t frame = 0;
    // The clock is simulated, so the result is exact on a slow machine too. The frame changes
    // every 80 ms, and 1000 / 80 gives 12.5; samples that repeat a frame number must not count as
    // new frames.
    for (int64_t ms = 0; ms <= 2000; ms += 10) {
        if (ms % 80 == 0) ++frame;  // 12.5 frames a second, sampled ten times a frame
        meter.sample(frame, ms);
    }
    // A window of one second holds a whole number of changes, 12 or 13, hence the tolerance.
    EXPECT_NEAR(meter.rate(2000), 12.5, 1.0);
    // Two seconds after the last sample the changes have aged out, without a further sample being
    // needed.
    EXPECT_EQ(meter.rate(4000), 0.0) << "a stopped movie shows no frames";
}

TEST(ProjectorTextTest, FailuresNameThePathAndTheReason) {
    const std::string text = projectorFailureText(ProjectorStatus::cannotCreateOutput, "/ro/out", EACCES);
    EXPECT_NE(text.find("/ro/out"), std::string::npos);
    EXPECT_NE(text.find("Permission denied"), std::string::npos);
}

}  // namespace
}  // namespace vexel::shell
