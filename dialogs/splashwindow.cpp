#include "dialogs/splashwindow.h"

#include "widgets/application.h"
#include "widgets/errorreport.h"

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
  Image1->SetBounds({0, 0, 400, 300});
  // Its drawings for finer screens (some 6 MB at 2x and 3x) are read only on such a screen.
  Image1->SetResourcePicture("splash.png");

  Timer1 = new platform::Timer(this, 3000, true);
  Timer1->on_timer = [this] { Timer1Timer(); };

  platform::Guarded([this] { FormCreate(); });
}

void TForm4::FormCreate() {
  ShowModal();
  // The splash shows once per run: when the showing ends, its pictures and its copy for the
  // window system are let go. The window stays, hidden.
  Image1->SetPicture(platform::Picture());
  ReleaseScreenCopy();
}

void TForm4::Timer1Timer() {
  Close();
  Timer1->SetEnabled(false);
}

}  // namespace Unit4
