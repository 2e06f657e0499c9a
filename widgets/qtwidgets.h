// The widget layer's Qt side: the Qt objects behind its components, and the conversions
// between its own types and Qt's. Only the widget layer's sources and its tests include
// this header (the tests through widgets/qtaccess.h); above the widget layer Qt is not
// reachable.
#pragma once

#include <QColor>
#include <QEventLoop>
#include <QFont>
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenuBar>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "text/text.h"
#include "widgets/canvas.h"
#include "widgets/color.h"
#include "widgets/formstyle.h"
#include "widgets/keys.h"
#include "widgets/qtkeys.h"
#include "widgets/qtvalues.h"

class QToolButton;

namespace platform {

class Component;
class Control;
class Form;
class Picture;

// The link between a component and its Qt object: a child of that object, so that it goes
// when the object goes, and takes the component with it.
class Native final : public QObject {
 public:
  // The link for object, which the component made for it takes over.
  static Native* For(QObject* object) { return new Native(object); }
  ~Native() override;

  // The Qt object of a component (null for none).
  static QObject* ObjectOf(const Component* component);
  static QWidget* WidgetOf(const Control* control);

  // A picture's Qt image, and the picture of one.
  static QImage ImageOf(const Picture& picture);
  static Picture PictureOf(const QImage& image);

 private:
  friend class Component;
  explicit Native(QObject* object) : QObject(object), object_(object) {}
  QObject* object_;
  Component* component_ = nullptr;
};

// The Qt object of a component, as its own Qt class.
template <class Q, class C>
Q& ImplOf(const C& component) {
  return *static_cast<Q*>(Native::ObjectOf(&component));
}

// The window of a form.
QWidget* FormWidget(const Form* form);

// Keeps an action for after the wait of an OutsideWait (outsidewait.h): it runs from the
// event loop once the outermost scope has ended, unless `context` is gone by then.
void AfterOutsideWait(QObject* context, std::function<void()> action);

namespace qt {

class Form : public QWidget {
  Q_OBJECT

 public:
  Form(platform::Form& facade, BorderStyle style);
  ~Form() override;

  platform::Form& facade;

  QWidget* Client() const { return client_; }

  void SetOuterSize(int width, int height);
  void SetClientSize(int width, int height);
  int OuterWidth() const;
  int OuterHeight() const;
  int ClientWidth() const;
  int ClientHeight() const;
  BorderStyle Style() const { return style_; }

  void SetCaption(const Text& caption);
  Text Caption() const { return caption_; }
  void SetColor(Color colour);

  void SetMenuBar(QMenuBar* menu);
  QMenuBar* MenuBar() const { return menu_; }

  void SetDefaultButton(QPushButton* button) { default_button_ = button; }
  QPushButton* DefaultButton() const { return default_button_; }

  void SetScreenCentred(bool on);
  void MakeSplash();
  int ShowModal();
  void ReleaseScreenCopy();
  int modal_result = kNoModalResult;
  void Close();

  std::function<void()> on_close;
  std::function<void(int key, unsigned shift)> on_key_down;

  bool Closing() const { return close_requested_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FinishClose();
  void LayoutChildren();
  void CentreNow();
  void TakeMainFormAsOwner();
  QString ShownTitle() const;
  QAction* AltF4Item() const;

  BorderStyle style_;
  QWidget* client_ = nullptr;
  QMenuBar* menu_ = nullptr;
  QPushButton* default_button_ = nullptr;
  Text caption_;
  bool centred_ = false;
  bool splash_ = false;
  bool close_requested_ = false;
  QEventLoop* loop_ = nullptr;
};

class Label : public QWidget {
  Q_OBJECT

 public:
  explicit Label(QWidget* parent);

  void SetText(const Text& text);
  const Text& GetText() const { return text_; }

  void SetFontPixels(int pixel_height);
  void SetFontColor(Color color);
  void SetUnderline(bool on);
  void SetColor(Color background);
  void SetTransparent(bool on);
  void SetWordWrap(bool on);
  void SetAutoSize(bool on);
  void SetWrappedText(const Text& text, int width);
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

class Button : public QPushButton {
  Q_OBJECT

