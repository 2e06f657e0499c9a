// Text files that are only ever added to, kept the way a database keeps its file: a line is
// appended in place and synced before it counts, the rare rewrite of stray line breaks runs
// under a rollback journal, a lock held elsewhere is waited for a bounded time, and links
// planted by others are not followed.
#pragma once

#include "platform/text.h"

namespace platform {

// Appends one line to the existing text file at a Windows path. Afterwards the file holds
// every earlier line (ended by CR LF, a lone CR or a lone LF; text after the last break is
// one more line), then the new one, each followed by CR LF.
//
// How it gets there:
// - A file whose breaks are all CR LF, ending in one, gets just the new line written at its
//   end; it counts as done once it is on the disk (fdatasync). What this process verified
//   before is remembered, so an append reads only what another writer added since.
// - A file with stray breaks is rewritten from the first stray break on, in place, under a
//   rollback journal beside it ("<name>-journal"): the part to be overwritten is saved and
//   synced first, and a journal found later (a crash, a power cut) is rolled back before
//   anything else. Memory does not depend on the file's size.
// - It is always the same file: inode, owner, group, mode, links, ACLs stay.
// - Appends of several processes are serialised by a lock on the file (an open file
//   description lock, which NFS carries too). A lock held elsewhere is waited for about two
//   seconds at most.
// - A symbolic link is followed only when it belongs to the user running the program or to
//   root (the rule the kernel applies in shared folders); everything after the open works
//   on the open file, never on the path again.
//
// Errors: EFOpenError "Cannot open file %s" when the file cannot be opened for reading
// (missing, not a regular file, a link planted by another user, no access, a lock that
// stays held elsewhere); EFCreateError "Cannot create file %s" when it cannot be written (a
// read-only file, a full disk, a failed sync). On any error the file is byte for byte as it
// was. A missing file is never created.
void AppendLineToFile(const Text& path, const Text& line);

// Creates an empty file at a Windows path unless one is already there; an existing file is
// never emptied, and a journal left beside it is rolled back. The new file and its folder
// are synced. EFCreateError "Cannot create file %s" when it cannot be created, or when the
// path holds something other than a regular file (a folder, a FIFO, a dangling link, a link
// planted by another user).
void CreateFileIfMissing(const Text& path);

}  // namespace platform

namespace platform {

// The steps of an append at which the crash tests end their process. The program defines no
// hook: then each step costs one test of a null address.
enum class LogStep {
  kLockBusy,            // the lock is held elsewhere: waiting (the process is not ended here)
  kLocked,              // the file is open and locked
  kLineWritten,         // the new line is written, not yet synced
  kLineSynced,          // the new line is on the disk
  kJournalCreated,      // a journal file exists, still empty
  kJournalHalfWritten,  // half of the saved part is in the journal
  kJournalWritten,      // the journal is complete, not yet synced
  kJournalSynced,       // the journal and its folder are on the disk
  kRewriteHalfDone,     // the log is rewritten halfway
  kRewriteDone,         // the log is rewritten and the line added, not yet synced
  kLogSynced,           // the rewritten log is on the disk; the journal is still valid
  kJournalCleared,      // the journal's header is cleared and synced: the rewrite is committed
  kJournalRemoved,      // the journal is gone, its folder not yet synced
  kRollbackHalfDone,    // a rollback has restored half of the saved part
};
inline constexpr int kLogStepCount = static_cast<int>(LogStep::kRollbackHalfDone) + 1;

// Defined only by the tests.
[[gnu::weak]] void LogStepReached(LogStep step);

}  // namespace platform
