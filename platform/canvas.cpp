#include "platform/canvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/fonts.h"

namespace platform {

namespace {

constexpr QRgb kWhite = 0xFFFFFFFFu;

// Format_RGB32 pixels always carry an opaque alpha byte.
QRgb Opaque(QRgb color) { return color | 0xFF000000u; }

// Index of a coordinate that is known to be non-negative.
size_t Index(int i) { return static_cast<size_t>(i); }

}  // namespace

// A text rendered once in one font: the size of its box and the runs of glyph pixels,
// row by row, left to right. Rendering is monochrome, like the bitmap face it stands in
// for, so drawing a text is a matter of writing the runs in the font colour.
struct Canvas::Glyphs {
  QSize box;
  std::vector<Span> runs;
};

Canvas::Canvas(int width, int height)
    : image_(width, height, QImage::Format_RGB32),
      own_font_(SansSerif(PointsToPixels(8))),
      font_(own_font_) {
  image_.fill(kWhite);
  visited_.assign(Index(width) * Index(height), 0);
}

int Canvas::Width() const { return image_.width(); }
int Canvas::Height() const { return image_.height(); }

QRgb Canvas::Pixel(int x, int y) const {
  if (!image_.rect().contains(x, y)) return 0;
  return image_.pixel(x, y);
}

void Canvas::SetPenColor(QRgb color) { pen_color_ = Opaque(color); }

void Canvas::SetBrushColor(QRgb color) {
  brush_color_ = Opaque(color);
  if (brush_style_ == BrushStyle::Clear) brush_style_ = BrushStyle::Solid;
}

void Canvas::SetBrushStyle(BrushStyle style) { brush_style_ = style; }

void Canvas::SetFont(const QFont& font, QRgb color) {
  own_font_ = font;
  own_font_color_ = Opaque(color);
  font_ = own_font_;
  font_color_ = own_font_color_;
}

void Canvas::SetFontSize(int points) {
  if (points > 0) font_.setPixelSize(PointsToPixels(points));
}

void Canvas::SetFontColor(QRgb color) { font_color_ = Opaque(color); }

// --- Pixel writes -------------------------------------------------------------------

void Canvas::MarkChanged(const QRect& r) { changed_ |= r; }

QRgb* Canvas::Row(int y) {
  // scanLine() copies the pixels only when a copy of the image is shared (say, by a test).
  return reinterpret_cast<QRgb*>(image_.scanLine(y));
}

void Canvas::HSpan(int y, int x0, int x1, QRgb color) {
  if (y < 0 || y >= Height()) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, Width() - 1);
  if (x0 > x1) return;
  QRgb* row = Row(y);
  // Only the stretch between the first and the last differing pixel is written.
  while (x0 <= x1 && row[x0] == color) ++x0;
  while (x1 >= x0 && row[x1] == color) --x1;
  if (x0 > x1) return;
  std::fill(row + x0, row + x1 + 1, color);
  MarkChanged(QRect(QPoint(x0, y), QPoint(x1, y)));
}

void Canvas::VSpan(int x, int y0, int y1, QRgb color) {
  if (x < 0 || x >= Width()) return;
  y0 = std::max(y0, 0);
  y1 = std::min(y1, Height() - 1);
  if (y0 > y1) return;
  const qsizetype stride = image_.bytesPerLine() / 4;
  QRgb* p = Row(y0) + x;
  int first = -1;
  int last = -1;
  for (int y = y0; y <= y1; ++y, p += stride) {
    if (*p == color) continue;
    *p = color;
    if (first < 0) first = y;
    last = y;
  }
  if (first >= 0) MarkChanged(QRect(QPoint(x, first), QPoint(x, last)));
}

void Canvas::Plot(int x, int y, QRgb color) {
  if (!image_.rect().contains(x, y)) return;
  QRgb& p = Row(y)[x];
  if (p == color) return;
  p = color;
  MarkChanged(QRect(x, y, 1, 1));
}

// --- Lines --------------------------------------------------------------------------

void Canvas::MoveTo(int x, int y) {
  pen_x_ = x;
  pen_y_ = y;
}

void Canvas::LineTo(int x, int y) {
  DrawLine(pen_x_, pen_y_, x, y);
  MoveTo(x, y);
}

