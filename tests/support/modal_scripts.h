// Scripts that run in place of the nested loops of modal windows, so that no test blocks on
// one. Each ShowModal takes the next script, which drives the open window; a window shown
// without a script, or left open by its script, ends as if cancelled and is reported as a
// failure of the running test. The test program's main puts them in place for every test.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>

#include "support/scoped_override.h"
#include "widgets/form.h"
#include "widgets/modalloops.h"

namespace testsupport {

class ModalScripts : public platform::ModalLoop {
 public:
  using Script = std::function<void(platform::Form&)>;
  using Reporter = std::function<void(const char*)>;

  explicit ModalScripts(Reporter report) : report_(std::move(report)) {}

  void Push(Script script) { scripts_.push_back(std::move(script)); }
  std::size_t Pending() const { return scripts_.size(); }

  void Run(platform::Form& form, QEventLoop& loop) override;

 private:
  std::deque<Script> scripts_;
  Reporter report_;
  ScopedOverride<platform::ModalLoop> override_{*this};
};

// The scripts in place now (the test program's own unless a test put others).
void PushModalScript(ModalScripts::Script script);
std::size_t PendingModalScripts();

}  // namespace testsupport
