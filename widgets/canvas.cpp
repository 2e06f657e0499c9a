#include "widgets/canvas.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "widgets/fonts.h"
#include "widgets/qtext.h"
#include "widgets/qtvalues.h"

namespace platform {

namespace {

constexpr QRgb kWhite = 0xFFFFFFFFu;

// Format_RGB32 pixels always carry an opaque alpha byte.
QRgb Opaque(QRgb color) { return color | 0xFF000000u; }

// a mod m in 0..m-1, for a of any sign.
int Mod(int a, int m) {
  const int r = a % m;
  return r < 0 ? r + m : r;
}

// Image pixels for a logical length: a part of a pixel counts as a whole one.
int ImageLength(int logical, double scale) {
  return static_cast<int>(std::ceil(logical * scale - 1e-6));
}

// Whether any of the eight pixels from p on differs from value.
bool AnyOfEightDiffers(const QRgb* p, QRgb value) {
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(static_cast<int>(value));
  const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), v);
  const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4)), v);
  return _mm_movemask_epi8(_mm_and_si128(a, b)) != 0xFFFF;
#else
  bool differs = false;
  for (int k = 0; k < 8; ++k) differs |= p[k] != value;
  return differs;
#endif
}

// First x in [x, end) whose pixel differs from value, or end; eight pixels at a time.
int FirstDiffering(const QRgb* row, int x, int end, QRgb value) {
  for (; x + 8 <= end; x += 8) {
    if (AnyOfEightDiffers(row + x, value)) break;
  }
  while (x < end && row[x] == value) ++x;
  return x;
}

// The same leftwards: last x in [begin, x] whose pixel differs from value, or begin - 1.
int LastDiffering(const QRgb* row, int x, int begin, QRgb value) {
  for (; x - 7 >= begin; x -= 8) {
    if (AnyOfEightDiffers(row + x - 7, value)) break;
  }
  while (x >= begin && row[x] == value) --x;
  return x;
}

// Pixels x0..x1 of row y, inclusive.
struct Span {
  int y, x0, x1;
};

// A text rendered in one font: the size of its box and the runs of glyph pixels, row by
// row, left to right. Rendering is monochrome, like the bitmap face it stands in for, so
// drawing a text is a matter of writing the runs in the font colour.
struct Glyphs {
  QSize box;
  std::vector<Span> runs;
};

Glyphs Render(QFont font, double scale, const Text& text) {
  if (scale != 1.0) {
    // The font at its real size on this screen, not a picture of it enlarged.
    if (font.pixelSize() > 0) {
      font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * scale))));
    } else {
      font.setPointSizeF(font.pointSizeF() * scale);
    }
  }
  font.setStyleStrategy(QFont::NoAntialias);
  const QString s = ToQString(text);
  const QFontMetrics metrics(font);
  Glyphs glyphs;
  glyphs.box = QSize(metrics.horizontalAdvance(s), metrics.height());
  if (glyphs.box.isEmpty()) return glyphs;
  QImage ink(glyphs.box, QImage::Format_RGB32);
  ink.fill(kWhite);
  {
    QPainter painter(&ink);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(0, metrics.ascent(), s);
  }
  for (int y = 0; y < ink.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(ink.constScanLine(y));
    for (int x = 0; x < ink.width();) {
      if (qGray(row[x]) >= 128) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < ink.width() && qGray(row[x]) < 128) ++x;
      glyphs.runs.push_back({y, start, x - 1});
    }
  }
  return glyphs;
}

// Render's glyphs, kept: the board draws a handful of texts over and over, each cell's
// number with every move, and rendering one costs more than drawing it. Shared by every
// surface, and let go of whole when it has grown to 1024 texts.
const Glyphs& Rendered(const QFont& font, double scale, const Text& text) {
  static std::unordered_map<std::string, Glyphs> kept;
  std::string key = font.key().toStdString() + '\n' + std::to_string(scale) + '\n' + text.Bytes();
  auto found = kept.find(key);
  if (found != kept.end()) return found->second;
  if (kept.size() >= 1024) kept.clear();
  return kept.emplace(std::move(key), Render(font, scale, text)).first->second;
}

