/*
 * Shows message boxes described by Windows-style type values. MessageBoxA packs its arguments into
 * a call and passes it to whichever MessageBoxes the port holds; the real one builds a Qt box,
 * blocks in exec() and translates the button pressed into an answer code.
 */
#include "widgets/messagebox.h"
#include "widgets/qtext.h"

#include <QMessageBox>
#include <QPushButton>

namespace platform {
namespace {

int ShowRealBox(const MessageBoxCall& call) {
  QMessageBox box;
  box.setWindowTitle(ToQString(call.caption));
  box.setText(DisplayLines(call.text));
  // The icon is a number in bits 4 to 7, not a set of flags: 0x30 (warning) contains the bits of
  // 0x10 and 0x20, so the field is compared whole. Type 0x33 is a warning icon with Yes, No and
  // Cancel.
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
    // Also the answer when the box is dismissed without a button, as with Escape.
    return IDCANCEL;
  }
  box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.exec();
  return IDOK;
}

class QtMessageBoxes : public MessageBoxes {
 public:
  int Show(const MessageBoxCall& call) override { return ShowRealBox(call); }
};

}  // namespace

template <>
MessageBoxes& Port<MessageBoxes>::Real() {
  static QtMessageBoxes boxes;
  return boxes;
}

int MessageBoxA(const Text& text, const Text& caption, unsigned type) {
  return Port<MessageBoxes>::Get().Show(MessageBoxCall{text, caption, type});
}

}  // namespace platform
