// The help window Form3: a sample picture of the field and two help pages (rules and
// about) in an editable text box, with buttons to page back and forth and to close.
#pragma once

#include <array>
#include <cstdint>

#include "text/text.h"
#include "widgets/controls.h"
#include "widgets/edits.h"
#include "widgets/form.h"

namespace Unit3 {

// The two pages: 0 the rules, 1 about the program. Lines are separated by a bare CR.
extern const std::array<platform::Text, 2> HelpPages;
// The page shown (0 or 1); set to 0 at creation and changed only by the page buttons,
// so it survives closing and showing the window again.
extern std::int32_t HelpPageIndex;

class TForm3 : public platform::Form {
 public:
  // Builds the window, then runs FormCreate.
  TForm3();
  // The same, with the caption for the game of the given name ("Игра в 63") instead of
  // the one in force now: for a window made later than the entry point makes it.
  explicit TForm3(const platform::Text& game_name);

  platform::Image* Image1 = nullptr;    // the sample field
  platform::BitBtn* BitBtn1 = nullptr;  // "Закрыть"
  platform::Memo* Memo1 = nullptr;      // the page, editable
  platform::BitBtn* BitBtn2 = nullptr;  // "Назад"
  platform::BitBtn* BitBtn3 = nullptr;  // "Далее"

  // Sets the caption from the number of tiles in force when the window was made (or the
  // game name it was given; it is never computed again) and shows the rules page.
  void FormCreate();
  void BitBtn1Click();
  void BitBtn2Click();
  void BitBtn3Click();

 private:
  void ShowPage();
  platform::Text game_name_;
};

// The single help window: made when it is first shown (the entry point hands the menu the
// way to make it), null until then.
extern TForm3* Form3;

}  // namespace Unit3
