// The game's state in one place: the unit-level variables of the main window, the
// parameters' one setter, and the one reset of everything the game keeps between events.
// The board and the parameters themselves are declared with the board rules
// (core/board.h), which read them.
#pragma once

#include <cstdint>

#include "core/board.h"
#include "text/text.h"

namespace Unit1 {

// The window's state: StateNone() "Нет", StateStop() "Стоп" or StatePlay() "Игра";
// empty until FormCreate sets it. Always compared as a whole text.
extern platform::Text GameState;
// The name the player gave at start-up; empty if none.
extern platform::Text PlayerName;
// The program folder (winpaths/programfolder.h: beside the executable in a portable copy,
// the player's own folder for an installed game), without a trailing backslash, and the
// game log's path in it.
extern platform::Text ProgramDir;
extern platform::Text LogFileName;

platform::Text StateNone();
platform::Text StateStop();
platform::Text StatePlay();

// "Игра в ": the start of the game's name and of its log's file name.
platform::Text GamePrefix();
// The game's name for the current field: "Игра в " and the number of tiles ("Игра в 63").
platform::Text GameName();

// The only way the parameters change: the defaults at start-up and the parameters
// dialog. Parameters outside the field's limits (core/board.h) are refused: nothing is
// stored and the answer is false.
bool SetParameters(std::int32_t free_cells, std::int32_t width, std::int32_t height);

// Puts the state back as the program starts with it: the board all 0, the parameters
// 0 (FormCreate sets the defaults), the texts above empty. Tests start from here.
void ResetGameState();

}  // namespace Unit1
