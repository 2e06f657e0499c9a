/*
 * Runs a buffer through CRC-32C, eight bytes a step with the SSE4.2 instruction or one a step by
 * table; both routes give the same value, and Crc32c alone does the inversions around them.
 */
#include "logstore/internal/checksum.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace platform {
namespace {

constexpr std::uint32_t kPolynomial = 0x82F63B78;  // reflected

constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    // For i = 128, seven shifts leave 1 and the eighth gives kPolynomial, so table[128] is
    // 0x82F63B78.
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? (c >> 1) ^ kPolynomial : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kTable = MakeTable();

std::uint32_t ByTable(const unsigned char* p, std::size_t n, std::uint32_t crc) {
  for (std::size_t i = 0; i < n; ++i) crc = kTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

#if defined(__x86_64__)
[[gnu::target("sse4.2")]] std::uint32_t ByInstruction(const unsigned char* p, std::size_t n,
                                                      std::uint32_t crc) {
  std::uint64_t c = crc;
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t word;
    // Copied, as p may not be aligned for a 64-bit load.
    std::memcpy(&word, p, 8);
    c = _mm_crc32_u64(c, word);
  }
  auto c32 = static_cast<std::uint32_t>(c);
  for (; n > 0; --n, ++p) c32 = _mm_crc32_u8(c32, *p);
  return c32;
}

bool HasInstruction() {
  static const bool has = __builtin_cpu_supports("sse4.2");
  return has;
}
#endif

}  // namespace

std::uint32_t Crc32c(const void* data, std::size_t n, std::uint32_t previous) {
  const auto* p = static_cast<const unsigned char*>(data);
  // Undoes the inversion the previous piece ended with, so that pieces chain; a previous of 0
  // starts from all ones, and n = 0 returns previous.
  std::uint32_t crc = ~previous;
#if defined(__x86_64__)
  if (HasInstruction()) return ~ByInstruction(p, n, crc);
#endif
  return ~ByTable(p, n, crc);
}

}  // namespace platform
