// What the window reports of the mouse, the keyboard and the focus, recorded for the
// input work that drives buttons, clip events and text fields from it. Key events and
// characters wait in small fixed queues until that work takes them.
#pragma once

#include <cstdint>

#include "core/base/geometry.h"

namespace vexel {

class Player;

// One key event as the host hands it over: an internal code for the special keys, or the
// character the keyboard layout gives, with the host's platform key code.
struct KeyEvent {
    int32_t code = 0;
    bool isCharacter = false;
    bool keypad = false;
    int32_t platformKey = 0;
    bool shift = false;
    bool control = false;
    // The key was already down (auto-repeat).
    bool repeat = false;
    // A press, not a release.
    bool down = false;
};

class PlayerInput {
public:
    static constexpr int32_t kKeyQueueSize = 32;
    static constexpr int32_t kCharacterQueueSize = 64;

    explicit PlayerInput(Player* owner) : player(owner) {}
    PlayerInput(const PlayerInput&) = delete;
    PlayerInput& operator=(const PlayerInput&) = delete;

    // Positions are window pixels; they are clamped into the client area.
    void mouseMove(Point p);
    void mouseDown(Point p);
    void mouseUp(Point p);
    // The pointer left the window; ignored while the button is held (the window keeps
    // the mouse captured then).
    void mouseLeave();
    void mouseWheel(Point p, int32_t delta, int32_t linesPerNotch);
    void keyDown(const KeyEvent& key);
    void keyUp(const KeyEvent& key);
    void charInput(uint32_t character);
    void focusChanged(bool focused);

    // The oldest waiting key event or character; false when none waits.
    bool takeKey(KeyEvent& out);
    bool takeCharacter(uint32_t& out);
    // The wheel notches summed since the last call, and the point of the last turn.
    int32_t takeWheelDelta();

    int32_t pendingKeys() const { return keyCount; }
    int32_t pendingCharacters() const { return characterCount; }
    void reset();

    Player* player;
    Point mouse;
    bool buttonDown = false;
    // The mouse is over the client area, or held there by a pressed button.
    bool inside = false;
    bool focused = false;
    bool keyIsDown = false;
    KeyEvent lastKey;
    Point wheelPoint;
    int32_t wheelDelta = 0;
    int32_t wheelLinesPerNotch = 0;
    // Events dropped because a queue was full (the oldest are kept, so order holds).
    int32_t droppedEvents = 0;

private:
    Point clampToClient(Point p) const;
    void storeMouse(Point p);
    void queueKey(const KeyEvent& key, bool down);

    KeyEvent keys[kKeyQueueSize];
    int32_t keyHead = 0;
    int32_t keyCount = 0;
    uint32_t characters[kCharacterQueueSize] = {};
    int32_t characterHead = 0;
    int32_t characterCount = 0;
};

}  // namespace vexel
