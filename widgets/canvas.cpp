#include "widgets/canvas.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "widgets/fonts.h"
#include "widgets/qtext.h"
#include "widgets/qtvalues.h"

namespace platform {

namespace {

constexpr QRgb kWhite = 0xFFFFFFFFu;

// Format_RGB32 pixels always carry an opaque alpha byte.
QRgb Opaque(QRgb color) { return color | 0xFF000000u; }

// Index of a coordinate that is known to be non-negative.
size_t Index(int i) { return static_cast<size_t>(i); }

// a mod m in 0..m-1, for a of any sign.
int Mod(int a, int m) {
  const int r = a % m;
  return r < 0 ? r + m : r;
}

// Image pixels for a logical length: a part of a pixel counts as a whole one.
int ImageLength(int logical, double scale) {
  return static_cast<int>(std::ceil(logical * scale - 1e-6));
}

// Whether any of the eight pixels from p on equals value (kEqual) or differs from it.
template <bool kEqual>
bool AnyOfEight(const QRgb* p, QRgb value) {
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(static_cast<int>(value));
  const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), v);
  const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4)), v);
  const int equal = _mm_movemask_epi8(_mm_and_si128(a, b));  // all eight equal: 0xFFFF
  const int any_equal = _mm_movemask_epi8(_mm_or_si128(a, b));
  return kEqual ? any_equal != 0 : equal != 0xFFFF;
#else
  bool hit = false;
  for (int k = 0; k < 8; ++k) hit |= (p[k] == value) == kEqual;
  return hit;
#endif
}

// First x in [x, end) whose pixel equals value (kEqual) or differs from it (!kEqual), or
// end. Eight pixels are tested at a time, without a branch per pixel.
template <bool kEqual>
int ScanRight(const QRgb* row, int x, int end, QRgb value) {
  for (; x + 8 <= end; x += 8) {
    if (AnyOfEight<kEqual>(row + x, value)) break;
  }
  while (x < end && (row[x] == value) != kEqual) ++x;
  return x;
}

// The same leftwards: last x in [begin, x] with the property, or begin - 1.
template <bool kEqual>
int ScanLeft(const QRgb* row, int x, int begin, QRgb value) {
  for (; x - 7 >= begin; x -= 8) {
    if (AnyOfEight<kEqual>(row + x - 7, value)) break;
  }
  while (x >= begin && (row[x] == value) != kEqual) --x;
  return x;
}

}  // namespace

// A text rendered once in one font: the size of its box and the runs of glyph pixels,
// row by row, left to right. Rendering is monochrome, like the bitmap face it stands in
// for, so drawing a text is a matter of writing the runs in the font colour.
struct Canvas::Glyphs {
  QSize box;
  std::vector<Span> runs;
};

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
  const int w = ImageLength(width_, scale_);
  const int h = ImageLength(height_, scale_);
  image_ = QImage(w, h, QImage::Format_RGB32);
  image_.setDevicePixelRatio(scale_);
  image_width_ = w;
  image_height_ = h;
  line_width_ = static_cast<int>(std::ceil(scale_ - 1e-6));
  image_xs_.resize(Index(width_));
  for (int x = 0; x < width_; ++x) image_xs_[Index(x)] = static_cast<int>(std::floor(x * scale_));
  image_ys_.resize(Index(height_));
  for (int y = 0; y < height_; ++y) image_ys_[Index(y)] = static_cast<int>(std::floor(y * scale_));
  visited_.assign((Index(w) * Index(h) + 63) / 64, 0);
  row_strokes_.assign(Index(h), Stroke{});
  column_strokes_.assign(Index(w), Stroke{});
  changed_ = QRect();
}

void Canvas::SetScale(double scale) {
  if (!(scale > 0) || scale == scale_) return;
  scale_ = scale;
  font_key_.clear();
  font_id_ = kNoFont;
  Allocate();
  image_.fill(kWhite);
  DrawAgain();
  changed_ = image_.rect();
}

// --- What was drawn, kept to draw it again ------------------------------------------

