/*
 * Builds labels, buttons and pictures on Qt in two layers: the qt:: widgets hold the state and
 * paint, and the program's classes at the end create such a widget and hand their calls on to it.
 * Setters store a value, remeasure or reconvert where the result depends on it, and ask for a
 * paint. Pictures and glyphs keep their source beside a converted copy for drawing. For those
 * named from the resources, the finer drawings are read only in the first paint on a screen with
 * more than one pixel to a logical pixel.
 */
#include "widgets/controls.h"

#include "widgets/qtwidgets.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QIcon>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <algorithm>
#include <utility>

#include "widgets/errorreport.h"
#include "widgets/pngfile.h"
#include "widgets/qtext.h"

namespace platform {

qt::Label::Label(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  // Qt fills the background from the palette before each paint, so paintEvent draws only the text.
  setAutoFillBackground(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  show();
}

void qt::Label::SetText(const Text& text) {
  // An equal text costs no measuring, repaint or accessibility event. For a new one shown_ must be
  // set before AdjustBounds(), which measures it.
  if (text == text_) return;
  text_ = text;
  shown_ = DisplayLines(text);
  AdjustBounds();
  update();
  // Heard as it changes ("Идет игра", a new field size).
  if (QAccessible::isActive()) {
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
  }
}

void qt::Label::SetFontPixels(int pixel_height) {
  QFont f = font();
  f.setPixelSize(pixel_height);
  setFont(f);
  AdjustBounds();
  update();
}

void qt::Label::SetFontColor(Color color) {
  // Any colour given here makes a valid QColor, so from now on paintEvent stops following the
  // theme's text colour.
  font_color_ = QColor::fromRgb(color);
  update();
}

void qt::Label::SetUnderline(bool on) {
  QFont f = font();
  f.setUnderline(on);
  setFont(f);
  update();
}

void qt::Label::SetColor(Color background) {
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor::fromRgb(background));
  setPalette(p);
  update();
}

void qt::Label::SetTransparent(bool on) {
  transparent_ = on;
  setAutoFillBackground(!on);
  update();
}

void qt::Label::SetWordWrap(bool on) {
  word_wrap_ = on;
  AdjustBounds();
  update();
}

void qt::Label::SetAutoSize(bool on) {
  auto_size_ = on;
  AdjustBounds();
}

// The order matters. With automatic size off, the width can be set and the text changed without a
// measurement in between; switching it on again measures once, wrapping at the given width. The
// label then takes the width of the laid-out text: given 300 with a widest line of 280, it ends
// 280 wide, and a later plain SetText() would wrap at 280. Call this again to wrap a new text at
// the full width.
void qt::Label::SetWrappedText(const Text& text, int width) {
  SetAutoSize(false);
  resize(width, height());
  SetWordWrap(true);
  SetText(text);
  SetAutoSize(true);
}

// Measuring and painting share these flags, so that lines break at the same places in both.
int qt::Label::TextFlags() const {
  return Qt::AlignLeft | Qt::AlignTop | (word_wrap_ ? Qt::TextWordWrap : 0);
}

void qt::Label::AdjustBounds() {
  if (!auto_size_) return;
  QFontMetrics metrics(font());
  // Without wrapping the limit is 1048576 pixels, so in practice only line breaks in the text end
  // a line.
  int wrap_width = word_wrap_ ? width() : 1 << 20;
  QRect r = metrics.boundingRect(QRect(0, 0, wrap_width, 1 << 20), TextFlags(), shown_);
  // An empty text keeps the height of one line instead of collapsing.
  int h = shown_.isEmpty() ? metrics.height() : r.height();
  resize(r.width(), h);
}

void qt::Label::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  // A text of no colour of its own follows the theme, as the window it stands on does.
  painter.setPen(font_color_.isValid() ? font_color_ : palette().color(QPalette::WindowText));
  painter.setFont(font());
  painter.drawText(rect(), TextFlags(), shown_);
}

