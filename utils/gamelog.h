// The game log: time stamps and appending one line to a text file.
#pragma once

#include "platform/clock.h"
#include "platform/text.h"

namespace Utils {

using platform::Text;

// "dd.mm.yyyy hh:nn:ss", each colon being the regional time separator.
Text TimeStampText(const platform::DateTime& time);
// The same time stamp, added to the end of out.
void AppendTimeStamp(Text& out, const platform::DateTime& time);

// The current local date and time as a time stamp.
Text NowText();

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
