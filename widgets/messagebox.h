// The system message box; tests replace it with a recorder.
#pragma once

#include "base/port.h"
#include "text/text.h"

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

// The message boxes. The real ones are modal windows; tests stand in a recorder.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows the box and returns the answer.
  virtual int Show(const MessageBoxCall& call) = 0;
};
template <>
MessageBoxes& Port<MessageBoxes>::Real();

// Shows a modal message box without an owner window and returns the answer.
int MessageBoxA(const Text& text, const Text& caption, unsigned type);

}  // namespace platform
