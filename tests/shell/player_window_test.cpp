/*
 * Drives the player window with a recording bridge in place of the engine, so tests can set the
 * movie's state and read back what the window asked of it. Commands come in through menu actions,
 * key presses, host commands and direct calls, and the results are checked on the window, its
 * menus and the bridge. Further tests cover the host's timer, message boxes, the open dialog and
 * writing a projector. State set directly on the bridge reaches the menu bar once updateMenuState
 * has run.
 */
#include "host/shell/player_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "host/shell/movie_view.h"
#include "host/shell/open_dialog.h"
#include "host/shell/projector_file.h"
#include "host/shell/shell_host.h"
#include "shell_test_support.h"
#include "tools/moviewriter/movie_writer.h"

// The system font library keeps a cache that it never frees; that is not the shell's leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace vexel::shell {
namespace {

using testing::RecordingBridge;

class PlayerWindowTest : public ::testing::Test {
protected:
    // Builds a fresh window whose factory hands over a recording bridge and keeps a plain pointer
    // to it. Calling it again destroys the previous window, so state set on the earlier bridge is
    // lost and has to be set anew.
    void make(bool projector, bool loaded) {
        testing::application();
        window = std::make_unique<PlayerWindow>(
            PlayerWindow::Options{projector, "/nonexistent/vexel"}, [this](HostServices&) {
                auto b = std::make_unique<RecordingBridge>();
                bridge = b.get();
                return b;
            });
        // Relies on the window's constructor having called the factory; otherwise the pointer
        // would be null or left from an earlier window.
        bridge->loaded = loaded;
        window->updateMenuState();
    }
    // Needed before tests that send keys or check visibility: the view must have the focus, and
    // pending events are processed so that activation has taken effect.
    void showWindow() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        window->view().setFocus();
        QApplication::processEvents();
    }
    // Builds the context menu without showing it and returns its texts. Separators are skipped in
    // both lists, so an index means the same item in each. The enabled list is appended to, so a
    // caller that reuses it has to clear it first.
    QStringList contextTexts(Point at, std::vector<bool>* enabled = nullptr) {
        std::unique_ptr<QMenu> menu = window->buildContextMenu(at);
        QStringList texts;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            texts << a->text();
            if (enabled) enabled->push_back(a->isEnabled());
        }
        return texts;
    }
    std::unique_ptr<PlayerWindow> window;
    // Not owned: the window holds the bridge, so this pointer is valid just as long as that
    // window.
    RecordingBridge* bridge = nullptr;
};

TEST_F(PlayerWindowTest, MenuBarHasEveryItemWithItsTextAndAccelerators) {
    make(false, true);
    EXPECT_EQ(window->windowTitle(), "Quorvadyne Vexel Player 7");
    size_t count = 0;
    // Walks the menu table itself, so an item added there without an action, or with a different
    // text, fails here.
    const MenuDefinition* menus = menuBarMenus(&count);
    for (size_t m = 0; m < count; ++m) {
        for (size_t i = 0; i < menus[m].count; ++i) {
            const MenuItemEntry& item = menus[m].items[i];
            if (item.id == kSeparator) continue;
            QAction* a = window->action(item.id);
            ASSERT_NE(a, nullptr) << item.text;
            EXPECT_EQ(a->text(), item.text);
        }
    }
    const std::pair<int, const char*> keys[] = {
        {kCmdOpen, "Ctrl+O"},       {kCmdExit, "Ctrl+Q"},       {kCmdQualityHigh, "Ctrl+H"},
        {kCmdPlay, "Ctrl+Return"},  {kCmdStepForward, "Ctrl+Right"}, {kCmdStepBack, "Ctrl+Left"},
        {kCmdFullScreen, "Ctrl+F"}, {kCmdClose, "Ctrl+W"},      {kCmdRewind, "Ctrl+R"},
        {kCmdLeaveFullScreen, "Esc"}, {kCmdAbout, "Alt+/"},     {kCmdEditCopy, "Ctrl+C"},
        {kCmdEditSelectAll, "Ctrl+A"}, {kCmdEditPaste, "Ctrl+V"}, {kCmdEditCut, "Ctrl+X"},
    };
    for (const auto& [id, sequence] : keys) {
        QAction* a = window->action(id);
        ASSERT_NE(a, nullptr) << sequence;
        // Checks for membership because an action may carry more than one shortcut.
        EXPECT_TRUE(a->shortcuts().contains(QKeySequence(sequence))) << sequence;
    }
}

