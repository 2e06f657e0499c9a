// The journal's format and the steps shared by a mend and its recovery (inside the log's
// storage layer only; the rules are at the top of logjournal.h).
//
//   header (128 bytes)  magic "LOGJRNL2"; the log's device, inode, birth time (seconds,
//                       nanoseconds); start; the log's size before the mend; the record's
//                       length; the room's length; the room's end (0 until it is appended)
//                       and start; the carried bytes' length (all 64-bit); the checksum of
//                       the log's last bytes before start, of the body, and of the header
//   body                the log's old bytes [start, old size), the record, the carried bytes
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fileio.h"

namespace platform::journal {

inline constexpr off_t kHeaderSize = 128;
inline constexpr off_t kPrefixWindow = 64 * 1024;  // the bytes before start that are checked

struct Header {
  std::uint64_t dev = 0, ino = 0, birth_sec = 0, birth_nsec = 0;
  std::uint64_t start = 0, old_size = 0, record_len = 0, room_len = 0;
  std::uint64_t room_end = 0;  // 0: the room is not appended yet (or not known to be)
  std::uint64_t room_at = 0;   // where the room starts; 0 when it came in several pieces
  std::uint64_t carried_len = 0;
  std::uint32_t prefix_crc = 0, body_crc = 0;

  std::uint64_t SavedLen() const { return old_size - start; }
  std::uint64_t BodyLen() const { return SavedLen() + record_len + carried_len; }
  off_t RecordAt() const { return kHeaderSize + static_cast<off_t>(SavedLen()); }
  off_t CarriedAt() const { return RecordAt() + static_cast<off_t>(record_len); }
};

void Encode(const Header& h, char* out);  // kHeaderSize bytes, the header's checksum included
std::optional<Header> Decode(const char* raw);

// The checksum of the log's bytes [start - kPrefixWindow, start); none on a read error.
std::optional<std::uint32_t> PrefixCrc(int log, off_t start, char* buffer);

// The room's bytes as a mend appends them: the last bytes of the mended old text and the
// record, which is what ends up there when nobody else appended in between.
std::optional<std::string> RoomBytes(int journal, const Header& h, char* buffer);

// Writes the finished mend into [start, room_end): the old bytes with CR LF breaks, the
// carried bytes, the record, all read from the journal. Not synced.
bool WriteMended(int log, int journal, const Header& h, char* buffer);

// Takes the mend back (room cut, old and carried bytes restored) when the room is the
// log's end, else finishes it; synced either way.
bool Settle(int log, int journal, const Header& h, char* buffer);

// Removes the journal and syncs its folder.
bool Remove(int dir, const std::string& name);

}  // namespace platform::journal
