#include "game/boarddrawing.h"

using namespace platform::literals;

namespace Unit1 {

using platform::Text;

namespace {

using platform::RGB;
constexpr platform::Color kWhite = RGB(255, 255, 255);
constexpr platform::Color kBlack = RGB(0, 0, 0);
constexpr platform::Color kRed = RGB(255, 0, 0);
constexpr platform::Color kLime = RGB(0, 255, 0);
constexpr platform::Color kGrid = RGB(1, 0, 0);  // looks black, but does not bound the flood fill

}  // namespace

void DrawBoardCell(platform::Surface& canvas, std::int32_t field_width, std::int32_t field_height,
                   std::int32_t column, std::int32_t row, Color colour, std::int32_t value) {
  const int left = column * CellSize;
  const int top = row * CellSize;
  // The 49 x 49 interior; a free cell is white and has no number. Drawn as 49 lines
  // across rather than down: the same pixels, written in memory order.
  canvas.SetPenColor(value != 0 ? platform::ColorOf(colour) : kWhite);
  for (int y = top + 1; y <= top + 49; ++y) {
    canvas.MoveTo(left + 1, y);
    canvas.LineTo(left + 50, y);
  }
  canvas.SetFontColor(kRed);
  canvas.SetFontSize(16);
  if (value != 0) canvas.TextOut(left + 3, top + 3, platform::IntToStr(value));
  // The grid of the whole field.
  canvas.SetPenColor(kGrid);
  for (int k = 0; k <= field_width; ++k) {
    canvas.MoveTo(k * CellSize, 0);
    canvas.LineTo(k * CellSize, field_height * CellSize);
  }
  for (int k = 0; k <= field_height; ++k) {
    canvas.MoveTo(0, k * CellSize);
    canvas.LineTo(field_width * CellSize, k * CellSize);
  }
}

void DrawPlayFrame(platform::Surface& canvas, std::int32_t field_width, std::int32_t field_height) {
  const int right = field_width * CellSize;
  const int bottom = field_height * CellSize;
  canvas.SetPenColor(kBlack);
  canvas.MoveTo(0, 0);
  canvas.LineTo(right, 0);
  canvas.LineTo(right, bottom);
  canvas.LineTo(0, bottom);
  canvas.LineTo(0, 0);
  canvas.SetBrushColor(kBlack);
  canvas.SetBrushStyle(platform::BrushStyle::DiagCross);
  canvas.FloodFill(canvas.Width() - 1, 1, kBlack);
}

void DrawWelcomeFrame(platform::Surface& canvas, const Text& game_name) {
  const Text welcome = "Добро пожаловать в игру"_ansi;
  canvas.SetFontSize(22);
  canvas.SetFontColor(kRed);
  canvas.SetBrushColor(kWhite);
  canvas.TextOut(80, 100, welcome);
  canvas.SetFontSize(48);
  canvas.SetFontColor(kRed);
  canvas.SetBrushColor(kLime);
  canvas.TextOut(110, 200, game_name);
}

}  // namespace Unit1