qt::Button::Button(QWidget* parent) : QPushButton(parent) {
  // Enter then presses the focused button even where its parent is no dialog; Qt's default there
  // is off.
  setAutoDefault(true);
  resize(platform::Button::kDefaultWidth, platform::Button::kDefaultHeight);
  connect(this, &QPushButton::clicked, this, [this] {
    if (on_click) {
      // The copy keeps the running handler alive even if it assigns on_click anew.
      auto handler = on_click;
      Guarded(handler);
    }
  });
  show();
}

void qt::Button::SetCaption(const Text& caption) { setText(ToQString(caption)); }

Text qt::Button::Caption() const { return FromQString(text()); }

// Turns every pixel of the given colour fully transparent, whatever its alpha: 0x00FF00FF gives
// the key 0xFFFF00FF, which a pixel 0x80FF00FF matches too. The comparison needs plain ARGB32,
// since premultiplied pixels hold colours already scaled by their alpha; the premultiplied form is
// made last, for painting.
QImage qt::WithTransparentColour(const QImage& picture, QRgb colour) {
  QImage out = picture.convertToFormat(QImage::Format_ARGB32);
  QRgb key = colour | 0xFF000000u;
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      if ((line[x] | 0xFF000000u) == key) line[x] = 0;
    }
  }
  return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

qt::Image::Image(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  show();
}

void qt::Image::SetPicture(const QImage& picture, const std::vector<QImage>& finer) {
  picture_ = picture;
  finer_ = finer;
  finer_name_.clear();
  Prepare();
}

void qt::Image::SetResourcePicture(const char* name) {
  SetPicture(ResourceImage(name));
  // Set after SetPicture(), which clears the name. A picture that failed to load leaves it empty,
  // so paintEvent looks for no finer ones.
  if (!picture_.isNull()) finer_name_ = name;
}

void qt::Image::SetTransparent(bool on) {
  transparent_ = on;
  Prepare();
}

QImage qt::Image::ShownOf(const QImage& picture) const {
  if (!transparent_) return picture.convertToFormat(QImage::Format_RGB32);
  // The key is the bottom-left pixel of the base picture, for finer drawings too, so that all lose
  // the same colour. picture_ must not be null here.
  QImage image = WithTransparentColour(picture, picture_.pixel(0, picture_.height() - 1));
  image.setDevicePixelRatio(picture.devicePixelRatio());
  return image;
}

// Converts afresh from the untouched sources, so that transparency can be switched off again.
void qt::Image::Prepare() {
  shown_ = picture_.isNull() ? QImage() : ShownOf(picture_);
  finer_shown_.clear();
  if (!picture_.isNull()) {
    for (const QImage& picture : finer_) finer_shown_.push_back(ShownOf(picture));
  }
  update();
}

// The finest drawing the screen has the pixels for: the first whose ratio is at least
// the screen's, else the finest there is.
const QImage& Fitting(const QImage& picture, const std::vector<QImage>& finer, double ratio) {
  const QImage* best = &picture;
  // The list must run from coarse to fine, as the search stops at the first that suffices. With
  // ratios 1, 2 and 3, a screen at 1.5 gets 2 and a screen at 4 gets 3; in the order 3, 2 the
  // screen at 1.5 would get 3.
  for (const QImage& image : finer) {
    if (best->devicePixelRatio() >= ratio) break;
    if (image.devicePixelRatio() > best->devicePixelRatio()) best = &image;
  }
  return *best;
}

