// The main menu: a menu bar whose items carry shortcuts, stored as the classic desktop
// stores them.
#pragma once

#include <QKeySequence>
#include <QMenuBar>
#include <functional>

#include "text/text.h"

class QAction;

namespace platform {

// An entry of the menu bar or an item of an entry's list.
using MenuItem = QAction;

// Shortcut values as the classic desktop stores them: the virtual-key code plus 8192
// for Shift, 16384 for Ctrl and 32768 for Alt (Alt+F4 is 32883).
enum : int { scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000 };
QKeySequence KeySequenceOf(int shortcut);
// The stored value of an item's shortcut (0 when it has none).
int ShortCutOf(const QAction& item);

// The main menu: a bar of entries, each with a drop-down list of items. Items show
// their shortcut beside the caption; the form's window takes the shortcut keys before
// its key handler sees them. Click handlers run through the general error report.
class MainMenu : public QMenuBar {
  Q_OBJECT

 public:
  explicit MainMenu(QWidget* parent = nullptr);
  // A menu-bar entry; its drop-down list is the action's menu().
  QAction* AddEntry(const Text& caption);
  // An item at the end of an entry's list. The caption "-" makes a separator line,
  // which is disabled. shortcut is a stored value (0 for none).
  QAction* AddItem(QAction* entry, const Text& caption, int shortcut = 0,
                   std::function<void()> on_click = {});
};

// The caption of a menu item as a program text.
Text CaptionOf(const QAction& item);

}  // namespace platform