void Canvas::Keep(const Drawing& drawing) {
  if (drawing_again_) return;
  drawings_.push_back(drawing);
  // Compacted when it has grown to four times what the last compaction kept: a move on a
  // large field redraws a whole board's worth, and compacting after every one would cost
  // more than the drawing itself.
  if (drawings_.size() >= std::max<size_t>(8192, 4 * compacted_size_)) {
    Compact();
    compacted_size_ = drawings_.size();
  }
}

void Canvas::KeepUnlessRepeated(const Drawing& drawing, bool changed) {
  // What is drawn over and over (the frame at every tick, the welcome texts) is kept once:
  // a drawing that changed nothing and repeats one of the last few kept. Others are kept
  // even when they changed nothing here, since at another scale a neighbour's wider line
  // may have crossed their pixels.
  if (!changed) {
    const size_t recent = std::min<size_t>(drawings_.size(), 8);
    if (std::find(drawings_.end() - static_cast<std::ptrdiff_t>(recent), drawings_.end(),
                  drawing) != drawings_.end()) {
      return;
    }
  }
  Keep(drawing);
}

void Canvas::KeepRow(int x0, int x1, int y, bool changed) {
  // A tile's interior is drawn as lines across, one below the other: kept as one drawing.
  if (!drawings_.empty() && !drawing_again_) {
    Drawing& last = drawings_.back();
    if (last.kind == Drawing::kRows && last.y1 + 1 == y && last.x0 == x0 && last.x1 == x1 &&
        last.color == pen_color_) {
      last.y1 = y;
      return;
    }
  }
  KeepUnlessRepeated({Drawing::kRows, brush_style_, pen_color_, 0, x0, y, x1, y, 0, 0}, changed);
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
        font_ = fonts_[d.font];
        font_key_.clear();
        font_id_ = kNoFont;
        TextOut(d.x0, d.y0, texts_[d.text]);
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
  font_key_.clear();
  font_id_ = kNoFont;
  MoveTo(pen_x, pen_y);
}

QRect Canvas::Reach(const Drawing& d) const {
  switch (d.kind) {
    case Drawing::kLine:
    case Drawing::kRows: {
      // The pixels from the start up to the end point, and at a scale whose blocks differ
      // in size, the screen pixels by which a line is wider than a narrow block, which
      // reach into the next logical pixel right and down.
      const int dx = d.x1 > d.x0 ? -1 : d.x1 < d.x0 ? 1 : 0;
      const int dy = d.y1 > d.y0 ? -1 : d.y1 < d.y0 ? 1 : 0;
      if (d.kind == Drawing::kRows) {
        return QRect(QPoint(std::min(d.x0, d.x1 + dx), d.y0),
                     QPoint(std::max(d.x0, d.x1 + dx), d.y1))
            .adjusted(0, 0, 1, 1);
      }
      const QRect drawn(QPoint(std::min(d.x0, d.x1 + dx), std::min(d.y0, d.y1 + dy)),
                        QPoint(std::max(d.x0, d.x1 + dx), std::max(d.y0, d.y1 + dy)));
      return drawn.adjusted(0, 0, 1, 1);
    }
    case Drawing::kText:
    case Drawing::kWipe:
      return QRect(QPoint(d.x0, d.y0), QPoint(d.x1, d.y1));
    case Drawing::kFill:
      break;
  }
  return QRect(0, 0, width_, height_);
}

