// What assistive technologies (screen readers, through the desktop's accessibility bus)
// read of the program's windows: each window's role and name, every label's text, each
// edit's label, the up-down arrows as spin buttons, and the board area as a table of the
// field's cells that can be played.
#pragma once

#include <functional>

#include "text/text.h"

namespace platform {

class CanvasLabel;
class Form;

// Gives the program's windows and controls their accessible descriptions; the entry point
// installs them once the application object is made. Idempotent. An edit is named after
// the label that asks for it: the nearest label at its left on its line, else the nearest
// one above it.
void InstallAccessibility();

// The window is an alert: a message that wants an answer.
void MarkAsAlert(Form& form);

// How the board area reads while a game runs: a table of columns x rows cells, row by
// row, each with a name, and a press on a cell that does what a mouse press on it does.
// While no game runs it reads as a text.
struct BoardReading {
  std::function<bool()> playing;
  std::function<int()> columns;
  std::function<int()> rows;
  // The side of a cell; the cells are squares from the board area's top left.
  int cell_side = 0;
  // The cell's name (a tile's number, or that the cell is free), and whether a press on
  // it is offered.
  std::function<Text(int column, int row)> cell_name;
  std::function<bool(int column, int row)> pressable;
  std::function<void(int column, int row)> press;
  // What the board area says: the table's name in play, its text otherwise.
  std::function<Text()> description;
};
void ReadBoardAloud(CanvasLabel& board, BoardReading reading);

}  // namespace platform
