// A board painter that records the model's drawing requests instead of drawing.
#pragma once

#include <cstdint>
#include <vector>

#include "core/board.h"

namespace testsupport {

class RecordingPainter : public Unit1::BoardPainter {
 public:
  struct Cell {
    std::int32_t column, row;
    Unit1::Color colour;
    std::int32_t value;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  // One entry per request: a repaint, or a cell drawing.
  struct Call {
    bool repaint = false;
    Cell cell{};
    friend bool operator==(const Call&, const Call&) = default;
  };

  void DrawCell(std::int32_t column, std::int32_t row, Unit1::Color colour,
                std::int32_t value) override {
    calls.push_back({false, {column, row, colour, value}});
  }
  void Repaint() override { calls.push_back({true, {}}); }

  std::vector<Call> calls;
};

}  // namespace testsupport
