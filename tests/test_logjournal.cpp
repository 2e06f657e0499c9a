// The game log's rollback journal: its header, the proof by the log's bytes, what is done
// with a journal that may not be applied, the names a mend can take, the journal's mode,
// and failures that leave nothing of the game's. The rules cited are numbered at the top
// of logstore/internal/logjournal.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "logstore/internal/checksum.h"
#include "logstore/internal/fileio.h"
#include "logstore/internal/logjournal_format.h"
#include "logstore/internal/logsteps.h"
#include "logstore/logstore.h"
#include "support/bytefiles.h"
#include "support/folders.h"
#include "support/same_bytes.h"
#include "support/scoped_override.h"
#include "support/test_seed.h"

using logstore::Status;
using platform::LogStep;

namespace {

using testsupport::NormalisedBreaks;
using testsupport::ReadBytes;
using testsupport::SameBytes;
using testsupport::WriteBytes;
namespace journal = platform::journal;

// ---------------------------------------------------------------------------------------
// The header

// A header read from disk is trusted only when it checks out: rule (5) starts here.
// CRC-32C by its definition, a bit at a time.
std::uint32_t BitwiseCrc32c(const std::string& bytes) {
  std::uint32_t crc = ~0u;
  for (char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
  }
  return ~crc;
}

// The journal's checksum is CRC-32C however it is computed (by the processor's instruction,
// eight bytes at a time, where there is one): its check value, and the definition at every
// length and alignment, whole and fed in two pieces.
TEST(JournalChecksum, IsCrc32cAtEveryLengthAndAlignment) {
  EXPECT_EQ(platform::Crc32c("123456789", 9), 0xE3069283u);
  const testsupport::TestSeed seed;
  std::mt19937 random(seed);
  std::string buffer(8 + 100, '\0');
  for (char& c : buffer) c = static_cast<char>(random());
  for (std::size_t shift = 0; shift < 8; ++shift) {
    for (std::size_t n = 0; n <= 100; ++n) {
      const std::string bytes = buffer.substr(shift, n);
      const std::uint32_t expected = BitwiseCrc32c(bytes);
      ASSERT_EQ(platform::Crc32c(buffer.data() + shift, n), expected) << n << " at " << shift;
      const std::size_t cut = n / 3;
      const std::uint32_t first = platform::Crc32c(buffer.data() + shift, cut);
      ASSERT_EQ(platform::Crc32c(buffer.data() + shift + cut, n - cut, first), expected)
          << n << " cut at " << cut;
    }
  }
}

TEST(JournalHeader, DecodesWhatItEncodesAndNothingElse) {
  journal::Header h;
  h.dev = 7;
  h.ino = 99;
  h.start = 100;
  h.old_size = 1000;
  h.record_len = 12;
  h.room_len = 15;
  h.prefix_crc = 0x1234;
  h.body_crc = 0x5678;
  char raw[journal::kHeaderSize];
  journal::Encode(h, raw);
  journal::Header back;
  ASSERT_EQ(journal::Decode(raw, &back), journal::HeaderKind::kJournal);
  EXPECT_EQ(std::memcmp(&back, &h, sizeof h), 0);

  // The room recorded: its place must fit the sizes.
  h.carried_len = 20;
  h.room_at = 1020;
  h.room_end = 1035;
  journal::Encode(h, raw);
  ASSERT_EQ(journal::Decode(raw, &back), journal::HeaderKind::kJournal);
  EXPECT_EQ(back.room_end, 1035u);

  char cleared[journal::kHeaderSize] = {};
  EXPECT_EQ(journal::Decode(cleared, &back), journal::HeaderKind::kCleared);

  struct Case {
    const char* what;
    std::function<void(journal::Header&)> change;
  };
  const Case wrong[] = {
      {"start at the old end", [](journal::Header& x) { x.start = x.old_size; }},
      {"no record", [](journal::Header& x) { x.record_len = 0; }},
      {"a record too long", [](journal::Header& x) { x.record_len = journal::kMaxRecord + 1; }},
      {"no growth", [](journal::Header& x) { x.room_len = x.record_len; }},
      {"a room's end that does not fit", [](journal::Header& x) { x.room_end += 1; }},
      {"a room's start that does not fit", [](journal::Header& x) { x.room_at -= 1; }},
      {"carried bytes without a room", [](journal::Header& x) { x.room_at = x.room_end = 0; }},
      {"sizes past any file", [](journal::Header& x) { x.old_size = ~std::uint64_t{0}; }},
  };
  for (const Case& c : wrong) {
    SCOPED_TRACE(c.what);
    journal::Header bad = h;
    c.change(bad);
    journal::Encode(bad, raw);
    EXPECT_EQ(journal::Decode(raw, &back), journal::HeaderKind::kForeign);
  }
  // Torn, or of another format.
  journal::Encode(h, raw);
  raw[40] ^= 1;
  EXPECT_EQ(journal::Decode(raw, &back), journal::HeaderKind::kForeign);
  journal::Encode(h, raw);
  raw[7] = '1';
  const std::uint32_t crc = platform::Crc32c(raw, journal::kHeaderSize - 4);
  std::memcpy(raw + journal::kHeaderSize - 4, &crc, 4);
  EXPECT_EQ(journal::Decode(raw, &back), journal::HeaderKind::kForeign);
}

// ---------------------------------------------------------------------------------------
// The journal at work

// Thrown from a log step: the process ends there as far as the log is concerned (no call
// of the log code runs after it).
struct Ended {};
class EndAt : public platform::LogSteps {
 public:
  explicit EndAt(LogStep step) : step_(step) {}
  void Reached(LogStep step) override {
    if (step == step_) throw Ended{};
  }

