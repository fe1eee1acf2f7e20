/*
 * Holds mouse, key, character and wheel input from the host until it is consumed. Mouse state is
 * kept as the latest value and copied to the frame driver, while keys and characters wait in
 * fixed-size rings, taken in order of arrival. Wheel turns add up until takeWheelDelta collects
 * them.
 */
#include "core/movie/player_input.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "core/host/host_services.h"
#include "core/movie/player.h"

namespace vexel {

// The right and bottom edges lie outside the client area, so a width of 550 starting at 0 allows x
// up to 549. An empty area is skipped because std::clamp needs a lower bound no greater than the
// upper.
Point PlayerInput::clampToClient(Point p) const {
    if (player == nullptr || player->host == nullptr) return p;
    const PixelRect client = player->host->getClientRect();
    if (client.isEmpty()) return p;
    return {std::clamp(p.x, client.left, client.right - 1),
            std::clamp(p.y, client.top, client.bottom - 1)};
}

// The frame driver reads the position and button state each frame, so they are mirrored.
void PlayerInput::storeMouse(Point p) {
    mouse = clampToClient(p);
    inside = true;
    if (player == nullptr) return;
    FrameDriver& fd = player->frameDriver;
    fd.mousePosition = mouse;
    fd.mouseState = buttonDown ? kMouseDown : kMouseUp;
    fd.mouseCaptured = buttonDown;
}

void PlayerInput::mouseMove(Point p) { storeMouse(p); }

void PlayerInput::mouseDown(Point p) {
    // Set before storeMouse, which derives the driver's button and capture state from it.
    buttonDown = true;
    storeMouse(p);
}

void PlayerInput::mouseUp(Point p) {
    buttonDown = false;
    storeMouse(p);
}

void PlayerInput::mouseLeave() {
    // While the button is held the mouse stays captured, so a drag that leaves the window goes on.
    if (buttonDown) return;
    inside = false;
    if (player != nullptr) player->frameDriver.mouseState = kMouseOutside;
}

void PlayerInput::mouseWheel(Point p, int32_t delta, int32_t linesPerNotch) {
    wheelPoint = clampToClient(p);
    // Summed in 64 bits so a storm of turns saturates instead of wrapping.
    const int64_t sum = int64_t(wheelDelta) + delta;
    wheelDelta = int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
    wheelLinesPerNotch = linesPerNotch;
}

void PlayerInput::queueKey(const KeyEvent& key, bool down) {
    lastKey = key;
    lastKey.down = down;
    keyIsDown = down;
    // A full ring drops the new event and keeps the older ones; the latest key state above is
    // updated either way.
    if (keyCount == kKeyQueueSize) {
        ++droppedEvents;
        return;
    }
    // The write slot wraps around: in a ring of 8 with head 6 and 3 keys held, the next goes to
    // slot 1.
    keys[(keyHead + keyCount) % kKeyQueueSize] = lastKey;
    ++keyCount;
}

void PlayerInput::keyDown(const KeyEvent& key) { queueKey(key, true); }

void PlayerInput::keyUp(const KeyEvent& key) { queueKey(key, false); }

void PlayerInput::charInput(uint32_t character) {
    if (characterCount == kCharacterQueueSize) {
        ++droppedEvents;
        return;
    }
    characters[(characterHead + characterCount) % kCharacterQueueSize] = character;
    ++characterCount;
}

// Losing the focus loses the keys too: their releases go to another window.
void PlayerInput::focusChanged(bool nowFocused) {
    focused = nowFocused;
    // Keys already queued stay there, and no release event is added.
    if (!nowFocused) keyIsDown = false;
}

// Returns false and leaves `out` untouched when nothing is waiting.
bool PlayerInput::takeKey(KeyEvent& out) {
    if (keyCount == 0) return false;
    assert(keyHead >= 0 && keyHead < kKeyQueueSize);
    out = keys[keyHead];
    keyHead = (keyHead + 1) % kKeyQueueSize;
    --keyCount;
    return true;
}

bool PlayerInput::takeCharacter(uint32_t& out) {
    if (characterCount == 0) return false;
    assert(characterHead >= 0 && characterHead < kCharacterQueueSize);
    out = characters[characterHead];
    characterHead = (characterHead + 1) % kCharacterQueueSize;
    --characterCount;
    return true;
}

// Reading clears the sum, so each turn is handed out once.
int32_t PlayerInput::takeWheelDelta() {
    const int32_t delta = wheelDelta;
    wheelDelta = 0;
    return delta;
}

void PlayerInput::reset() {
    mouse = Point{};
    buttonDown = inside = focused = keyIsDown = false;
    lastKey = KeyEvent{};
    wheelPoint = Point{};
    wheelDelta = wheelLinesPerNotch = droppedEvents = 0;
    // Zero counts are enough to empty both rings; old entries are overwritten before they can be
    // read.
    keyHead = keyCount = characterHead = characterCount = 0;
}

}  // namespace vexel
