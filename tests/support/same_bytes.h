// Two files' bytes compared: where they first differ, with a little of each around it (the
// logs the tests compare are up to a megabyte long, too long to print whole).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace testsupport {

inline ::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  const auto at = static_cast<std::size_t>(
      std::mismatch(got.begin(),
                    got.begin() + static_cast<std::ptrdiff_t>(std::min(got.size(), want.size())),
                    want.begin())
          .first -
      got.begin());
  const std::size_t from = at > 40 ? at - 40 : 0;
  return ::testing::AssertionFailure()
         << "sizes " << got.size() << " and " << want.size() << ", first difference at " << at
         << ":\n  got  " << ::testing::PrintToString(got.substr(from, 100)) << "\n  want "
         << ::testing::PrintToString(want.substr(from, 100));
}

}  // namespace testsupport
