// A drawing surface with the classic desktop's pixel rules, drawing into an image.
// Pen, brush and font are shared settings that stay as they are from one drawing
// routine to the next; each routine changes only what it names.
//
// Coordinates are logical pixels. On a screen with more pixels than that (a scale such as
// 1.5, 2 or 3) the image holds the screen's own pixels: each logical pixel is the block of
// screen pixels it covers, so lines are one logical pixel wide, and all equally wide
// where the blocks are not (at 175 % a line is two screen pixels wide, though the blocks
// are one or two); texts are drawn by the font at their real size and the hatch at the
// same logical spacing, each in screen pixels. Nothing is smoothed, at any scale. At
// scale 1 the image is the logical picture.
//
// The surface keeps what was drawn since it was last wiped whole, so that it can draw it
// all again at another scale.
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/text.h"
#include "widgets/color.h"
#include "widgets/surface.h"

namespace platform {

class Canvas : public Surface {
 public:
  // A white surface of the given logical size, drawn at the given scale.
  Canvas(int width, int height, double scale = 1.0);

  // The logical size.
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  double Scale() const { return scale_; }
  // Draws from now on at another scale, and draws the picture so far again at it: every
  // line, text and fill since the surface was last wiped whole, with the settings each
  // was drawn with.
  void SetScale(double scale);
  // How many drawings the surface keeps to draw again (not those repeated unchanged, nor
  // those whose pixels later lines and wipes have all covered).
  size_t KeptDrawings() const { return drawings_.size(); }

  // The pixels (Format_RGB32), at the scale's resolution and with it as the image's
  // device pixel ratio. Tests read them; the owner widget shows them.
  const QImage& Image() const { return image_; }
  // The colour of a logical pixel (of its top-left screen pixel).
  Color Pixel(int x, int y) const override;
  // The image's pixels that a logical rectangle covers.
  QRect ImageRect(const QRect& logical) const;

  // Pen: always solid and one pixel wide; only its colour changes.
  void SetPenColor(Color color) override;
  Color PenColor() const { return pen_color_; }

  // Brush. Setting a colour while the brush is hollow makes it solid.
  void SetBrushColor(Color color) override;
  void SetBrushStyle(BrushStyle style) override;
  Color BrushColor() const { return brush_color_; }
  BrushStyle GetBrushStyle() const { return brush_style_; }

  // Font: the face stays; size in points and colour change.
  void SetFontSize(int points) override;
  void SetFontColor(Color color) override;
  const QFont& Font() const { return font_; }
  Color FontColor() const { return font_color_; }

  // Lines cover the start point and every pixel on the way to the end point, but not
  // the end point itself. MoveTo/LineTo keep a current position like the classic API.
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;

  // Draws a single line of text with the top-left corner of its box at (x, y). With a
  // solid brush the box is filled with the brush colour first; otherwise only the
  // glyphs are drawn. Glyphs are rendered without anti-aliasing, as by a bitmap face.
  void TextOut(int x, int y, const Text& text) override;
  // Size of the box TextOut fills for a text in the current font.
  QSize TextExtent(const Text& text) const;

  // Fills, with the brush, every pixel reachable from (x, y) through 4-neighbours
  // without crossing a pixel of the border colour. Nothing when (x, y) has that colour.
  // A hatched brush draws only its lines; the pixels between them stay as they were.
  void FloodFill(int x, int y, Color border) override;

  // The owning control's own repaint of a rectangle: fills it white, then leaves the
  // brush white and hollow and the font reset to the control's own; the pen stays.
  void ControlRepaint(const QRect& area);

  // Bounding rectangle, in logical pixels, of the pixels whose value changed since the
  // last call. Writing the value a pixel already holds is no change, so redrawing a
  // picture over itself reports nothing; a pixel overwritten and later restored is reported.
  QRect TakeChanged();

 private:
  struct Span {
    int y, x0, x1;  // inclusive
  };
  // Non-border pixels x0..x1 of row y next to span parent of the neighbouring row.
  struct Seed {
    Span run;
    Span parent;
  };
  struct Glyphs;
  // One drawing kept to draw again, with the settings it was drawn with.
  struct Drawing {
    // kRows: the lines from (x0, y) to (x1, y) for every y from y0 to y1, one after the
    // other, as a tile's interior is drawn; a horizontal line is one row of them.
    enum Kind : std::uint8_t { kLine, kRows, kText, kFill, kWipe } kind;
    BrushStyle brush_style;
    QRgb color;       // pen (line), font (text), brush (fill)
    QRgb background;  // text: the box's colour when the brush is solid; fill: the border
    int x0, y0, x1, y1;
    std::uint32_t font;  // text: index into fonts_
    std::uint32_t text;  // text: index into texts_
    // Where first: what a board draws over and over differs there most often.
    friend bool operator==(const Drawing& a, const Drawing& b) {
      return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.kind == b.kind &&
             a.color == b.color && a.background == b.background && a.brush_style == b.brush_style &&
             a.font == b.font && a.text == b.text;
    }
  };

