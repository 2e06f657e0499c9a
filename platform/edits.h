// Editing controls and the main menu: single-line edit with up-down arrows, button with
// a picture, multi-line text box, and a menu bar whose items carry shortcuts.
#pragma once

#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/text.h"

class QAction;
class QMenu;
class QToolButton;

namespace platform {

class UpDown;

// Single-line edit. Its text is a program text: characters that Windows-1251 cannot
// hold and control characters are dropped as they are typed or pasted. No length
// limit. With an up-down control attached, the Up and Down keys step the number like its
// arrows.
class Edit : public QLineEdit {
  Q_OBJECT

 public:
  explicit Edit(QWidget* parent);
  void SetText(const Text& text);
  Text GetText() const;
  UpDown* Associate() const { return up_down_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class UpDown;
  UpDown* up_down_ = nullptr;
};

// Up-down arrows attached to an edit. Each click of an arrow (or Up/Down key in the
// edit) steps the number by one and stops at the minimum and maximum (no wrap-around).
// The number stepped is the edit's text when that is a decimal number of at most nine
// digits (brought into the range first); any other text steps from the last position.
// Not a tab stop.
class UpDown : public QWidget {
  Q_OBJECT

 public:
  explicit UpDown(QWidget* parent);
  // Attaches the edit and writes the position into it.
  void SetAssociate(Edit* edit);
  Edit* Associate() const { return edit_; }
  void SetMin(int value);
  void SetMax(int value);
  void SetPosition(int value);
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }

  // One step up (+1) or down (-1), as a click of the matching arrow does.
  void Step(int delta);

  QToolButton* UpButton() const { return up_; }
  QToolButton* DownButton() const { return down_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void WriteToEdit();
  QToolButton* up_ = nullptr;
  QToolButton* down_ = nullptr;
  Edit* edit_ = nullptr;
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
};

// Push button with a picture (glyph) left of its caption. The glyph's transparent
// colour is the colour of its bottom-left pixel, as on the classic desktop.
class BitBtn : public Button {
  Q_OBJECT

 public:
  explicit BitBtn(QWidget* parent);
  void SetGlyph(const QImage& glyph);
  const QImage& Glyph() const { return glyph_; }
  QRgb TransparentColour() const { return transparent_; }
  // The glyph as drawn: its transparent colour cleared.
  const QImage& ShownGlyph() const { return shown_; }

 private:
  QImage glyph_;
  QImage shown_;
  QRgb transparent_ = 0;
};

// Multi-line editable text box without scroll bars; long lines wrap at its width.
// Characters that Windows-1251 cannot hold are dropped as they are typed or pasted.
// Tab moves the focus on; Enter starts a new line.
class Memo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit Memo(QWidget* parent);
  // Replaces the whole text; every line break ("\r", "\n", "\r\n") starts a new line.
  void SetText(const Text& text);
  // The lines joined by "\r\n".
  Text GetText() const;
  std::vector<Text> Lines() const;
  void SetFontPixels(int pixel_height);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
};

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
