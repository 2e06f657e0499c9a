#include "game/mainwindow.h"

#include "game/boarddrawing.h"
#include "game/menu.h"
#include "game/signin.h"
#include "utils/gamelog.h"
#include "utils/paths.h"
#include "widgets/accessibility.h"
#include "widgets/application.h"
#include "widgets/errorreport.h"
#include "widgets/fonts.h"
#include "widgets/keys.h"

using namespace platform::literals;

namespace Unit1 {

using platform::IntToStr;
using platform::Text;

TForm1* Form1 = nullptr;

TForm1::TForm1() : platform::Form(platform::BorderStyle::Sizeable) {
  Form1 = this;
  SetOuterSize(kFormWidth, kFormHeight);
  SetScreenCentred(true);
  // The panel beside the board holds texts of fixed colours: it keeps the face colour they
  // were chosen for under any theme.
  SetColor(platform::ClassicButtonFace());

  // Created back to front: Label2, Label3, Label1, Label4.
  Label2 = new platform::Label(Client());
  Label2->SetPosition(504, 0);
  Label2->SetFont(platform::SansSerif(19));
  Label2->SetUnderline(true);
  Label2->SetFontColor(platform::RGB(255, 0, 0));
  Label2->SetAutoSize(true);
  Label2->Hide();

  Label3 = new platform::Label(Client());
  Label3->SetBounds({504, 75, 313, 120});
  Label3->SetFont(platform::SansSerif(19));
  Label3->SetFontColor(platform::RGB(0, 0, 255));
  Label3->SetColor(platform::ClassicButtonFace());
  Label3->SetWordWrap(true);
  Label3->Hide();

  Label1 = new platform::CanvasLabel(Client(), kBoardArea, kBoardArea);
  Label1->SetPosition(0, 0);
  Label1->on_mouse_down = [this](platform::MouseButton button, unsigned shift, int x, int y) {
    FormMouseDown(button, shift, x, y);
  };
  Label1->Hide();
  ReadBoardAloud();

  Label4 = new platform::Label(Client());
  Label4->SetBounds({504, 200, 313, 72});
  Label4->SetFont(platform::SansSerif(19));
  Label4->SetFontColor(platform::RGB(0, 128, 0));
  Label4->SetWordWrap(true);
  Label4->Hide();

  Timer1 = new platform::Timer(this, 100, true);
  Timer1->on_timer = [this] { Timer1Timer(); };

  // MainMenu1 (the menu commands) is built here, before FormCreate, with AttachMenu.
  CreateMainMenu(*this);

  on_key_down = [this](int key, unsigned shift) { FormKeyDown(key, shift); };

  platform::Guarded([this] { FormCreate(); });
}

TForm1::~TForm1() {
  // Clears the pointer only if it still names this window, so destroying one window leaves
  // another's registration alone.
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::ReadBoardAloud() {
  // A screen reader hears the board in play as a table of the field's cells and presses
  // a tile as the mouse does; otherwise the board area says what the panel says.
  platform::ReadBoardAloud(
      *Label1, {.playing = [] { return GameState == StatePlay(); },
                .columns = [] { return FieldWidth; },
                .rows = [] { return FieldHeight; },
                .cell_side = CellSize,
                .cell_name =
                    [](int column, int row) {
                      const std::int32_t value = FieldCell(column, row);
                      return value > 0 ? IntToStr(value) : "Свободная клетка"_ansi;
                    },
                .pressable = [](int column, int row) { return FieldCell(column, row) > 0; },
                .press =
                    [this](int column, int row) {
                      FormMouseDown(platform::MouseButton::Left, platform::ssNone,
                                    column * CellSize + CellSize / 2,
                                    row * CellSize + CellSize / 2);
                    },
                .description =
                    [this] {
                      if (GameState == StatePlay()) return Label4->GetText();
                      return Label4->GetText() + "\n\r"_ansi + Label3->GetText();
                    }});
}

void TForm1::AttachMenu(platform::MainMenu* menu) {
  SetMenuBar(menu);
  SetOuterSize(kFormWidth, kFormHeight);
  SetScreenCentred(true);
}

void TForm1::FormCreate() {
  // 1. Deals differ from run to run.
  Randomize();
  // 2. The game log in the program folder (beside the executable in a portable copy, the
  // player's own folder for an installed game); an existing log is never emptied.
  ProgramDir = Utils::DirPart(platform::Application::Instance().ExeName(), true);
  LogFileName = ProgramDir + '\\' + GamePrefix() + "-1.txt"_ansi;
  if (!Utils::FileFound(LogFileName)) Utils::CreateEmptyFile(LogFileName);
  // 3. Default parameters.
  SetParameters(1, 8, 8);
  // 4. Key hints.
  Label2->SetText("F1 - справка\n\rF2 - новая игра\n\rF5 - параметры"_ansi);
  // 5.
  GameState = StateNone();
  // 6. Sign-in: without a name the window stays as it is.
  if (!platform::Port<SignInGate>::Get().SignIn(LogFileName, PlayerName)) return;
  // 7.
  Label1->Show();
  Label2->Show();
  Label3->Show();
  Label4->Show();
  // 8.
  GameState = StateStop();
}

void TForm1::FormKeyDown(int key, unsigned /*shift*/) {
  if (GameState == StateNone()) {
    platform::Port<NameRefusal>::Get().Refuse(*this);
    return;
  }
  if (key == platform::VK_F2 && Label1->Visible()) {
    NewGame(*this);
    Label1->Flush();
    GameState = StatePlay();
    Utils::AppendLine(Utils::NewGameLine(FreeCells, FieldWidth, FieldHeight), LogFileName);
  }
}

void TForm1::FormMouseDown(platform::MouseButton /*button*/, unsigned /*shift*/, int x, int y) {
  // Outside play the press is dropped before it can reach the board rules.
  if (GameState != StatePlay()) return;
  MoveTile(*this, x, y);
  Label1->Flush();
}

void TForm1::Timer1Timer() {
  platform::Surface& canvas = Label1->GetCanvas();
  if (GameState == StateStop()) {
    // The welcome frame.
    const Text press_f2 = ", нажмите клавишу \"F2\" для игры"_ansi;
    const Text game_name = GameName();
    Label4->SetText(PlayerName + press_f2);
    SetCaption(game_name);
    DrawWelcomeFrame(canvas, game_name);
  }
  if (GameState == StatePlay()) {
    // The play frame: a black frame over the outer grid lines, the surround hatched.
    const Text playing = "Идет игра \""_ansi;
    Label4->SetText(playing + GameName() + '"');
    DrawPlayFrame(canvas, FieldWidth, FieldHeight);
  }
  const Text free_cells = "Количество свободных клеток: "_ansi;
  const Text field_size = "Размер поля: "_ansi;
  Label3->SetText(free_cells + IntToStr(FreeCells) + "\n\r"_ansi + field_size +
                  IntToStr(FieldWidth) + '*' + IntToStr(FieldHeight));
  Label1->Flush();
}

void TForm1::DrawCell(std::int32_t column, std::int32_t row, Color colour, std::int32_t value) {
  DrawBoardCell(Label1->GetCanvas(), FieldWidth, FieldHeight, column, row, colour, value);
}

void TForm1::Repaint() {
  // The whole window at once: the board area turns white, the other controls repaint.
  Label1->Repaint();
  platform::Form::Repaint();
}

}  // namespace Unit1
