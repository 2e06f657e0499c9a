#include "game/mainwindow.h"

#include <QApplication>
#include <QMenuBar>
#include <QPalette>

#include "game/menu.h"
#include "platform/application.h"
#include "platform/fonts.h"
#include "utils/gamelog.h"
#include "utils/paths.h"

namespace Unit1 {

using platform::Ansi;
using platform::IntToStr;
using platform::Text;

TForm1* Form1 = nullptr;

std::function<Text(const Text& log_file_name)> SignInGate;
std::function<void()> RefuseWithoutName;

namespace {

constexpr Color kWhite = RGB(255, 255, 255);
constexpr Color kBlack = RGB(0, 0, 0);
constexpr Color kRed = RGB(255, 0, 0);
constexpr Color kLime = RGB(0, 255, 0);
constexpr Color kGrid = RGB(1, 0, 0);  // looks black, but does not bound the flood fill

constexpr int kVkF2 = 113;

// "Игра в " followed by the number of tiles: the game's name.
const Text& GamePrefix() {
  static const Text text = Ansi("Игра в ");
  return text;
}

QColor ButtonFace() { return QApplication::palette().color(QPalette::Button); }

}  // namespace

TForm1::TForm1() : platform::Form(platform::BorderStyle::Sizeable) {
  Form1 = this;
  SetOuterSize(kFormWidth, kFormHeight);
  SetScreenCentred(true);
  QPalette client_palette = Client()->palette();
  client_palette.setColor(QPalette::Window, ButtonFace());
  Client()->setPalette(client_palette);

  // Created back to front: Label2, Label3, Label1, Label4.
  Label2 = new platform::Label(Client());
  Label2->move(504, 0);
  Label2->setFont(platform::SansSerif(19));
  Label2->SetUnderline(true);
  Label2->SetFontColor(QColor(255, 0, 0));
  Label2->SetAutoSize(true);
  Label2->hide();

  Label3 = new platform::Label(Client());
  Label3->setGeometry(504, 75, 313, 120);
  Label3->setFont(platform::SansSerif(19));
  Label3->SetFontColor(QColor(0, 0, 255));
  Label3->SetColor(ButtonFace());
  Label3->SetWordWrap(true);
  Label3->hide();

  Label1 = new platform::CanvasLabel(Client(), kBoardArea, kBoardArea);
  Label1->move(0, 0);
  Label1->on_mouse_down = [this](Qt::MouseButton button, unsigned shift, int x, int y) {
    FormMouseDown(button, shift, x, y);
  };
  Label1->hide();

  Label4 = new platform::Label(Client());
  Label4->setGeometry(504, 200, 313, 72);
  Label4->setFont(platform::SansSerif(19));
  Label4->SetFontColor(QColor(0, 128, 0));
  Label4->SetWordWrap(true);
  Label4->hide();

  Timer1 = new platform::Timer(this, 100, true);
  Timer1->on_timer = [this] { Timer1Timer(); };

  // MainMenu1 (the menu commands) is built here, before FormCreate, with AttachMenu.
  CreateMainMenu(*this);

  on_key_down = [this](int key, unsigned shift) { FormKeyDown(key, shift); };

  platform::Guarded([this] { FormCreate(); });
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::AttachMenu(QMenuBar* menu) {
  SetMenuBar(menu);
  SetOuterSize(kFormWidth, kFormHeight);
  SetScreenCentred(true);
}

void TForm1::FormCreate() {
  // 1. Deals differ from run to run.
  Randomize();
  // 2. The game log beside the executable; an existing log is never emptied.
  ProgramDir = Utils::DirPart(platform::Application::Instance().ExeName(), true);
  LogFileName = ProgramDir + "\\" + GamePrefix() + "-1.txt";
  if (!Utils::FileFound(LogFileName)) Utils::CreateEmptyFile(LogFileName);
  // 3. Default parameters.
  SetParameters(1, 8, 8);
  // 4. Key hints.
  Label2->SetText(Ansi("F1 - справка\n\rF2 - новая игра\n\rF5 - параметры"));
  // 5.
  GameState = StateNone();
  // 6. Sign-in: without a name the window stays as it is.
  if (SignInGate) {
    PlayerName = SignInGate(LogFileName);
    if (PlayerName.empty()) return;
  }
  // 7.
  Label1->show();
  Label2->show();
  Label3->show();
  Label4->show();
  // 8.
  GameState = StateStop();
}

void TForm1::FormKeyDown(int key, unsigned /*shift*/) {
  if (GameState == StateNone()) {
    if (RefuseWithoutName) RefuseWithoutName();
    return;
  }
  if (key == kVkF2 && !Label1->isHidden()) {
    NewGame(*this);
    Label1->Flush();
    GameState = StatePlay();
    static const Text new_game = Ansi("   Новая игра. Количество свободных клеток: ");
    static const Text field_size = Ansi("; размер поля: ");
    Utils::AppendLine(new_game + IntToStr(FreeCells) + field_size + IntToStr(FieldWidth) + "*" +
                          IntToStr(FieldHeight),
                      LogFileName);
  }
}

void TForm1::FormMouseDown(Qt::MouseButton /*button*/, unsigned /*shift*/, int x, int y) {
  if (GameState != StatePlay()) return;
  MoveTile(*this, x, y);
  Label1->Flush();
}

void TForm1::Timer1Timer() {
  platform::Canvas& canvas = Label1->GetCanvas();
  if (GameState == StateStop()) {
    // The welcome frame.
    static const Text press_f2 = Ansi(", нажмите клавишу \"F2\" для игры");
    static const Text welcome = Ansi("Добро пожаловать в игру");
    const Text game_name = GamePrefix() + IntToStr(TileCount());
    Label4->SetText(PlayerName + press_f2);
    SetCaption(game_name);
    canvas.SetFontSize(22);
    canvas.SetFontColor(kRed);
    canvas.SetBrushColor(kWhite);
    canvas.TextOut(80, 100, welcome);
    canvas.SetFontSize(48);
    canvas.SetFontColor(kRed);
    canvas.SetBrushColor(kLime);
    canvas.TextOut(110, 200, game_name);
  }
  if (GameState == StatePlay()) {
    // The play frame: a black frame over the outer grid lines, the surround hatched.
    static const Text playing = Ansi("Идет игра \"");
    Label4->SetText(playing + GamePrefix() + IntToStr(TileCount()) + "\"");
    const int right = FieldWidth * CellSize;
    const int bottom = FieldHeight * CellSize;
    canvas.SetPenColor(kBlack);
    canvas.MoveTo(0, 0);
    canvas.LineTo(right, 0);
    canvas.LineTo(right, bottom);
    canvas.LineTo(0, bottom);
    canvas.LineTo(0, 0);
    canvas.SetBrushColor(kBlack);
    canvas.SetBrushStyle(platform::BrushStyle::DiagCross);
    canvas.FloodFill(Label1->width() - 1, 1, kBlack);
  }
  static const Text free_cells = Ansi("Количество свободных клеток: ");
  static const Text field_size = Ansi("Размер поля: ");
  Label3->SetText(free_cells + IntToStr(FreeCells) + "\n\r" + field_size + IntToStr(FieldWidth) +
                  "*" + IntToStr(FieldHeight));
  Label1->Flush();
}

void TForm1::DrawCell(std::int32_t column, std::int32_t row, Color colour, std::int32_t value) {
  platform::Canvas& canvas = Label1->GetCanvas();
  const int left = column * CellSize;
  const int top = row * CellSize;
  // The 49 x 49 interior; a free cell is white and has no number. Drawn as 49 lines
  // across rather than down: the same pixels, written in memory order.
  canvas.SetPenColor(value != 0 ? colour : kWhite);
  for (int y = top + 1; y <= top + 49; ++y) {
    canvas.MoveTo(left + 1, y);
    canvas.LineTo(left + 50, y);
  }
  canvas.SetFontColor(kRed);
  canvas.SetFontSize(16);
  if (value != 0) canvas.TextOut(left + 3, top + 3, IntToStr(value));
  // The grid of the whole field.
  canvas.SetPenColor(kGrid);
  for (int k = 0; k <= FieldWidth; ++k) {
    canvas.MoveTo(k * CellSize, 0);
    canvas.LineTo(k * CellSize, FieldHeight * CellSize);
  }
  for (int k = 0; k <= FieldHeight; ++k) {
    canvas.MoveTo(0, k * CellSize);
    canvas.LineTo(FieldWidth * CellSize, k * CellSize);
  }
}

void TForm1::Repaint() {
  // The whole window at once: the board area turns white, the other controls repaint.
  Label1->Repaint();
  repaint();
}

}  // namespace Unit1
