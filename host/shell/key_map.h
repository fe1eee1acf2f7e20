// Maps Qt key events to the engine's key input: the internal codes of the non-character
// keys, keypad characters, and the character the layout gives for every other key.
#pragma once

#include <QtCore/qnamespace.h>

#include <QString>

#include "host/shell/key_input.h"

namespace vexel::shell {

// Zero when `qtKey` is not one of the internal-code keys.
int internalKeyCode(int qtKey);

// The script key code of a key (letters as upper-case ASCII, digits as ASCII), 0 unknown.
int systemKeyCode(int qtKey, Qt::KeyboardModifiers modifiers);

// Zero `code` means the key carries nothing the engine can use.
KeyInput translateKey(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text,
                      bool autoRepeat);

}  // namespace vexel::shell