 private:
  LogStep step_;
};

// A log with a stray break early on, over a megabyte (so that every halfway step falls
// between two pieces).
std::string StrayLog(int lines) {
  std::string bytes = "first line\r\nsecond line\r\nstray\nbreak\r\n";
  for (int i = 0; i < lines; ++i) bytes += "seed line number " + std::to_string(i) + "\r\n";
  return bytes;
}

class Journal : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = folder_.path() + "/log.txt";
    journal_ = host_ + "-journal";
  }

  // Names in the folder other than the log and the writers' lock file, which stays.
  std::vector<std::string> Others() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder_.path())) {
      const std::string path = e.path().string();
      if (path != host_ && path != host_ + "-lock") out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // An append of `line` that ends at `step`.
  void EndedAppend(LogStep step, const std::string& line) {
    EndAt end(step);
    ScopedOverride<platform::LogSteps> hook(end);
    EXPECT_THROW(logstore::AppendLine(host_, line), Ended);
  }

  // An append that must go through.
  void Append(const std::string& line) { EXPECT_EQ(Appended(line), Status::kDone) << line; }
  Status Appended(const std::string& line) { return logstore::AppendLine(host_, line); }

  testsupport::TempFolder folder_;
  std::string host_, journal_;
};

// A mend ended once its room is recorded: the log is its old bytes (with the room), and the
// new bytes are known. Every mix of the two by sectors, as a power cut in the rewrite can
// leave it, is rolled back while the room is the end and finished when another program
// appended behind it; a mix with one byte of somebody else's is not applied at all.
// Rules (1), (4), (5), (6), (8).
TEST_F(Journal, EveryMixOfOldAndNewSectorsIsRolledBackOrFinished) {
  const std::string before = StrayLog(40000);
  WriteBytes(host_, before);
  EndedAppend(LogStep::kSpaceReserved, "ended line");
  const std::string old_bytes = ReadBytes(host_);
  const std::string new_bytes = NormalisedBreaks(before) + "ended line\r\n";
  ASSERT_EQ(old_bytes.size(), new_bytes.size());
  const std::string saved = ReadBytes(journal_);
  const std::size_t start = before.find("\nbreak");
  const std::size_t room_at = before.size();

  // The units: 512-byte sectors of the log, also cut at room_at.
  std::vector<std::size_t> cuts = {start};
  for (std::size_t at = (start / 512 + 1) * 512; at < old_bytes.size(); at += 512) {
    if (cuts.back() < room_at && at > room_at) cuts.push_back(room_at);
    cuts.push_back(at);
  }
  cuts.push_back(old_bytes.size());
  const testsupport::TestSeed seed;
  std::mt19937 random(seed);
  auto mix = [&](int kind) {
    std::string bytes = old_bytes;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
      const bool take_new = kind == 1 || (kind == 2 && random() % 2 == 0);
      if (take_new)
        bytes.replace(cuts[i], cuts[i + 1] - cuts[i], new_bytes, cuts[i], cuts[i + 1] - cuts[i]);
    }
    return bytes;
  };
  const std::string outside = "another program's line\r\n";
  struct Case {
    const char* what;
    int kind;  // 0 all old, 1 all new, 2 a random mix
    bool outside_after;
    bool foreign_byte;
  };
  const Case cases[] = {
      {"all old", 0, false, false},
      {"all new", 1, false, false},
      {"a mix", 2, false, false},
      {"another mix", 2, false, false},
      {"all old, then others", 0, true, false},
      {"all new, then others", 1, true, false},
      {"a mix, then others", 2, true, false},
      {"a mix with a foreign byte", 2, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(host_ + "-journal-not-applied");
    std::string log = mix(c.kind);
    if (c.foreign_byte) log[start + 700] = '#';
    if (c.outside_after) log += outside;
    WriteBytes(host_, log);
    WriteBytes(journal_, saved);
    Append("next");
    if (c.foreign_byte) {
      EXPECT_TRUE(SameBytes(ReadBytes(host_), NormalisedBreaks(log) + "next\r\n")) << "applied";
      EXPECT_EQ(Others(), std::vector<std::string>{"log.txt-journal-not-applied"});
    } else if (c.outside_after) {
      EXPECT_TRUE(SameBytes(ReadBytes(host_), new_bytes + outside + "next\r\n"));
      EXPECT_TRUE(Others().empty());
    } else {
      EXPECT_TRUE(SameBytes(ReadBytes(host_), NormalisedBreaks(before) + "next\r\n"));
      EXPECT_TRUE(Others().empty());
    }
  }
}

