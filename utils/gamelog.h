// The game log: appending one line to a text file. Its lines carry the time stamps of
// utils/timestamp.h.
#pragma once

#include "platform/text.h"
#include "utils/timestamp.h"

namespace Utils {

using platform::Text;

// Appends one line to an existing text file: reads every line (breaks CR LF, lone CR or
// lone LF), adds line and writes all back, each followed by CR LF. Raises EFOpenError
// "Cannot open file %s" when the file cannot be read (it is never created here) and
// EFCreateError "Cannot create file %s" when it cannot be rewritten; the file then keeps
// its content. Appends of several processes to one file are serialised.
void AppendLine(const Text& line, const Text& path);

// Creates an empty file at path when nothing is there; never empties an existing file.
// Raises EFCreateError "Cannot create file %s" when it cannot be created.
void CreateEmptyFile(const Text& path);

}  // namespace Utils
