/*
 * Ties the name prompt and the refusal alert to the game by assigning two hooks; no dialog opens
 * until a hook is called.
 */
#include "game/signin.h"

#include "game/mainwindow.h"
#include "utils/alertdialog.h"
#include "utils/inputdialog.h"

using namespace platform::literals;

namespace Unit1 {

void InstallSignInGate() {
  SignInGate = Utils::AskPlayerName;
  // Captures nothing: Form1 is read when the refusal runs, so the hook can be set while Form1 is
  // still unset.
  RefuseWithoutName = [] {
    Utils::AlertDialog("Игра в "_ansi,
                       "Невозможно сыграть в игру \"Клетоград\", так как Вы не "
                       "ввели свое имя. При нажатии любой кнопки программа закроется"_ansi,
                       2);
    Form1->Close();
  };
}

}  // namespace Unit1
