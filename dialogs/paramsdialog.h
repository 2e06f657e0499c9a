// The parameters dialog Form2: three edits with up-down arrows for the number of free
// cells and the width and height of the field. Button1 tests the entries in order,
// stores them into the game parameters, logs the change and closes the dialog.
#pragma once

#include "text/text.h"
#include "widgets/controls.h"
#include "widgets/edits.h"
#include "widgets/form.h"

namespace Unit2 {

class TForm2 : public platform::Form {
 public:
  // Builds the dialog (the up-down arrows of width and height first reach 200), then
  // runs FormCreate.
  TForm2();

  platform::Label* Label3 = nullptr;  // the heading over the three edits
  platform::Edit* Edit1 = nullptr;    // free cells
  platform::UpDown* UpDown1 = nullptr;
  platform::Edit* Edit2 = nullptr;  // width
  platform::UpDown* UpDown2 = nullptr;
  platform::Edit* Edit3 = nullptr;  // height
  platform::UpDown* UpDown3 = nullptr;
  platform::Button* Button1 = nullptr;  // "Закрыть окно", the default button

  void FormCreate();
  // Tests Edit1, Edit2, Edit3 in that order; the first failed test shows its message
  // and nothing is stored. A digit string too large for 32 bits raises EConvertError.
  // On success stores FreeCells, FieldWidth, FieldHeight, appends the parameter-change
  // line to the game log and closes the dialog.
  void Button1Click();
};

// The single parameters dialog, created by the entry point.
extern TForm2* Form2;

}  // namespace Unit2
