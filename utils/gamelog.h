// The game log: appending one line to a text file. Its lines carry the time stamps of
// utils/timestamp.h.
#pragma once

#include <cstdint>

#include "text/text.h"
#include "utils/timestamp.h"

namespace Utils {

using platform::Text;

// Appends one line to an existing text file, followed by CR LF; earlier lines whose breaks
// are a lone CR or a lone LF, or a last line without a break, get CR LF too (see
// logstore/logstore.h for how, in place). Raises EFOpenError "Cannot open file %s" when the
// file cannot be read (it is never created here) and EFCreateError "Cannot create file %s"
// when it cannot be written; the line's bytes are then taken back unless others appended
// behind them. Appends of several processes to one file are serialised; a reader's lock on
// the file does not hold them up.
void AppendLine(const Text& line, const Text& path);

// Creates an empty file at path when nothing is there; never empties an existing file.
// Raises EFCreateError "Cannot create file %s" when it cannot be created.
void CreateEmptyFile(const Text& path);

// The log's five kinds of line, as AppendLine writes them (the line break apart). The
// lines that carry a time take it from the clock now (NowText).
//
// A player signed in: the name, ": " and the time.
Text SignInLine(const Text& name);
// The name prompt closed without a name: "ДАННЫЕ НЕ ВВЕДЕНЫ! - " and the time.
Text NoNameLine();
// F2 dealt a new game on a field of these parameters.
Text NewGameLine(std::int32_t free_cells, std::int32_t width, std::int32_t height);
// The parameters dialog stored these parameters.
Text ParametersLine(std::int32_t free_cells, std::int32_t width, std::int32_t height);
// The window closes through the menu's exit (Alt+F4): "   Закрытие окна: " and the time.
Text ClosingLine();

}  // namespace Utils
