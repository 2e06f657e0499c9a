#include "widgets/controls.h"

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

Label::Label(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  show();
}

void Label::SetText(const Text& text) {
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

void Label::SetFontPixels(int pixel_height) {
  QFont f = font();
  f.setPixelSize(pixel_height);
  setFont(f);
  AdjustBounds();
  update();
}

void Label::SetFontColor(Color color) {
  font_color_ = QColor::fromRgb(color);
  update();
}

void Label::SetUnderline(bool on) {
  QFont f = font();
  f.setUnderline(on);
  setFont(f);
  update();
}

void Label::SetColor(Color background) {
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor::fromRgb(background));
  setPalette(p);
  update();
}

void Label::SetTransparent(bool on) {
  transparent_ = on;
  setAutoFillBackground(!on);
  update();
}

void Label::SetWordWrap(bool on) {
  word_wrap_ = on;
  AdjustBounds();
  update();
}

void Label::SetAutoSize(bool on) {
  auto_size_ = on;
  AdjustBounds();
}

void Label::SetWrappedText(const Text& text, int width) {
  SetAutoSize(false);
  resize(width, height());
  SetWordWrap(true);
  SetText(text);
  SetAutoSize(true);
}

int Label::TextFlags() const {
  return Qt::AlignLeft | Qt::AlignTop | (word_wrap_ ? Qt::TextWordWrap : 0);
}

void Label::AdjustBounds() {
  if (!auto_size_) return;
  QFontMetrics metrics(font());
  int wrap_width = word_wrap_ ? width() : 1 << 20;
  QRect r = metrics.boundingRect(QRect(0, 0, wrap_width, 1 << 20), TextFlags(), shown_);
  int h = shown_.isEmpty() ? metrics.height() : r.height();
  resize(r.width(), h);
}

void Label::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  // A text of no colour of its own follows the theme, as the window it stands on does.
  painter.setPen(font_color_.isValid() ? font_color_ : palette().color(QPalette::WindowText));
  painter.setFont(font());
  painter.drawText(rect(), TextFlags(), shown_);
}

Button::Button(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(true);
  resize(kDefaultWidth, kDefaultHeight);
  connect(this, &QPushButton::clicked, this, [this] {
    if (on_click) {
      auto handler = on_click;
      Guarded(handler);
    }
  });
  show();
}

void Button::SetCaption(const Text& caption) { setText(ToQString(caption)); }

Text Button::Caption() const { return FromQString(text()); }

QImage WithTransparentColour(const QImage& picture, QRgb colour) {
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

Image::Image(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  show();
}

void Image::SetPicture(const QImage& picture, const std::vector<QImage>& finer) {
  picture_ = picture;
  finer_ = finer;
  finer_name_.clear();
  Prepare();
}

void Image::SetResourcePicture(const char* name) {
  SetPicture(ResourcePicture(name));
  if (!picture_.isNull()) finer_name_ = name;
}

void Image::SetTransparent(bool on) {
  transparent_ = on;
  Prepare();
}

QImage Image::ShownOf(const QImage& picture) const {
  if (!transparent_) return picture.convertToFormat(QImage::Format_RGB32);
  QImage image = WithTransparentColour(picture, picture_.pixel(0, picture_.height() - 1));
  image.setDevicePixelRatio(picture.devicePixelRatio());
  return image;
}

void Image::Prepare() {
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
  for (const QImage& image : finer) {
    if (best->devicePixelRatio() >= ratio) break;
    if (image.devicePixelRatio() > best->devicePixelRatio()) best = &image;
  }
  return *best;
}

void Image::paintEvent(QPaintEvent* /*event*/) {
  if (shown_.isNull()) return;
  if (!finer_name_.empty() && devicePixelRatioF() > 1) {
    finer_ = FinerResourcePictures(finer_name_.c_str());
    finer_name_.clear();
    for (const QImage& picture : finer_) finer_shown_.push_back(ShownOf(picture));
  }
  QPainter painter(this);
  const QImage& image = Fitting(shown_, finer_shown_, devicePixelRatioF());
  if (&image == &shown_) {
    painter.drawImage(0, 0, shown_);
  } else {
    painter.drawImage(QRect(QPoint(0, 0), picture_.size()), image);
  }
}

// ---- BitBtn

BitBtn::BitBtn(QWidget* parent) : Button(parent) {}

void BitBtn::SetGlyph(const QImage& glyph, const std::vector<QImage>& finer) {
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
  setIconSize(glyph.size());
}

void BitBtn::SetResourceGlyph(const char* name) {
  SetGlyph(ResourcePicture(name));
  if (!glyph_.isNull()) finer_name_ = name;
}

void BitBtn::paintEvent(QPaintEvent* event) {
  if (!finer_name_.empty() && devicePixelRatioF() > 1) {
    const std::string name = std::move(finer_name_);
    finer_name_.clear();
    SetGlyph(glyph_, FinerResourcePictures(name.c_str()));
  }
  Button::paintEvent(event);
}

Picture ResourcePicture(const char* name) {
  return ReadPng(QStringLiteral(":/images/") + QString::fromLatin1(name));
}

std::vector<Picture> FinerResourcePictures(const char* name) {
  const QString file = QStringLiteral(":/images/") + QString::fromLatin1(name);
  const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
  std::vector<Picture> finer;
  for (int ratio : {2, 3}) {
    QImage image = ReadPng(file.left(dot) + QStringLiteral("@%1x").arg(ratio) + file.mid(dot));
    if (image.isNull()) continue;
    image.setDevicePixelRatio(ratio);
    finer.push_back(image);
  }
  return finer;
}

QImage PictureFromColumns(std::span<const std::uint32_t> colour_refs, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      const std::uint32_t v = colour_refs[static_cast<std::size_t>(x * height + y)];
      image.setPixel(x, y,
                     qRgb(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                          static_cast<int>((v >> 16) & 0xFF)));
    }
  }
  return image;
}

void PaintColumns(QWidget& widget, const std::vector<std::vector<Text>>& lines,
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
      if (i < columns.size()) x = std::max(x, columns[i]);
      painter.drawText(QPoint(x, y + metrics.ascent()), piece);
      x += metrics.horizontalAdvance(piece) + metrics.horizontalAdvance(QLatin1Char(' '));
    }
    y += line_height;
  }
}

void SetBounds(Control& control, const Rect& bounds) {
  control.setGeometry(bounds.left, bounds.top, bounds.width, bounds.height);
}

void RefuseFocus(Control& control) { control.setFocusPolicy(Qt::NoFocus); }

void SetTabOrder(std::initializer_list<Control*> controls) {
  Control* previous = nullptr;
  for (Control* control : controls) {
    if (previous != nullptr) QWidget::setTabOrder(previous, control);
    previous = control;
  }
}

void ColumnLabel::paintEvent(QPaintEvent* /*event*/) {
  if (split) PaintColumns(*this, split(GetText()), columns);
}

}  // namespace platform
