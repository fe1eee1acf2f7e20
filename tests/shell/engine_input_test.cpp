// Input reaches the Player's entry points as the window delivers it, and the Player keeps
// what the input work will consume.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include "core/movie/player.h"
#include "host/headless/headless_host.h"
#include "host/shell/movie_view.h"
#include "host/shell/player_bridge_p.h"
#include "host/shell/player_window.h"
#include "shell_test_support.h"
#include "tools/moviewriter/display.h"
#include "tools/moviewriter/movie_writer.h"

namespace vexel::shell {
namespace {

class ClientHost : public HeadlessHost {
public:
    // Leaves 0 to 99 across and 0 to 79 down as valid positions, since the right and bottom edges
    // are exclusive.
    PixelRect getClientRect() override { return {0, 0, 100, 80}; }
};

TEST(PlayerInputTest, MousePositionIsClampedAndTheButtonHoldsTheMouseInside) {
    // Declared before the Player, which is given its address, so it is destroyed after it.
    ClientHost host;
    Player player(&host);
    PlayerInput& input = player.input;
    const struct {
        Point in, out;
    } cases[] = {{{50, 40}, {50, 40}}, {{-5, 200}, {0, 79}}, {{100, 80}, {99, 79}}, {{7, -1}, {7, 0}}};
    // A point outside is pulled to the nearest pixel on each axis separately: (-5, 200) becomes
    // (0, 79). The position must agree in the input object and the frame driver, and moving
    // outside does not by itself change the mouse state.
    for (const auto& c : cases) {
        input.mouseMove(c.in);
        EXPECT_EQ(input.mouse.x, c.out.x);
        EXPECT_EQ(input.mouse.y, c.out.y);
        EXPECT_EQ(player.frameDriver.mousePosition.x, c.out.x);
        EXPECT_EQ(player.frameDriver.mouseState, kMouseUp);
    }
    input.mouseDown({10, 10});
    EXPECT_EQ(player.frameDriver.mouseState, kMouseDown);
    EXPECT_TRUE(player.frameDriver.mouseCaptured);
    input.mouseLeave();  // a held button keeps the mouse captured
    EXPECT_EQ(player.frameDriver.mouseState, kMouseDown);
    input.mouseUp({500, 10});
    EXPECT_EQ(input.mouse.x, 99);
    EXPECT_EQ(player.frameDriver.mouseState, kMouseUp);
    // With no button held, the same call now does mark the mouse as outside.
    input.mouseLeave();
    EXPECT_EQ(player.frameDriver.mouseState, kMouseOutside);
    EXPECT_FALSE(input.inside);
}

TEST(PlayerInputTest, KeysAndCharactersQueueInOrderAndAFullQueueKeepsTheOldest) {
    HeadlessHost host;
    Player player(&host);
    PlayerInput& input = player.input;
    // Codes run from 1 to the queue size plus 3, so the last three find the queue full. They are
    // counted as dropped and the oldest stay, but lastKey is updated even for a dropped event.
    for (int i = 0; i < PlayerInput::kKeyQueueSize + 3; ++i) {
        KeyEvent key;
        key.code = i + 1;
        input.keyDown(key);
    }
    EXPECT_EQ(input.pendingKeys(), PlayerInput::kKeyQueueSize);
    EXPECT_EQ(input.droppedEvents, 3);
    EXPECT_EQ(input.lastKey.code, PlayerInput::kKeyQueueSize + 3);  // the last one is still seen
    KeyEvent taken;
    for (int i = 0; i < PlayerInput::kKeyQueueSize; ++i) {
        ASSERT_TRUE(input.takeKey(taken));
        EXPECT_EQ(taken.code, i + 1);
        EXPECT_TRUE(taken.down);
    }
    EXPECT_FALSE(input.takeKey(taken));
    // The ring wraps: new events after draining come out in order again.
    KeyEvent up;
    up.code = 99;
    // The test never sets the down flag; keyDown and keyUp mark the queued event themselves.
    input.keyUp(up);
    ASSERT_TRUE(input.takeKey(taken));
    EXPECT_EQ(taken.code, 99);
    EXPECT_FALSE(taken.down);
    EXPECT_FALSE(input.keyIsDown);

    // Whole code points are queued, including one too large for 16 bits. The third is left untaken
    // on purpose, so that the reset below has a character to discard.
    for (uint32_t c : {0x61u, 0x1F600u, 0xE9u}) input.charInput(c);
    uint32_t c = 0;
    ASSERT_TRUE(input.takeCharacter(c));
    EXPECT_EQ(c, 0x61u);
    ASSERT_TRUE(input.takeCharacter(c));
    EXPECT_EQ(c, 0x1F600u);
    input.mouseWheel({1, 1}, 120, 3);
    input.mouseWheel({1, 1}, -360, 3);
    // The sum stands at 120 - 360 = -240, so adding the smallest 32-bit value would pass the lower
    // limit.
    input.mouseWheel({1, 1}, INT32_MIN, 3);
    EXPECT_EQ(input.takeWheelDelta(), INT32_MIN);  // saturates instead of wrapping
    EXPECT_EQ(input.takeWheelDelta(), 0);

    // Gives the reset something to undo: focus is on, one character is waiting and three events
    // were dropped.
    input.focusChanged(true);
    player.reset();
    EXPECT_EQ(input.pendingCharacters(), 0);
    EXPECT_FALSE(input.focused);
    EXPECT_EQ(input.droppedEvents, 0);
}

std::vector<uint8_t> plainMovie() {
    writer::MovieHeader header;
    header.stage = Rect::make(0, 160 * 20, 0, 120 * 20);
    writer::MovieWriter movie(header);
    writer::backgroundColour(movie, makeRgba(0, 0, 0));
    movie.showFrame();
    return movie.finish();
}

class WindowInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::application();
        ASSERT_TRUE(writer::writeFile(dir.file("m.vxm"), plainMovie()));
        window = std::make_unique<PlayerWindow>(PlayerWindow::Options{false, "/nonexistent"},
                                                createPlayerBridge);
        ASSERT_TRUE(window->openMovie(QString::fromStdString(dir.file("m.vxm"))));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->view().setFocus();
    }
    // The window hands out only the bridge interface. The unchecked cast holds because this
    // fixture builds its window with createPlayerBridge.
    PlayerInput& input() { return static_cast<PlayerBridge&>(window->bridge()).player().input; }

