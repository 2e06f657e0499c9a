// Plain controls placed on a form's client area: static text, push button, picture.
#pragma once

#include <functional>
#include <vector>

#include "text/text.h"
#include "widgets/color.h"
#include "widgets/control.h"
#include "widgets/picture.h"

namespace platform {

namespace qt {
class Label;
class Button;
class BitBtn;
class Image;
class ColumnLabel;
}  // namespace qt

// Static text. Draws its text at the top left, optionally word-wrapped at its width;
// opaque (its own background colour) unless made transparent. With auto-size on it
// takes the size of its text: the widest line and the height of all lines.
class Label : public Control {
 public:
  explicit Label(Control* parent);

  // Setting the text it already shows changes nothing (no repaint).
  void SetText(const Text& text);
  const Text& GetText() const;

  void SetFontPixels(int pixel_height);
  void SetFontColor(Color color);
  void SetUnderline(bool on);
  void SetColor(Color background);
  void SetTransparent(bool on);
  void SetWordWrap(bool on);
  void SetAutoSize(bool on);

  // Breaks the text into lines at word boundaries so that they fit the width, then
  // takes the size of the text (auto-size on): the widest line and all lines' height.
  void SetWrappedText(const Text& text, int width);

  // Re-measures the text when auto-size is on (after a font or width change).
  void AdjustBounds();

 protected:
  using Control::Control;

 private:
  qt::Label& Impl() const;
};

// Push button with a caption and a click handler (run through the error report).
// Enter or Space presses it while it has the focus; a form's default button is also
// pressed by Enter anywhere in the form (see Form::SetDefaultButton).
class Button : public Control {
 public:
  explicit Button(Control* parent);
  void SetCaption(const Text& caption);
  Text Caption() const;
  std::function<void()>& on_click;

  // Platform default button size.
  static constexpr int kDefaultWidth = 75;
  static constexpr int kDefaultHeight = 25;

 protected:
  explicit Button(Native* native);

 private:
  qt::Button& Impl() const;
};

// Push button with a picture (glyph) left of its caption. The glyph's transparent
// colour is the colour of its bottom-left pixel, as on the classic desktop.
class BitBtn : public Button {
 public:
  explicit BitBtn(Control* parent);
  // `finer`: the same glyph drawn for finer screens (FinerResourcePictures); the button
  // shows the one that fits its screen.
  void SetGlyph(const Picture& glyph, const std::vector<Picture>& finer = {});
  // The glyph of the resources by file name (ResourcePicture); its drawings for finer
  // screens (FinerResourcePictures) are read when the button is first painted on one.
  void SetResourceGlyph(const char* name);

 private:
  qt::BitBtn& Impl() const;
};

// Picture shown at its own size. When transparent, every pixel of the colour of the
// bottom-left pixel is left undrawn, so the form's colour shows through. On a finer
// screen it shows the finest of the picture's drawings for finer screens that its screen
// has the pixels for, else the picture enlarged.
class Image : public Control {
 public:
  explicit Image(Control* parent);
  void SetPicture(const Picture& picture, const std::vector<Picture>& finer = {});
  // The picture of the resources by file name (ResourcePicture); its drawings for finer
  // screens (FinerResourcePictures) are read when the control is first painted on one.
  void SetResourcePicture(const char* name);
  void SetTransparent(bool on);
  bool Transparent() const;

 private:
  qt::Image& Impl() const;
};

// A label whose text is drawn in columns: split turns the text into lines of pieces, and
// columns holds each piece's left edge in the label's coordinates. Piece i of a line
// starts at columns[i], or a space after the previous piece when that one reaches further.
class ColumnLabel : public Label {
 public:
  explicit ColumnLabel(Control* parent);
  std::function<std::vector<std::vector<Text>>(const Text& text)>& split;
  std::vector<int>& columns;

 private:
  qt::ColumnLabel& Impl() const;
};

}  // namespace platform
