// Whole-file rewrites that never lose data, and creating a file that is missing.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace platform {

// Reads the whole file at a Windows path and replaces its content with what `rewrite`
// makes of it (`rewrite` appends the new content to its second argument). The read and the
// replacement happen under an exclusive lock, so that two processes rewriting the same file
// lose none of each other's changes. The new content is written to a temporary file in the
// same directory, synced and renamed over the old one: a rewrite that fails or is killed
// part-way leaves the old content complete. The file keeps its permissions.
// Errors: EFOpenError "Cannot open file %s" when the file cannot be opened for reading
// (missing, not a regular file, no access); EFCreateError "Cannot create file %s" when it
// cannot be replaced (a read-only file, a directory without write permission, a full disk).
// A missing file is never created.
void RewriteFile(
    const Text& path,
    const std::function<void(std::string_view old_content, std::string& out)>& rewrite);

// Creates an empty file at a Windows path unless something already exists there; an existing
// file is never emptied. EFCreateError "Cannot create file %s" when it cannot be created.
void CreateFileIfMissing(const Text& path);

}  // namespace platform