// A backup restored in place (cp -p writes into the same file) after an ended mend, then
// another program's line: the journal's range no longer holds the mend's bytes, so nothing
// is rolled forward or cut, whatever the line's length against the room's. Rules (5), (6).
TEST_F(Journal, ABackupRestoredInPlaceIsNotRolledForward) {
  const std::string before = StrayLog(40000);
  const std::size_t room = NormalisedBreaks(before).size() - before.size() + 7;
  for (std::size_t length : {std::size_t{0}, std::size_t{5}, room, room + 40}) {
    SCOPED_TRACE("an outside line of " + std::to_string(length) + " bytes");
    WriteBytes(host_, before);
    EndedAppend(LogStep::kRewriteHalfDone, "ended");  // the record: "ended\r\n", 7 bytes
    ASSERT_TRUE(std::filesystem::exists(journal_));
    const int fd = open(host_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);  // the same file
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, before.data(), before.size()), static_cast<ssize_t>(before.size()));
    close(fd);
    const std::string outside =
        length == 0 ? "" : std::string(length - 2, length == room ? 'r' : 'o') + "\r\n";
    std::ofstream(host_, std::ios::app | std::ios::binary) << outside;
    Append("new");
    EXPECT_TRUE(SameBytes(ReadBytes(host_), NormalisedBreaks(before) + outside + "new\r\n"));
    EXPECT_TRUE(Others().empty());
  }
}

// A log and its journal backed up together during a mend and restored as new files: the
// identity differs, the bytes prove the journal, and it is applied. Rule (5).
TEST_F(Journal, AJournalRestoredWithItsLogIsApplied) {
  const std::string before = StrayLog(40000);
  WriteBytes(host_, before);
  EndedAppend(LogStep::kRewriteHalfDone, "ended");
  const std::string log = ReadBytes(host_), saved = ReadBytes(journal_);
  ASSERT_NE(log, before);
  std::filesystem::remove(host_);
  std::filesystem::remove(journal_);
  WriteBytes(journal_, saved);
  WriteBytes(host_, log);
  Append("new");
  EXPECT_TRUE(SameBytes(ReadBytes(host_), NormalisedBreaks(before) + "new\r\n"));
  EXPECT_TRUE(Others().empty());
}

