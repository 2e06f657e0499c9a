// Editing controls: single-line edit with up-down arrows and multi-line text box.
#pragma once

#include <vector>

#include "text/text.h"
#include "widgets/control.h"

namespace platform {

namespace qt {
class Edit;
class UpDown;
class Memo;
}  // namespace qt

// Single-line edit. Its text is a program text: characters that Windows-1251 cannot
// hold and control characters are dropped as they are typed or pasted. No length
// limit. With an up-down control attached, the Up and Down keys step the number like its
// arrows.
class Edit : public Control {
 public:
  explicit Edit(Control* parent);
  void SetText(const Text& text);
  Text GetText() const;

 private:
  qt::Edit& Impl() const;
};

// Up-down arrows attached to an edit. Each click of an arrow (or Up/Down key in the
// edit) steps the number by one and stops at the minimum and maximum (no wrap-around).
// The number stepped is the edit's text when that is a decimal number of at most nine
// digits (brought into the range first); any other text steps from the last position.
// Not a tab stop.
class UpDown : public Control {
 public:
  explicit UpDown(Control* parent);
  // Attaches the edit and writes the position into it.
  void SetAssociate(Edit* edit);
  void SetMin(int value);
  void SetMax(int value);
  void SetPosition(int value);
  int Min() const;
  int Max() const;
  int Position() const;

  // One step up (+1) or down (-1), as a click of the matching arrow does.
  void Step(int delta);

 private:
  qt::UpDown& Impl() const;
};

// Multi-line editable text box without scroll bars; long lines wrap at its width.
// Characters that Windows-1251 cannot hold are dropped as they are typed or pasted.
// Tab moves the focus on; Enter starts a new line.
class Memo : public Control {
 public:
  explicit Memo(Control* parent);
  // Replaces the whole text; every line break ("\r", "\n", "\r\n") starts a new line.
  void SetText(const Text& text);
  // The lines joined by "\r\n".
  Text GetText() const;
  std::vector<Text> Lines() const;
  void SetFontPixels(int pixel_height);

 private:
  qt::Memo& Impl() const;
};

}  // namespace platform
