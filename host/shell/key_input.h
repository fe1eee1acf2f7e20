// One key event as the shell hands it to the engine.
#pragma once

#include <cstdint>

namespace vexel::shell {

// Internal codes of the non-character keys.
enum InternalKey : int {
    kKeyLeft = 1, kKeyRight = 2, kKeyHome = 3, kKeyEnd = 4, kKeyInsert = 5, kKeyDelete = 6,
    kKeyClear = 7, kKeyBackspace = 8, kKeyEnter = 13, kKeyUp = 14, kKeyDown = 15,
    kKeyPageUp = 16, kKeyPageDown = 17, kKeyTab = 18, kKeyEscape = 19, kKeyPause = 22,
    kKeyCapsLock = 23, kKeyNumLock = 24, kKeyScrollLock = 25, kKeySpace = 32, kKeyF1 = 41,
    kKeyF15 = 55, kKeySystemLeft = 56, kKeySystemRight = 57, kKeyMenu = 58, kKeyShift = 101,
    kKeyControl = 102, kKeyAlt = 104,
};

struct KeyInput {
    int32_t code = 0;          // internal code, or the character (Unicode) of a character key
    bool isCharacter = false;  // `code` is a character
    bool keypad = false;       // the key is on the numeric keypad
    int32_t systemKey = 0;     // the window-system key code (script key code numbering)
    bool shift = false;
    bool control = false;
    bool repeat = false;       // the key was already down
};

}  // namespace vexel::shell
