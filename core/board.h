// The board model: the playing field, the three game parameters, dealing and the move
// rule. It owns no window and links nothing but the standard library: every drawing
// request goes out through BoardPainter.
#pragma once

#include <array>
#include <cstdint>

#include "core/color.h"

namespace Unit1 {

constexpr Color Silver = RGB(192, 192, 192);

// Side of one field cell on the board area, in pixels.
constexpr std::int32_t CellSize = 50;
// Side of the board array: the largest field (10) plus its one-cell frame.
constexpr std::int32_t BoardSide = 12;

// 12 x 12 cells stored column by column: column i, row j is element i * 12 + j.
// -1 frame, 0 free cell, 1 to TileCount() a tile. All 0 at start.
extern std::array<std::int32_t, BoardSide * BoardSide> Board;
// The game parameters (3 to 10, 3 to 10, 1 to 3), set by the main window at start-up.
extern std::int32_t FieldWidth;
extern std::int32_t FieldHeight;
extern std::int32_t FreeCells;

// Number of tiles: FieldWidth * FieldHeight - FreeCells; never stored.
inline std::int32_t TileCount() { return FieldWidth * FieldHeight - FreeCells; }

// Board element of array column i and row j (0 to 11 each).
inline std::int32_t& BoardAt(std::int32_t i, std::int32_t j) {
  return Board[static_cast<std::size_t>(i * BoardSide + j)];
}
// Field cell (c, r): element (c + 1, r + 1).
inline std::int32_t& FieldCell(std::int32_t c, std::int32_t r) { return BoardAt(c + 1, r + 1); }

// The port through which the model draws; the main window implements it.
class BoardPainter {
 public:
  virtual ~BoardPainter() = default;
  // Draws field cell (column, row) showing value, with the grid of the whole field.
  virtual void DrawCell(std::int32_t column, std::int32_t row, Color colour,
                        std::int32_t value) = 0;
  // Repaints the whole main window at once, which leaves the board area white.
  virtual void Repaint() = 0;
};

// Clears the board and deals tiles 1 to TileCount() at random.
void NewGame(BoardPainter& painter);
// Stores value into field cell (column, row), then has that cell drawn.
void PaintCell(BoardPainter& painter, std::int32_t column, std::int32_t row, Color colour,
               std::int32_t value);
// Applies the move rule to the cell under the press at pixel (X, Y) of the board area,
// then repaints every field cell.
void MoveTile(BoardPainter& painter, std::int32_t X, std::int32_t Y);

// The pseudo-random generator: a uniform integer from 0 to n - 1 (n > 0).
std::int32_t Random(std::int32_t n);
// Seeds the generator from the clock (once, at start-up).
void Randomize();
// Seeds the generator with a fixed value (tests and benchmarks).
void RandSeed(std::uint64_t seed);

}  // namespace Unit1
