// Bytes of the game log's storage as a stream: pieces of files, the CR LF form of a piece,
// and bytes in memory, read front to back in pieces of a bounded size. The journal's every
// copy, checksum and comparison runs through the one loop here.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logstore/internal/linebreaks.h"
#include "logstore/internal/logsteps.h"

namespace platform {

// The size of the pieces the log's storage reads and writes in; buffers handed to it hold
// one more byte.
inline constexpr std::size_t kChunk = 256 * 1024;

// Such a buffer, made on first use: an append to a log that this process left clean reads
// nothing, and would otherwise map and unmap a quarter of a megabyte every time.
class ChunkBuffer {
 public:
  char* Get() {
    if (!bytes_) bytes_.reset(new char[kChunk + 1]);
    return bytes_.get();
  }

 private:
  std::unique_ptr<char[]> bytes_;
};

class ByteStream {
 public:
  ByteStream() = default;
  ByteStream(ByteStream&&) = default;
  ByteStream& operator=(ByteStream&&) = default;

  // n bytes of fd from `at`.
  ByteStream& Raw(int fd, off_t at, std::uint64_t n);
  // The bytes of fd [at, at + n) with every break made CR LF (and a last line ended), which
  // must come to `length` bytes; the byte before them is not a CR.
  ByteStream& Mended(int fd, off_t at, std::uint64_t n, std::uint64_t length);
  ByteStream& Bytes(std::string bytes);

  std::uint64_t Size() const { return size_; }
  // The next n bytes; false on a read error, or when a mended piece does not come to its
  // length (then Mismatch() is true).
  bool Read(char* out, std::size_t n);
  bool Mismatch() const { return mismatch_; }

 private:
  enum class Kind { kRaw, kMended, kBytes };
  struct Piece {
    Kind kind;
    int fd;
    off_t at;
    std::uint64_t n;       // bytes in the source
    std::uint64_t length;  // bytes out
    std::string bytes;
  };
  bool FeedMore();
  bool Refill();
  bool RestIsEmpty();

  std::vector<Piece> pieces_;
  std::uint64_t size_ = 0;
  std::size_t next_ = 0;        // the piece being read
  std::uint64_t consumed_ = 0;  // of its source
  std::uint64_t produced_ = 0;  // of its output
  std::string pending_;         // output made but not read yet
  std::size_t pending_at_ = 0;
  std::unique_ptr<char[]> input_;
  BreakNormaliser normaliser_;
  bool mismatch_ = false;
};

// Reads `source` to its end in pieces of at most kChunk through buffer: writes each piece to
// `to` at to_at (when to >= 0; the pieces then end on multiples of kChunk there), adds it
// to *crc (when crc is given) and hands it to `also`
// with its offset in the source (when given; false stops). Reports `halfway` once half is
// done. False on the first failure.
bool CopyAndSum(ByteStream& source, int to, off_t to_at, std::uint32_t* crc, char* buffer,
                const std::function<bool(const char*, std::size_t, std::uint64_t)>& also = {},
                std::optional<LogStep> halfway = std::nullopt);

}  // namespace platform
