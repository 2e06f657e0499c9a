// The virtual-key codes of Qt's keys and the key sequences of stored shortcuts: the one
// mapping between Qt's keys and the codes of keys.h, for key presses and menus alike.
#pragma once

#include <QKeySequence>

#include "widgets/keys.h"

class QKeyEvent;

namespace platform {

// Windows virtual-key code and modifiers of a Qt key event (VK_OTHER for a key without a
// code of its own), and the key sequence of a stored shortcut value and back (an empty
// sequence and 0 for none).
int VirtualKeyOf(const QKeyEvent& event);
unsigned ShiftOf(Qt::KeyboardModifiers modifiers);
QKeySequence KeySequenceOf(int shortcut);
int ShortCutOf(const QKeySequence& sequence);

}  // namespace platform
