// What the board is drawn on: a drawing surface with the classic desktop's pixel rules
// (widgets/canvas.h draws them). Pen, brush and font are shared settings that stay as they
// are from one drawing routine to the next; each routine changes only what it names.
// Coordinates are logical pixels.
#pragma once

#include "text/text.h"
#include "widgets/color.h"

namespace platform {

enum class BrushStyle { Solid, Clear, DiagCross };

class Surface {
 public:
  virtual ~Surface() = default;

  // The logical size.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // The colour of a logical pixel.
  virtual Color Pixel(int x, int y) const = 0;

  // Pen: always solid and one pixel wide; only its colour changes.
  virtual void SetPenColor(Color color) = 0;
  // Brush. Setting a colour while the brush is hollow makes it solid.
  virtual void SetBrushColor(Color color) = 0;
  virtual void SetBrushStyle(BrushStyle style) = 0;
  // Font: the face stays; size in points and colour change.
  virtual void SetFontSize(int points) = 0;
  virtual void SetFontColor(Color color) = 0;

  // Lines cover the start point and every pixel on the way to the end point, but not
  // the end point itself. MoveTo/LineTo keep a current position like the classic API.
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
  // Draws a single line of text with the top-left corner of its box at (x, y). With a
  // solid brush the box is filled with the brush colour first; otherwise only the
  // glyphs are drawn.
  virtual void TextOut(int x, int y, const Text& text) = 0;
  // Fills, with the brush, every pixel reachable from (x, y) through 4-neighbours
  // without crossing a pixel of the border colour. Nothing when (x, y) has that colour.
  // A hatched brush draws only its lines; the pixels between them stay as they were.
  virtual void FloodFill(int x, int y, Color border) = 0;
};

}  // namespace platform
