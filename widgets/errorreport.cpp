#include "widgets/errorreport.h"

#include "text/errors.h"
#include "widgets/application.h"
#include "widgets/messagebox.h"

namespace platform {

void ShowException(const std::exception& error) {
  // The program's own errors (text/errors.h) carry program texts; others carry UTF-8 or ASCII text.
  const auto* own = dynamic_cast<const Exception*>(&error);
  Text text = own != nullptr ? own->Message() : AnsiFromUtf8(error.what(), nullptr);
  if (text.empty() || text.back() != '.') text += '.';
  MessageBoxA(text, Application::Instance().Title(), MB_OK | MB_ICONSTOP);
}

}  // namespace platform
