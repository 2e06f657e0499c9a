/*
 * Builds a modal Yes/No/Cancel message box afresh on each call and returns the answer. AlertDialog
 * stores the form and its controls in namespace-level pointers, through which the plain-function
 * click and close handlers reach the current dialog. Layout follows the measured message: its
 * wrapped size sets the form's width, then the button row and finally the height. The handlers
 * leave their answer in AlertResult, which is returned once ShowModal ends.
 */
#include "utils/alertdialog.h"

#include "sound/sound.h"
#include "utils/paths.h"
#include "widgets/accessibility.h"
#include "widgets/application.h"
#include "widgets/controls.h"
#include "widgets/form.h"

using namespace platform::literals;

namespace Utils {

std::int32_t AlertResult = 0;
platform::Form* AlertForm = nullptr;
platform::Image* AlertImage = nullptr;
platform::MediaPlayer* AlertPlayer = nullptr;
platform::Label* AlertLabel = nullptr;
platform::Button* AlertYesButton = nullptr;
platform::Button* AlertNoButton = nullptr;
platform::Button* AlertCancelButton = nullptr;

namespace {

void AlertYesClick() {
  AlertForm->Close();
  AlertPlayer->Close();
  // Set after Close, so that it replaces IDCANCEL if closing runs AlertCancel through on_close.
  AlertResult = platform::IDYES;
  AlertForm->on_close = nullptr;
}

void AlertNoClick() {
  AlertForm->Close();
  AlertPlayer->Close();
  AlertResult = platform::IDNO;
  AlertForm->on_close = nullptr;
}

// Both the cancel button's handler and the window's close handler.
void AlertCancel() {
  AlertForm->Close();
  AlertPlayer->Close();
  AlertResult = platform::IDCANCEL;
}

platform::Picture PictureImage(const AlertPicture& picture) {
  return platform::Picture(picture, 32, 32);
}

}  // namespace

Text AlertSoundPath(std::uint8_t kind) {
  switch (kind) {
    case 0:
      return "C:\\WINDOWS\\Media\\Windows XP - критическая ошибка.wav"_ansi;
    case 1:
      return "C:\\WINDOWS\\Media\\Windows XP - ошибка.wav"_ansi;
    case 2:
      return "C:\\WINDOWS\\Media\\notify.wav"_ansi;
    case 3:
      return "C:\\WINDOWS\\Media\\Windows XP - восклицание.wav"_ansi;
    default:
      return Text();
  }
}

int AlertDialog(const Text& caption, const Text& message, std::uint8_t kind) {
  AlertForm = new platform::Form(platform::BorderStyle::Dialog);
  platform::Application::Instance().Own(AlertForm);
  AlertForm->SetScreenCentred(true);
  AlertForm->SetCaption(caption);
  platform::MarkAsAlert(*AlertForm);
  AlertForm->on_close = AlertCancel;

  AlertImage = new platform::Image(AlertForm->Client());
  AlertImage->SetBounds({10, 10, 32, 32});
  AlertImage->SetTransparent(true);

  // Created for every kind, silent ones too, because the handlers close it unconditionally.
  AlertPlayer = new platform::MediaPlayer(AlertForm);

  Text sound;
  // Kinds above 3 get no picture and leave the path empty, so nothing is played.
  if (kind <= 3) {
    std::vector<platform::Picture> finer;
    for (int scale : {2, 3}) {
      // 64 by 64 pixels at scale 2, 96 by 96 at scale 3.
      platform::Picture image(FinerAlertPicture(kind, scale), 32 * scale, 32 * scale);
      image.SetScale(scale);
      finer.push_back(image);
    }
    AlertImage->SetPicture(PictureImage(AlertPictures[kind]), finer);
    sound = AlertSoundPath(kind);
  }
  if (!sound.empty() && FileFound(sound)) {
    AlertPlayer->SetFileName(sound);
    AlertPlayer->Open();  // a file the device cannot open ends the call here
    AlertPlayer->Play();
  }

  AlertLabel = new platform::Label(AlertForm->Client());
  AlertLabel->SetPosition(52, 10);
  AlertLabel->SetWrappedText(message, 600);
  const int lw = AlertLabel->Width();
  const int lh = AlertLabel->Height();

  // The label starts at 52, which leaves 18 beyond its right edge: lw 300 gives 370, while lw 100
  // gives 170 and is raised to 280.
  int width = lw + 70;
  if (width < 280) width = 280;
  AlertForm->SetOuterSize(width, AlertForm->OuterHeight());

  // The buttons sit 20 below the picture's bottom edge at 42, or 10 below a taller label: lh 60
  // ends at 70 and gives 80.
  int top = 62;
  if (lh + 20 > 62) top = lh + 20;
  AlertYesButton = new platform::Button(AlertForm->Client());
  AlertYesButton->SetPosition(10, top);
  AlertForm->SetDefaultButton(AlertYesButton);
  AlertYesButton->SetCaption("Да"_ansi);
  AlertYesButton->on_click = AlertYesClick;

  AlertNoButton = new platform::Button(AlertForm->Client());
  AlertNoButton->SetPosition(AlertNoButton->Left(), top);
  AlertNoButton->SetCaption("Нет"_ansi);
  AlertNoButton->on_click = AlertNoClick;

  AlertCancelButton = new platform::Button(AlertForm->Client());
  AlertCancelButton->SetPosition(AlertCancelButton->Left(), top);
  AlertCancelButton->SetCaption("Отмена"_ansi);
  AlertCancelButton->on_click = AlertCancel;

  // At width 280 the row stays at 10, 95 and 180; at width 400 it moves to 70, 155 and 240.
  if (width > 280) AlertYesButton->SetPosition(width / 2 - 130, top);
  AlertNoButton->SetPosition(AlertYesButton->Left() + 85, top);
  AlertCancelButton->SetPosition(AlertNoButton->Left() + 85, top);

  AlertForm->SetOuterSize(width, top + 70);
  AlertYesButton->SetFocus();
  AlertForm->ShowModal();
  return AlertResult;
}

}  // namespace Utils
