// The one mapping between Qt's keys and the virtual-key codes, for key presses and for
// menu shortcuts alike.
#include "widgets/qtkeys.h"

#include <QKeyEvent>
#include <array>
#include <utility>

namespace platform {
namespace {

// The keys with codes of their own, beside the function keys, letters and digits (whose
// runs of codes follow Qt's). Where two of Qt's keys share a code, the first names it.
constexpr std::array<std::pair<int, int>, 25> kKeys{{
    {Qt::Key_Backspace, VK_BACK},  {Qt::Key_Tab, VK_TAB},          {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},   {Qt::Key_Enter, VK_RETURN},     {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},         {Qt::Key_AltGr, VK_MENU},
    {Qt::Key_Pause, VK_PAUSE},     {Qt::Key_CapsLock, VK_CAPITAL}, {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},     {Qt::Key_PageUp, VK_PRIOR},     {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},         {Qt::Key_Home, VK_HOME},        {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},           {Qt::Key_Right, VK_RIGHT},      {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT},   {Qt::Key_Delete, VK_DELETE},    {Qt::Key_Meta, VK_LWIN},
    {Qt::Key_Menu, VK_APPS},
}};

// The virtual-key code of one of Qt's keys; VK_OTHER for a key without a code of its own.
int CodeOf(int key) {
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;  // 'A'..'Z' share the codes
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;  // '0'..'9' too
  for (const auto& [qt_key, code] : kKeys) {
    if (qt_key == key) return code;
  }
  return VK_OTHER;
}

// Qt's key of a virtual-key code; 0 for none.
int KeyOf(int code) {
  if (code >= VK_F1 && code <= VK_F24) return Qt::Key_F1 + (code - VK_F1);
  if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return code;
  for (const auto& [qt_key, key_code] : kKeys) {
    if (key_code == code) return qt_key;
  }
  return 0;
}

}  // namespace

int VirtualKeyOf(const QKeyEvent& event) { return CodeOf(event.key()); }

unsigned ShiftOf(Qt::KeyboardModifiers modifiers) {
  unsigned shift = ssNone;
  if (modifiers & Qt::ShiftModifier) shift |= ssShift;
  if (modifiers & Qt::AltModifier) shift |= ssAlt;
  if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
  return shift;
}

QKeySequence KeySequenceOf(int shortcut) {
  const int key = KeyOf(shortcut & 0xFF);
  if (key == 0) return QKeySequence();
  Qt::KeyboardModifiers mods;
  if (shortcut & scShift) mods |= Qt::ShiftModifier;
  if (shortcut & scCtrl) mods |= Qt::ControlModifier;
  if (shortcut & scAlt) mods |= Qt::AltModifier;
  return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(key)));
}

int ShortCutOf(const QKeySequence& sequence) {
  if (sequence.isEmpty()) return 0;
  const QKeyCombination combo = sequence[0];
  int shortcut = CodeOf(combo.key());
  if (shortcut == VK_OTHER) return 0;
  const Qt::KeyboardModifiers mods = combo.keyboardModifiers();
  if (mods & Qt::ShiftModifier) shortcut += scShift;
  if (mods & Qt::ControlModifier) shortcut += scCtrl;
  if (mods & Qt::AltModifier) shortcut += scAlt;
  return shortcut;
}

}  // namespace platform
