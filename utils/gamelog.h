// The game log: appending one line to a text file. Its lines carry the time stamps of
// utils/timestamp.h.
#pragma once

#include "platform/text.h"
#include "utils/timestamp.h"

namespace Utils {

using platform::Text;

// Appends one line to an existing text file, followed by CR LF; earlier lines whose breaks
// are a lone CR or a lone LF, or a last line without a break, get CR LF too (see
// platform/textfile.h for how, in place). Raises EFOpenError "Cannot open file %s" when the
// file cannot be read (it is never created here) and EFCreateError "Cannot create file %s"
// when it cannot be written; the line's bytes are then taken back unless others appended
// behind them. Appends of several processes to one file are serialised; a reader's lock on
// the file does not hold them up.
void AppendLine(const Text& line, const Text& path);

// Creates an empty file at path when nothing is there; never empties an existing file.
// Raises EFCreateError "Cannot create file %s" when it cannot be created.
void CreateEmptyFile(const Text& path);

}  // namespace Utils
