#include "game/signin.h"

#include "game/mainwindow.h"
#include "utils/alertdialog.h"
#include "utils/inputdialog.h"

namespace Unit1 {

void InstallSignInGate() {
  SignInGate = Utils::AskPlayerName;
  RefuseWithoutName = [] {
    Utils::AlertDialog(
        platform::Ansi("Игра в "),
        platform::Ansi("Невозможно сыграть в игру \"Клетоград\", так как Вы не "
                       "ввели свое имя. При нажатии любой кнопки программа закроется"),
        2);
    Form1->Close();
  };
}

}  // namespace Unit1
