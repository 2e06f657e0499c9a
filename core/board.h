// The board model: the playing field, the three game parameters, dealing and the move
// rule. It owns no window and links nothing but the standard library: every drawing
// request goes out through BoardPainter.
#pragma once

#include <array>
#include <cstdint>

#include "core/color.h"

namespace Unit1 {

constexpr Color Silver{192, 192, 192};

// Side of one field cell on the board area, in pixels.
constexpr std::int32_t CellSize = 50;

// The field's limits: its width and height, and the number of its free cells.
constexpr std::int32_t MinSide = 3;
constexpr std::int32_t MaxSide = 10;
constexpr std::int32_t MinFreeCells = 1;
constexpr std::int32_t MaxFreeCells = 3;
// The number of tiles they allow: from the smallest field with the most free cells to the
// largest field with the fewest.
constexpr std::int32_t MinTiles = MinSide * MinSide - MaxFreeCells;
constexpr std::int32_t MaxTiles = MaxSide * MaxSide - MinFreeCells;
static_assert(MinTiles == 6 && MaxTiles == 99, "a game has from 6 to 99 tiles");

// Whether the parameters make a field within the limits above.
constexpr bool ValidParameters(std::int32_t free_cells, std::int32_t width, std::int32_t height) {
  return free_cells >= MinFreeCells && free_cells <= MaxFreeCells && width >= MinSide &&
         width <= MaxSide && height >= MinSide && height <= MaxSide;
}

// The width of the frame of -1 that surrounds the field on the board, in cells.
constexpr std::int32_t FrameWidth = 1;
// Side of the board array.
constexpr std::int32_t BoardSide = 12;
// The largest field and its frame fill the board exactly: a larger field would be read and
// written past the board's end, a smaller one would leave cells no rule knows.
static_assert(
    BoardSide == MaxSide + 2 * FrameWidth,
    "the board must hold the largest field with its frame: change BoardSide with MaxSide");

// 12 x 12 cells stored column by column: column i, row j is element i * 12 + j.
// -1 frame, 0 free cell, 1 to TileCount() a tile. All 0 at start.
extern std::array<std::int32_t, BoardSide * BoardSide> Board;
// The game parameters (MinSide to MaxSide, the same, MinFreeCells to MaxFreeCells), set by
// the main window at start-up.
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
