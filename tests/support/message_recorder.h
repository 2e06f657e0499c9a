// Records message boxes instead of showing them, for the lifetime of the recorder.
#pragma once

#include <vector>

#include "support/scoped_override.h"
#include "widgets/messagebox.h"

namespace testsupport {

class MessageRecorder : public platform::MessageBoxes {
 public:
  int Show(const platform::MessageBoxCall& call) override {
    calls.push_back(call);
    return answer;
  }

  std::vector<platform::MessageBoxCall> calls;
  int answer = platform::IDOK;

 private:
  ScopedOverride<platform::MessageBoxes> override_{*this};
};

}  // namespace testsupport
