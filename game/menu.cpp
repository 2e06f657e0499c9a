/*
 * Builds the main menu and runs its commands on the window and the dialogs, both reached through
 * interfaces. CreateMainMenu must run before any click, since it sets menu_form, which starts
 * null. SetMenuDialogs may come later; until then the commands open no dialog.
 */
#include "game/menu.h"

#include "core/board.h"
#include "game/gamestate.h"
#include "text/text.h"
#include "utils/gamelog.h"
#include "widgets/form.h"
#include "widgets/keys.h"

using namespace platform::literals;

namespace Unit1 {

platform::MainMenu* MainMenu1 = nullptr;
platform::MenuItem* N1 = nullptr;
platform::MenuItem* N3 = nullptr;
platform::MenuItem* N6 = nullptr;
platform::MenuItem* N4 = nullptr;
platform::MenuItem* N5 = nullptr;
platform::MenuItem* N2 = nullptr;

namespace {

// The window the menu belongs to.
MenuWindow* menu_form = nullptr;

// Opens nothing: the choice until the entry point hands over the real dialogs.
class NoDialogs : public MenuDialogs {
 public:
  void ShowHelp() override {}
  void ShowParameters(std::int32_t, std::int32_t) override {}
};

NoDialogs no_dialogs;
MenuDialogs* dialogs = &no_dialogs;

}  // namespace

// Null brings back no_dialogs, so the clicks need no null test.
void SetMenuDialogs(MenuDialogs* chosen) { dialogs = chosen != nullptr ? chosen : &no_dialogs; }

void CreateMainMenu(MenuWindow& form) {
  menu_form = &form;
  MainMenu1 = new platform::MainMenu();
  N1 = MainMenu1->AddEntry("Параметры"_ansi);
  N3 = MainMenu1->AddItem(N1, "Вызов параметров"_ansi, platform::VK_F5, [] { N3Click(); });
  N6 = MainMenu1->AddItem(N1, "-"_ansi);
  N4 = MainMenu1->AddItem(N1, "Выход"_ansi, platform::scAlt + platform::VK_F4, [] { N4Click(); });
  N5 = MainMenu1->AddEntry("Справка"_ansi);
  N2 = MainMenu1->AddItem(N5, "Вызов справки"_ansi, platform::VK_F1, [] { N2Click(); });
  form.AttachMenu(MainMenu1);
}

void N2Click() {
  menu_form->Repaint();
  menu_form->FormKeyDown(platform::VK_F1, platform::ssNone);
  // Ends a game in play: the window's timer then draws the welcome frame and board presses do
  // nothing until F2.
  GameState = StateStop();
  dialogs->ShowHelp();
  menu_form->Repaint();
}

void N3Click() {
  menu_form->Repaint();
  menu_form->FormKeyDown(platform::VK_F5, platform::ssNone);
  // Play stops first because the dialog can change the sides, and the board was dealt for the old
  // ones.
  GameState = StateStop();
  dialogs->ShowParameters(FieldWidth, FieldHeight);
  menu_form->Repaint();
}

void N4Click() {
  // An error raised while logging leaves the window open.
  Utils::AppendLine(Utils::ClosingLine(), LogFileName);
  menu_form->CloseWindow();
}

}  // namespace Unit1