// What cannot be applied is never removed: the player's is set aside under a name that says
// so, one after another; a cleared journal (committed) is removed. Rules (7), (8).
TEST_F(Journal, JournalsThatCannotBeAppliedAreSetAside) {
  struct Case {
    const char* what;
    std::function<void()> make;
    bool set_aside;
  };
  const std::string before = StrayLog(3000);
  auto ended = [&](LogStep step) {
    WriteBytes(host_, before);
    EndedAppend(step, "ended");
  };
  // An ended mend, then another program changes a byte of the log in the mend's range.
  auto changed_after = [&](LogStep step) {
    return [&, step] {
      ended(step);
      std::string log = ReadBytes(host_);
      log[before.size() - 3] = '#';
      WriteBytes(host_, log);
    };
  };
  const Case cases[] = {
      {"an older format", [&] { WriteBytes(journal_, "LOGJRNL1" + std::string(40, 'x')); }, true},
      {"the log changed in the range", changed_after(LogStep::kRewriteHalfDone), true},
      {"the log changed before the room was recorded", changed_after(LogStep::kJournalSynced),
       true},
      {"a body that does not check out",
       [&] {
         ended(LogStep::kRewriteHalfDone);
         std::string saved = ReadBytes(journal_);
         saved[200] ^= 1;
         WriteBytes(journal_, saved);
       },
       true},
      {"cut short before its header",
       [&] { WriteBytes(journal_, std::string(journal::kHeaderSize + 40, '\0')); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& aside :
         {host_ + "-journal-not-applied", host_ + "-journal-not-applied-2"}) {
      std::filesystem::remove(aside);
    }
    std::vector<std::string> expected;
    for (const char* suffix : {"", "-2"}) {
      WriteBytes(host_, before);
      c.make();
      const std::string journal_bytes = ReadBytes(journal_);
      const std::string as_it_is = ReadBytes(host_);
      Append("new");
      EXPECT_TRUE(SameBytes(ReadBytes(host_), NormalisedBreaks(as_it_is) + "new\r\n"));
      if (c.set_aside) {
        expected.push_back(std::string("log.txt-journal-not-applied") + suffix);
        EXPECT_EQ(ReadBytes(host_ + "-journal-not-applied" + suffix), journal_bytes);
      }
      EXPECT_EQ(Others(), expected);
    }
  }
}

// What holds the journal's name and stays (here a folder of the player's) does not block a
// mend: it takes the next name, and an ended mend there is found and rolled back. Rule (8).
TEST_F(Journal, AHeldJournalNameDoesNotBlockAMend) {
  std::filesystem::create_directory(journal_);
  const std::string before = StrayLog(40000);
  WriteBytes(host_, before);
  Append("mended");
  EXPECT_TRUE(SameBytes(ReadBytes(host_), NormalisedBreaks(before) + "mended\r\n"));
  EXPECT_EQ(Others(), std::vector<std::string>{"log.txt-journal"});

  WriteBytes(host_, before);
  EndedAppend(LogStep::kRewriteHalfDone, "ended");
  EXPECT_EQ(Others(), (std::vector<std::string>{"log.txt-journal", "log.txt-journal-2"}));
  Append("next");
  EXPECT_TRUE(SameBytes(ReadBytes(host_), NormalisedBreaks(before) + "next\r\n"));
  EXPECT_EQ(Others(), std::vector<std::string>{"log.txt-journal"});
}

// The journal has the log's permission bits whatever the umask, so that whoever may write
// the log may apply it. Rule (10).
TEST_F(Journal, TheJournalHasTheLogsMode) {
  const mode_t umask_before = umask(022);
  for (mode_t mode : {0600u, 0640u, 0660u, 0664u, 0666u}) {
    SCOPED_TRACE(std::to_string(mode));
    WriteBytes(host_, "old\nstray\r\n");
    ASSERT_EQ(chmod(host_.c_str(), mode), 0);
    mode_t seen = 0;
    struct Look : platform::LogSteps {
      std::function<void()> f;
      void Reached(LogStep step) override {
        if (step == LogStep::kJournalSynced) f();
      }
    } look;
    look.f = [&] {
      struct stat st {};
      ASSERT_EQ(stat(journal_.c_str(), &st), 0);
      seen = st.st_mode & 07777;
    };
    {
      ScopedOverride<platform::LogSteps> hook(look);
      Append("new");
    }
    EXPECT_EQ(seen, mode);
  }
  umask(umask_before);
}

// Failures of a mend after its room is appended, with another program's line appended right
// behind the room. The room cannot be cut then: a failure in the rewrite finishes the mend
// and reports it done; a room the journal could not record is overwritten with empty lines
// and the failure reported. Either way the game's line is in the log once or not at all,
// and nothing of the log is there twice. Without the other program's line, the room is cut.
// Rules (1), (9).
struct RoomFaults {
  platform::SysCalls real{};
  std::string outside;  // appended right behind the room, unless empty
  int other = -1;       // the other program's descriptor
  int log = -1;         // the descriptor the room went through
  enum { kNone, kRewrite, kRecord } fail = kNone;
  bool failed = false;
};
RoomFaults room_faults;

ssize_t WriteThenOthers(int fd, const void* b, std::size_t n) {
  const ssize_t got = room_faults.real.write(fd, b, n);
  if (room_faults.log < 0 && got > 0) {
    room_faults.log = fd;
    const std::string& o = room_faults.outside;
    if (!o.empty() &&
        ::write(room_faults.other, o.data(), o.size()) != static_cast<ssize_t>(o.size())) {
      return -1;
    }
  }
  return got;
}
ssize_t PWriteFailing(int fd, const void* b, std::size_t n, off_t at) {
  if (room_faults.fail == RoomFaults::kRewrite && fd == room_faults.log && !room_faults.failed) {
    room_faults.failed = true;
    errno = EIO;
    return -1;
  }
  return room_faults.real.pwrite(fd, b, n, at);
}
int FDataSyncFailing(int fd) {
  if (room_faults.fail == RoomFaults::kRecord && fd == room_faults.log && !room_faults.failed) {
    room_faults.failed = true;
    errno = ENOSPC;
    return -1;
  }
  return room_faults.real.fdatasync(fd);
}

TEST_F(Journal, AFailedMendLeavesNoneOfTheGamesBytes) {
  const std::string before = "first\r\nstray\nbreak\r\n" + std::string(3000, 'x') + "\r\nlast\r\n";
  const std::string line = "new line\r\n";
  const std::size_t room = NormalisedBreaks(before).size() - before.size() + line.size();
  const std::string outside = "another program's line\r\n";
  struct Case {
    const char* what;
    decltype(RoomFaults::fail) fail;
    bool others;
    bool done;
    std::string after;
  };
  const Case cases[] = {
      {"the rewrite fails, others behind the room", RoomFaults::kRewrite, true, true,
       NormalisedBreaks(before) + line + outside},
      {"the rewrite fails, nothing behind the room", RoomFaults::kRewrite, false, false, before},
      {"the room is not recorded, others behind it", RoomFaults::kRecord, true, false,
       before + std::string(room, '\0') + outside},
      {"the room is not recorded, nothing behind it", RoomFaults::kRecord, false, false, before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(host_, before);
    room_faults = RoomFaults{};
    room_faults.real = platform::Port<platform::SysCalls>::Get();
    room_faults.outside = c.others ? outside : "";
    room_faults.other = open(host_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    room_faults.fail = c.fail;
    ASSERT_GE(room_faults.other, 0);
    platform::SysCalls table = room_faults.real;
    table.write = WriteThenOthers;
    table.pwrite = PWriteFailing;
    table.fdatasync = FDataSyncFailing;
    bool done = true;
    {
      ScopedOverride<platform::SysCalls> calls(table);
      const Status status = Appended("new line");
      EXPECT_NE(status, Status::kCannotOpen);
      done = status == Status::kDone;
    }
    close(room_faults.other);
    EXPECT_TRUE(room_faults.failed);
    EXPECT_EQ(done, c.done);
    std::string after = ReadBytes(host_);
    if (c.fail == RoomFaults::kRecord && c.others) {
      // The room's place holds nothing but line breaks (and a space when its length is odd).
      std::string room_bytes = after.substr(before.size(), room);
      EXPECT_EQ(room_bytes.find_first_not_of(" \r\n"), std::string::npos) << room_bytes;
      std::fill(after.begin() + static_cast<std::ptrdiff_t>(before.size()),
                after.begin() + static_cast<std::ptrdiff_t>(before.size() + room), '\0');
    }
    EXPECT_TRUE(SameBytes(after, c.after));
    EXPECT_TRUE(Others().empty());
  }
}

}  // namespace
