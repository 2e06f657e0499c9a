/*
 * Plays queued scripts in place of modal loops, first in, first out; a form still open afterwards
 * is reported and closed, so Run() does not wait for a user.
 */
#include "support/modal_scripts.h"

#include <cstdio>
#include <cstdlib>

#include "widgets/application.h"
#include "widgets/errorreport.h"

namespace testsupport {

void ModalScripts::Run(platform::Form& form, QEventLoop& /*loop*/) {
  if (scripts_.empty()) {
    report_("a modal window was shown without a script");
    form.Close();
    return;
  }
  // Taken off the queue before it runs, so that a modal window opened by the script gets the next
  // script, not this one again.
  Script script = std::move(scripts_.front());
  scripts_.pop_front();
  platform::Guarded([&] { script(form); });
  if (!form.Closing() && !platform::Application::Instance().Terminated()) {
    report_("a modal window stayed open after its script");
    form.Close();
  }
}

namespace {

ModalScripts& InPlace() {
  auto* scripts = dynamic_cast<ModalScripts*>(&platform::Port<platform::ModalLoop>::Get());
  if (scripts == nullptr) {
    std::fputs("no modal scripts are in place\n", stderr);
    std::abort();
  }
  return *scripts;
}

}  // namespace

void PushModalScript(ModalScripts::Script script) { InPlace().Push(std::move(script)); }

std::size_t PendingModalScripts() { return InPlace().Pending(); }

}  // namespace testsupport