void Canvas::DrawLine(int x0, int y0, int x1, int y1) {
  if (y0 == y1) {
    if (x1 > x0) HSpan(y0, x0, x1 - 1, pen_color_);
    if (x1 < x0) HSpan(y0, x1 + 1, x0, pen_color_);
    return;
  }
  if (x0 == x1) {
    if (y1 > y0) VSpan(x0, y0, y1 - 1, pen_color_);
    if (y1 < y0) VSpan(x0, y1 + 1, y0, pen_color_);
    return;
  }
  // Bresenham, stopping before the end point.
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  while (x0 != x1 || y0 != y1) {
    Plot(x0, y0, pen_color_);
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

const Canvas::Glyphs& Canvas::Rendered(const Text& text) const {
  // Shared by every surface: the program draws a handful of distinct texts over and over.
  static std::unordered_map<std::string, Glyphs> cache;
  std::string key = font_.key().toStdString();
  key += '\n';
  key += text;
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  if (cache.size() >= 1024) cache.clear();

  QFont font = font_;
  font.setStyleStrategy(QFont::NoAntialias);
  const QString s = ToQString(text);
  const QFontMetrics metrics(font);
  Glyphs glyphs;
  glyphs.box = QSize(metrics.horizontalAdvance(s), metrics.height());
  if (!glyphs.box.isEmpty()) {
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
  }
  return cache.emplace(std::move(key), std::move(glyphs)).first->second;
}

QSize Canvas::TextExtent(const Text& text) const { return Rendered(text).box; }

void Canvas::TextOut(int x, int y, const Text& text) {
  const Glyphs& glyphs = Rendered(text);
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
}

// --- Flood fill ---------------------------------------------------------------------

void Canvas::FloodFill(int x, int y, QRgb border) {
  border = Opaque(border);
  if (brush_style_ == BrushStyle::Clear || !image_.rect().contains(x, y)) return;
  if (Row(y)[x] == border) return;
  // The region is found first and painted afterwards: a hatch writes the border colour
  // itself, which would cut the region apart while it is being searched.
  FindRegion(x, y, border);
  PaintRegion();
  for (const Span& s : region_)
    std::memset(&visited_[Index(s.y) * Index(Width()) + Index(s.x0)], 0, Index(s.x1 - s.x0 + 1));
}

// Scanline search: every span found is a whole run of non-border pixels of its row, and
// one seed is pushed for each run of unvisited pixels next to it above and below.
void Canvas::FindRegion(int x, int y, QRgb border) {
  const int w = Width();
  const int h = Height();
  region_.clear();
  seeds_.clear();
  seeds_.emplace_back(x, y);
  while (!seeds_.empty()) {
    const QPoint seed = seeds_.back();
    seeds_.pop_back();
    const int sy = seed.y();
    std::uint8_t* seen = &visited_[Index(sy) * Index(w)];
    if (seen[seed.x()]) continue;
    const QRgb* row = Row(sy);
    int x0 = seed.x();
    int x1 = seed.x();
    while (x0 > 0 && row[x0 - 1] != border) --x0;
    while (x1 < w - 1 && row[x1 + 1] != border) ++x1;
    std::memset(seen + x0, 1, Index(x1 - x0 + 1));
    region_.push_back({sy, x0, x1});
    for (int ny = sy - 1; ny <= sy + 1; ny += 2) {
      if (ny < 0 || ny >= h) continue;
      const QRgb* next = Row(ny);
      const std::uint8_t* next_seen = &visited_[Index(ny) * Index(w)];
      for (int nx = x0; nx <= x1;) {
        if (next[nx] == border) {
          ++nx;
          continue;
        }
        if (!next_seen[nx]) seeds_.emplace_back(nx, ny);
        while (nx <= x1 && next[nx] != border) ++nx;
      }
    }
  }
}

void Canvas::PaintRegion() {
  const QRgb color = brush_color_;
  if (brush_style_ == BrushStyle::Solid) {
    for (const Span& s : region_) HSpan(s.y, s.x0, s.x1, color);
    return;
  }
  // Diagonal cross-hatch aligned to the surface origin: the lines x + y = 8k and x - y = 8k.
  for (const Span& s : region_) {
    QRgb* row = Row(s.y);
    int first = s.x1 + 1;
    int last = -1;
    for (int start : {s.x0 + ((-(s.x0 + s.y)) & 7), s.x0 + ((s.y - s.x0) & 7)}) {
      for (int px = start; px <= s.x1; px += 8) {
        if (row[px] == color) continue;
        row[px] = color;
        first = std::min(first, px);
        last = std::max(last, px);
      }
    }
    if (last >= 0) MarkChanged(QRect(QPoint(first, s.y), QPoint(last, s.y)));
  }
}

// --- The control's own repaint and change tracking ------------------------------------

void Canvas::ControlRepaint(const QRect& area) {
  const QRect r = area & image_.rect();
  for (int y = r.top(); y <= r.bottom(); ++y) HSpan(y, r.left(), r.right(), kWhite);
  brush_color_ = kWhite;
  brush_style_ = BrushStyle::Clear;
  font_ = own_font_;
  font_color_ = own_font_color_;
}

QRect Canvas::TakeChanged() {
  const QRect r = changed_;
  changed_ = QRect();
  return r;
}

}  // namespace platform
