#include "logstore/internal/bytestream.h"

#include <algorithm>
#include <cstring>

#include "logstore/internal/checksum.h"
#include "logstore/internal/fileio.h"

namespace platform {

ByteStream& ByteStream::Raw(int fd, off_t at, std::uint64_t n) {
  if (n > 0) pieces_.push_back({Kind::kRaw, fd, at, n, n, {}});
  size_ += n;
  return *this;
}

ByteStream& ByteStream::Mended(int fd, off_t at, std::uint64_t n, std::uint64_t length) {
  if (n > 0 || length > 0) pieces_.push_back({Kind::kMended, fd, at, n, length, {}});
  size_ += length;
  return *this;
}

ByteStream& ByteStream::Bytes(std::string bytes) {
  const std::uint64_t n = bytes.size();
  if (n > 0) pieces_.push_back({Kind::kBytes, -1, 0, n, n, std::move(bytes)});
  size_ += n;
  return *this;
}

// Feeds the next piece of the current mended piece's source to the normaliser, its output
// into pending_ (the last line ended once the source is all read); false on a read error.
bool ByteStream::FeedMore() {
  Piece& p = pieces_[next_];
  if (!input_) input_.reset(new char[kChunk]);
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(p.n - consumed_, kChunk));
  if (!ReadExactly(p.fd, input_.get(), n, p.at + static_cast<off_t>(consumed_))) return false;
  normaliser_.Feed(input_.get(), n, pending_);
  consumed_ += n;
  if (consumed_ == p.n) normaliser_.Finish(pending_);
  return true;
}

// Makes more of the current mended piece's output, when all of it was read; false on a
// read error, or when the output runs over its length or falls short of it.
bool ByteStream::Refill() {
  Piece& p = pieces_[next_];
  pending_.clear();
  pending_at_ = 0;
  while (pending_.empty()) {
    if (consumed_ == p.n) {
      mismatch_ = true;  // short of its length
      return false;
    }
    if (!FeedMore()) return false;
  }
  produced_ += pending_.size();
  if (produced_ > p.length) mismatch_ = true;  // over its length
  return !mismatch_;
}

// Once a mended piece gave its length, what is left of its source must come to nothing.
bool ByteStream::RestIsEmpty() {
  Piece& p = pieces_[next_];
  pending_.clear();
  pending_at_ = 0;
  while (consumed_ < p.n) {
    if (!FeedMore()) return false;
  }
  if (!pending_.empty()) mismatch_ = true;
  return !mismatch_;
}

bool ByteStream::Read(char* out, std::size_t n) {
  while (n > 0) {
    if (next_ == pieces_.size()) return false;
    Piece& p = pieces_[next_];
    std::size_t got = 0;
    if (p.kind == Kind::kMended) {
      if (pending_at_ == pending_.size() && !Refill()) return false;
      got = std::min(n, pending_.size() - pending_at_);
      std::memcpy(out, pending_.data() + pending_at_, got);
      pending_at_ += got;
    } else {
      got = static_cast<std::size_t>(std::min<std::uint64_t>(n, p.n - produced_));
      if (p.kind == Kind::kBytes) {
        std::memcpy(out, p.bytes.data() + produced_, got);
      } else if (!ReadExactly(p.fd, out, got, p.at + static_cast<off_t>(produced_))) {
        return false;
      }
      produced_ += got;
    }
    out += got;
    n -= got;
    const bool done = p.kind == Kind::kMended
                          ? produced_ == p.length && pending_at_ == pending_.size()
                          : produced_ == p.n;
    if (!done) continue;
    if (p.kind == Kind::kMended && !RestIsEmpty()) return false;
    ++next_;
    consumed_ = produced_ = 0;
    pending_.clear();
    pending_at_ = 0;
    normaliser_ = BreakNormaliser();
  }
  return true;
}

bool CopyAndSum(ByteStream& source, int to, off_t to_at, std::uint32_t* crc, char* buffer,
                const std::function<bool(const char*, std::size_t, std::uint64_t)>& also,
                std::optional<LogStep> halfway) {
  const std::uint64_t length = source.Size();
  bool reported = false;
  for (std::uint64_t done = 0; done < length;) {
    // Written pieces end on multiples of kChunk in the file written to, so that a process
    // ended between two writes leaves no 512-byte sector part old and part new.
    std::uint64_t most = kChunk;
    if (to >= 0) most -= static_cast<std::uint64_t>(to_at + static_cast<off_t>(done)) % kChunk;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, most));
    if (!source.Read(buffer, n)) return false;
    if (to >= 0 && !WriteAt(to, {buffer, n}, to_at + static_cast<off_t>(done))) return false;
    if (crc != nullptr) *crc = Crc32c(buffer, n, *crc);
    if (also && !also(buffer, n, done)) return false;
    done += n;
    if (!reported && done >= length / 2) {
      reported = true;
      if (halfway) Reached(*halfway);
    }
  }
  return true;
}

}  // namespace platform
