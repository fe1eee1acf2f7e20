/*
 * Turns one Qt key event into the engine's KeyInput. translateKey fills in the modifiers and the
 * script code, then settles the main code in three stages: a keypad character, else an internal
 * code, else the character from the layout's text. The script code does not depend on that choice,
 * so ";" yields a character although its script code is 0.
 */
#include "host/shell/key_map.h"

#include <QList>

namespace vexel::shell {
namespace {

struct KeyEntry {
    int qtKey;
    int internal;
    int script;
};

// Qt reports Shift+Tab as Backtab, so both rows lead to the Tab codes and the shift flag tells
// them apart. F1 to F15 have no rows because their codes are computed.
constexpr KeyEntry kKeys[] = {
    {Qt::Key_Left, kKeyLeft, 37},          {Qt::Key_Right, kKeyRight, 39},
    {Qt::Key_Home, kKeyHome, 36},          {Qt::Key_End, kKeyEnd, 35},
    {Qt::Key_Insert, kKeyInsert, 45},      {Qt::Key_Delete, kKeyDelete, 46},
    {Qt::Key_Clear, kKeyClear, 12},        {Qt::Key_Backspace, kKeyBackspace, 8},
    {Qt::Key_Return, kKeyEnter, 13},       {Qt::Key_Enter, kKeyEnter, 13},
    {Qt::Key_Up, kKeyUp, 38},              {Qt::Key_Down, kKeyDown, 40},
    {Qt::Key_PageUp, kKeyPageUp, 33},      {Qt::Key_PageDown, kKeyPageDown, 34},
    {Qt::Key_Tab, kKeyTab, 9},             {Qt::Key_Backtab, kKeyTab, 9},
    {Qt::Key_Escape, kKeyEscape, 27},      {Qt::Key_Pause, kKeyPause, 19},
    {Qt::Key_CapsLock, kKeyCapsLock, 20},  {Qt::Key_NumLock, kKeyNumLock, 144},
    {Qt::Key_ScrollLock, kKeyScrollLock, 145}, {Qt::Key_Space, kKeySpace, 32},
    {Qt::Key_Super_L, kKeySystemLeft, 91}, {Qt::Key_Meta, kKeySystemLeft, 91},
    {Qt::Key_Super_R, kKeySystemRight, 92}, {Qt::Key_Menu, kKeyMenu, 93},
    {Qt::Key_Shift, kKeyShift, 16},        {Qt::Key_Control, kKeyControl, 17},
    {Qt::Key_Alt, kKeyAlt, 18},
};

const KeyEntry* findKey(int qtKey) {
    for (const KeyEntry& entry : kKeys) {
        if (entry.qtKey == qtKey) return &entry;
    }
    return nullptr;
}

bool isFunctionKey(int qtKey) { return qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F15; }

// The keypad characters: digits and the operator keys.
int keypadCharacter(int qtKey) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return qtKey;
    switch (qtKey) {
        case Qt::Key_Asterisk: return '*';
        case Qt::Key_Plus: return '+';
        case Qt::Key_Comma: return ',';
        case Qt::Key_Minus: return '-';
        case Qt::Key_Period: return '.';
        case Qt::Key_Slash: return '/';
        default: return 0;
    }
}

// With Control held the layout's text is a control character, so the key itself names it.
int characterOf(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F) {
        // toUcs4 joins a surrogate pair, so a character above U+FFFF arrives as one code.
        return int(text.toUcs4().value(0));
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        // Qt's letter keys have upper-case ASCII values, so C without Shift goes from 67 to 99.
        return (modifiers & Qt::ShiftModifier) ? qtKey : qtKey - 'A' + 'a';
    }
    if (qtKey >= 0x20 && qtKey < 0x7F) return qtKey;
    return 0;
}

}  // namespace

int internalKeyCode(int qtKey) {
    // The function keys run consecutively in both numberings: F3 gives 41 + 2 = 43, and F15 gives
    // 55, which is kKeyF15.
    if (isFunctionKey(qtKey)) return kKeyF1 + (qtKey - Qt::Key_F1);
    const KeyEntry* entry = findKey(qtKey);
    return entry != nullptr ? entry->internal : 0;
}

int systemKeyCode(int qtKey, Qt::KeyboardModifiers modifiers) {
    if (isFunctionKey(qtKey)) return 112 + (qtKey - Qt::Key_F1);
    // This must precede the plain digit test, or keypad 5 would give 53 instead of 96 + 5 = 101.
    if ((modifiers & Qt::KeypadModifier) && qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        return 96 + (qtKey - Qt::Key_0);
    }
    if (const KeyEntry* entry = findKey(qtKey)) return entry->script;
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) {
        return qtKey;
    }
    return 0;
}

KeyInput translateKey(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text,
                      bool autoRepeat) {
    KeyInput key;
    key.shift = modifiers & Qt::ShiftModifier;
    key.control = modifiers & Qt::ControlModifier;
    key.repeat = autoRepeat;
    key.systemKey = systemKeyCode(qtKey, modifiers);
    // A keypad key that arrives as Home or Left gives 0 here and goes on to the internal codes.
    const int keypad = (modifiers & Qt::KeypadModifier) ? keypadCharacter(qtKey) : 0;
    if (keypad != 0) {
        key.code = keypad;
        key.isCharacter = true;
        key.keypad = true;
    } else if (const int internal = internalKeyCode(qtKey)) {
        key.code = internal;
    } else {
        key.code = characterOf(qtKey, modifiers, text);
        key.isCharacter = key.code != 0;
    }
    return key;
}

}  // namespace vexel::shell
