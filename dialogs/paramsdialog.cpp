#include "dialogs/paramsdialog.h"

#include <algorithm>
#include <vector>

#include "core/board.h"
#include "game/gamestate.h"
#include "text/convert.h"
#include "text/errors.h"
#include "utils/gamelog.h"
#include "widgets/application.h"
#include "widgets/errorreport.h"
#include "widgets/fonts.h"
#include "widgets/messagebox.h"

using namespace platform::literals;

namespace Unit2 {

using platform::StrToInt;
using platform::Text;

TForm2* Form2 = nullptr;

namespace {

// The heading over the edits. It holds the one text of the design, which wraps into
// three lines: "Количество  Размер поля:", "свободных   Ширина:     Высота:" and
// "клеток:". The runs of spaces were meant to line the words up over the edits in the
// original font; the stand-in font has other widths, so each line is drawn as its pieces
// (split at runs of two or more spaces), one per column, every column starting at the
// left edge of its edit. HeadingLines gives the wrapped lines of the text, each split
// into its pieces.
std::vector<std::vector<Text>> HeadingLines(const Text& text) {
  // The text wraps after its first run of three spaces and before its last word.
  size_t first_break = text.find("   "_ansi);
  size_t last_space = text.rfind(' ');
  std::vector<Text> lines;
  if (first_break == Text::npos || last_space == Text::npos || last_space < first_break) {
    lines.push_back(text);
  } else {
    lines.push_back(text.substr(0, first_break));
    size_t second = text.find_first_not_of(' ', first_break);
    lines.push_back(text.substr(second, last_space - second));
    lines.push_back(text.substr(last_space + 1));
  }
  std::vector<std::vector<Text>> out;
  for (const Text& line : lines) {
    std::vector<Text> pieces;
    size_t pos = 0;
    while (pos < line.size()) {
      size_t gap = line.find("  "_ansi, pos);
      if (gap == Text::npos) gap = line.size();
      pieces.push_back(line.substr(pos, gap - pos));
      pos = line.find_first_not_of(' ', gap);
      if (pos == Text::npos) break;
    }
    out.push_back(pieces);
  }
  return out;
}

platform::Edit* MakeEdit(platform::Control* parent, int left, const Text& text) {
  auto* edit = new platform::Edit(parent);
  edit->SetBounds({left, 56, 33, 21});
  edit->SetText(text);
  return edit;
}

platform::UpDown* MakeUpDown(platform::Control* parent, int left, platform::Edit* edit, int min,
                             int max, int position) {
  auto* up_down = new platform::UpDown(parent);
  up_down->SetBounds({left, 56, 16, 21});
  up_down->SetMin(min);
  up_down->SetMax(max);
  up_down->SetPosition(position);
  up_down->SetAssociate(edit);
  return up_down;
}

// Messages of one edit: when empty, when it holds a non-digit, when out of range.
struct EntryMessages {
  Text caption;
  Text empty;
  Text not_digits;
  Text out_of_range;
};

// The three tests of one edit. Shows the message of the first failed test and answers
// false; a digit string too large for 32 bits raises EConvertError.
bool CheckEntry(const Text& text, std::int32_t min, std::int32_t max, const EntryMessages& m) {
  if (text.empty()) {
    platform::MessageBoxA(m.empty, m.caption, 0);
    return false;
  }
  for (char c : text) {
    if (c < '0' || c > '9') {
      platform::MessageBoxA(m.not_digits, m.caption, 0);
      return false;
    }
  }
  std::int32_t value = StrToInt(text);
  if (value < min || value > max) {
    platform::MessageBoxA(m.out_of_range, m.caption, 0);
    return false;
  }
  return true;
}

}  // namespace

TForm2::TForm2() {
  SetOuterSize(193, 152);
  SetScreenCentred(true);
  SetCaption("Параметры"_ansi);
  // The focus stays on the controls: Tab cycles through them, never onto the form.
  RefuseFocus();
  platform::Control* client = Client();

  auto* heading = new platform::ColumnLabel(client);
  heading->split = HeadingLines;
  Label3 = heading;
  Label3->SetBounds({8, 8, 165, 39});
  Label3->SetFont(platform::SansSerif(11));
  Label3->SetWordWrap(true);
  Label3->SetText("Количество  Размер поля:   свободных   Ширина:     Высота: клеток:"_ansi);

  // Created in tab order; the up-down arrows take no focus. The sides' maximum of 200 is
  // the form's own; FormCreate lowers it to the largest side.
  Edit1 = MakeEdit(client, 8, "1"_ansi);
  UpDown1 = MakeUpDown(client, 41, Edit1, Unit1::MinFreeCells, Unit1::MaxFreeCells, 1);
  Edit2 = MakeEdit(client, 72, "8"_ansi);
  UpDown2 = MakeUpDown(client, 105, Edit2, Unit1::MinSide, 200, 8);
  Edit3 = MakeEdit(client, 128, "8"_ansi);
  UpDown3 = MakeUpDown(client, 161, Edit3, Unit1::MinSide, 200, 8);
  heading->columns = {0, Edit2->Left() - Label3->Left(), Edit3->Left() - Label3->Left()};

  Button1 = new platform::Button(client);
  Button1->SetBounds({8, 88, 169, 25});
  Button1->SetCaption("Закрыть окно"_ansi);
  Button1->on_click = [this] { Button1Click(); };
  SetDefaultButton(Button1);

  platform::Guarded([this] { FormCreate(); });
}

void TForm2::FormCreate() {
  UpDown2->SetMax(Unit1::MaxSide);
  UpDown3->SetMax(Unit1::MaxSide);
}

void TForm2::Button1Click() {
  using Unit1::MaxFreeCells;
  using Unit1::MaxSide;
  using Unit1::MinFreeCells;
  using Unit1::MinSide;
  // "от 1 до 3", "от 3 до 10": the ranges as the messages name them.
  static const Text free_range = "от "_ansi + platform::IntToStr(MinFreeCells) + " до "_ansi +
                                 platform::IntToStr(MaxFreeCells);
  static const Text side_range =
      "от "_ansi + platform::IntToStr(MinSide) + " до "_ansi + platform::IntToStr(MaxSide);
  static const EntryMessages free_cells{
      "Ввод количества свободных клеток"_ansi,
      "Пожалуйста, введите количество свободных клеток в диапазоне "_ansi + free_range,
      "Введенное Вами количество свободных клеток неверно: оно содержит другие символы"_ansi,
      "Количество свободных клеток должно быть в диапазоне "_ansi + free_range};
  static const EntryMessages width{
      "Ввод ширины поля"_ansi, "Пожалуйста, введите ширину поля в диапазоне "_ansi + side_range,
      "Введенная Вами ширина поля неверна: она содержит другие символы"_ansi,
      "Ширина поля должна быть в диапазоне "_ansi + side_range};
  static const EntryMessages height{
      "Ввод высоты поля"_ansi, "Пожалуйста, введите высоту поля в диапазоне "_ansi + side_range,
      "Введенная Вами высота поля неверна: она содержит другие символы"_ansi,
      "Высота поля должна быть в диапазоне "_ansi + side_range};

  if (!CheckEntry(Edit1->GetText(), MinFreeCells, MaxFreeCells, free_cells)) return;
  if (!CheckEntry(Edit2->GetText(), MinSide, MaxSide, width)) return;
  if (!CheckEntry(Edit3->GetText(), MinSide, MaxSide, height)) return;

  // The entries are within the limits that the parameters themselves keep.
  if (!Unit1::SetParameters(StrToInt(Edit1->GetText()), StrToInt(Edit2->GetText()),
                            StrToInt(Edit3->GetText()))) {
    return;
  }
  Utils::AppendLine(Utils::ParametersLine(Unit1::FreeCells, Unit1::FieldWidth, Unit1::FieldHeight),
                    Unit1::LogFileName);
  Close();
}

}  // namespace Unit2