void qt::Image::paintEvent(QPaintEvent* /*event*/) {
  if (shown_.isNull()) return;
  // Clearing the name makes this happen once, even if no finer drawing is found. The sources are
  // kept in finer_ as well, for a later Prepare().
  if (!finer_name_.empty() && devicePixelRatioF() > 1) {
    finer_ = FinerResourceImages(finer_name_.c_str());
    finer_name_.clear();
    for (const QImage& picture : finer_) finer_shown_.push_back(ShownOf(picture));
  }
  QPainter painter(this);
  const QImage& image = Fitting(shown_, finer_shown_, devicePixelRatioF());
  if (&image == &shown_) {
    painter.drawImage(0, 0, shown_);
  } else {
    // Drawn into the base picture's size, so a 64 x 64 drawing of a 32 x 32 picture still covers
    // 32 x 32 logical pixels.
    painter.drawImage(QRect(QPoint(0, 0), picture_.size()), image);
  }
}

// ---- BitBtn

qt::BitBtn::BitBtn(QWidget* parent) : Button(parent) {}

void qt::BitBtn::SetGlyph(const QImage& glyph, const std::vector<QImage>& finer) {
  glyph_ = glyph;
  finer_name_.clear();
  if (glyph.isNull()) {
    shown_ = QImage();
    setIcon(QIcon());
    return;
  }
  transparent_ = glyph.pixel(0, glyph.height() - 1) | 0xFF000000u;
  shown_ = WithTransparentColour(glyph, transparent_);
  // The icon picks the drawing that fits the button's screen.
  QIcon icon(QPixmap::fromImage(shown_));
  for (const QImage& image : finer) {
    QPixmap pixmap = QPixmap::fromImage(WithTransparentColour(image, transparent_));
    pixmap.setDevicePixelRatio(image.devicePixelRatio());
    icon.addPixmap(pixmap);
  }
  setIcon(icon);
  // The base glyph sets the icon's size; finer drawings add detail, not area.
  setIconSize(glyph.size());
}

void qt::BitBtn::SetResourceGlyph(const char* name) {
  SetGlyph(ResourceImage(name));
  if (!glyph_.isNull()) finer_name_ = name;
}

void qt::BitBtn::paintEvent(QPaintEvent* event) {
  if (!finer_name_.empty() && devicePixelRatioF() > 1) {
    // The name is gone before SetGlyph() runs, so the repaint that setIcon() asks for does not
    // load again. A moved-from string has no certain content, hence the clear().
    const std::string name = std::move(finer_name_);
    finer_name_.clear();
    SetGlyph(glyph_, FinerResourceImages(name.c_str()));
  }
  Button::paintEvent(event);
}

QImage qt::ResourceImage(const char* name) {
  return ReadPng(QStringLiteral(":/images/") + QString::fromLatin1(name));
}

std::vector<QImage> qt::FinerResourceImages(const char* name) {
  const QString file = QStringLiteral(":/images/") + QString::fromLatin1(name);
  const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
  std::vector<QImage> finer;
  for (int ratio : {2, 3}) {
    QImage image = ReadPng(file.left(dot) + QStringLiteral("@%1x").arg(ratio) + file.mid(dot));
    if (image.isNull()) continue;
    image.setDevicePixelRatio(ratio);
    finer.push_back(image);
  }
  return finer;
}

void qt::PaintColumns(QWidget& widget, const std::vector<std::vector<Text>>& lines,
                      const std::vector<int>& columns) {
  QPainter painter(&widget);
  painter.setFont(widget.font());
  painter.setPen(widget.palette().color(QPalette::WindowText));
  QFontMetrics metrics(widget.font());
  int line_height = metrics.height();
  int y = 0;
  for (const auto& pieces : lines) {
    // A piece wider than its column pushes the next one right, a space apart.
    int x = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
      QString piece = ToQString(pieces[i]);
      // A column is the least x for its piece. With columns 0 and 100 and a space of 4, a first
      // piece 80 wide puts the second at 100, one 120 wide puts it at 124. Pieces beyond the last
      // column simply follow on.
      if (i < columns.size()) x = std::max(x, columns[i]);
      // drawText() at a point takes the baseline, so the ascent is added to the line's top.
      painter.drawText(QPoint(x, y + metrics.ascent()), piece);
      x += metrics.horizontalAdvance(piece) + metrics.horizontalAdvance(QLatin1Char(' '));
    }
    y += line_height;
  }
}

