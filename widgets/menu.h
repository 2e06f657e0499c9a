// The main menu: a menu bar whose items carry shortcuts, stored as the classic desktop
// stores them.
#pragma once

#include <functional>

#include "text/text.h"
#include "widgets/control.h"
#include "widgets/keys.h"

namespace platform {

namespace qt {
class MainMenu;
}  // namespace qt

// An entry of the menu bar or an item of an entry's list.
class MenuItem : public Component {
 public:
  using Component::Component;
  // The caption as a program text ("-" for a separator line).
  Text Caption() const;
  // The stored value of the item's shortcut (0 when it has none).
  int ShortCut() const;
  bool Enabled() const;
  // Runs the item's command, as a click on it does.
  void Click();
};

// The main menu: a bar of entries, each with a drop-down list of items. Items show
// their shortcut beside the caption; the form's window takes the shortcut keys before
// its key handler sees them. Click handlers run through the general error report.
class MainMenu : public Control {
 public:
  MainMenu();
  // A menu-bar entry, whose drop-down list AddItem fills.
  MenuItem* AddEntry(const Text& caption);
  // An item at the end of an entry's list. The caption "-" makes a separator line,
  // which is disabled. shortcut is a stored value (keys.h; 0 for none).
  MenuItem* AddItem(MenuItem* entry, const Text& caption, int shortcut = 0,
                    std::function<void()> on_click = {});

 private:
  qt::MainMenu& Impl() const;
};

}  // namespace platform
