/*
 * Builds the help window and turns its two pages of text. The constructor makes the controls, ties
 * the button clicks to their handlers and then runs FormCreate, which sets the caption and shows
 * page 0. The paging handlers step the shared HelpPageIndex, wrap it at either end and have
 * ShowPage put that page into Memo1.
 */
#include "dialogs/helpwindow.h"

#include "game/gamestate.h"
#include "widgets/application.h"
#include "widgets/errorreport.h"
#include "widgets/fonts.h"

using namespace platform::literals;

namespace Unit3 {

using platform::Text;

// Adjacent literals join into one page; only the comma after _ansi parts the pages. The paging
// handlers hold the last index, 1, as a plain number, so a further page means changing them too.
const std::array<Text, 2> HelpPages = {
    "Игра \"Клетоград\"\r"
    "\r"
    "Цель игры: расположить квадраты в порядке возрастания.\r"
    "\r"
    "Правила игры:\r"
    "Щелкнув кнопкой мыши по клетке, ее можно сдвинуть на новое свободное место. "
    "В диалоговом окне \"Параметры\" Вы можете изменить количество свободных клеток, "
    "размер поля."_ansi,
    "Автор этой программы:\r"
    "Команда разработчиков игры «Клетоград»\r"
    "\r"
    "Свойства этой программы:\r"
    "Дата создания: 21.08.2008\r"
    "Дата изменения: 10.09.2008"_ansi,
};

// Shared by all forms of this type; creating one sets it back to 0.
std::int32_t HelpPageIndex = 0;
TForm3* Form3 = nullptr;

namespace {

platform::BitBtn* MakeBitBtn(platform::Control* parent, const platform::Rect& bounds,
                             const Text& caption, const char* glyph) {
  auto* button = new platform::BitBtn(parent);
  button->SetBounds(bounds);
  button->SetCaption(caption);
  // The drawings for finer screens are read only on such a screen.
  button->SetResourceGlyph(glyph);
  return button;
}

}  // namespace

TForm3::TForm3() : TForm3(Unit1::GameName()) {}

TForm3::TForm3(const Text& game_name) : game_name_(game_name) {
  SetOuterSize(411, 302);
  SetScreenCentred(true);
  // The focus stays on the controls: Tab cycles through them, never onto the form.
  RefuseFocus();
  platform::Control* client = Client();

  Image1 = new platform::Image(client);
  Image1->SetBounds({8, 8, 101, 101});
  Image1->SetResourcePicture("help_field.png");

  // Created in tab order: BitBtn1, Memo1, BitBtn2, BitBtn3.
  BitBtn1 = MakeBitBtn(client, {8, 128, 105, 33}, "Закрыть"_ansi, "help_close.png");
  Memo1 = new platform::Memo(client);
  Memo1->SetBounds({120, 8, 273, 249});
  Memo1->SetFontPixels(16);
  BitBtn2 = MakeBitBtn(client, {8, 192, 105, 25}, "Назад"_ansi, "help_back.png");
  BitBtn3 = MakeBitBtn(client, {8, 232, 105, 25}, "Далее"_ansi, "help_next.png");

  BitBtn1->on_click = [this] { BitBtn1Click(); };
  BitBtn2->on_click = [this] { BitBtn2Click(); };
  BitBtn3->on_click = [this] { BitBtn3Click(); };

  // Comes last because ShowPage writes to Memo1, which must exist by then.
  platform::Guarded([this] { FormCreate(); });
}

void TForm3::FormCreate() {
  SetCaption("Справка по программе \""_ansi + game_name_ + '"');
  HelpPageIndex = 0;
  ShowPage();
}

// The index is not checked here: -1 would become a huge size_t, so callers wrap it first.
void TForm3::ShowPage() { Memo1->SetText(HelpPages[static_cast<size_t>(HelpPageIndex)]); }

void TForm3::BitBtn1Click() { Close(); }

void TForm3::BitBtn2Click() {
  HelpPageIndex = HelpPageIndex - 1;
  // Back from page 0 gives -1, which becomes 1, the last page.
  if (HelpPageIndex < 0) HelpPageIndex = 1;
  ShowPage();
}

void TForm3::BitBtn3Click() {
  HelpPageIndex = HelpPageIndex + 1;
  // Next from page 1 gives 2, which becomes 0.
  if (HelpPageIndex > 1) HelpPageIndex = 0;
  ShowPage();
}

}  // namespace Unit3
