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
#include <list>
#include <optional>
#include <unordered_set>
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
  // How many drawings the surface keeps to draw again (not those drawn again since).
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
  // One drawing kept to draw again, with the settings it was drawn with.
  struct Drawing {
    // kRows: the lines from (x0, y) to (x1, y) for every y from y0 to y1, one after the
    // other, as a tile's interior is drawn; a line across is one row of them.
    enum Kind { kLine, kRows, kText, kFill, kWipe } kind;
    QRgb color;       // pen (line), font (text), brush (fill)
    QRgb background;  // text: the box's colour when the brush is solid; fill: the border
    BrushStyle brush_style;
    int x0, y0, x1, y1;  // line: from and to; text and fill: the point; wipe: the corners
    QFont font;          // text
    Text text;           // text
    bool operator==(const Drawing&) const = default;
  };
  using DrawingAt = std::list<Drawing>::const_iterator;
  struct HashOfDrawing {
    size_t operator()(DrawingAt d) const;
  };
  struct SameDrawing {
    bool operator()(DrawingAt a, DrawingAt b) const { return *a == *b; }
  };

  // Image coordinate where logical coordinate v starts (the image's edge for the size).
  int ImageX(int x) const;
  int ImageY(int y) const;
  void Allocate();
  // Screen pixels across a line: those of the widest logical pixel.
  int LineWidth() const { return line_width_; }
  void Keep(Drawing drawing);
  // Keeps a line across, as the next row of the lines kept last when it continues them.
  void KeepRow(int x0, int x1, int y);
  // Enters a kept line, text or wipe in since_fill_, in place of an earlier copy.
  void Enter(DrawingAt drawing);
  void DrawAgain();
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
  QRgb pen_color_ = qRgb(0, 0, 0);
  QRgb brush_color_ = qRgb(255, 255, 255);
  BrushStyle brush_style_ = BrushStyle::Solid;
  QFont own_font_;
  QRgb own_font_color_ = qRgb(0, 0, 0);
  QFont font_;
  QRgb font_color_ = qRgb(0, 0, 0);
  int pen_x_ = 0;
  int pen_y_ = 0;
  QRect changed_;  // image pixels
  // What each row and column of the image is known to hold: the last span written along
  // it, until a pixel of it changes. Writing that span again is then skipped: the board
  // redraws the whole grid with every cell, eleven times the cells' own pixels on a
  // 10 x 10 field.
  struct Stroke {
    int from = 0, to = -1;  // inclusive; empty when forgotten
    QRgb color = 0;
  };
  std::vector<Stroke> row_strokes_;
  std::vector<Stroke> column_strokes_;
  // Pixel changes so far: a fill that made none is not kept again.
  std::uint64_t writes_ = 0;
  // The drawings since the surface was last wiped whole, in the order drawn. A line, text
  // or wipe drawn again since the last fill writes all the pixels its earlier copy wrote,
  // so that copy goes. The board redraws every cell at each move and the frame at every
  // tick, so the list holds each distinct drawing once: the grid, the frame, each cell's
  // interiors and the numbers it has shown.
  std::list<Drawing> drawings_;
  std::unordered_set<DrawingAt, HashOfDrawing, SameDrawing> since_fill_;
  std::optional<Drawing> last_fill_;
  // Whether the last drawing kept is lines across that the next line across may continue.
  bool rows_open_ = false;
  bool drawing_again_ = false;
};

}  // namespace platform