void qt::ColumnLabel::paintEvent(QPaintEvent* /*event*/) {
  // Until split is set, only the background shows. The text colour is the palette's, so
  // SetFontColor() has no effect here.
  if (split) PaintColumns(*this, split(GetText()), columns);
}

// ---- The controls as the program sees them

Label::Label(Control* parent) : Control(Native::For(new qt::Label(Native::WidgetOf(parent)))) {}
qt::Label& Label::Impl() const { return ImplOf<qt::Label>(*this); }
void Label::SetText(const Text& text) { Impl().SetText(text); }
const Text& Label::GetText() const { return Impl().GetText(); }
void Label::SetFontPixels(int pixel_height) { Impl().SetFontPixels(pixel_height); }
void Label::SetFontColor(Color color) { Impl().SetFontColor(color); }
void Label::SetUnderline(bool on) { Impl().SetUnderline(on); }
void Label::SetColor(Color background) { Impl().SetColor(background); }
void Label::SetTransparent(bool on) { Impl().SetTransparent(on); }
void Label::SetWordWrap(bool on) { Impl().SetWordWrap(on); }
void Label::SetAutoSize(bool on) { Impl().SetAutoSize(on); }
void Label::SetWrappedText(const Text& text, int width) { Impl().SetWrappedText(text, width); }
void Label::AdjustBounds() { Impl().AdjustBounds(); }

Button::Button(Control* parent) : Button(Native::For(new qt::Button(Native::WidgetOf(parent)))) {}
// BitBtn comes through here too, with its own widget. The base must hold the link first, because
// Impl() finds the widget through it.
Button::Button(Native* native) : Control(native), on_click(Impl().on_click) {}
qt::Button& Button::Impl() const { return ImplOf<qt::Button>(*this); }
void Button::SetCaption(const Text& caption) { Impl().SetCaption(caption); }
Text Button::Caption() const { return Impl().Caption(); }

BitBtn::BitBtn(Control* parent) : Button(Native::For(new qt::BitBtn(Native::WidgetOf(parent)))) {}
qt::BitBtn& BitBtn::Impl() const { return ImplOf<qt::BitBtn>(*this); }

namespace {
// Keeps the order of the pictures, on which the choice in Fitting() depends.
std::vector<QImage> ImagesOf(const std::vector<Picture>& pictures) {
  std::vector<QImage> images;
  for (const Picture& picture : pictures) images.push_back(Native::ImageOf(picture));
  return images;
}
}  // namespace

void BitBtn::SetGlyph(const Picture& glyph, const std::vector<Picture>& finer) {
  Impl().SetGlyph(Native::ImageOf(glyph), ImagesOf(finer));
}
void BitBtn::SetResourceGlyph(const char* name) { Impl().SetResourceGlyph(name); }

Image::Image(Control* parent) : Control(Native::For(new qt::Image(Native::WidgetOf(parent)))) {}
qt::Image& Image::Impl() const { return ImplOf<qt::Image>(*this); }
void Image::SetPicture(const Picture& picture, const std::vector<Picture>& finer) {
  Impl().SetPicture(Native::ImageOf(picture), ImagesOf(finer));
}
void Image::SetResourcePicture(const char* name) { Impl().SetResourcePicture(name); }
void Image::SetTransparent(bool on) { Impl().SetTransparent(on); }
bool Image::Transparent() const { return Impl().Transparent(); }

ColumnLabel::ColumnLabel(Control* parent)
    : Label(Native::For(new qt::ColumnLabel(Native::WidgetOf(parent)))),
      split(Impl().split),
      columns(Impl().columns) {}
qt::ColumnLabel& ColumnLabel::Impl() const { return ImplOf<qt::ColumnLabel>(*this); }

}  // namespace platform
