// The board model through a recording painter: deals, the move rule and what gets drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <vector>

#include "core/board.h"
#include "support/recording_painter.h"

namespace {

using testsupport::RecordingPainter;
using Rows = std::vector<std::vector<int>>;  // field contents, row by row, top row first

// Marks elements the code under test must leave alone. It equals neither the frame's -1 nor the
// free cell's 0. A 10 x 10 deal does contain a tile 77, so the value proves something only for
// elements outside the frame.
constexpr int kSentinel = 77;

// These are globals that outlive a test, so each test sets them, here or through SetField, before
// it deals or moves. The board contents stay as they were.
void SetParameters(int width, int height, int free_cells) {
  Unit1::FieldWidth = width;
  Unit1::FieldHeight = height;
  Unit1::FreeCells = free_cells;
}

// Puts a field (with its frame) into the board, as a deal would leave it.
void SetField(const Rows& rows) {
  const int height = static_cast<int>(rows.size());
  // The width comes from the first row, so rows must not be empty and all of them must be equally
  // long.
  const int width = static_cast<int>(rows[0].size());
  SetParameters(width, height, 1);
  Unit1::Board.fill(kSentinel);
  // Fills the full rectangle of width + 2 by height + 2 elements with -1; the loop below then
  // overwrites the interior, which leaves -1 only as the border. For 3 x 3 the border lies at
  // indexes 0 and 4.
  for (int i = 0; i <= width + 1; ++i) {
    for (int j = 0; j <= height + 1; ++j) Unit1::BoardAt(i, j) = -1;
  }
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      Unit1::FieldCell(c, r) = rows[static_cast<size_t>(r)][static_cast<size_t>(c)];
    }
  }
}

// Reverses SetField for comparisons. The size comes from the globals, so a changed field size
// would also show up as a mismatch.
Rows FieldRows() {
  Rows rows(static_cast<size_t>(Unit1::FieldHeight),
            std::vector<int>(static_cast<size_t>(Unit1::FieldWidth)));
  for (int r = 0; r < Unit1::FieldHeight; ++r) {
    for (int c = 0; c < Unit1::FieldWidth; ++c) {
      rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = Unit1::FieldCell(c, r);
    }
  }
  return rows;
}

// Every field cell drawn once, columns in the outer loop, silver, with its current value.
void ExpectWholeFieldRepainted(const RecordingPainter& painter) {
  std::vector<RecordingPainter::Call> expected;
  for (int c = 0; c < Unit1::FieldWidth; ++c) {
    for (int r = 0; r < Unit1::FieldHeight; ++r) {
      // The false marks a cell drawing, not a blanking. Values are read now, after the move, so a
      // call that drew a cell's old value fails.
      expected.push_back({false, {c, r, Unit1::Silver, Unit1::FieldCell(c, r)}});
    }
  }
  // Comparing the entire log also catches extra, missing or reordered calls, so the painter must
  // hold nothing from an earlier action.
  EXPECT_EQ(painter.calls, expected);
}

struct DealCase {
  int width, height, free_cells;
};

void PrintTo(const DealCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height << "/" << c.free_cells;
}

class Deal : public testing::TestWithParam<DealCase> {};

