// Editing controls: single-line edit with up-down arrows and multi-line text box.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "text/text.h"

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

}  // namespace platform