// The region a flood fill paints: the pixels reachable from (x, y) through 4-neighbours
// without crossing one of the border colour, as whole runs of their rows. Scanline search:
// each run found looks for runs in the rows above and below it.
std::vector<Span> FindRegion(const QImage& image, int x, int y, QRgb border) {
  const int w = image.width();
  const int h = image.height();
  auto row = [&](int at) { return reinterpret_cast<const QRgb*>(image.constScanLine(at)); };
  std::vector<std::uint8_t> visited(static_cast<size_t>(w) * static_cast<size_t>(h));
  auto seen = [&](int px, int py) -> std::uint8_t& {
    return visited[static_cast<size_t>(py) * static_cast<size_t>(w) + static_cast<size_t>(px)];
  };
  std::vector<Span> region;
  std::vector<std::pair<int, int>> seeds{{x, y}};
  while (!seeds.empty()) {
    const auto [sx, sy] = seeds.back();
    seeds.pop_back();
    if (seen(sx, sy)) continue;
    const QRgb* pixels = row(sy);
    int x0 = sx, x1 = sx;
    while (x0 > 0 && pixels[x0 - 1] != border) --x0;
    while (x1 + 1 < w && pixels[x1 + 1] != border) ++x1;
    std::fill(&seen(x0, sy), &seen(x1, sy) + 1, 1);
    region.push_back({sy, x0, x1});
    for (int ny : {sy - 1, sy + 1}) {
      if (ny < 0 || ny >= h) continue;
      const QRgb* next = row(ny);
      // A seed at the start of every run of the neighbouring row next to this one.
      for (int px = x0; px <= x1; ++px) {
        if (next[px] != border && !seen(px, ny) && (px == x0 || next[px - 1] == border)) {
          seeds.emplace_back(px, ny);
        }
      }
    }
  }
  return region;
}

}  // namespace

size_t Canvas::HashOfDrawing::operator()(DrawingAt d) const {
  size_t h = std::hash<std::string>()(d->text.Bytes());
  for (int v : {static_cast<int>(d->kind), static_cast<int>(d->brush_style), d->x0, d->y0, d->x1,
                d->y1, static_cast<int>(d->color), static_cast<int>(d->background)}) {
    h = h * 1000003u ^ static_cast<size_t>(static_cast<unsigned>(v));
  }
  return h;
}

Canvas::Canvas(int width, int height, double scale)
    : width_(width),
      height_(height),
      scale_(scale > 0 ? scale : 1.0),
      own_font_(QtFont(SansSerif(PointsToPixels(8)))),
      font_(own_font_) {
  Allocate();
  image_.fill(kWhite);
}

void Canvas::Allocate() {
  image_width_ = ImageLength(width_, scale_);
  image_height_ = ImageLength(height_, scale_);
  image_ = QImage(image_width_, image_height_, QImage::Format_RGB32);
  image_.setDevicePixelRatio(scale_);
  line_width_ = static_cast<int>(std::ceil(scale_ - 1e-6));
  row_strokes_.assign(static_cast<size_t>(image_height_), Stroke{});
  column_strokes_.assign(static_cast<size_t>(image_width_), Stroke{});
  changed_ = QRect();
}

void Canvas::SetScale(double scale) {
  if (!(scale > 0) || scale == scale_) return;
  scale_ = scale;
  Allocate();
  image_.fill(kWhite);
  DrawAgain();
  changed_ = image_.rect();
}

// --- What was drawn, kept to draw it again ------------------------------------------

