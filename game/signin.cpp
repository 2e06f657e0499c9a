/*
 * Supplies the real sign-in gate and refusal behind the two ports: the gate admits a player whose
 * prompted name is not empty, and the refusal closes the window once its alert has returned.
 */
#include "game/signin.h"

#include "utils/alertdialog.h"
#include "utils/inputdialog.h"
#include "widgets/form.h"

using namespace platform::literals;

namespace {

class PromptForName : public Unit1::SignInGate {
 public:
  bool SignIn(const platform::Text& log_file_name, platform::Text& name) override {
    name = Utils::AskPlayerName(log_file_name);
    return !name.empty();
  }
};

class AlertAndClose : public Unit1::NameRefusal {
 public:
  void Refuse(platform::Form& window) override {
    Utils::AlertDialog("Игра в "_ansi,
                       "Невозможно сыграть в игру \"Клетоград\", так как Вы не "
                       "ввели свое имя. При нажатии любой кнопки программа закроется"_ansi,
                       2);
    window.Close();
  }
};

}  // namespace

namespace platform {

template <>
Unit1::SignInGate& Port<Unit1::SignInGate>::Real() {
  // Built on the first call, and the same object is handed out by each later one, so callers may
  // keep the reference.
  static PromptForName gate;
  return gate;
}

template <>
Unit1::NameRefusal& Port<Unit1::NameRefusal>::Real() {
  static AlertAndClose refusal;
  return refusal;
}

}  // namespace platform
