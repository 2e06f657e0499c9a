// The splash window Form4: the title picture, shown modally for three seconds from its
// own creation, once per run.
#pragma once

#include "widgets/controls.h"
#include "widgets/form.h"
#include "widgets/timer.h"

namespace Unit4 {

class TForm4;

// The single splash window, created by the entry point after Form1 and Form2 (the help
// window Form3 is made when it is first shown); it registers itself as it is built.
extern TForm4* Form4;

class TForm4 : public platform::Form {
 public:
  // Builds the window (Timer1 starts counting), then runs FormCreate, which returns only
  // when the splash has closed.
  TForm4();

  platform::Image* Image1 = nullptr;
  platform::Timer* Timer1 = nullptr;

  // Shows the window modally.
  void FormCreate();
  // Closes the window and disables the timer, so it never fires again.
  void Timer1Timer();
};

// The splash picture: 400 x 300, brown, the title in large yellow letters, our credit.
platform::Picture SplashPicture();

}  // namespace Unit4