void Canvas::Compact() {
  // From the newest drawing back. A drawing that is drawn again later, the same in every
  // respect, is dropped: the later one writes the same pixels over whatever came between.
  // So is one whose reach later straight lines and wipes (which write whole logical pixels
  // at any scale) have all covered. A fill reads the pixels it meets, so the drawings
  // before it stay as they were drawn up to it.
  const QRect bounds(0, 0, width_, height_);
  std::vector<std::uint8_t>& covered = covered_;
  covered.assign(Index(width_) * Index(height_), 0);
  auto at = [&](int x, int y) { return covered.begin() + y * width_ + x; };
  auto all_covered = [&](QRect r) {
    r &= bounds;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      if (std::memchr(&*at(r.left(), y), 0, Index(r.width())) != nullptr) return false;
    }
    return true;
  };
  auto cover = [&](QRect r) {
    r &= bounds;
    for (int y = r.top(); y <= r.bottom(); ++y) std::fill(at(r.left(), y), at(r.right(), y) + 1, 1);
  };
  // Coordinates, colours and kind mixed in two independent products: cheap, and enough to
  // tell apart the drawings a board makes.
  auto hash = [](const Drawing& d) {
    const auto u = [](int v) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(v)); };
    const std::uint64_t where = u(d.x0) | u(d.y0) << 16 | u(d.x1) << 32 | u(d.y1) << 48;
    const std::uint64_t what =
        (std::uint64_t{d.color} ^ std::uint64_t{d.background} << 24 ^ std::uint64_t{d.text} << 40) +
        d.kind;
    const std::uint64_t h = where * 0x9E3779B97F4A7C15u ^ what * 0xC2B2AE3D27D4EB4Fu;
    return h ^ (h >> 31);
  };
  std::vector<Drawing> kept;
  kept.reserve(compacted_size_ + 1024);
  // The drawings kept so far (all later than the one looked at), by their hash: an open
  // table at most half full, emptied by a new round rather than by clearing it.
  size_t table = 16;
  while (table < 2 * drawings_.size()) table *= 2;
  if (later_.size() < table) {
    later_.assign(table, Later{});
    later_round_ = 0;
  }
  const size_t mask = later_.size() - 1;
  ++later_round_;
  // The slot of an equal drawing in the table, or the free one where this one goes.
  auto slot_of = [&](const Drawing& d) -> Later& {
    for (size_t i = hash(d) & mask;; i = (i + 1) & mask) {
      Later& slot = later_[i];
      if (slot.round != later_round_ || kept[slot.index] == d) return slot;
    }
  };
  for (auto d = drawings_.rbegin(); d != drawings_.rend(); ++d) {
    if (d->kind == Drawing::kFill) {
      kept.push_back(*d);
      std::fill(covered.begin(), covered.end(), 0);
      ++later_round_;
      continue;
    }
    Later& slot = slot_of(*d);
    if (slot.round == later_round_ || all_covered(Reach(*d))) continue;
    slot = Later{static_cast<std::uint32_t>(kept.size()), later_round_};
    kept.push_back(*d);
    if (d->kind == Drawing::kWipe) cover(Reach(*d));
    if ((d->kind == Drawing::kLine && (d->x0 == d->x1) != (d->y0 == d->y1)) ||
        (d->kind == Drawing::kRows && d->x0 != d->x1)) {
      cover(Reach(*d).adjusted(0, 0, -1, -1));  // its own pixels
    }
  }
  std::reverse(kept.begin(), kept.end());
  drawings_ = std::move(kept);
}

int Canvas::ImageX(int x) const {
  if (x >= width_) return image_width_;
  return x >= 0 ? image_xs_[Index(x)] : static_cast<int>(std::floor(x * scale_));
}

int Canvas::ImageY(int y) const {
  if (y >= height_) return image_height_;
  return y >= 0 ? image_ys_[Index(y)] : static_cast<int>(std::floor(y * scale_));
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
  if (points <= 0) return;
  const int pixels = PointsToPixels(points);
  if (font_.pixelSize() == pixels) return;
  font_.setPixelSize(pixels);
  font_key_.clear();
  font_id_ = kNoFont;
}

void Canvas::SetFontColor(QRgb color) { font_color_ = Opaque(color); }

// --- Pixel writes -------------------------------------------------------------------

void Canvas::MarkChanged(const QRect& r) {
  changed_ |= r;
  ++writes_;
  // A line forgets what it crosses; an area (a fill) forgets everything, at once.
  constexpr int kFew = 32;
  if (r.width() > kFew && r.height() > kFew) {
    ++row_era_;
    ++column_era_;
    return;
  }
  for (int x = r.left(); x <= r.right(); ++x) column_strokes_[Index(x)].to = -1;
  for (int y = r.top(); y <= r.bottom(); ++y) row_strokes_[Index(y)].to = -1;
}

