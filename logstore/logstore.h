// Text files that are only ever added to, kept the way a database keeps its file: a line is
// appended in place and synced before it counts, the rare rewrite of stray line breaks runs
// under a rollback journal, the writers' lock is waited for while its holder is at work,
// and links planted by others are not followed.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace logstore {

// How an operation on a log ended.
enum class Status {
  kDone,
  kCannotOpen,    // the file cannot be opened for reading, or its lock stays held elsewhere
  kCannotCreate,  // the file cannot be written (read-only, a full disk, a failed sync)
};

// What the caller gives an operation.
struct Options {
  // Called at each look at a lock that another writer holds (at most every 50 ms), so that
  // the caller can keep its windows alive. It is called only before the operation has
  // written anything: a process that ends from it (a session end) leaves the log as it
  // was, without the line, and the kernel releases the locks.
  std::function<void()> while_waiting;
  // Folders the log may not be in (a per-user folder that is not the user's).
  std::function<bool(const std::string& folder)> refused_folder;
  // How long a lock held elsewhere is waited for without visible progress, as the clock of
  // waits (base/clock.h's SteadyClock) counts it.
  std::chrono::milliseconds patience = std::chrono::seconds(2);
};

// Appends one line (bytes without a break) to the existing text file at a host path. Afterwards the
// file holds every earlier line (ended by CR LF, a lone CR or a lone LF; text after the last break
// is one more line), then the new one, each followed by CR LF.
//
// How it gets there:
// - A file whose breaks are all CR LF, ending in one, gets just the new line appended with
//   O_APPEND (the kernel puts it at the true end, after whatever other programs appended
//   without the lock); it counts as done once it is on the disk (fdatasync). A file this
//   process left clean and nobody touched since (same size and times) is not read again.
//   The end it goes by is never inside another program's write in progress
//   (SizeAfterWholeWrites).
// - A file with stray breaks is mended from the first stray break on, in place, under a
//   rollback journal beside it ("<name>-journal", see internal/logjournal.h): nothing others
//   appended meanwhile is overwritten or cut. A journal found later (a crash, a power cut)
//   is applied before anything else, only when it proves itself to be this file's.
//   Memory does not depend on the file's size.
// - It is always the same file: inode, owner, group, mode, links, ACLs stay.
// - The appends and mends of several games are serialised by a lock on "<name>-lock" beside
//   the log, which only those who may write the log can open (it is made on first use with
//   the log's group and write permissions), and a shared lock on the log itself. A lock
//   that a reader of the log takes therefore delays nothing. Where no such file can be used
//   (a folder the player may not write, a name another user took), the log itself is
//   locked exclusively, as older versions did, and a reader's lock can hold that up. A lock
//   held elsewhere is waited for as long as its holder is running or waiting for the disk,
//   or its work shows in the log or the journal, and about two seconds without.
// - A symbolic link is followed only when it belongs to the user running the program or to
//   root (the rule the kernel applies in shared folders); everything after the open works
//   on the open file, never on the path again.
//
// Errors: kCannotOpen when the file cannot be opened for reading
// (missing, not a regular file, a link planted by another user, no access, a lock that
// stays held elsewhere); kCannotCreate when it cannot be written (a
// read-only file, a full disk, a failed sync). On an error the line's bytes are taken back
// when they are still the log's end; when others appended behind them in the meantime,
// they stay (a part of the line ended with a break, so that the next line stays whole). A
// failed sync cannot take back what the file system may already have written. A mend that
// fails is rolled back, or, when others appended behind its room, finished. A missing file
// is never created.
Status AppendLine(const std::string& path, std::string_view line, const Options& options = {});

// Creates an empty file at a host path unless one is already there; an existing file is
// never emptied, and a journal left beside it is rolled back. The new file and its folder
// are synced. kCannotCreate when it cannot be created, or when the
// path holds something other than a regular file (a folder, a FIFO, a dangling link, a link
// planted by another user).
Status CreateIfMissing(const std::string& path, const Options& options = {});

}  // namespace logstore
