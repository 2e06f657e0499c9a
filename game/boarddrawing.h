// The drawing of the board area on its surface (widgets/surface.h): a field cell, the
// play frame and the welcome frame. The main window draws through these, and so do the
// canvas tests and benchmarks, so that they check and measure exactly what the game draws.
#pragma once

#include <cstdint>

#include "core/board.h"
#include "text/text.h"
#include "widgets/surface.h"

namespace Unit1 {

// Field cell (column, row) of a field_width x field_height field: the 49 x 49 interior
// (colour, or white for a free cell, value 0), its number in red, then the grid of the
// whole field in a near-black that does not bound the play frame's fill.
void DrawBoardCell(platform::Surface& canvas, std::int32_t field_width, std::int32_t field_height,
                   std::int32_t column, std::int32_t row, Color colour, std::int32_t value);

// The play frame: a black frame over the field's outer grid lines, and everything outside
// it hatched black from the top-right corner of the surface.
void DrawPlayFrame(platform::Surface& canvas, std::int32_t field_width, std::int32_t field_height);

// The welcome frame: the greeting on white and the game's name on lime, both in red.
void DrawWelcomeFrame(platform::Surface& canvas, const platform::Text& game_name);

}  // namespace Unit1
