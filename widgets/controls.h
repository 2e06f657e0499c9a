// Plain controls placed on a form's client area: static text, push button, picture.
#pragma once

#include <QColor>
#include <QImage>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "text/text.h"
#include "widgets/color.h"

namespace platform {

// A control: anything placed on a form's client area, the client area itself included.
using Control = QWidget;

// A rectangle in its parent's client coordinates.
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};
// Places a control on its parent.
void SetBounds(Control& control, const Rect& bounds);
// The control never takes the focus itself: Tab passes it by (a form whose focus stays on
// its controls).
void RefuseFocus(Control& control);
// Tab moves the focus through the controls in the order given.
void SetTabOrder(std::initializer_list<Control*> controls);

// Static text. Draws its text at the top left, optionally word-wrapped at its width;
// opaque (its own background colour) unless made transparent. With auto-size on it
// takes the size of its text: the widest line and the height of all lines.
class Label : public QWidget {
  Q_OBJECT

 public:
  explicit Label(QWidget* parent);

  // Setting the text it already shows changes nothing (no repaint).
  void SetText(const Text& text);
  const Text& GetText() const { return text_; }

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
  void paintEvent(QPaintEvent* event) override;

 private:
  int TextFlags() const;

  Text text_;
  QString shown_;
  QColor font_color_;  // none set: the theme's text colour
  bool transparent_ = false;
  bool word_wrap_ = false;
  bool auto_size_ = false;
};

// Push button with a caption and a click handler (run through the error report).
// Enter or Space presses it while it has the focus; a form's default button is also
// pressed by Enter anywhere in the form (see Form::SetDefaultButton).
class Button : public QPushButton {
  Q_OBJECT

 public:
  explicit Button(QWidget* parent);
  void SetCaption(const Text& caption);
  Text Caption() const;
  std::function<void()> on_click;

  // Platform default button size.
  static constexpr int kDefaultWidth = 75;
  static constexpr int kDefaultHeight = 25;
};

// Push button with a picture (glyph) left of its caption. The glyph's transparent
// colour is the colour of its bottom-left pixel, as on the classic desktop.
class BitBtn : public Button {
  Q_OBJECT

 public:
  explicit BitBtn(QWidget* parent);
  // `finer`: the same glyph drawn for finer screens (FinerResourcePictures); the button
  // shows the one that fits its screen.
  void SetGlyph(const QImage& glyph, const std::vector<QImage>& finer = {});
  // The glyph of the resources by file name (ResourcePicture); its drawings for finer
  // screens (FinerResourcePictures) are read when the button is first painted on one.
  void SetResourceGlyph(const char* name);
  const QImage& Glyph() const { return glyph_; }
  QRgb TransparentColour() const { return transparent_; }
  // The glyph as drawn: its transparent colour cleared.
  const QImage& ShownGlyph() const { return shown_; }

 private:
  void paintEvent(QPaintEvent* event) override;

  QImage glyph_;
  QImage shown_;
  QRgb transparent_ = 0;
  std::string finer_name_;  // drawings for finer screens not read yet
};

// Picture shown at its own size. When transparent, every pixel of the colour of the
// bottom-left pixel is left undrawn, so the form's colour shows through. On a finer
// screen it shows the finest of the picture's drawings for finer screens that its screen
// has the pixels for, else the picture enlarged.
class Image : public QWidget {
  Q_OBJECT

 public:
  explicit Image(QWidget* parent);
  void SetPicture(const QImage& picture, const std::vector<QImage>& finer = {});
  // The picture of the resources by file name (ResourcePicture); its drawings for finer
  // screens (FinerResourcePictures) are read when the control is first painted on one.
  void SetResourcePicture(const char* name);
  const QImage& Picture() const { return picture_; }
  void SetTransparent(bool on);
  bool Transparent() const { return transparent_; }
  // What the control draws: the picture with its transparent colour cleared.
  const QImage& Shown() const { return shown_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Prepare();
  QImage ShownOf(const QImage& picture) const;
  QImage picture_;
  QImage shown_;
  std::vector<QImage> finer_;
  std::vector<QImage> finer_shown_;
  bool transparent_ = false;
  std::string finer_name_;  // drawings for finer screens not read yet
};

// Image with every pixel of the given colour made fully transparent.
QImage WithTransparentColour(const QImage& picture, QRgb colour);

// A picture: an image of 32-bit pixels.
using Picture = QImage;

// A picture of the program's resources, by file name ("splash.png"); null if missing.
Picture ResourcePicture(const char* name);
// The same picture drawn for finer screens, at 2 and 3 screen pixels to its pixel
// ("splash@2x.png", "splash@3x.png"), each with that device pixel ratio; those the
// resources have.
std::vector<Picture> FinerResourcePictures(const char* name);

// A width x height picture from Windows colour values (0x00BBGGRR), stored column by
// column: element x * height + y is pixel (x, y).
QImage PictureFromColumns(std::span<const std::uint32_t> colour_refs, int width, int height);

// Paints lines of text pieces onto a widget in its font and text colour, one line under
// the other from the top. Piece i of a line starts at columns[i], or a space after the
// previous piece when that one reaches further.
void PaintColumns(QWidget& widget, const std::vector<std::vector<Text>>& lines,
                  const std::vector<int>& columns);

// A label whose text is drawn in columns (PaintColumns): split turns the text into lines
// of pieces, and columns holds each piece's left edge in the label's coordinates.
class ColumnLabel : public Label {
  Q_OBJECT

 public:
  using Label::Label;
  std::function<std::vector<std::vector<Text>>(const Text& text)> split;
  std::vector<int> columns;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace platform
