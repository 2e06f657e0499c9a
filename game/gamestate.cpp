#include "game/gamestate.h"

namespace Unit1 {

using platform::Ansi;
using platform::Text;

Text GameState;
Text PlayerName;
Text ProgramDir;
Text LogFileName;

const Text& StateNone() {
  static const Text text = Ansi("Нет");
  return text;
}
const Text& StateStop() {
  static const Text text = Ansi("Стоп");
  return text;
}
const Text& StatePlay() {
  static const Text text = Ansi("Игра");
  return text;
}

void SetParameters(std::int32_t free_cells, std::int32_t width, std::int32_t height) {
  FreeCells = free_cells;
  FieldWidth = width;
  FieldHeight = height;
}

void ResetGameState() {
  Board.fill(0);
  SetParameters(0, 0, 0);
  GameState.clear();
  PlayerName.clear();
  ProgramDir.clear();
  LogFileName.clear();
}

}  // namespace Unit1
