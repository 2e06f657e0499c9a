#include "dialogs/splashwindow.h"

#include "platform/application.h"
#include "platform/errorreport.h"

using namespace platform::literals;

namespace Unit4 {

TForm4* Form4 = nullptr;

platform::Picture SplashPicture() { return platform::ResourcePicture("splash.png"); }

TForm4::TForm4() : platform::Form(platform::BorderStyle::None) {
  Form4 = this;
  // The desktop shows it as a splash: in no task bar and no window switcher.
  MakeSplash();
  SetCaption("Form4"_ansi);
  SetClientSize(400, 300);
  SetScreenCentred(true);

  Image1 = new platform::Image(Client());
  Image1->setGeometry(0, 0, 400, 300);
  Image1->SetPicture(SplashPicture(), platform::FinerResourcePictures("splash.png"));

  Timer1 = new platform::Timer(this, 3000, true);
  Timer1->on_timer = [this] { Timer1Timer(); };

  platform::Guarded([this] { FormCreate(); });
}

void TForm4::FormCreate() {
  ShowModal();
  // The splash shows once per run: its drawings for finer screens (some 6 MB at 2x and
  // 3x) are let go when the showing ends; the picture itself stays.
  Image1->SetPicture(Image1->Picture());
}

void TForm4::Timer1Timer() {
  Close();
  Timer1->SetEnabled(false);
}

}  // namespace Unit4
