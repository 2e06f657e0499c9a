#include "widgets/menu.h"

#include <QAction>
#include <QMenu>

#include "widgets/errorreport.h"
#include "widgets/keys.h"
#include "widgets/qtext.h"

namespace platform {

QKeySequence KeySequenceOf(int shortcut) {
  int vk = shortcut & 0xFF;
  int key = 0;
  if (vk >= VK_F1 && vk <= VK_F24) {
    key = Qt::Key_F1 + (vk - VK_F1);
  } else if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
    key = vk;
  } else {
    return QKeySequence();
  }
  Qt::KeyboardModifiers mods;
  if (shortcut & scShift) mods |= Qt::ShiftModifier;
  if (shortcut & scCtrl) mods |= Qt::ControlModifier;
  if (shortcut & scAlt) mods |= Qt::AltModifier;
  return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(key)));
}

int ShortCutOf(const QAction& item) {
  QKeySequence seq = item.shortcut();
  if (seq.isEmpty()) return 0;
  QKeyCombination combo = seq[0];
  int key = combo.key();
  int vk = 0;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
    vk = VK_F1 + (key - Qt::Key_F1);
  } else if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
    vk = key;
  } else {
    return 0;
  }
  Qt::KeyboardModifiers mods = combo.keyboardModifiers();
  if (mods & Qt::ShiftModifier) vk += scShift;
  if (mods & Qt::ControlModifier) vk += scCtrl;
  if (mods & Qt::AltModifier) vk += scAlt;
  return vk;
}

Text CaptionOf(const QAction& item) {
  if (item.isSeparator()) return "-"_ansi;
  return FromQString(item.text());
}

MainMenu::MainMenu(QWidget* parent) : QMenuBar(parent) { setNativeMenuBar(false); }

QAction* MainMenu::AddEntry(const Text& caption) {
  QMenu* menu = addMenu(ToQString(caption));
  return menu->menuAction();
}

QAction* MainMenu::AddItem(QAction* entry, const Text& caption, int shortcut,
                           std::function<void()> on_click) {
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
      auto run = handler;
      Guarded(run);
    });
  }
  return item;
}

}  // namespace platform
