// CRC-32C (Castagnoli), the checksum of the log's journal: computed by the processor's own
// instruction where it has one, by table otherwise. Fed in pieces: pass the previous value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

std::uint32_t Crc32c(const void* data, std::size_t n, std::uint32_t previous = 0);

}  // namespace platform
