/*
 * Builds the menu bar out of Qt actions and wraps each in a MenuItem. An entry is represented by
 * the action of its drop-down menu, which is how AddItem finds the list to append to when it is
 * handed the entry again.
 */
#include "widgets/menu.h"

#include "widgets/qtwidgets.h"

#include <QAction>
#include <QMenu>

#include "widgets/errorreport.h"
#include "widgets/keys.h"
#include "widgets/qtext.h"

namespace platform {

Text qt::CaptionOf(const QAction& item) {
  if (item.isSeparator()) return "-"_ansi;
  return FromQString(item.text());
}

// Keeps the bar inside the form's window instead of handing it to a desktop-wide menu.
qt::MainMenu::MainMenu(QWidget* parent) : QMenuBar(parent) { setNativeMenuBar(false); }

QAction* qt::MainMenu::AddEntry(const Text& caption) {
  QMenu* menu = addMenu(ToQString(caption));
  return menu->menuAction();
}

QAction* qt::MainMenu::AddItem(QAction* entry, const Text& caption, int shortcut,
                               std::function<void()> on_click) {
  // The entry has to be one that AddEntry returned: the action of a plain item carries no menu.
  auto* menu = entry->menu<QMenu*>();
  if (caption == "-"_ansi) {
    QAction* line = menu->addSeparator();
    line->setEnabled(false);
    return line;
  }
  QAction* item = menu->addAction(ToQString(caption));
  if (shortcut != 0) {
    item->setShortcut(KeySequenceOf(shortcut));
    // The shortcut works wherever the focus is inside the form's window.
    item->setShortcutContext(Qt::WindowShortcut);
  }
  if (on_click) {
    connect(item, &QAction::triggered, item, [handler = std::move(on_click)] {
      // Runs a copy on the stack, which lives until the handler returns whatever the handler does
      // to the menu.
      auto run = handler;
      Guarded(run);
    });
  }
  return item;
}

// ---- The menu as the program sees it

Text MenuItem::Caption() const { return qt::CaptionOf(ImplOf<QAction>(*this)); }
int MenuItem::ShortCut() const { return ShortCutOf(ImplOf<QAction>(*this).shortcut()); }
bool MenuItem::Enabled() const { return ImplOf<QAction>(*this).isEnabled(); }
// trigger() ignores an item that has been disabled, so clicking a separator line does nothing.
void MenuItem::Click() { ImplOf<QAction>(*this).trigger(); }

MainMenu::MainMenu() : Control(Native::For(new qt::MainMenu())) {}
qt::MainMenu& MainMenu::Impl() const { return ImplOf<qt::MainMenu>(*this); }

MenuItem* MainMenu::AddEntry(const Text& caption) {
  return new MenuItem(Native::For(Impl().AddEntry(caption)));
}

MenuItem* MainMenu::AddItem(MenuItem* entry, const Text& caption, int shortcut,
                            std::function<void()> on_click) {
  QAction* item = Impl().AddItem(&ImplOf<QAction>(*entry), caption, shortcut, std::move(on_click));
  return new MenuItem(Native::For(item));
}

}  // namespace platform
