#include "core/board.h"

#include <chrono>
#include <random>

namespace Unit1 {

std::array<std::int32_t, BoardSide * BoardSide> Board{};
std::int32_t FieldWidth = 0;
std::int32_t FieldHeight = 0;
std::int32_t FreeCells = 0;

namespace {

std::mt19937_64& Generator() {
  static std::mt19937_64 generator;
  return generator;
}

}  // namespace

std::int32_t Random(std::int32_t n) {
  std::uniform_int_distribution<std::int32_t> pick(0, n - 1);
  return pick(Generator());
}

void Randomize() {
  auto ticks = std::chrono::system_clock::now().time_since_epoch().count() ^
               std::chrono::steady_clock::now().time_since_epoch().count();
  Generator().seed(static_cast<std::uint64_t>(ticks));
}

void RandSeed(std::uint64_t seed) { Generator().seed(seed); }

void NewGame(BoardPainter& painter) {
  painter.Repaint();
  // The frame of -1 around the field, then the field itself cleared.
  for (std::int32_t i = 0; i <= FieldWidth + 1; ++i) {
    for (std::int32_t j = 0; j <= FieldHeight + 1; ++j) BoardAt(i, j) = -1;
  }
  for (std::int32_t i = 1; i <= FieldWidth; ++i) {
    for (std::int32_t j = 1; j <= FieldHeight; ++j) BoardAt(i, j) = 0;
  }
  // Each tile goes to a free cell drawn at random, column first, then row.
  const std::int32_t tiles = TileCount();
  std::int32_t n = 0;
  while (n < tiles) {
    std::int32_t c = Random(FieldWidth);
    std::int32_t r = Random(FieldHeight);
    if (FieldCell(c, r) == 0) {
      ++n;
      PaintCell(painter, c, r, Silver, n);
    }
  }
}

void PaintCell(BoardPainter& painter, std::int32_t column, std::int32_t row, Color colour,
               std::int32_t value) {
  FieldCell(column, row) = value;
  painter.DrawCell(column, row, colour, value);
}

void MoveTile(BoardPainter& painter, std::int32_t X, std::int32_t Y) {
  const std::int32_t c = X / CellSize;
  const std::int32_t r = Y / CellSize;
  if (c < FieldWidth && r < FieldHeight) {
    // The first free neighbour in the order right, left, below, above takes the tile;
    // after that the pressed cell is free and later tests move nothing.
    const std::int32_t neighbours[4][2] = {{c + 1, r}, {c - 1, r}, {c, r + 1}, {c, r - 1}};
    for (const auto& n : neighbours) {
      if (FieldCell(n[0], n[1]) == 0) {
        FieldCell(n[0], n[1]) = FieldCell(c, r);
        FieldCell(c, r) = 0;
      }
    }
  }
  for (std::int32_t i = 0; i < FieldWidth; ++i) {
    for (std::int32_t j = 0; j < FieldHeight; ++j)
      PaintCell(painter, i, j, Silver, FieldCell(i, j));
  }
}

}  // namespace Unit1
