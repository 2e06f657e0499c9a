// The steps of the game log's work, reported to a port that the crash tests replace to end
// their process at one of them; the program's own does nothing.
#pragma once

#include "base/port.h"

namespace platform {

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
  kSpaceReserved,       // the rewrite's room is appended and recorded in the journal
};
inline constexpr int kLogStepCount = static_cast<int>(LogStep::kSpaceReserved) + 1;

class LogSteps {
 public:
  virtual ~LogSteps() = default;
  virtual void Reached(LogStep) {}
};

template <>
LogSteps& Port<LogSteps>::Real();

inline void Reached(LogStep step) { Port<LogSteps>::Get().Reached(step); }

}  // namespace platform
