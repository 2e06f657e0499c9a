// A fresh application object in place of the program's for the length of a scope: no main
// form, no title, not ended. Restart() begins again with another fresh one.
#pragma once

#include <optional>

#include "support/scoped_override.h"
#include "widgets/application.h"

namespace testsupport {

class FreshApplication {
 public:
  FreshApplication() { Restart(); }

  void Restart() {
    in_place_.reset();
    app_.reset();
    app_.emplace();
    in_place_.emplace(*app_);
  }

  platform::Application& operator*() { return *app_; }
  platform::Application* operator->() { return &*app_; }

 private:
  std::optional<platform::Application> app_;
  std::optional<ScopedOverride<platform::Application>> in_place_;
};

}  // namespace testsupport
