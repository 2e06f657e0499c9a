// A one-line edit with an edit mask. Only what the program uses is supported: a mask
// made of the case switches ">" (upper case from here on), "<" (lower case from here on)
// and "<>" (no case change from here on), and the position "c" (any one character, may
// stay empty). Other mask characters are refused.
#pragma once

#include "text/text.h"
#include "widgets/control.h"

namespace platform {

namespace qt {
class MaskEdit;
}  // namespace qt

class MaskEdit : public Control {
 public:
  explicit MaskEdit(Control* parent);

  // Platform default size of an edit.
  static constexpr int kDefaultWidth = 121;
  static constexpr int kDefaultHeight = 21;

  // Sets the mask and clears the entry. An empty mask means a plain edit: no limit and
  // no case change. Throws std::invalid_argument for a mask character not listed above.
  void SetEditMask(const Text& mask);
  const Text& EditMask() const;
  // Number of positions of the mask (0 without a mask).
  int Positions() const;

  // The entry as the mask reports it: with a mask, exactly one character per position,
  // a space for every position left empty. Characters that Windows-1251 cannot hold and
  // control characters are dropped as they arrive, text after a line break is cut off,
  // the rest is cut to the positions, and letters take the case of their position.
  Text GetText() const;
  void SetText(const Text& text);

 private:
  qt::MaskEdit& Impl() const;
};

}  // namespace platform