  // Image coordinate where logical coordinate v starts (the image's edge for the size).
  int ImageX(int x) const;
  int ImageY(int y) const;
  void Allocate();
  // Screen pixels across a line: those of the widest logical pixel.
  int LineWidth() const { return line_width_; }
  void Keep(const Drawing& drawing);
  void KeepUnlessRepeated(const Drawing& drawing, bool changed);
  // Keeps a horizontal line, as the next row of the lines kept last when it continues them.
  void KeepRow(int x0, int x1, int y, bool changed);
  void DrawAgain();
  // Drops the drawings whose pixels later lines and wipes have all covered.
  void Compact();
  // The logical pixels a drawing may write at any scale.
  QRect Reach(const Drawing& d) const;
  // Takes the pixels for writing: every public routine that writes calls it first.
  void Detach();

  // In image pixels:
  void MarkChanged(const QRect& r);
  QRgb* Row(int y);
  // Writes colour over x0..x1 of row y (clipped); pixels already holding it are not changes.
  void HSpan(int y, int x0, int x1, QRgb color);
  void VSpan(int x, int y0, int y1, QRgb color);
  void Plot(int x, int y, QRgb color);

  // In logical pixels: the blocks of image pixels they cover.
  void FillRows(int y, int x0, int x1, QRgb color);
  void FillColumns(int x, int y0, int y1, QRgb color);
  void FillPixel(int x, int y, QRgb color);
  void DrawLine(int x0, int y0, int x1, int y1);
  void FindRegion(int x, int y, QRgb border);
  void FindRuns(int y, int x0, int x1, QRgb border, const Span& parent);
  void PaintRegion();
  const Glyphs& Rendered(const Text& text) const;
  // The logical size of a box of image pixels.
  QSize LogicalSize(QSize box) const;

  int width_;
  int height_;
  double scale_;
  int line_width_ = 1;
  QImage image_;
  int image_width_ = 0;
  int image_height_ = 0;
  QRgb* bits_ = nullptr;
  qsizetype stride_ = 0;
  // ImageX and ImageY of each logical coordinate.
  std::vector<int> image_xs_;
  std::vector<int> image_ys_;
  QRgb pen_color_ = qRgb(0, 0, 0);
  QRgb brush_color_ = qRgb(255, 255, 255);
  BrushStyle brush_style_ = BrushStyle::Solid;
  QFont own_font_;
  QRgb own_font_color_ = qRgb(0, 0, 0);
  QFont font_;
  // The glyph cache's key for the font at this scale; empty until it is needed.
  mutable std::string font_key_;
  QRgb font_color_ = qRgb(0, 0, 0);
  int pen_x_ = 0;
  int pen_y_ = 0;
  QRect changed_;  // image pixels
  // What each row and column is known to hold: the last span written along it, for as
  // long as no pixel of that row or column changes. Writing it again is then skipped,
  // which saves most of the work when the board redraws its whole grid with every cell.
  // A change across many rows or columns forgets all of them at once, by a new era.
  struct Stroke {
    int from = 0, to = -1;  // inclusive; empty when forgotten
    QRgb color = 0;
    std::uint32_t era = 0;
  };
  std::vector<Stroke> row_strokes_;
  std::vector<Stroke> column_strokes_;
  std::uint32_t row_era_ = 0;
  std::uint32_t column_era_ = 0;
  // Flood-fill work areas, kept between fills: a visited mask, one bit per pixel row by
  // row (all zero between fills), the pending seeds and the spans of the region found.
  std::vector<std::uint64_t> visited_;
  bool Visited(int x, int y) const;
  // Sets (or clears) the visited bits of pixels x0..x1 of row y.
  void MarkVisited(int y, int x0, int x1, bool on);
  std::vector<Seed> seeds_;
  std::vector<Span> region_;
  // Pixel changes so far: a drawing that made none is not kept.
  std::uint64_t writes_ = 0;
  std::vector<Drawing> drawings_;
  std::vector<Text> texts_;
  std::unordered_map<std::string, std::uint32_t> text_ids_;  // index into texts_ of each text
  std::vector<QFont> fonts_;
  // Index into fonts_ of the current font; kNoFont until a text is kept in it.
  static constexpr std::uint32_t kNoFont = ~std::uint32_t{0};
  std::uint32_t font_id_ = kNoFont;
  // Compaction's table of the drawings kept after the one looked at (indices, and the
  // round each was entered in: a fill starts a new round, which empties it at once).
  struct Later {
    std::uint32_t index = 0, round = 0;
  };
  std::vector<Later> later_;
  // Compaction's map of the logical pixels that the drawings kept so far cover wholly.
  std::vector<std::uint8_t> covered_;
  std::uint32_t later_round_ = 0;
  std::optional<Drawing> last_fill_;
  size_t compacted_size_ = 0;
  bool drawing_again_ = false;
};

}  // namespace platform
