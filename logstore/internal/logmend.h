// Mending the game log's stray line breaks in place, under the rollback journal (the rules
// are at the top of logjournal.h).
#pragma once

#include <sys/types.h>

#include <string_view>

#include "logstore/internal/logjournal.h"

namespace platform {

// Mends the log from `start` (its first stray break) to its end: every break becomes CR
// LF, whatever others appended meanwhile is carried behind, and `record` follows. kDone
// when the record is in the log and on the disk (also when a failure came after others
// appended behind the room, and the mend was finished instead of taken back); otherwise
// kCreateError, with the log as it was, or with a journal that the next recovery applies
// (rule 9). `clean_after` tells whether the whole log is known clean afterwards. `buffer`
// holds kChunk + 1 bytes.
JournalResult Mend(LogFile& log, off_t start, std::string_view record, char* buffer,
                   bool* clean_after);

}  // namespace platform