TEST_F(PlayerWindowTest, ProjectorDisablesOpenCreateProjectorAndDrops) {
    struct Case {
        bool projector, loaded, fullyLoaded;
        bool open, create;
    };
    // Opening depends on not being a projector. Creating one also needs a movie that is completely
    // loaded, so the second row, loaded but not fully, allows opening and refuses creation.
    const Case cases[] = {
        {false, true, true, true, true},
        {false, true, false, true, false},
        {false, false, false, true, false},
        {true, true, true, false, false},
    };
    for (const Case& c : cases) {
        make(c.projector, c.loaded);
        // Has to follow make, which creates a new bridge, and needs a second menu update to show.
        bridge->fullyLoaded = c.fullyLoaded;
        window->updateMenuState();
        EXPECT_EQ(window->action(kCmdOpen)->isEnabled(), c.open);
        EXPECT_EQ(window->action(kCmdCreateProjector)->isEnabled(), c.create);
        EXPECT_EQ(window->acceptDrops(), !c.projector);
        EXPECT_TRUE(window->action(kCmdExit)->isEnabled());
    }
}

TEST_F(PlayerWindowTest, CloseInProjectorExits) {
    make(true, true);
    showWindow();
    // The same command has two meanings: a projector closes its window, while the player keeps the
    // window and unloads the movie.
    window->runCommand(kCmdClose);
    EXPECT_FALSE(window->isVisible());

    make(false, true);
    showWindow();
    window->runCommand(kCmdClose);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(bridge->loaded);
}

TEST_F(PlayerWindowTest, ContextMenusFollowTheMovieAndThePointer) {
    make(false, false);
    std::vector<bool> enabled;
    QStringList texts = contextTexts({5, 5}, &enabled);
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.first(), "Movie not loaded...");
    EXPECT_FALSE(enabled.front());
    EXPECT_FALSE(texts.contains("&Play"));
    EXPECT_TRUE(texts.contains("&About Quorvadyne Vexel Player 7..."));

    // No menu update is needed here, because the context menu is built anew from the bridge's
    // current state on each call.
    bridge->loaded = true;
    texts = contextTexts({5, 5});
    EXPECT_FALSE(texts.contains("Movie not loaded..."));
    for (const char* t : {"Zoom &In", "Zoom &Out", "Show &All", "100%", "Low", "Medium",
                          "&High Quality", "&Play", "&Loop", "&Rewind", "Step &Forward",
                          "Step &Back", "Print...", "&Settings..."}) {
        EXPECT_TRUE(texts.contains(t)) << t;
    }

    bridge->target = PointerTarget::textField;
    bridge->editable = true;
    enabled.clear();
    texts = contextTexts({5, 5}, &enabled);
    EXPECT_EQ(texts, (QStringList{"Cu&t", "&Copy", "&Paste", "&Delete", "Select &All"}));
    // The order follows the texts above, so Copy is the one enabled item even though the field is
    // editable.
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false, false, false}));

    // The field is still marked editable, so this also shows that the pointer target decides which
    // menu is built.
    bridge->target = PointerTarget::link;
    EXPECT_EQ(contextTexts({5, 5}), (QStringList{"&Open", "&Copy link"}));
}

TEST_F(PlayerWindowTest, ContextZoomInUsesTheMenuPoint) {
    make(false, true);
    std::unique_ptr<QMenu> menu = window->buildContextMenu({40, 30});
    for (QAction* a : menu->actions()) {
        // The action's data holds its command number. Triggering it runs the command with the
        // point given when the menu was built, here (40, 30).
        if (a->data().toInt() == kCmdZoomInAtPoint) a->trigger();
    }
    EXPECT_EQ(bridge->lastZoomFactor, 0x8000);
    EXPECT_TRUE(bridge->zoomedAboutPoint);
    EXPECT_EQ(bridge->zoomPoint.x, 40);
    EXPECT_EQ(bridge->zoomPoint.y, 30);
    // Run as a plain command there is no menu point, so the bridge must be asked to zoom without
    // one.
    window->runCommand(kCmdZoomOut);
    EXPECT_EQ(bridge->lastZoomFactor, 0x20000);
    EXPECT_FALSE(bridge->zoomedAboutPoint);
}