QRgb* Canvas::Row(int y) { return bits_ + static_cast<qsizetype>(y) * stride_; }

void Canvas::HSpan(int y, int x0, int x1, QRgb color) {
  if (y < 0 || y >= image_height_) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, image_width_ - 1);
  if (x0 > x1) return;
  Stroke& known = row_strokes_[Index(y)];
  if (known.from == x0 && known.to == x1 && known.color == color && known.era == row_era_) return;
  const int from = x0, to = x1;
  QRgb* row = Row(y);
  // Only the stretch between the first and the last differing pixel is written.
  x0 = ScanRight<false>(row, x0, x1 + 1, color);
  if (x0 <= x1) {
    x1 = ScanLeft<false>(row, x1, x0, color);
    std::fill(row + x0, row + x1 + 1, color);
    MarkChanged(QRect(QPoint(x0, y), QPoint(x1, y)));
  }
  known = Stroke{from, to, color, row_era_};
}

void Canvas::VSpan(int x, int y0, int y1, QRgb color) {
  if (x < 0 || x >= image_width_) return;
  y0 = std::max(y0, 0);
  y1 = std::min(y1, image_height_ - 1);
  if (y0 > y1) return;
  Stroke& known = column_strokes_[Index(x)];
  if (known.from == y0 && known.to == y1 && known.color == color && known.era == column_era_) {
    return;
  }
  const int from = y0, to = y1;
  const qsizetype stride = stride_;
  QRgb* p = Row(y0) + x;
  // Skip the pixels that already hold the colour, eight at a time, then write the rest.
  int y = y0;
  for (; y + 8 <= y1 + 1; y += 8, p += 8 * stride) {
    bool differs = false;
    for (int k = 0; k < 8; ++k) differs |= p[k * stride] != color;
    if (differs) break;
  }
  for (; y <= y1 && *p == color; ++y, p += stride) {
  }
  if (y <= y1) {
    const int first = y;
    int last = y;
    for (; y <= y1; ++y, p += stride) {
      if (*p == color) continue;
      *p = color;
      last = y;
    }
    MarkChanged(QRect(QPoint(x, first), QPoint(x, last)));
  }
  known = Stroke{from, to, color, column_era_};
}

void Canvas::Plot(int x, int y, QRgb color) {
  if (x < 0 || y < 0 || x >= image_width_ || y >= image_height_) return;
  QRgb& p = Row(y)[x];
  if (p == color) return;
  p = color;
  MarkChanged(QRect(x, y, 1, 1));
}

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
  const std::uint64_t before = writes_;
  DrawLine(pen_x_, pen_y_, x, y);
  if (y == pen_y_ && x != pen_x_) {
    KeepRow(pen_x_, x, y, writes_ != before);
  } else {
    KeepUnlessRepeated({Drawing::kLine, brush_style_, pen_color_, 0, pen_x_, pen_y_, x, y, 0, 0},
                       writes_ != before);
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

const Canvas::Glyphs& Canvas::Rendered(const Text& text) const {
  // Shared by every surface: the program draws a handful of distinct texts over and over.
  static std::unordered_map<std::string, Glyphs> cache;
  if (font_key_.empty()) {
    font_key_ = font_.key().toStdString() + '\n' + std::to_string(scale_) + '\n';
  }
  std::string key = font_key_;
  key += text.Bytes();
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  if (cache.size() >= 1024) cache.clear();

  QFont font = font_;
  if (scale_ != 1.0) {
    // The font at its real size on this screen, not a picture of it enlarged.
    if (font.pixelSize() > 0) {
      font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * scale_))));
    } else {
      font.setPointSizeF(font.pointSizeF() * scale_);
    }
  }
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

QSize Canvas::TextExtent(const Text& text) const { return LogicalSize(Rendered(text).box); }

QSize Canvas::LogicalSize(QSize box) const {
  if (scale_ == 1.0) return box;
  return QSize(static_cast<int>(std::ceil(box.width() / scale_ - 1e-6)),
               static_cast<int>(std::ceil(box.height() / scale_ - 1e-6)));
}

