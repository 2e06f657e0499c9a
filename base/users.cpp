/*
 * Looks a user up by id with the reentrant getpwuid_r.
 */
#include "base/users.h"

#include <pwd.h>

#include <vector>

namespace platform {

std::optional<UserEntry> FindUser(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // An unknown id returns 0 with found null, hence both tests.
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  // The fields point into buffer, so they are copied before it is freed.
  return UserEntry{found->pw_name != nullptr ? found->pw_name : "", found->pw_gid,
                   found->pw_dir != nullptr ? found->pw_dir : ""};
}

}  // namespace platform