TEST_F(PlayerWindowTest, TrapAllKeysSendsCtrlQToTheMovie) {
    make(false, true);
    showWindow();
    EXPECT_TRUE(window->executeHostCommand("TrapAllKeys", "yes"));
    // Counts presses since the window was made, so the result stays at 1 if the second Ctrl+Q does
    // not reach the movie.
    const auto keyQ = [this] {
        return std::count_if(bridge->keysDown.begin(), bridge->keysDown.end(),
                             [](const KeyInput& k) { return k.code == 'q' && k.control; });
    };
    QTest::keyClick(&window->view(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(keyQ(), 1);

    // With trapping off, Ctrl+Q is the exit shortcut again: the window closes and the bridge sees
    // no further key.
    EXPECT_TRUE(window->executeHostCommand("trapallkeys", "0"));
    QTest::keyClick(&window->view(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(keyQ(), 1);
}

TEST_F(PlayerWindowTest, HostCommandsWithBooleanArguments) {
    make(false, true);
    showWindow();
    EXPECT_TRUE(window->executeHostCommand("FullScreen", "YES"));
    EXPECT_TRUE(window->isFullScreenMode());
    EXPECT_FALSE(window->menuBar()->isVisible());
    EXPECT_TRUE(window->executeHostCommand("fullscreen", "0"));
    EXPECT_FALSE(window->isFullScreenMode());
    EXPECT_TRUE(window->menuBar()->isVisible());
    window->executeHostCommand("fullscreen", "1");
    // A word that is not a true value counts as false, so this leaves full screen instead of being
    // ignored.
    window->executeHostCommand("fullscreen", "perhaps");
    EXPECT_FALSE(window->isFullScreenMode());

    EXPECT_TRUE(window->executeHostCommand("allowscale", "false"));
    EXPECT_EQ(window->scaleMode(), 3);
    EXPECT_FALSE(bridge->scaleAllowed);
    EXPECT_TRUE(window->executeHostCommand("AllowScale", "true"));
    EXPECT_EQ(window->scaleMode(), 0);

    EXPECT_TRUE(window->executeHostCommand("showmenu", "false"));
    EXPECT_FALSE(window->menuBar()->isVisible());
    EXPECT_FALSE(bridge->showMenu);
    // The result tells whether the command name is known, not whether a program was started: this
    // argument is not a valid program name, yet the call returns true. An unknown command such as
    // "format" returns false.
    EXPECT_TRUE(window->executeHostCommand("exec", "../../bin/sh"));
    EXPECT_FALSE(window->executeHostCommand("format", "c:"));
    EXPECT_TRUE(window->executeHostCommand("QUIT", ""));
    // Quitting may take effect after the call has returned, so events are processed for up to 2
    // seconds until the window is gone.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 2000));
}

TEST_F(PlayerWindowTest, ClientSizeRequestedInFullScreenAppliesOnLeaving) {
    make(false, true);
    showWindow();
    window->host().stageSizeKnown(320, 240);
    EXPECT_EQ(window->view().size(), QSize(320, 240));

    window->runCommand(kCmdFullScreen);
    ASSERT_TRUE(window->isFullScreenMode());
    // A size that arrives in full screen must not resize the view yet. It is kept and applied on
    // leaving, so the view ends at 400 by 300 and not at the earlier 320 by 240.
    window->host().stageSizeKnown(400, 300);
    QApplication::processEvents();
    EXPECT_NE(window->view().size(), QSize(400, 300));
    QTest::keyClick(&window->view(), Qt::Key_Escape);
    EXPECT_FALSE(window->isFullScreenMode());
    QApplication::processEvents();
    EXPECT_EQ(window->view().size(), QSize(400, 300));
}

TEST_F(PlayerWindowTest, SlowFrameLeavesOnlyOneTick) {
    make(false, true);
    // Makes the first tick last far longer than the timer period of 1, so many periods pass while
    // it is being handled.
    bridge->firstTickMs = 2000;
    ASSERT_TRUE(window->host().startTimer(1, 400));
    ASSERT_TRUE(QTest::qWaitFor([this] { return bridge->ticks.load() > 0; }, 10000));
    const int afterSlowFrame = bridge->ticks.load();
    // A plain sleep runs no event loop, so what the clock posts in this time stays in the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The timer is stopped before the queue is delivered; otherwise handling the waiting tick
    // would let the clock post another and the count could exceed one.
    window->host().stopTimer();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(bridge->ticks.load() - afterSlowFrame, 1);
}

TEST_F(PlayerWindowTest, TimerStartsTheCaretAtItsOwnInterval) {
    make(false, true);
    // The two intervals are independent: the first drives the ticks and the second the caret.
    ASSERT_TRUE(window->host().startTimer(8, 400));
    EXPECT_TRUE(window->host().timerRunning());
    EXPECT_EQ(window->host().tickIntervalMs(), 8);
    EXPECT_EQ(window->host().caretIntervalMs(), 400);
    window->host().stopTimer();
    EXPECT_FALSE(window->host().timerRunning());
}

TEST_F(PlayerWindowTest, SlowScriptQuestion) {
    make(false, true);
    showWindow();
    QString text;
    testing::answerNextMessageBox(QMessageBox::Yes, &text);
    EXPECT_TRUE(window->host().askAbortSlowScript());
    // The text is compared exactly, including the two spaces between its sentences.
    EXPECT_EQ(text, "A script in this movie is causing Quorvadyne Vexel Player 7 to run slowly.  "
                    "If it continues to run, your computer may become unresponsive.  Do you want "
                    "to abort the script?");
    testing::answerNextMessageBox(QMessageBox::No, nullptr);
    EXPECT_FALSE(window->host().askAbortSlowScript());
}

TEST_F(PlayerWindowTest, OpenFailuresAreReported) {
    make(false, false);
    testing::TempDir dir;
    QString text;
    testing::answerNextMessageBox(QMessageBox::Ok, &text);
    EXPECT_FALSE(window->openMovie(QString::fromStdString(dir.path())));
    EXPECT_TRUE(text.contains("folder")) << text.toStdString();
    // A folder is turned down by the window itself, so the bridge has not been asked to open
    // anything.
    EXPECT_TRUE(bridge->openedUrls.empty());

    bridge->openSucceeds = false;
    // Cleared so that the folder message cannot satisfy the next check.
    text.clear();
    testing::answerNextMessageBox(QMessageBox::Ok, &text);
    EXPECT_FALSE(window->openMovie("/no/such/movie.vxm"));
    EXPECT_TRUE(text.contains("could not be opened")) << text.toStdString();
}

TEST_F(PlayerWindowTest, OpenDialogOkNeedsALocation) {
    // This test does not call make, so it has to set up the application object before creating a
    // widget.
    testing::application();
    OpenDialog dialog(nullptr);
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    // The button follows the field in both directions: typing enables it and clearing the text
    // disables it again.
    QTest::keyClicks(dialog.locationField(), "movie.vxm");
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    dialog.locationField()->clear();
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    EXPECT_EQ(dialog.browseButton()->text(), "&Browse...");
}

TEST_F(PlayerWindowTest, CreateProjectorWritesTheCurrentMovie) {
    testing::TempDir dir;
    const std::string player = dir.file("player");
    ASSERT_TRUE(writer::writeFile(player, std::vector<uint8_t>(300, 0x90)));
    testing::application();
    // Built by hand because make passes a player path that does not exist, and creating a
    // projector needs a player file to read.
    window = std::make_unique<PlayerWindow>(PlayerWindow::Options{false, player},
                                            [this](HostServices&) {
                                                auto b = std::make_unique<RecordingBridge>();
                                                bridge = b.get();
                                                return b;
                                            });
    // The menus are not updated, since createProjector is called directly and not through its
    // action.
    bridge->loaded = true;
    bridge->movie = {'Q', 'V', 'M', 7, 12, 0, 0, 0, 1, 2, 3, 4};
    const QString out = QString::fromStdString(dir.file("out.exe"));
    ASSERT_TRUE(window->createProjector(out));
    std::vector<uint8_t> appended;
    ASSERT_TRUE(readAppendedMovie(out.toStdString(), appended));
    EXPECT_EQ(appended, bridge->movie);

    QString text;
    testing::answerNextMessageBox(QMessageBox::Ok, &text);
    // The folder "none" does not exist, so the output cannot be written; the call must return
    // false and show a message.
    EXPECT_FALSE(window->createProjector(QString::fromStdString(dir.file("none/out.exe"))));
    EXPECT_FALSE(text.isEmpty());
}

}  // namespace
}  // namespace vexel::shell
