// Records message boxes instead of showing them, for the lifetime of the recorder.
#pragma once

#include <vector>

#include "platform/messagebox.h"

namespace testsupport {

class MessageRecorder {
 public:
  MessageRecorder() {
    previous_ = platform::SetMessageBoxHook([this](const platform::MessageBoxCall& call) {
      calls.push_back(call);
      return answer;
    });
  }
  ~MessageRecorder() { platform::SetMessageBoxHook(std::move(previous_)); }
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  std::vector<platform::MessageBoxCall> calls;
  int answer = platform::IDOK;

 private:
  platform::MessageBoxHook previous_;
};

}  // namespace testsupport