void Canvas::TextOut(int left, int top, const Text& text) {
  const int x = static_cast<int>(std::floor(left * scale_));
  const int y = static_cast<int>(std::floor(top * scale_));
  const Glyphs& glyphs = Rendered(text);
  Detach();
  const bool opaque = brush_style_ == BrushStyle::Solid;
  const std::uint64_t before = writes_;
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
  if (drawing_again_) return;
  // Its reach at any scale: the box at this one, with room for the font's other sizes.
  const QSize box = LogicalSize(glyphs.box);
  const int margin = 2 + std::max(box.width(), box.height()) / 8;
  // Fonts and texts are kept once each, the drawings naming them by index.
  if (font_id_ == kNoFont) {
    auto found = std::find(fonts_.begin(), fonts_.end(), font_);
    if (found == fonts_.end()) found = fonts_.insert(fonts_.end(), font_);
    font_id_ = static_cast<std::uint32_t>(found - fonts_.begin());
  }
  const auto [text_id, added] =
      text_ids_.try_emplace(text.Bytes(), static_cast<std::uint32_t>(texts_.size()));
  if (added) texts_.push_back(text);
  KeepUnlessRepeated(
      {Drawing::kText, brush_style_, font_color_, brush_color_, left, top,
       left + box.width() + margin, top + box.height() + margin, font_id_, text_id->second},
      writes_ != before);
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
  FindRegion(x, y, border);
  PaintRegion();
  // A fill changes nothing when it meets what the same fill made (the hatch redrawn at every
  // tick): drawn again it would find the same.
  const Drawing fill{Drawing::kFill, brush_style_, brush_color_, border, left, top, 0, 0, 0, 0};
  if (writes_ != before || !(last_fill_ == fill)) {
    Keep(fill);
    last_fill_ = fill;
  }
  for (const Span& s : region_) MarkVisited(s.y, s.x0, s.x1, false);
}

bool Canvas::Visited(int x, int y) const {
  const size_t bit = Index(y) * Index(image_width_) + Index(x);
  return (visited_[bit / 64] >> (bit % 64)) & 1u;
}

void Canvas::MarkVisited(int y, int x0, int x1, bool on) {
  size_t bit = Index(y) * Index(image_width_) + Index(x0);
  const size_t end = bit + Index(x1 - x0 + 1);
  while (bit < end) {
    const size_t word = bit / 64;
    const size_t from = bit % 64;
    const size_t to = std::min<size_t>(64, from + (end - bit));
    const std::uint64_t mask =
        (to - from == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << (to - from)) - 1)) << from;
    if (on) {
      visited_[word] |= mask;
    } else {
      visited_[word] &= ~mask;
    }
    bit += to - from;
  }
}

// Scanline search. Every span found is a whole run of non-border pixels of its row, so
// a run is either wholly visited or not at all. A span looks for runs in the row away
// from the span it was found from, and in the row towards it only beyond that span's
// ends (the rest of that row is known), so each pixel is read about once.
void Canvas::FindRegion(int x, int y, QRgb border) {
  const int w = image_width_;
  const int h = image_height_;
  region_.clear();
  seeds_.clear();
  seeds_.push_back({{y, x, x}, {-1, 0, -1}});
  while (!seeds_.empty()) {
    const Seed seed = seeds_.back();
    seeds_.pop_back();
    const int sy = seed.run.y;
    if (Visited(seed.run.x0, sy)) continue;
    const QRgb* row = Row(sy);
    const int x0 = ScanLeft<true>(row, seed.run.x0 - 1, 0, border) + 1;
    const int x1 = ScanRight<true>(row, seed.run.x1 + 1, w, border) - 1;
    MarkVisited(sy, x0, x1, true);
    const Span span{sy, x0, x1};
    region_.push_back(span);
    const Span& parent = seed.parent;
    for (int ny : {sy - 1, sy + 1}) {
      if (ny < 0 || ny >= h) continue;
      if (ny != parent.y) {
        FindRuns(ny, x0, x1, border, span);
      } else {
        FindRuns(ny, x0, std::min(x1, parent.x0 - 1), border, span);
        FindRuns(ny, std::max(x0, parent.x1 + 1), x1, border, span);
      }
    }
  }
}