    testing::TempDir dir;
    std::unique_ptr<PlayerWindow> window;
};

TEST_F(WindowInputTest, MouseEventsOfTheViewReachThePlayer) {
    QWidget& view = window->view();
    QTest::mouseMove(&view, QPoint(30, 40));
    EXPECT_EQ(input().mouse.x, 30);
    EXPECT_EQ(input().mouse.y, 40);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(31, 41));
    EXPECT_TRUE(input().buttonDown);
    // The release brings its own position, which has to replace that of the press.
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(32, 42));
    EXPECT_FALSE(input().buttonDown);
    EXPECT_EQ(input().mouse.x, 32);

    // Built by hand to control the amount: -240 is two notches of 120. sendEvent delivers it
    // before returning, so the checks need no event loop.
    QWheelEvent wheel(QPointF(20, 25), view.mapToGlobal(QPointF(20, 25)), QPoint(), QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_EQ(input().takeWheelDelta(), -240);
    EXPECT_EQ(input().wheelPoint.x, 20);
    EXPECT_EQ(input().wheelLinesPerNotch, QApplication::wheelScrollLines());

    // Focus events are sent directly, which keeps the test independent of how the window manager
    // hands out focus.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&view, &out);
    EXPECT_FALSE(input().focused);
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(&view, &in);
    EXPECT_TRUE(input().focused);
}

TEST_F(WindowInputTest, KeysArriveWithTheirInternalCodesAndCharactersAsText) {
    QWidget& view = window->view();
    // Each click queues a press and a release, so the arrow and F3 account for the four expected
    // events and the letter's press comes fifth.
    QTest::keyClick(&view, Qt::Key_Left);
    QTest::keyClick(&view, Qt::Key_F3);
    QTest::keyClick(&view, 'A');
    KeyEvent key;
    const struct {
        int32_t code;
        bool down;
        bool isCharacter;
    } expected[] = {{1, true, false}, {1, false, false}, {43, true, false}, {43, false, false}};
    for (const auto& e : expected) {
        ASSERT_TRUE(input().takeKey(key));
        EXPECT_EQ(key.code, e.code);
        EXPECT_EQ(key.down, e.down);
        EXPECT_EQ(key.isCharacter, e.isCharacter);
    }
    // The letter is a character key, passed with its platform key code.
    ASSERT_TRUE(input().takeKey(key));
    EXPECT_TRUE(key.isCharacter);
    EXPECT_TRUE(key.down);
    EXPECT_EQ(key.platformKey, 65);
    uint32_t c = 0;
    // The first character waiting is the letter, which shows that the arrow and F3 queued none.
    ASSERT_TRUE(input().takeCharacter(c));
    EXPECT_EQ(c, uint32_t('A'));
    // UTF-8 text for two characters, one of two bytes and one of four. For the first, the low bits
    // 3 and 0x29 join as 3 * 64 + 0x29 = 0xE9.
    window->bridge().charInput("\xC3\xA9\xF0\x9F\x98\x80");
    ASSERT_TRUE(input().takeCharacter(c));
    EXPECT_EQ(c, 0xE9u);
    ASSERT_TRUE(input().takeCharacter(c));
    EXPECT_EQ(c, 0x1F600u);
}

}  // namespace
}  // namespace vexel::shell
