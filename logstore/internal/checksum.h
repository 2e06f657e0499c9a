// CRC-32C (Castagnoli), the checksum of the log's journal: computed by the processor's own
// instruction where it has one (SSE4.2), by table otherwise. Fed in pieces: pass the
// previous value. The instruction earns its place in a mend: bench_gamelog's mend of a
// 100 MB log took 2.5 times as long in memory with the table, 1.7 times on the disk.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

std::uint32_t Crc32c(const void* data, std::size_t n, std::uint32_t previous = 0);

}  // namespace platform
