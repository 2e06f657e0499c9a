/*
 * Converts a journal header to and from a block of kHeaderSize bytes: magic, packed fields, zero
 * fill, checksum in the last four bytes. Encode and Decode walk one field table, so their offsets
 * can't drift apart. Decode sorts a block into cleared, foreign or journal, and writes to its
 * output only for a journal.
 */
#include "logstore/internal/logjournal_format.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <tuple>

#include "logstore/internal/checksum.h"

namespace platform::journal {
namespace {

constexpr char kMagic[8] = {'L', 'O', 'G', 'J', 'R', 'N', 'L', '2'};
constexpr std::size_t kFieldsAt = sizeof kMagic;
constexpr std::size_t kCrcAt = kHeaderSize - 4;

// The header's fields in their order on disk, each as wide as its member.
constexpr auto kFields = std::make_tuple(
    &Header::dev, &Header::ino, &Header::birth_sec, &Header::birth_nsec, &Header::start,
    &Header::old_size, &Header::record_len, &Header::room_len, &Header::room_end, &Header::room_at,
    &Header::carried_len, &Header::prefix_crc, &Header::body_crc);

// Calls f(member, offset) for each field, in order.
template <typename F>
void ForEachField(F f) {
  std::apply(
      [&](auto... member) {
        // Offsets grow by member width alone, so struct padding never reaches the disk.
        std::size_t at = kFieldsAt;
        ((f(member, at), at += sizeof(Header{}.*member)), ...);
      },
      kFields);
}

}  // namespace

void Encode(const Header& h, char* out) {
  // The checksum also covers the bytes between the last field and itself, so they need a fixed
  // value.
  std::memset(out, 0, kHeaderSize);
  std::memcpy(out, kMagic, sizeof kMagic);
  ForEachField(
      [&](auto member, std::size_t at) { std::memcpy(out + at, &(h.*member), sizeof(h.*member)); });
  const std::uint32_t crc = Crc32c(out, kCrcAt);
  std::memcpy(out + kCrcAt, &crc, 4);
}

HeaderKind Decode(const char* raw, Header* out) {
  // Tested before the checksum, which no longer matches once the magic alone is zeroed.
  if (std::all_of(raw, raw + sizeof kMagic, [](char c) { return c == 0; })) {
    return HeaderKind::kCleared;
  }
  std::uint32_t crc;
  std::memcpy(&crc, raw + kCrcAt, 4);
  if (std::memcmp(raw, kMagic, sizeof kMagic) != 0 || crc != Crc32c(raw, kCrcAt)) {
    return HeaderKind::kForeign;
  }
  Header h;
  ForEachField(
      [&](auto member, std::size_t at) { std::memcpy(&(h.*member), raw + at, sizeof(h.*member)); });
  // Numbers that fit each other and a file, so that no sum below overflows.
  constexpr std::uint64_t kMax = std::uint64_t{1} << 62;
  // Three lengths of at most 2^62 add up to 3 * 2^62, which still fits in 64 bits.
  if (h.start >= h.old_size || h.old_size > kMax || h.record_len == 0 ||
      h.record_len > kMaxRecord || h.room_len <= h.record_len || h.room_len > kMax ||
      h.carried_len > kMax) {
    return HeaderKind::kForeign;
  }
  // With old_size 100, carried_len 20 and room_len 30, room_end must be 150 and room_at 120.
  if (h.room_end != 0 && (h.room_end != h.old_size + h.carried_len + h.room_len ||
                          h.room_at + h.room_len != h.room_end)) {
    return HeaderKind::kForeign;
  }
  // A zero room_end means no room is recorded yet, so nothing that depends on it may be set.
  if (h.room_end == 0 && (h.room_at != 0 || h.carried_len != 0)) return HeaderKind::kForeign;
  *out = h;
  return HeaderKind::kJournal;
}

}  // namespace platform::journal
