/*
 * Holds the texts that the window, menu and dialogs share, and the setter that checks the
 * parameters.
 */
#include "game/gamestate.h"

using namespace platform::literals;

namespace Unit1 {

using platform::Text;

Text GameState;
Text PlayerName;
Text ProgramDir;
Text LogFileName;

Text StateNone() { return "Нет"_ansi; }
Text StateStop() { return "Стоп"_ansi; }
Text StatePlay() { return "Игра"_ansi; }

Text GamePrefix() { return "Игра в "_ansi; }
// Computed on each call: 8 by 8 with 1 free cell gives 63.
Text GameName() { return GamePrefix() + platform::IntToStr(TileCount()); }

bool SetParameters(std::int32_t free_cells, std::int32_t width, std::int32_t height) {
  if (!ValidParameters(free_cells, width, height)) return false;
  FreeCells = free_cells;
  FieldWidth = width;
  FieldHeight = height;
  return true;
}

// Zeros the parameters directly, because SetParameters would refuse them.
void ResetGameState() {
  Board.fill(0);
  FreeCells = 0;
  FieldWidth = 0;
  FieldHeight = 0;
  GameState.clear();
  PlayerName.clear();
  ProgramDir.clear();
  LogFileName.clear();
}

}  // namespace Unit1
