// The application's general error report, and the guard every event handler runs under.
#pragma once

#include <exception>

namespace platform {

// The application's general error report: a message box with the application title as
// caption, a stop icon and one OK button, showing the error text with a full stop appended
// unless it already ends in one. Errors that are not the program's own (text/errors.h) are
// shown too.
void ShowException(const std::exception& error);

// Runs an event handler; an error that leaves it goes to the general error report and
// the program goes on. Every handler the widget layer calls runs through this.
template <class F>
void Guarded(F&& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowException(error);
  }
}

}  // namespace platform
