/*
 * Shows modal Qt boxes and turns exceptions into error boxes. Both go through MessageBoxA, which
 * hands the call to the installed hook or, without one, builds a QMessageBox and maps the pressed
 * button to a Windows answer code. The hook is one process-wide slot, so it receives error reports
 * too.
 */
#include "platform/messagebox.h"

#include <QMessageBox>
#include <QPushButton>

#include "platform/application.h"
#include "platform/errors.h"

namespace platform {
namespace {

MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

int ShowRealBox(const MessageBoxCall& call) {
  QMessageBox box;
  box.setWindowTitle(ToQString(call.caption));
  box.setText(DisplayLines(call.text));
  // The second hex digit picks the icon, the lowest the buttons: 0x33 gives a warning with three
  // buttons.
  switch (call.type & 0xF0) {
    case MB_ICONSTOP:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONWARNING:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONINFORMATION:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      box.setIcon(QMessageBox::NoIcon);
      break;
  }
  if ((call.type & 0xF) == MB_YESNOCANCEL) {
    auto* yes = box.addButton(ToQString("Да"_ansi), QMessageBox::YesRole);
    auto* no = box.addButton(ToQString("Нет"_ansi), QMessageBox::NoRole);
    auto* cancel = box.addButton(ToQString("Отмена"_ansi), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.exec();
    if (box.clickedButton() == yes) return IDYES;
    if (box.clickedButton() == no) return IDNO;
    (void)cancel;
    // Anything but the first two buttons, such as Escape, counts as cancel.
    return IDCANCEL;
  }
  box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.exec();
  return IDOK;
}

}  // namespace

int MessageBoxA(const Text& text, const Text& caption, unsigned type) {
  MessageBoxCall call{text, caption, type};
  if (Hook()) return Hook()(call);
  return ShowRealBox(call);
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  // The moved-from slot has an unspecified value until the next line assigns it.
  MessageBoxHook old = std::move(Hook());
  Hook() = std::move(hook);
  return old;
}

void ShowException(const std::exception& error) {
  // The platform's own errors carry program texts; others carry UTF-8 or ASCII text.
  const auto* own = dynamic_cast<const Exception*>(&error);
  Text text = own != nullptr ? own->Message() : AnsiFromUtf8(error.what(), nullptr);
  // The empty check must come first, since back() needs a character; an empty message becomes ".".
  if (text.empty() || text.back() != '.') text += '.';
  MessageBoxA(text, Application::Instance().Title(), MB_OK | MB_ICONSTOP);
}

}  // namespace platform
