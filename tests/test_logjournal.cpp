// The game log's rollback journal: its header, the proof by the log's bytes, what is done
// with a journal that may not be applied, the names a mend can take, the journal's mode,
// and failures that leave nothing of the game's. The rules cited are numbered at the top
// of logstore/internal/logjournal.h.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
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
  // An ended mend, then another program changes a byte in the 64 KB before its range.
  auto changed_before = [&](LogStep step) {
    return [&, step] {
      ended(step);
      std::string log = ReadBytes(host_);
      log[2] = '#';
      WriteBytes(host_, log);
    };
  };
  const Case cases[] = {
      {"an older format", [&] { WriteBytes(journal_, "LOGJRNL1" + std::string(40, 'x')); }, true},
      {"the log changed in the range", changed_after(LogStep::kRewriteHalfDone), true},
      {"the log changed before the range", changed_before(LogStep::kRewriteHalfDone), true},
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
  ino_t log_ino = 0;    // and its file, which the rewrite writes through another descriptor
  enum { kNone, kRewrite, kRecord } fail = kNone;
  bool failed = false;
};
RoomFaults room_faults;

ssize_t WriteThenOthers(int fd, const void* b, std::size_t n) {
  const ssize_t got = room_faults.real.write(fd, b, n);
  if (room_faults.log < 0 && got > 0) {
    room_faults.log = fd;
    struct stat st {};
    if (fstat(fd, &st) == 0) room_faults.log_ino = st.st_ino;
    const std::string& o = room_faults.outside;
    if (!o.empty() &&
        ::write(room_faults.other, o.data(), o.size()) != static_cast<ssize_t>(o.size())) {
      return -1;
    }
  }
  return got;
}
bool OnTheLog(int fd) {
  struct stat st {};
  return room_faults.log >= 0 && fstat(fd, &st) == 0 && st.st_ino == room_faults.log_ino;
}
ssize_t PWriteFailing(int fd, const void* b, std::size_t n, off_t at) {
  if (room_faults.fail == RoomFaults::kRewrite && OnTheLog(fd) && !room_faults.failed) {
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
    // Open only where it appends: a rollback cuts only while nobody else has the log open.
    room_faults.other = c.others ? open(host_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
    room_faults.fail = c.fail;
    ASSERT_TRUE(!c.others || room_faults.other >= 0);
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
    if (room_faults.other >= 0) close(room_faults.other);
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

// A file system that opens the file underneath with the flags of each open and keeps
// them (a FUSE file system such as bindfs or sshfs): a descriptor opened with O_APPEND puts
// every write at the end, whatever fcntl says afterwards, and `everywhere` makes every
// descriptor do so (a file system that cannot write at offsets at all).
struct AppendsUnderneath {
  platform::SysCalls real{};
  std::vector<int> appending;  // descriptors opened with O_APPEND
  bool everywhere = false;
};
AppendsUnderneath underneath;

int OpenKeepingFlags(int dir, const char* path, int flags, mode_t mode) {
  const int fd = underneath.real.openat(dir, path, flags, mode);
  if (fd >= 0 && (flags & O_APPEND) != 0) underneath.appending.push_back(fd);
  return fd;
}
int CloseKeepingFlags(int fd) {
  std::erase(underneath.appending, fd);
  return underneath.real.close(fd);
}
ssize_t PWriteAtTheEnd(int fd, const void* b, std::size_t n, off_t at) {
  const bool appends = underneath.everywhere ||
                       std::find(underneath.appending.begin(), underneath.appending.end(), fd) !=
                           underneath.appending.end();
  struct stat st {};
  if (appends && fstat(fd, &st) == 0) at = st.st_size;
  return underneath.real.pwrite(fd, b, n, at);
}

// Where writes at offsets land at the end of a descriptor opened for appending, a mend and
// a rollback still write in place; where they land at the end everywhere, that is found on
// the journal before the log is written so, and the line is appended with the stray break
// left as it is, to be mended where the file system allows. Every line stays once.
TEST_F(Journal, WritesThatWouldLandAtTheEndAreNeverMadeToTheLog) {
  const std::string before = StrayLog(3000);
  underneath = AppendsUnderneath{};
  underneath.real = platform::Port<platform::SysCalls>::Get();
  platform::SysCalls table = underneath.real;
  table.openat = OpenKeepingFlags;
  table.close = CloseKeepingFlags;
  table.pwrite = PWriteAtTheEnd;
  {
    WriteBytes(host_, before);
    ScopedOverride<platform::SysCalls> calls(table);
    Append("mended");
  }
  EXPECT_TRUE(SameBytes(ReadBytes(host_), NormalisedBreaks(before) + "mended\r\n"));
  EXPECT_TRUE(Others().empty());

  // A journal left halfway through the rewrite is rolled back in place.
  WriteBytes(host_, before);
  EndedAppend(LogStep::kRewriteHalfDone, "ended");
  {
    ScopedOverride<platform::SysCalls> calls(table);
    Append("after the rollback");
  }
  EXPECT_TRUE(SameBytes(ReadBytes(host_), NormalisedBreaks(before) + "after the rollback\r\n"));
  EXPECT_TRUE(Others().empty());

  // No write lands at its offset: nothing is rewritten.
  underneath.everywhere = true;
  WriteBytes(host_, before + "no break at the end");
  {
    ScopedOverride<platform::SysCalls> calls(table);
    Append("unmended");
  }
  EXPECT_TRUE(SameBytes(ReadBytes(host_), before + "no break at the end\r\nunmended\r\n"));
  EXPECT_TRUE(Others().empty());
  Append("mended later");
  EXPECT_TRUE(SameBytes(ReadBytes(host_), NormalisedBreaks(before) + "no break at the end\r\n" +
                                              "unmended\r\nmended later\r\n"));
}

// Writes at offsets to any file but the log fail for want of room (a journal as large as
// the log's tail past its first stray break, on a nearly full disk).
struct NoRoomBeside {
  platform::SysCalls real{};
  ino_t log = 0;
};
NoRoomBeside no_room;
ssize_t PWriteNoRoomBeside(int fd, const void* b, std::size_t n, off_t at) {
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_ino != no_room.log) {
    errno = ENOSPC;
    return -1;
  }
  return no_room.real.pwrite(fd, b, n, at);
}

// Sets or clears a file's append-only flag (chattr +a); false where that cannot be done.
bool SetAppendOnly(const std::string& path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}

// Nothing beside the log and no size refuses it: where a mend cannot be made, the line goes
// after the log as it is, and once the obstacle is gone a later append mends. Liveness
// rule (3).
TEST_F(Journal, NoNeighbourAndNoSizeRefusesTheLog) {
  struct Case {
    const char* what;
    std::string before;
    std::function<bool()> block;  // false: cannot be set up here
    std::function<void()> unblock;
    bool by_the_table;  // the obstacle is the stand-in system calls
    bool mended_later;  // by the next append once the obstacle is gone
  };
  // A log converted with dos2unix: every break a lone LF, the mend's room past any bound.
  std::string dos2unix;
  for (int i = 0; i < 300000; ++i) dos2unix += "l\n";
  const std::string stray = StrayLog(3000);
  auto names_taken = [&] {
    for (int k = 1; k <= 32; ++k) {
      std::filesystem::create_directory(journal_ + (k == 1 ? "" : "-" + std::to_string(k)));
    }
    return true;
  };
  auto names_freed = [&] {
    for (int k = 1; k <= 32; ++k) {
      std::filesystem::remove(journal_ + (k == 1 ? "" : "-" + std::to_string(k)));
    }
  };
  const Case cases[] = {
      {"a dos2unix'd log", dos2unix, [] { return true; }, [] {}, false, false},
      {"all journal names taken", stray, names_taken, names_freed, false, true},
      {"no room for the journal", stray, [] { return true; }, [] {}, true, true},
      {"an append-only file", stray, [&] { return SetAppendOnly(host_, true); },
       [&] { SetAppendOnly(host_, false); }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(host_, c.before);
    if (!c.block()) {
      std::cout << "not run here: " << c.what << "\n";
      continue;
    }
    no_room = NoRoomBeside{};
    no_room.real = platform::Port<platform::SysCalls>::Get();
    struct stat st {};
    ASSERT_EQ(stat(host_.c_str(), &st), 0);
    no_room.log = st.st_ino;
    platform::SysCalls table = no_room.real;
    if (c.by_the_table) table.pwrite = PWriteNoRoomBeside;
    {
      ScopedOverride<platform::SysCalls> calls(table);
      EXPECT_NO_THROW(Append("one"));
      EXPECT_NO_THROW(Append("two"));
    }
    c.unblock();
    EXPECT_TRUE(SameBytes(ReadBytes(host_), c.before + "one\r\ntwo\r\n"));
    EXPECT_TRUE(Others().empty());
    if (c.mended_later) {
      Append("three");
      EXPECT_TRUE(
          SameBytes(ReadBytes(host_), NormalisedBreaks(c.before) + "one\r\ntwo\r\nthree\r\n"));
    }
  }
}

// Gives a file an access ACL (as setfacl does): its owner rw, one more user `perm`, its
// group r, the mask rw, everybody else r.
bool SetAcl(const std::string& path, uid_t user, std::uint16_t perm) {
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  const Entry entries[] = {
      {0x01, 6, ~0u}, {0x02, perm, user}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
  std::string raw(4, '\0');
  raw[0] = 2;  // the version, little-endian
  for (const Entry& e : entries) {
    char bytes[8];
    std::memcpy(bytes, &e.tag, 2);
    std::memcpy(bytes + 2, &e.perm, 2);
    std::memcpy(bytes + 4, &e.id, 4);
    raw.append(bytes, 8);
  }
  return setxattr(path.c_str(), "system.posix_acl_access", raw.data(), raw.size(), 0) == 0;
}

// A co-player whom the log's ACL lets write it (and no group) left a mend halfway through
// its rewrite: the journal is trusted and rolled back, never mended over. One whom the ACL
// lets only read could not have touched the log: theirs is left alone. Rule (5).
TEST_F(Journal, TrustFollowsWhoMayWriteByTheACL) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the files to other users";
  constexpr uid_t kOwner = 65533, kCoPlayer = 65534;
  const std::string before = StrayLog(3000);
  for (const std::uint16_t perm : {std::uint16_t{6}, std::uint16_t{4}}) {
    SCOPED_TRACE("the co-player's ACL bits " + std::to_string(perm));
    std::filesystem::remove(journal_);
    WriteBytes(host_, before);
    EndedAppend(LogStep::kRewriteHalfDone, "ended");
    const std::string crashed = ReadBytes(host_);
    ASSERT_EQ(chown(host_.c_str(), kOwner, kOwner), 0);
    ASSERT_EQ(chmod(host_.c_str(), 0644), 0);
    if (!SetAcl(host_, kCoPlayer, perm)) GTEST_SKIP() << "no POSIX ACLs on this file system";
    ASSERT_EQ(chown(journal_.c_str(), kCoPlayer, kCoPlayer), 0);
    ASSERT_EQ(chmod(journal_.c_str(), 0644), 0);
    Append("after");
    if (perm == 6) {
      EXPECT_TRUE(SameBytes(ReadBytes(host_), NormalisedBreaks(before) + "after\r\n"));
    } else {
      EXPECT_TRUE(SameBytes(ReadBytes(host_), NormalisedBreaks(crashed) + "after\r\n"));
    }
    // Another user's journal is theirs to remove.
    EXPECT_EQ(Others(), std::vector<std::string>{"log.txt-journal"});
  }
}

// A journal whose body was changed where the log's bytes cannot show it: a saved byte in
// the part already rewritten, whose mended form lies further on, in the part not yet
// rewritten (the mend's growth is larger than a sector there). Only the body's checksum
// refutes it; applied, the rollback would put the changed byte into the log. Rule (5).
TEST_F(Journal, AChangedBodyIsRefutedByItsChecksumAlone) {
  std::string before = "first line\r\n";
  for (int i = 0; i < 3000; ++i) before += "x\n";
  for (int i = 0; i < 40000; ++i) before += "seed line number " + std::to_string(i) + "\r\n";
  const std::string mended = NormalisedBreaks(before);
  WriteBytes(host_, before);
  EndedAppend(LogStep::kRewriteHalfDone, "ended");
  const std::string crashed = ReadBytes(host_);
  std::size_t rewritten = 0;  // the rewritten part ends about here
  while (rewritten < crashed.size() && crashed[rewritten] == mended[rewritten]) ++rewritten;
  ASSERT_GT(rewritten, 100000u);
  const std::size_t start = before.find('\n', 12);
  const std::size_t at = rewritten - 1000;  // new there; its mended form 3000 bytes further
  std::string saved = ReadBytes(journal_);
  const std::size_t in_journal = static_cast<std::size_t>(journal::kHeaderSize) + at - start;
  ASSERT_NE(saved[in_journal], '#');
  saved[in_journal] = '#';
  WriteBytes(journal_, saved);
  Append("new");
  EXPECT_EQ(ReadBytes(host_).find('#'), std::string::npos);
  EXPECT_TRUE(SameBytes(ReadBytes(host_), NormalisedBreaks(crashed) + "new\r\n"));
  EXPECT_EQ(Others(), std::vector<std::string>{"log.txt-journal-not-applied"});
}

// Another program appends while a rollback restores the old bytes: the look right before
// the cut sees its line, and the mend is finished instead, the line kept. Rule (1).
struct AppendDuringRollback {
  platform::SysCalls real{};
  ino_t log = 0;
  int other = -1;
  std::string line;
  bool done = false;
};
AppendDuringRollback during_rollback;
ssize_t PWriteThenOthersAppend(int fd, const void* b, std::size_t n, off_t at) {
  const ssize_t got = during_rollback.real.pwrite(fd, b, n, at);
  struct stat st {};
  if (!during_rollback.done && fstat(fd, &st) == 0 && st.st_ino == during_rollback.log) {
    during_rollback.done = true;
    const std::string& l = during_rollback.line;
    if (::write(during_rollback.other, l.data(), l.size()) != static_cast<ssize_t>(l.size())) {
      return -1;
    }
  }
  return got;
}

TEST_F(Journal, ALineAppendedDuringARollbackIsNotCut) {
  const std::string before = StrayLog(3000);
  WriteBytes(host_, before);
  EndedAppend(LogStep::kRewriteHalfDone, "ended");
  during_rollback = AppendDuringRollback{};
  during_rollback.real = platform::Port<platform::SysCalls>::Get();
  during_rollback.line = "another program's line\r\n";
  during_rollback.other = open(host_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(during_rollback.other, 0);
  struct stat st {};
  ASSERT_EQ(fstat(during_rollback.other, &st), 0);
  during_rollback.log = st.st_ino;
  platform::SysCalls table = during_rollback.real;
  table.pwrite = PWriteThenOthersAppend;
  {
    ScopedOverride<platform::SysCalls> calls(table);
    Append("new");
  }
  close(during_rollback.other);
  EXPECT_TRUE(during_rollback.done);
  EXPECT_TRUE(SameBytes(ReadBytes(host_),
                        NormalisedBreaks(before) + "ended\r\n" + during_rollback.line + "new\r\n"));
  EXPECT_TRUE(Others().empty());
}

// A reader's lease on the log (as NFS delegations and Samba's oplocks are): the append's
// open breaks it, and the line is appended once the holder gives it back, not lost.
TEST_F(Journal, ALeaseIsWaitedOut) {
  WriteBytes(host_, "first\r\n");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    sigset_t io;
    sigemptyset(&io);
    sigaddset(&io, SIGIO);
    sigprocmask(SIG_BLOCK, &io, nullptr);
    const int fd = open(host_.c_str(), O_RDONLY);
    const char ok = fd >= 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0 ? '1' : '0';
    if (write(ready[1], &ok, 1) != 1 || ok != '1') _exit(1);
    int signal = 0;
    sigwait(&io, &signal);  // the lease is being broken
    usleep(100 * 1000);
    fcntl(fd, F_SETLEASE, F_UNLCK);
    _exit(0);
  }
  close(ready[1]);
  char ok = '0';
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  if (ok != '1') {
    waitpid(holder, nullptr, 0);
    GTEST_SKIP() << "no leases here";
  }
  EXPECT_NO_THROW(Append("after the lease"));
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_EQ(ReadBytes(host_), "first\r\nafter the lease\r\n");
}

// Another program's `>>` at the very moment of a rollback's cut, between the last look and
// the cut: it opens the log right before the cut is made. The cut is made under a lease, so
// its open waits (here, opened without waiting, it is refused and made again after), and
// its line is never cut away. Rule (1).
struct OpenBeforeTheCut {
  platform::SysCalls real{};
  std::string host, line;
  enum { kNotTried, kHeldOff, kAppended } outcome = kNotTried;
};
OpenBeforeTheCut before_cut;
int FTruncateAfterAnotherOpen(int fd, off_t size) {
  if (before_cut.outcome == OpenBeforeTheCut::kNotTried) {
    const pid_t writer = fork();
    if (writer == 0) {
      const int other = open(before_cut.host.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
      if (other < 0) _exit(errno == EWOULDBLOCK ? 2 : 1);
      const std::string& l = before_cut.line;
      _exit(write(other, l.data(), l.size()) == static_cast<ssize_t>(l.size()) ? 0 : 1);
    }
    int status = 0;
    waitpid(writer, &status, 0);
    before_cut.outcome = WIFEXITED(status) && WEXITSTATUS(status) == 2
                             ? OpenBeforeTheCut::kHeldOff
                             : OpenBeforeTheCut::kAppended;
  }
  return before_cut.real.ftruncate(fd, size);
}

TEST_F(Journal, ALineAppendedAtTheMomentOfTheCutIsNotCut) {
  const std::string before = StrayLog(3000);
  WriteBytes(host_, before);
  EndedAppend(LogStep::kRewriteHalfDone, "ended");
  before_cut = OpenBeforeTheCut{};
  before_cut.real = platform::Port<platform::SysCalls>::Get();
  before_cut.host = host_;
  before_cut.line = "another program's line\r\n";
  platform::SysCalls table = before_cut.real;
  table.ftruncate = FTruncateAfterAnotherOpen;
  {
    ScopedOverride<platform::SysCalls> calls(table);
    Append("new");
  }
  ASSERT_NE(before_cut.outcome, OpenBeforeTheCut::kNotTried) << "no cut was made";
  if (before_cut.outcome == OpenBeforeTheCut::kHeldOff) {
    std::ofstream(host_, std::ios::app | std::ios::binary) << before_cut.line;  // made again
  }
  const std::string after = ReadBytes(host_);
  EXPECT_EQ(std::count(after.begin(), after.end(), '\''), 1) << "the other line, once";
  EXPECT_TRUE(SameBytes(after, NormalisedBreaks(before) + "new\r\n" + before_cut.line));
}

}  // namespace
