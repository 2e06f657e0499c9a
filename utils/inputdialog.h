// The input box: a modal window with a word-wrapped prompt, a masked edit and the
// buttons "OK" and "Отмена", built anew on every call; and the player's name prompt.
#pragma once

#include "text/text.h"

namespace platform {
class Form;
class Label;
class Button;
class MaskEdit;
}  // namespace platform

namespace Utils {

using platform::Text;

// Shows the input box modally and returns InputText when it has closed. OK stores the
// entry without its leading and trailing spaces in InputText and closes the box, or,
// for a blank entry, shows a message box and keeps the box open. "Отмена" and the close
// box close it without touching InputText. Esc does not close it.
Text InputDialog(const Text& caption, const Text& prompt, const Text& edit_mask);

// Asks for the player's name and appends the sign-in line (name ": " time) or the
// no-name line to the log file; returns the name, empty when none was given.
Text AskPlayerName(const Text& log_file_name);

// The answer of the input box: written only by OK, never reset during the run.
extern Text InputText;

// The window and controls of the latest call. Every call makes new ones; the old ones
// stay hidden in memory until the program ends.
extern platform::Form* InputForm;
extern platform::Label* InputLabel;
extern platform::MaskEdit* InputEdit;
extern platform::Button* InputOkButton;
extern platform::Button* InputCancelButton;

}  // namespace Utils
