/*
 * Checks the translation of Qt key events into the key codes that the engine receives. A table
 * runs through navigation, editing, function, modifier, keypad and character keys, comparing four
 * result fields per row. A second test covers the shift, control and repeat states, which the
 * table leaves out.
 */
#include "host/shell/key_map.h"

#include <gtest/gtest.h>

namespace vexel::shell {
namespace {

// One row of the table: the Qt key, modifiers and UTF-8 text that go in, and the four values
// expected out. The name just labels a failure.
struct KeyCase {
    const char* name;
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    int code;
    // True where the code is the character itself; space is expected as false although its code is
    // 32.
    bool isCharacter;
    // Needs a character as well as the keypad modifier: keypad 7 sets it, but keypad Enter and
    // keypad Home do not.
    bool keypad;
    // Does not depend on shift, so "a" and "A" both give 65. It is 0 where no system key is
    // expected, as for the keypad minus.
    int systemKey;
};

TEST(KeyMapTest, TranslatesKeysToEngineCodes) {
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers pad = Qt::KeypadModifier;
    // Function keys run in sequence, so F15 is 14 above F1 in both numbers: 41 to 55 and 112 to
    // 126. With control held the text is the control character 0x11, yet the code must be 'q', so
    // it cannot be taken from the text. The accented letter arrives as two UTF-8 bytes and becomes
    // the single code 0xE9.
    const KeyCase cases[] = {
        {"left", Qt::Key_Left, none, "", 1, false, false, 37},
        {"end", Qt::Key_End, none, "", 4, false, false, 35},
        {"delete", Qt::Key_Delete, none, "", 6, false, false, 46},
        {"clear", Qt::Key_Clear, none, "", 7, false, false, 12},
        {"backspace", Qt::Key_Backspace, none, "\b", 8, false, false, 8},
        {"return", Qt::Key_Return, none, "\r", 13, false, false, 13},
        {"keypad enter", Qt::Key_Enter, pad, "\r", 13, false, false, 13},
        {"down", Qt::Key_Down, none, "", 15, false, false, 40},
        {"page down", Qt::Key_PageDown, none, "", 17, false, false, 34},
        {"tab", Qt::Key_Tab, none, "\t", 18, false, false, 9},
        {"escape", Qt::Key_Escape, none, "\x1b", 19, false, false, 27},
        {"pause", Qt::Key_Pause, none, "", 22, false, false, 19},
        {"caps lock", Qt::Key_CapsLock, none, "", 23, false, false, 20},
        {"scroll lock", Qt::Key_ScrollLock, none, "", 25, false, false, 145},
        {"space", Qt::Key_Space, none, " ", 32, false, false, 32},
        {"F1", Qt::Key_F1, none, "", 41, false, false, 112},
        {"F15", Qt::Key_F15, none, "", 55, false, false, 126},
        {"menu", Qt::Key_Menu, none, "", 58, false, false, 93},
        {"shift", Qt::Key_Shift, Qt::ShiftModifier, "", 101, false, false, 16},
        {"alt", Qt::Key_Alt, Qt::AltModifier, "", 104, false, false, 18},
        {"keypad 7", Qt::Key_7, pad, "7", '7', true, true, 103},
        {"keypad minus", Qt::Key_Minus, pad, "-", '-', true, true, 0},
        {"keypad home without num lock", Qt::Key_Home, pad, "", 3, false, false, 36},
        {"letter", Qt::Key_A, none, "a", 'a', true, false, 65},
        {"shifted letter", Qt::Key_A, Qt::ShiftModifier, "A", 'A', true, false, 65},
        {"control letter", Qt::Key_Q, Qt::ControlModifier, "\x11", 'q', true, false, 81},
        {"digit", Qt::Key_5, none, "5", '5', true, false, 53},
        {"layout character", Qt::Key_Eacute, none, "\xC3\xA9", 0xE9, true, false, 0},
        {"unknown key", Qt::Key_MediaPlay, none, "", 0, false, false, 0},
    };
    for (const KeyCase& c : cases) {
        const KeyInput key = translateKey(c.qtKey, c.modifiers, QString::fromUtf8(c.text), false);
        EXPECT_EQ(key.code, c.code) << c.name;
        EXPECT_EQ(key.isCharacter, c.isCharacter) << c.name;
        EXPECT_EQ(key.keypad, c.keypad) << c.name;
        EXPECT_EQ(key.systemKey, c.systemKey) << c.name;
    }
}

TEST(KeyMapTest, CarriesModifierAndRepeatStates) {
    // An arrow key has no text, which shows that the states come from the modifiers and the repeat
    // argument. The plain call below makes sure they are not simply set all the time.
    const KeyInput key = translateKey(Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier,
                                      QString(), true);
    EXPECT_TRUE(key.shift);
    EXPECT_TRUE(key.control);
    EXPECT_TRUE(key.repeat);
    const KeyInput plain = translateKey(Qt::Key_Right, Qt::NoModifier, QString(), false);
    EXPECT_FALSE(plain.shift || plain.control || plain.repeat);
}

}  // namespace
}  // namespace vexel::shell
