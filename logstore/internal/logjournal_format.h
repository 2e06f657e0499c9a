// The journal's header: its fields, written and read through one list, and the checks a
// header read from disk must pass before anything trusts its numbers (the rules are at the
// top of logjournal.h).
//
//   header (128 bytes)  magic "LOGJRNL2"; the log's device, inode, birth time (seconds,
//                       nanoseconds); start; the log's size before the mend; the record's
//                       length; the room's length; the room's end (0 until the room is
//                       recorded) and start; the carried bytes' length (all 64-bit); the
//                       checksum of the log's last bytes before start and of the body
//                       (32-bit); zeros; the checksum of the header's first 124 bytes
//   body                the log's old bytes [start, old size), the record, the carried bytes
//
// All numbers are in the byte order of the machine that wrote them. A header whose magic is
// all zero is a committed journal (its magic cleared), or one whose header was never
// written.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace platform::journal {

inline constexpr off_t kHeaderSize = 128;
inline constexpr off_t kPrefixWindow = 64 * 1024;        // the bytes before start that are checked
inline constexpr std::uint64_t kMaxRecord = 256 * 1024;  // a line is never longer

struct Header {
  std::uint64_t dev = 0, ino = 0, birth_sec = 0, birth_nsec = 0;  // recorded, no proof: rule (5)
  std::uint64_t start = 0, old_size = 0, record_len = 0, room_len = 0;
  std::uint64_t room_end = 0;  // 0: the room is not recorded yet
  std::uint64_t room_at = 0;
  std::uint64_t carried_len = 0;
  std::uint32_t prefix_crc = 0, body_crc = 0;

  std::uint64_t SavedLen() const { return old_size - start; }
  std::uint64_t BodyLen() const { return SavedLen() + record_len + carried_len; }
  // How much longer the saved bytes get when their breaks become CR LF.
  std::uint64_t Growth() const { return room_len - record_len; }
  off_t RecordAt() const { return kHeaderSize + static_cast<off_t>(SavedLen()); }
  off_t CarriedAt() const { return RecordAt() + static_cast<off_t>(record_len); }
};

// kHeaderSize bytes, the header's checksum included.
void Encode(const Header& h, char* out);

enum class HeaderKind {
  kJournal,  // a header that checks out: numbers that fit each other and a file
  kCleared,  // the magic all zero: committed, or never written
  kForeign,  // anything else: another format, torn, or not a journal at all
};
// Reads kHeaderSize bytes; *out is set for kJournal only.
HeaderKind Decode(const char* raw, Header* out);

}  // namespace platform::journal
