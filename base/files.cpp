/*
 * Builds comparable file identities from what statx reports.
 */
#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

FileId FileIdOf(const struct statx& sx) {
  FileId id;
  // Major 8, minor 1 give 0x800000001, so different pairs never collide.
  id.dev = (std::uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
  id.ino = sx.stx_ino;
  // Without this bit stx_btime holds no birth time, so both fields stay 0.
  if ((sx.stx_mask & STATX_BTIME) != 0) {
    id.birth_sec = sx.stx_btime.tv_sec;
    id.birth_nsec = sx.stx_btime.tv_nsec;
  }
  return id;
}

std::optional<FileId> FileIdAt(int dir, const char* path) {
  struct statx sx {};
  if (::statx(dir, path, 0, STATX_INO | STATX_BTIME, &sx) != 0) return std::nullopt;
  return FileIdOf(sx);
}

}  // namespace platform