TEST_P(Deal, EveryTileOnceInsideAFrameAndNothingBeyondTouched) {
  const DealCase p = GetParam();
  SetParameters(p.width, p.height, p.free_cells);
  // Filling before the deal lets the last loop tell elements NewGame wrote from those it skipped.
  Unit1::Board.fill(kSentinel);
  Unit1::RandSeed(12345);
  RecordingPainter painter;

  Unit1::NewGame(painter);

  const int tiles = p.width * p.height - p.free_cells;
  EXPECT_EQ(Unit1::TileCount(), tiles);
  // The board area is blanked first, then tiles are drawn in the order 1, 2, 3, ...
  ASSERT_EQ(painter.calls.size(), static_cast<size_t>(tiles + 1));
  EXPECT_TRUE(painter.calls[0].repaint);
  std::set<std::pair<int, int>> drawn;
  // Call 0 is the blanking, so tile n is found at call n.
  for (int n = 1; n <= tiles; ++n) {
    const auto& call = painter.calls[static_cast<size_t>(n)];
    ASSERT_FALSE(call.repaint);
    EXPECT_EQ(call.cell.value, n);
    EXPECT_EQ(call.cell.colour, Unit1::Silver);
    EXPECT_EQ(Unit1::FieldCell(call.cell.column, call.cell.row), n);
    drawn.insert({call.cell.column, call.cell.row});
  }
  EXPECT_EQ(drawn.size(), static_cast<size_t>(tiles));

  std::vector<int> values;
  for (int c = 0; c < p.width; ++c) {
    for (int r = 0; r < p.height; ++r) values.push_back(Unit1::FieldCell(c, r));
  }
  std::sort(values.begin(), values.end());
  // Zeroes sort ahead of the tiles: 3 x 3 with three free cells must give 0, 0, 0, 1, ..., 6.
  std::vector<int> expected(static_cast<size_t>(p.free_cells), 0);
  for (int n = 1; n <= tiles; ++n) expected.push_back(n);
  EXPECT_EQ(values, expected);

  for (int i = 0; i < Unit1::BoardSide; ++i) {
    for (int j = 0; j < Unit1::BoardSide; ++j) {
      // The frame sits at index 0 and at size + 1. For 4 x 7, columns from 6 on and rows from 9 on
      // are beyond. Field cells match neither branch below, having been checked above.
      const bool beyond = i > p.width + 1 || j > p.height + 1;
      const bool frame = !beyond && (i == 0 || j == 0 || i == p.width + 1 || j == p.height + 1);
      if (beyond) {
        EXPECT_EQ(Unit1::BoardAt(i, j), kSentinel) << i << "," << j;
      } else if (frame) {
        EXPECT_EQ(Unit1::BoardAt(i, j), -1) << i << "," << j;
      }
    }
  }
}

// Unequal sides such as 4 x 7 and 10 x 3 expose a swap of columns and rows that square fields
// would hide.
INSTANTIATE_TEST_SUITE_P(Sizes, Deal,
                         testing::Values(DealCase{8, 8, 1}, DealCase{3, 3, 3}, DealCase{10, 10, 1},
                                         DealCase{4, 7, 2}, DealCase{10, 3, 3}));

TEST(Deal, SmallerFieldAfterLargerKeepsTheOldElementsBeyondItsFrame) {
  SetParameters(10, 10, 1);
  RecordingPainter painter;
  Unit1::RandSeed(1);
  Unit1::NewGame(painter);
  const auto before = Unit1::Board;

  SetParameters(5, 5, 1);
  Unit1::NewGame(painter);

  for (int i = 0; i < Unit1::BoardSide; ++i) {
    for (int j = 0; j < Unit1::BoardSide; ++j) {
      // The 5 x 5 frame ends at index 6, so everything past it must still hold the 10 x 10 deal.
      // Element (i, j) sits at i * 12 + j in the flat board.
      if (i > 6 || j > 6) {
        EXPECT_EQ(Unit1::BoardAt(i, j), before[static_cast<size_t>(i * 12 + j)]);
      }
    }
  }
  EXPECT_EQ(Unit1::BoardAt(6, 3), -1);
  EXPECT_EQ(Unit1::BoardAt(3, 6), -1);
}

TEST(Deal, EveryCellCanBeTheFreeOne) {
  SetParameters(3, 3, 1);
  RecordingPainter painter;
  std::set<std::pair<int, int>> free_cells;
  std::set<std::vector<int>> arrangements;
  // Seeded once, outside the loop: seeding before each deal would repeat one arrangement 300
  // times.
  Unit1::RandSeed(99);
  for (int deal = 0; deal < 300; ++deal) {
    Unit1::NewGame(painter);
    std::vector<int> field;
    for (int c = 0; c < 3; ++c) {
      for (int r = 0; r < 3; ++r) {
        field.push_back(Unit1::FieldCell(c, r));
        if (Unit1::FieldCell(c, r) == 0) free_cells.insert({c, r});
      }
    }
    arrangements.insert(field);
  }
  // If all cells are equally likely, a given cell is never the free one in 300 deals with
  // probability (8/9)^300, below 1e-15.
  EXPECT_EQ(free_cells.size(), 9u);
  // 300 deals form 44850 pairs, so about 0.12 repeats are expected among 362880 arrangements; the
  // limit of 250 leaves ample room.
  EXPECT_GT(arrangements.size(), 250u);  // 9! arrangements: repeats are rare
}

