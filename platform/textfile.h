// Text files that are only ever added to: appending a line the way a string list loads,
// adds and saves a file, without ever losing what the file held; creating a missing file.
#pragma once

#include "platform/text.h"

namespace platform {

// Appends one line to the existing text file at a Windows path, as loading it into a string
// list, adding the line and saving the list would: every line of the file (ended by CR LF,
// a lone CR or a lone LF; text after the last break is one more line) and then the new one
// are written back, each followed by CR LF.
//
// Promises beyond that: the read and the replacement happen under an exclusive lock, so that
// processes appending to the same file lose none of each other's lines; the new content is
// written to a temporary file in the same directory and renamed over the old one, so that
// an append that fails or is killed part-way leaves the old content complete; the
// file keeps its permissions (and its owner where we may set it), and a symbolic link stays
// one.
//
// Errors: EFOpenError "Cannot open file %s" when the file cannot be opened for reading
// (missing, not a regular file, no access); EFCreateError "Cannot create file %s" when it
// cannot be replaced (a read-only file, a directory without write permission, a full disk).
// A missing file is never created.
void AppendLineToFile(const Text& path, const Text& line);

// Creates an empty file at a Windows path unless something already exists there; an existing
// file is never emptied. EFCreateError "Cannot create file %s" when it cannot be created.
void CreateFileIfMissing(const Text& path);

}  // namespace platform