// Pushes a seed for each unvisited run of non-border pixels of row y within x0..x1.
void Canvas::FindRuns(int y, int x0, int x1, QRgb border, const Span& parent) {
  const QRgb* row = Row(y);
  for (int x = x0; x <= x1;) {
    x = ScanRight<false>(row, x, x1 + 1, border);
    if (x > x1) break;
    const int end = ScanRight<true>(row, x, x1 + 1, border);
    if (!Visited(x, y)) seeds_.push_back({{y, x, end - 1}, parent});
    x = end;
  }
}

void Canvas::PaintRegion() {
  const QRgb color = brush_color_;
  if (brush_style_ == BrushStyle::Solid) {
    for (const Span& s : region_) HSpan(s.y, s.x0, s.x1, color);
    return;
  }
  // Diagonal cross-hatch aligned to the surface origin: the lines x + y = 8k and x - y = 8k,
  // in logical pixels. On a finer screen they keep their spacing and are as wide as the
  // frame's lines, drawn
  // in screen pixels, so their edges step by one screen pixel, not by a block.
  const int period = std::max(1, static_cast<int>(std::lround(8 * scale_)));
  const int band = LineWidth();
  int left = image_width_, right = -1, top = image_height_, bottom = -1;
  for (const Span& s : region_) {
    QRgb* row = Row(s.y);
    int first = image_width_, last = -1;  // changed pixels of this span
    for (int k = 0; k < band; ++k) {
      for (int start : {s.x0 + Mod(k - (s.x0 + s.y), period), s.x0 + Mod(k + s.y - s.x0, period)}) {
        int changed_from = -1, changed_to = -1;
        for (int px = start; px <= s.x1; px += period) {
          if (row[px] == color) continue;
          row[px] = color;
          if (changed_from < 0) changed_from = px;
          changed_to = px;
        }
        if (changed_from >= 0) {
          first = std::min(first, changed_from);
          last = std::max(last, changed_to);
        }
      }
    }
    if (last >= 0) {
      left = std::min(left, first);
      right = std::max(right, last);
      top = std::min(top, s.y);
      bottom = std::max(bottom, s.y);
    }
  }
  if (right >= 0) MarkChanged(QRect(QPoint(left, top), QPoint(right, bottom)));
}

// --- The control's own repaint and change tracking ------------------------------------

void Canvas::ControlRepaint(const QRect& area) {
  Detach();
  const QRect r = ImageRect(area);
  // Row by row, and the changes marked once for the whole area.
  QRect changed;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    QRgb* row = Row(y);
    const int x0 = ScanRight<false>(row, r.left(), r.right() + 1, kWhite);
    if (x0 > r.right()) continue;
    const int x1 = ScanLeft<false>(row, r.right(), x0, kWhite);
    std::fill(row + x0, row + x1 + 1, kWhite);
    changed |= QRect(QPoint(x0, y), QPoint(x1, y));
  }
  if (!changed.isEmpty()) {
    changed_ |= changed;
    ++row_era_;
    ++column_era_;
    ++writes_;
  }
  if (area.contains(QRect(0, 0, width_, height_))) {
    // All white: nothing drawn before is seen again.
    if (!drawing_again_) {
      drawings_.clear();
      texts_.clear();
      text_ids_.clear();
      fonts_.clear();
      font_id_ = kNoFont;
      last_fill_.reset();
      compacted_size_ = 0;
    }
  } else if (!changed.isEmpty()) {
    const QRect wiped = area & QRect(0, 0, width_, height_);
    Keep({Drawing::kWipe, BrushStyle::Solid, kWhite, 0, wiped.left(), wiped.top(), wiped.right(),
          wiped.bottom(), 0, 0});
  }
  brush_color_ = kWhite;
  brush_style_ = BrushStyle::Clear;
  font_ = own_font_;
  font_key_.clear();
  font_id_ = kNoFont;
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
