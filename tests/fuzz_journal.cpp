// libFuzzer target: the journal's header decoder, the one parser of bytes the log's storage
// reads from disk, on any bytes. A header it accepts has numbers that fit each other and a
// file (no sum the journal code makes of them overflows) and encodes back to itself; one it
// calls cleared has a magic of zeros. An input of more than a header whose next byte is odd gets a
// header checksum that holds, so that the checks behind the checksum are reached too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "logstore/internal/checksum.h"
#include "logstore/internal/logjournal_format.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform::journal;
  char raw[kHeaderSize] = {};
  std::memcpy(raw, data, size < sizeof raw ? size : sizeof raw);
  if (size > sizeof raw && (data[sizeof raw] & 1) != 0) {
    const std::uint32_t crc = platform::Crc32c(raw, sizeof raw - 4);
    std::memcpy(raw + sizeof raw - 4, &crc, 4);
  }
  Header h;
  switch (Decode(raw, &h)) {
    case HeaderKind::kCleared:
      for (int i = 0; i < 8; ++i) Check(raw[i] == 0);
      break;
    case HeaderKind::kForeign:
      break;
    case HeaderKind::kJournal: {
      constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
      Check(h.start < h.old_size && h.record_len > 0 && h.record_len <= kMaxRecord);
      Check(h.room_len > h.record_len && h.Growth() < kLimit);
      Check(h.SavedLen() < kLimit && h.BodyLen() < kLimit && h.BodyLen() >= h.SavedLen());
      if (h.room_end != 0) {
        Check(h.room_at == h.old_size + h.carried_len && h.room_end == h.room_at + h.room_len);
      } else {
        Check(h.room_at == 0 && h.carried_len == 0);
      }
      char again[kHeaderSize];
      Encode(h, again);
      Header back;
      Check(Decode(again, &back) == HeaderKind::kJournal);
      Check(std::memcmp(&back, &h, sizeof h) == 0);
      break;
    }
  }
  return 0;
}