void Canvas::Keep(Drawing drawing) {
  if (drawing_again_) return;
  if (rows_open_) {
    rows_open_ = false;
    Enter(std::prev(drawings_.end()));
  }
  drawings_.push_back(std::move(drawing));
  const DrawingAt added = std::prev(drawings_.end());
  if (added->kind == Drawing::kFill) {
    // A fill reads the pixels it meets: what was drawn before it stays as it was.
    since_fill_.clear();
    return;
  }
  if (added->kind != Drawing::kRows) Enter(added);
}

void Canvas::Enter(DrawingAt drawing) {
  const auto [same, fresh] = since_fill_.insert(drawing);
  if (!fresh) {
    // The earlier copy moves to the end in place of this one.
    drawings_.splice(drawings_.end(), drawings_, *same);
    drawings_.erase(drawing);
  }
}

void Canvas::KeepRow(int x0, int x1, int y) {
  if (drawing_again_) return;
  if (rows_open_) {
    Drawing& last = drawings_.back();
    if (last.y1 + 1 == y && last.x0 == x0 && last.x1 == x1 && last.color == pen_color_) {
      ++last.y1;
      return;
    }
  }
  Keep({Drawing::kRows, pen_color_, 0, BrushStyle::Solid, x0, y, x1, y, QFont(), Text()});
  // Left open to the rows that continue it; compared with the drawings before it once it
  // is whole, when the next drawing is kept.
  rows_open_ = true;
}

void Canvas::DrawAgain() {
  const QRgb pen = pen_color_, brush = brush_color_, font_color = font_color_;
  const BrushStyle style = brush_style_;
  const QFont font = font_;
  const int pen_x = pen_x_, pen_y = pen_y_;
  drawing_again_ = true;
  for (const Drawing& d : drawings_) {
    switch (d.kind) {
      case Drawing::kLine:
        pen_color_ = d.color;
        MoveTo(d.x0, d.y0);
        LineTo(d.x1, d.y1);
        break;
      case Drawing::kRows:
        pen_color_ = d.color;
        for (int y = d.y0; y <= d.y1; ++y) {
          MoveTo(d.x0, y);
          LineTo(d.x1, y);
        }
        break;
      case Drawing::kText:
        font_color_ = d.color;
        brush_style_ = d.brush_style;
        brush_color_ = d.background;
        font_ = d.font;
        TextOut(d.x0, d.y0, d.text);
        break;
      case Drawing::kFill:
        brush_color_ = d.color;
        brush_style_ = d.brush_style;
        FloodFill(d.x0, d.y0, d.background);
        break;
      case Drawing::kWipe:
        ControlRepaint(QRect(QPoint(d.x0, d.y0), QPoint(d.x1, d.y1)));
        break;
    }
  }
  drawing_again_ = false;
  pen_color_ = pen;
  brush_color_ = brush;
  font_color_ = font_color;
  brush_style_ = style;
  font_ = font;
  MoveTo(pen_x, pen_y);
}

int Canvas::ImageX(int x) const {
  return x >= width_ ? image_width_ : static_cast<int>(std::floor(x * scale_));
}

int Canvas::ImageY(int y) const {
  return y >= height_ ? image_height_ : static_cast<int>(std::floor(y * scale_));
}

void Canvas::Detach() {
  // bits() copies the pixels when a copy of the image is shared (say, by a test), so that
  // the copy keeps what it had.
  bits_ = reinterpret_cast<QRgb*>(image_.bits());
  stride_ = image_.bytesPerLine() / 4;
}

QRect Canvas::ImageRect(const QRect& logical) const {
  const QRect r = logical & QRect(0, 0, width_, height_);
  if (r.isEmpty()) return QRect();
  return QRect(QPoint(ImageX(r.left()), ImageY(r.top())),
               QPoint(ImageX(r.right() + 1) - 1, ImageY(r.bottom() + 1) - 1));
}

QRgb Canvas::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return image_.pixel(ImageX(x), ImageY(y));
}

