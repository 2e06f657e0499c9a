/*
 * Builds a fresh box on each call, runs it modally and returns the shared InputText; the name
 * prompt runs the same box with fixed texts and logs the outcome. The click handlers capture
 * nothing and reach the box through the namespace's pointers, so these have to point at the
 * current box before ShowModal starts. The layout follows the prompt: its measured width sets the
 * window's width, its height the place of everything below it.
 */
#include "utils/inputdialog.h"

#include "utils/gamelog.h"
#include "widgets/application.h"
#include "widgets/controls.h"
#include "widgets/form.h"
#include "widgets/maskedit.h"
#include "widgets/messagebox.h"

using namespace platform::literals;

namespace Utils {

Text InputText;
platform::Form* InputForm = nullptr;
platform::Label* InputLabel = nullptr;
platform::MaskEdit* InputEdit = nullptr;
platform::Button* InputOkButton = nullptr;
platform::Button* InputCancelButton = nullptr;

namespace {

void InputOkClick() {
  // The trimming works on InputText itself, so a blank entry leaves it empty even though the box
  // stays open.
  InputText = InputEdit->GetText();
  while (!InputText.empty() && InputText.front() == ' ') InputText.erase(0, 1);
  while (!InputText.empty() && InputText.back() == ' ') InputText.pop_back();
  if (!InputText.empty()) {
    InputForm->Close();
  } else {
    platform::MessageBoxA("Пожалуйста, введите требуемые данные"_ansi, "Ввод"_ansi,
                          platform::MB_OK);
  }
}

void InputCancelClick() { InputForm->Close(); }

}  // namespace

Text InputDialog(const Text& caption, const Text& prompt, const Text& edit_mask) {
  InputForm = new platform::Form(platform::BorderStyle::Dialog);
  platform::Application::Instance().Own(InputForm);
  InputForm->SetScreenCentred(true);
  InputForm->SetCaption(caption);

  InputLabel = new platform::Label(InputForm->Client());
  InputLabel->SetPosition(10, 10);
  InputLabel->SetWrappedText(prompt, 700);
  const int lw = InputLabel->Width();
  const int lh = InputLabel->Height();

  // The label starts at x = 10, which leaves 15 pixels of the outer width beyond it: a label of
  // 300 gives a window of 325, while one of 100 is raised to 200.
  int width = lw + 25;
  if (width < 200) width = 200;
  InputForm->SetOuterSize(width, InputForm->OuterHeight());

  InputOkButton = new platform::Button(InputForm->Client());
  // At a width of 200 the two buttons start at x = 15 and x = 105; their tops wait until the edit
  // is placed.
  InputOkButton->SetPosition(width / 2 - 85, InputOkButton->Top());
  InputForm->SetDefaultButton(InputOkButton);
  InputOkButton->SetCaption("OK"_ansi);
  InputOkButton->on_click = InputOkClick;

  InputCancelButton = new platform::Button(InputForm->Client());
  InputCancelButton->SetPosition(width / 2 + 5, InputCancelButton->Top());
  InputCancelButton->SetCaption("Отмена"_ansi);
  InputCancelButton->on_click = InputCancelClick;

  InputEdit = new platform::MaskEdit(InputForm->Client());
  InputEdit->SetPosition(width / 2 - InputEdit->Width() / 2, lh + 20);
  InputEdit->SetEditMask(edit_mask);

  // A prompt 20 pixels high puts the edit at 40, the buttons at 70 and the outer height at 140.
  InputOkButton->SetPosition(InputOkButton->Left(), lh + 50);
  InputForm->SetOuterSize(width, InputOkButton->Top() + 70);
  InputCancelButton->SetPosition(InputCancelButton->Left(), InputOkButton->Top());

  // Tab order: the edit first, then OK and "Отмена"; the edit has the focus.
  platform::SetTabOrder({InputEdit, InputOkButton, InputCancelButton});
  InputEdit->SetFocus();

  InputForm->ShowModal();
  // Each asking makes a form of its own, which stays hidden from now on: its copy for the
  // window system is let go.
  InputForm->ReleaseScreenCopy();
  return InputText;
}

Text AskPlayerName(const Text& log_file_name) {
  Text name = InputDialog("Ввод имени"_ansi, "В поле ввода введите Ваше имя:"_ansi,
                          ">c<ccccccccccccccccc"_ansi);
  AppendLine(name.empty() ? NoNameLine() : SignInLine(name), log_file_name);
  return name;
}

}  // namespace Utils