// The name also becomes part of the test's name, so it must be unique and hold no spaces or
// punctuation. x and y are pixels, not cells.
struct MoveCase {
  const char* name;
  Rows before;
  int x, y;
  Rows after;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class Move : public testing::TestWithParam<MoveCase> {};

// Together the cases fix the order in which neighbours are tried: right, left, below, above. In
// RightBeforeLeft the press (75, 25) falls in cell (1, 0), where tile 5 has a free cell on both
// sides, and it goes right.
TEST_P(Move, AppliesTheRuleThenRepaintsEveryFieldCell) {
  const MoveCase& p = GetParam();
  SetField(p.before);
  const auto board_before = Unit1::Board;
  RecordingPainter painter;

  Unit1::MoveTile(painter, p.x, p.y);

  EXPECT_EQ(FieldRows(), p.after);
  ExpectWholeFieldRepainted(painter);
  // Nothing but field cells changes: the frame and the elements beyond stay.
  for (int i = 0; i < Unit1::BoardSide; ++i) {
    for (int j = 0; j < Unit1::BoardSide; ++j) {
      const bool field = i >= 1 && j >= 1 && i <= Unit1::FieldWidth && j <= Unit1::FieldHeight;
      if (!field) {
        EXPECT_EQ(Unit1::BoardAt(i, j), board_before[static_cast<size_t>(i * 12 + j)]);
      }
    }
  }
}

// Presses are pixels of the board area; cell (c, r) spans c*50 .. c*50+49.
INSTANTIATE_TEST_SUITE_P(
    Rule, Move,
    testing::Values(
        MoveCase{"RightBeforeLeft",
                 {{0, 5, 0}, {1, 2, 3}, {4, 6, 7}},
                 75,
                 25,
                 {{0, 0, 5}, {1, 2, 3}, {4, 6, 7}}},
        MoveCase{
            "Left", {{0, 5, 8}, {1, 2, 3}, {4, 6, 7}}, 50, 0, {{5, 0, 8}, {1, 2, 3}, {4, 6, 7}}},
        MoveCase{"BelowBeforeAbove",
                 {{1, 0, 2}, {3, 4, 5}, {6, 0, 7}},
                 99,
                 99,
                 {{1, 0, 2}, {3, 0, 5}, {6, 4, 7}}},
        MoveCase{
            "Above", {{1, 0, 2}, {3, 4, 5}, {6, 8, 7}}, 60, 50, {{1, 4, 2}, {3, 0, 5}, {6, 8, 7}}},
        MoveCase{"RightBeforeBelow",
                 {{1, 2, 0}, {3, 0, 5}, {6, 4, 7}},
                 50,
                 0,
                 {{1, 0, 2}, {3, 0, 5}, {6, 4, 7}}},
        MoveCase{"LeftBeforeBelow",
                 {{1, 2, 3}, {0, 4, 5}, {6, 0, 7}},
                 75,
                 75,
                 {{1, 2, 3}, {4, 0, 5}, {6, 0, 7}}},
        MoveCase{"RightBeforeAbove",
                 {{1, 0, 3}, {4, 5, 0}, {6, 7, 8}},
                 75,
                 75,
                 {{1, 0, 3}, {4, 0, 5}, {6, 7, 8}}},
        MoveCase{"NoFreeNeighbour",
                 {{1, 2, 3}, {4, 5, 6}, {7, 8, 0}},
                 0,
                 0,
                 {{1, 2, 3}, {4, 5, 6}, {7, 8, 0}}},
        MoveCase{"PressOnFreeCell",
                 {{1, 2, 3}, {4, 0, 6}, {7, 8, 5}},
                 75,
                 75,
                 {{1, 2, 3}, {4, 0, 6}, {7, 8, 5}}},
        // The frame on the right is never free: the tile takes the free cell on its left.
        MoveCase{"LastColumnStaysInsideTheFrame",
                 {{1, 0, 3}, {4, 5, 6}, {7, 8, 2}},
                 149,
                 0,
                 {{1, 3, 0}, {4, 5, 6}, {7, 8, 2}}},
        MoveCase{"WideFieldMovesAcrossTheCellBorder",
                 {{1, 2, 3, 0}, {4, 5, 6, 7}, {8, 9, 10, 11}},
                 100,
                 49,
                 {{1, 2, 0, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}}}),
    [](const testing::TestParamInfo<MoveCase>& param_info) { return param_info.param.name; });

// With width 8 the frame lies in column 8 (x 400..449) and nothing in columns 9 and 10;
// such presses change nothing but still repaint the field. Likewise below the field.
class PressOutside : public testing::TestWithParam<std::pair<int, int>> {};

// Press (410, 160) falls in column 410 / 50 = 8, row 3, directly right of the freed cell (7, 3).
// Treating the frame as a tile would move its -1 there.
TEST_P(PressOutside, ChangesNothingAndRepaintsTheField) {
  SetParameters(8, 8, 1);
  Unit1::RandSeed(7);
  RecordingPainter deal;
  Unit1::NewGame(deal);
  // Free the cells next to the frame so that a wrong rule would have something to move.
  Unit1::FieldCell(7, 3) = 0;
  Unit1::FieldCell(3, 7) = 0;
  const auto before = Unit1::Board;
  RecordingPainter painter;

  Unit1::MoveTile(painter, GetParam().first, GetParam().second);

  EXPECT_EQ(Unit1::Board, before);
  ExpectWholeFieldRepainted(painter);
}

INSTANTIATE_TEST_SUITE_P(Width8, PressOutside,
                         testing::Values(std::pair{410, 160}, std::pair{460, 160},
                                         std::pair{502, 160}, std::pair{160, 410},
                                         std::pair{160, 460}, std::pair{160, 502},
                                         std::pair{400, 400}, std::pair{504, 504}));

TEST(Move, DoublePressMovesOnceThenFindsTheCellFree) {
  SetField({{1, 0, 2}, {3, 4, 5}, {6, 7, 8}});
  RecordingPainter painter;
  Unit1::MoveTile(painter, 10, 10);
  EXPECT_EQ(FieldRows(), (Rows{{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}));
  // Drops the first press's calls, because the check below compares the full log with a single
  // repaint.
  painter.calls.clear();
  Unit1::MoveTile(painter, 10, 10);
  EXPECT_EQ(FieldRows(), (Rows{{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}));
  ExpectWholeFieldRepainted(painter);
}

TEST(Move, TileAtTheFrameWithZeroesBeyondAnOldLargerFieldStays) {
  // An earlier 10 x 10 game left zeroes beyond today's frame; the frame of -1 stops the tile.
  SetField({{1, 2, 3}, {4, 5, 6}, {7, 8, 0}});
  // Column 5 is the first one past the 3 x 3 frame, whose right side is column 4.
  for (int j = 0; j < 12; ++j) Unit1::BoardAt(5, j) = 0;
  RecordingPainter painter;
  // The press lands on tile 3 in cell (2, 0), whose neighbours are the frame and tiles 2 and 6; a
  // search that went past the frame would find a zero.
  Unit1::MoveTile(painter, 100, 0);
  EXPECT_EQ(FieldRows(), (Rows{{1, 2, 3}, {4, 5, 6}, {7, 8, 0}}));
  for (int j = 0; j < 5; ++j) EXPECT_EQ(Unit1::BoardAt(4, j), -1) << j;
  for (int j = 0; j < 12; ++j) EXPECT_EQ(Unit1::BoardAt(5, j), 0) << j;
}

}  // namespace