void Canvas::SetPenColor(QRgb color) { pen_color_ = Opaque(color); }

void Canvas::SetBrushColor(QRgb color) {
  brush_color_ = Opaque(color);
  if (brush_style_ == BrushStyle::Clear) brush_style_ = BrushStyle::Solid;
}

void Canvas::SetBrushStyle(BrushStyle style) { brush_style_ = style; }

void Canvas::SetFontSize(int points) {
  if (points > 0) font_.setPixelSize(PointsToPixels(points));
}

void Canvas::SetFontColor(QRgb color) { font_color_ = Opaque(color); }

// --- Pixel writes -------------------------------------------------------------------

void Canvas::MarkChanged(const QRect& r) {
  changed_ |= r;
  ++writes_;
  for (int x = r.left(); x <= r.right(); ++x) column_strokes_[static_cast<size_t>(x)].to = -1;
  for (int y = r.top(); y <= r.bottom(); ++y) row_strokes_[static_cast<size_t>(y)].to = -1;
}

QRgb* Canvas::Row(int y) { return bits_ + static_cast<qsizetype>(y) * stride_; }

void Canvas::HSpan(int y, int x0, int x1, QRgb color) {
  if (y < 0 || y >= image_height_) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, image_width_ - 1);
  Stroke& known = row_strokes_[static_cast<size_t>(y)];
  if (known.from == x0 && known.to == x1 && known.color == color) return;
  QRgb* row = Row(y);
  // Only the stretch between the first and the last differing pixel is written. Mostly
  // there is none: a move redraws every cell, and leaves all but two as they were.
  const int first = FirstDiffering(row, x0, x1 + 1, color);
  if (first <= x1) {
    const int last = LastDiffering(row, x1, first, color);
    std::fill(row + first, row + last + 1, color);
    MarkChanged(QRect(QPoint(first, y), QPoint(last, y)));
  }
  if (x0 <= x1) known = Stroke{x0, x1, color};
}

void Canvas::VSpan(int x, int y0, int y1, QRgb color) {
  if (x < 0 || x >= image_width_) return;
  y0 = std::max(y0, 0);
  y1 = std::min(y1, image_height_ - 1);
  Stroke& known = column_strokes_[static_cast<size_t>(x)];
  if (known.from == y0 && known.to == y1 && known.color == color) return;
  int first = -1, last = -1;
  for (int y = y0; y <= y1; ++y) {
    QRgb& p = Row(y)[x];
    if (p == color) continue;
    p = color;
    if (first < 0) first = y;
    last = y;
  }
  if (first >= 0) MarkChanged(QRect(QPoint(x, first), QPoint(x, last)));
  if (y0 <= y1) known = Stroke{y0, y1, color};
}

void Canvas::Plot(int x, int y, QRgb color) { HSpan(y, x, x, color); }

void Canvas::FillRows(int y, int x0, int x1, QRgb color) {
  if (y < 0 || y >= height_) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, width_ - 1);
  if (x0 > x1) return;
  const int left = ImageX(x0);
  // Every logical pixel of a line is at least LineWidth() screen pixels across and down.
  const int right = std::max(ImageX(x1 + 1), ImageX(x1) + LineWidth()) - 1;
  const int top = ImageY(y);
  const int end = std::max(ImageY(y + 1), top + LineWidth());
  for (int row = top; row < end; ++row) HSpan(row, left, right, color);
}

void Canvas::FillColumns(int x, int y0, int y1, QRgb color) {
  if (x < 0 || x >= width_) return;
  y0 = std::max(y0, 0);
  y1 = std::min(y1, height_ - 1);
  if (y0 > y1) return;
  const int top = ImageY(y0);
  const int bottom = std::max(ImageY(y1 + 1), ImageY(y1) + LineWidth()) - 1;
  const int left = ImageX(x);
  const int end = std::max(ImageX(x + 1), left + LineWidth());
  for (int col = left; col < end; ++col) VSpan(col, top, bottom, color);
}

