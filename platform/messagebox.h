// The system message box and the application's general error report.
#pragma once

#include <exception>
#include <functional>

#include "platform/text.h"

namespace platform {

// Message box types and answers, with the values of the Windows API.
enum : unsigned {
  MB_OK = 0x0,
  MB_YESNOCANCEL = 0x3,
  MB_ICONSTOP = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct MessageBoxCall {
  Text text;
  Text caption;
  unsigned type = MB_OK;
};

// Shows a modal message box without an owner window and returns the answer.
int MessageBoxA(const Text& text, const Text& caption, unsigned type);

// Replaces the real message box (tests record calls instead of showing windows).
// Returns the hook that was installed before; an empty hook restores the real box.
using MessageBoxHook = std::function<int(const MessageBoxCall&)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// The general error report: a message box with the application title as caption,
// a stop icon and one OK button, showing the error text with a full stop appended
// unless it already ends in one. Errors that are not platform errors are shown too.
void ShowException(const std::exception& error);

// Runs an event handler; an error that leaves it goes to the general error report and
// the program goes on. Every handler the platform calls runs through this.
template <class F>
void Guarded(F&& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowException(error);
  }
}

}  // namespace platform
