// The system's user database: what it records of a user.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace platform {

struct UserEntry {
  std::string name;
  gid_t group = 0;   // the primary group
  std::string home;  // the home folder; empty when none is recorded
};

// The entry of the user with this id; none when the database has none (or cannot be read).
std::optional<UserEntry> FindUser(uid_t uid);

}  // namespace platform
