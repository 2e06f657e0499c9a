// The alert: a modal window with a picture chosen by kind, a word-wrapped message, the
// kind's sound and the buttons "Да", "Нет" and "Отмена", built anew on every call.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "text/text.h"
#include "widgets/color.h"

namespace platform {
class Form;
class Image;
class Label;
class Button;
class MediaPlayer;
}  // namespace platform

namespace Utils {

using platform::Text;

// One 32 x 32 picture, column by column (entry i * 32 + j is column i, row j). Pure white
// is the ground that the dialog makes transparent.
using AlertPicture = std::array<platform::Color, 1024>;

// The pictures of kinds 0 (error), 1 (warning), 2 (information), 3 (question).
extern const std::array<AlertPicture, 4> AlertPictures;

// The same picture drawn from the same shapes at `scale` (2 or 3) pixels to its pixel, for
// finer screens: (32 * scale)^2 values, column by column, as AlertPicture.
std::vector<platform::Color> FinerAlertPicture(int kind, int scale);

// The sound file of kinds 0 to 3; empty for any other kind.
Text AlertSoundPath(std::uint8_t kind);

// Shows the alert modally and returns how it was closed: 6 "Да", 7 "Нет", 2 "Отмена"
// or the close box. Esc does not close it. The kind's sound, when its file exists, plays
// while the window is open; a sound file that cannot be opened raises
// platform::EMCIDeviceError before the window is shown.
int AlertDialog(const Text& caption, const Text& message, std::uint8_t kind);

// The answer of the latest alert, kept for the whole run.
extern std::int32_t AlertResult;

// The window and components of the latest call. Every call makes new ones; the old ones
// stay hidden in memory until the program ends.
extern platform::Form* AlertForm;
extern platform::Image* AlertImage;
extern platform::MediaPlayer* AlertPlayer;
extern platform::Label* AlertLabel;
extern platform::Button* AlertYesButton;
extern platform::Button* AlertNoButton;
extern platform::Button* AlertCancelButton;

}  // namespace Utils