void Canvas::FillPixel(int x, int y, QRgb color) {
  if (scale_ == 1.0) {
    Plot(x, y, color);
    return;
  }
  if (x < 0 || x >= width_ || y < 0 || y >= height_) return;
  const int left = ImageX(x);
  const int right = std::max(ImageX(x + 1), left + LineWidth()) - 1;
  const int top = ImageY(y);
  for (int row = top, end = std::max(ImageY(y + 1), top + LineWidth()); row < end; ++row) {
    HSpan(row, left, right, color);
  }
}

// --- Lines --------------------------------------------------------------------------

void Canvas::MoveTo(int x, int y) {
  pen_x_ = x;
  pen_y_ = y;
}

void Canvas::LineTo(int x, int y) {
  Detach();
  DrawLine(pen_x_, pen_y_, x, y);
  if (y == pen_y_ && x != pen_x_) {
    KeepRow(pen_x_, x, y);
  } else {
    Keep({Drawing::kLine, pen_color_, 0, BrushStyle::Solid, pen_x_, pen_y_, x, y, QFont(), Text()});
  }
  MoveTo(x, y);
}

void Canvas::DrawLine(int x0, int y0, int x1, int y1) {
  if (y0 == y1) {
    if (x1 > x0) FillRows(y0, x0, x1 - 1, pen_color_);
    if (x1 < x0) FillRows(y0, x1 + 1, x0, pen_color_);
    return;
  }
  if (x0 == x1) {
    if (y1 > y0) FillColumns(x0, y0, y1 - 1, pen_color_);
    if (y1 < y0) FillColumns(x0, y1 + 1, y0, pen_color_);
    return;
  }
  // Bresenham, stopping before the end point.
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  while (x0 != x1 || y0 != y1) {
    FillPixel(x0, y0, pen_color_);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// --- Text ---------------------------------------------------------------------------

QSize Canvas::TextExtent(const Text& text) const {
  return LogicalSize(Rendered(font_, scale_, text).box);
}

QSize Canvas::LogicalSize(QSize box) const {
  if (scale_ == 1.0) return box;
  return QSize(static_cast<int>(std::ceil(box.width() / scale_ - 1e-6)),
               static_cast<int>(std::ceil(box.height() / scale_ - 1e-6)));
}

void Canvas::TextOut(int left, int top, const Text& text) {
  const int x = static_cast<int>(std::floor(left * scale_));
  const int y = static_cast<int>(std::floor(top * scale_));
  const Glyphs& glyphs = Rendered(font_, scale_, text);
  Detach();
  const bool opaque = brush_style_ == BrushStyle::Solid;
  auto run = glyphs.runs.begin();
  for (int row = 0; row < glyphs.box.height(); ++row) {
    // Each pixel of the box is written once with its final colour, so drawing the
    // same text again over itself changes nothing.
    int next = 0;
    for (; run != glyphs.runs.end() && run->y == row; ++run) {
      if (opaque) HSpan(y + row, x + next, x + run->x0 - 1, brush_color_);
      HSpan(y + row, x + run->x0, x + run->x1, font_color_);
      next = run->x1 + 1;
    }
    if (opaque) HSpan(y + row, x + next, x + glyphs.box.width() - 1, brush_color_);
  }
  // Kept with what it drew by: the box's colour only when the brush is solid.
  Keep({Drawing::kText, font_color_, opaque ? brush_color_ : 0,
        opaque ? BrushStyle::Solid : BrushStyle::Clear, left, top, 0, 0, font_, text});
}

// --- Flood fill ---------------------------------------------------------------------

void Canvas::FloodFill(int left, int top, QRgb border) {
  border = Opaque(border);
  if (brush_style_ == BrushStyle::Clear) return;
  if (left < 0 || top < 0 || left >= width_ || top >= height_) return;
  const int x = ImageX(left);
  const int y = ImageY(top);
  Detach();
  if (Row(y)[x] == border) return;
  // The region is found first and painted afterwards: a hatch writes the border colour
  // itself, which would cut the region apart while it is being searched.
  const std::uint64_t before = writes_;
  const std::vector<Span> region = FindRegion(image_, x, y, border);
  const QRgb color = brush_color_;
  if (brush_style_ == BrushStyle::Solid) {
    for (const Span& s : region) HSpan(s.y, s.x0, s.x1, color);
  } else {
    // Diagonal cross-hatch aligned to the surface origin: the lines x + y = 8k and
    // x - y = 8k, in logical pixels. On a finer screen they keep their spacing and are as
    // wide as the frame's lines, drawn in screen pixels, so their edges step by one screen
    // pixel, not by a block.
    const int period = std::max(1, static_cast<int>(std::lround(8 * scale_)));
    int x0 = image_width_, x1 = -1, y0 = image_height_, y1 = -1;  // the pixels changed
    for (const Span& s : region) {
      QRgb* row = Row(s.y);
      for (int k = 0; k < LineWidth(); ++k) {
        for (int px : {s.x0 + Mod(k - s.x0 - s.y, period), s.x0 + Mod(k - s.x0 + s.y, period)}) {
          for (; px <= s.x1; px += period) {
            if (row[px] == color) continue;
            row[px] = color;
            x0 = std::min(x0, px);
            x1 = std::max(x1, px);
            y0 = std::min(y0, s.y);
            y1 = std::max(y1, s.y);
          }
        }
      }
    }
    if (x1 >= 0) MarkChanged(QRect(QPoint(x0, y0), QPoint(x1, y1)));
  }
  // The tick redraws the hatch over itself: a fill that changed nothing, the same as the
  // last one kept, would find the same drawn again.
  Drawing fill{Drawing::kFill, brush_color_, border, brush_style_, left, top, 0, 0,
               QFont(),        Text()};
  if (writes_ != before || last_fill_ != fill) {
    last_fill_ = fill;
    Keep(std::move(fill));
  }
}

// --- The control's own repaint and change tracking ------------------------------------

void Canvas::ControlRepaint(const QRect& area) {
  Detach();
  const QRect r = ImageRect(area);
  const std::uint64_t before = writes_;
  for (int y = r.top(); y <= r.bottom(); ++y) HSpan(y, r.left(), r.right(), kWhite);
  if (area.contains(QRect(0, 0, width_, height_))) {
    // All white: nothing drawn before is seen again.
    if (!drawing_again_) {
      drawings_.clear();
      since_fill_.clear();
      rows_open_ = false;
      last_fill_.reset();
    }
  } else if (writes_ != before) {
    const QRect wiped = area & QRect(0, 0, width_, height_);
    Keep({Drawing::kWipe, kWhite, 0, BrushStyle::Solid, wiped.left(), wiped.top(), wiped.right(),
          wiped.bottom(), QFont(), Text()});
  }
  brush_color_ = kWhite;
  brush_style_ = BrushStyle::Clear;
  font_ = own_font_;
  font_color_ = own_font_color_;
}

QRect Canvas::TakeChanged() {
  const QRect r = changed_;
  changed_ = QRect();
  if (scale_ == 1.0 || r.isEmpty()) return r;
  // The logical pixels that cover the changed image pixels.
  const int left = static_cast<int>(std::floor(r.left() / scale_));
  const int top = static_cast<int>(std::floor(r.top() / scale_));
  const int right = static_cast<int>(std::ceil((r.right() + 1) / scale_ - 1e-6)) - 1;
  const int bottom = static_cast<int>(std::ceil((r.bottom() + 1) / scale_ - 1e-6)) - 1;
  return QRect(QPoint(left, top),
               QPoint(std::min(right, width_ - 1), std::min(bottom, height_ - 1)));
}

}  // namespace platform