 public:
  explicit Button(QWidget* parent);
  void SetCaption(const Text& caption);
  Text Caption() const;
  std::function<void()> on_click;
};

class BitBtn : public Button {
  Q_OBJECT

 public:
  explicit BitBtn(QWidget* parent);
  void SetGlyph(const QImage& glyph, const std::vector<QImage>& finer = {});
  void SetResourceGlyph(const char* name);
  const QImage& Glyph() const { return glyph_; }
  QRgb TransparentColour() const { return transparent_; }
  const QImage& ShownGlyph() const { return shown_; }

 private:
  void paintEvent(QPaintEvent* event) override;

  QImage glyph_;
  QImage shown_;
  QRgb transparent_ = 0;
  std::string finer_name_;  // drawings for finer screens not read yet
};

class Image : public QWidget {
  Q_OBJECT

 public:
  explicit Image(QWidget* parent);
  void SetPicture(const QImage& picture, const std::vector<QImage>& finer = {});
  void SetResourcePicture(const char* name);
  const QImage& Picture() const { return picture_; }
  void SetTransparent(bool on);
  bool Transparent() const { return transparent_; }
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
// A picture of the resources by file name, and its drawings for finer screens.
QImage ResourceImage(const char* name);
std::vector<QImage> FinerResourceImages(const char* name);

// Paints lines of text pieces onto a widget in its font and text colour, one line under
// the other from the top. Piece i of a line starts at columns[i], or a space after the
// previous piece when that one reaches further.
void PaintColumns(QWidget& widget, const std::vector<std::vector<Text>>& lines,
                  const std::vector<int>& columns);

class ColumnLabel : public Label {
  Q_OBJECT

 public:
  using Label::Label;
  std::function<std::vector<std::vector<Text>>(const Text& text)> split;
  std::vector<int> columns;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class UpDown;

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

class UpDown : public QWidget {
  Q_OBJECT

 public:
  explicit UpDown(QWidget* parent);
  void SetAssociate(Edit* edit);
  void SetMin(int value);
  void SetMax(int value);
  void SetPosition(int value);
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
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

class Memo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit Memo(QWidget* parent);
  void SetText(const Text& text);
  Text GetText() const;
  std::vector<Text> Lines() const;
  void SetFontPixels(int pixel_height);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
};

class MaskEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit MaskEdit(QWidget* parent);

  void SetEditMask(const Text& mask);
  const Text& EditMask() const { return mask_; }
  int Positions() const { return static_cast<int>(cases_.size()); }
  Text GetText() const;
  void SetText(const Text& text);

  // What the edit does to text arriving at it (typed, pasted or set): characters that
  // Windows-1251 cannot hold and control characters (0x00 to 0x1F, 0x7F) are dropped,
  // text after a line break is cut off, the rest is cut to the positions, and letters
  // take the case of their position.
  QString Conform(const QString& text, int* cursor) const;

 private:
  enum class Case { Keep, Upper, Lower };
  Text mask_;
  std::vector<Case> cases_;
};

class MainMenu : public QMenuBar {
  Q_OBJECT

 public:
  explicit MainMenu(QWidget* parent = nullptr);
  QAction* AddEntry(const Text& caption);
  QAction* AddItem(QAction* entry, const Text& caption, int shortcut = 0,
                   std::function<void()> on_click = {});
};

// The caption of a menu item as a program text.
Text CaptionOf(const QAction& item);

class CanvasLabel : public QWidget {
  Q_OBJECT

 public:
  CanvasLabel(QWidget* parent, int width, int height);

  Canvas& GetCanvas();
  const Canvas& GetCanvas() const { return canvas_; }
  void Repaint();
  void Flush();

  std::function<void(MouseButton button, unsigned shift, int x, int y)> on_mouse_down;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void MouseDown(const QMouseEvent& event);
  void FollowScale();

  Canvas canvas_;
};

class Timer : public QObject {
  Q_OBJECT

 public:
  explicit Timer(QObject* parent = nullptr, int interval_ms = 1000, bool enabled = true);
  int Interval() const { return timer_.interval(); }
  void SetEnabled(bool on);
  bool Enabled() const { return timer_.isActive(); }
  std::function<void()> on_timer;
  void Fire();

 private:
  QTimer timer_;
};

}  // namespace qt
}  // namespace platform
