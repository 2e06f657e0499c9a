// A one-line edit with an edit mask. Only what the program uses is supported: a mask
// made of the case switches ">" (upper case from here on), "<" (lower case from here on)
// and "<>" (no case change from here on), and the position "c" (any one character, may
// stay empty). Other mask characters are refused.
#pragma once

#include <QLineEdit>
#include <vector>

#include "text/text.h"

namespace platform {

class MaskEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit MaskEdit(QWidget* parent);

  // Platform default size of an edit.
  static constexpr int kDefaultWidth = 121;
  static constexpr int kDefaultHeight = 21;

  // Sets the mask and clears the entry. An empty mask means a plain edit: no limit and
  // no case change. Throws std::invalid_argument for a mask character not listed above.
  void SetEditMask(const Text& mask);
  const Text& EditMask() const { return mask_; }
  // Number of positions of the mask (0 without a mask).
  int Positions() const { return static_cast<int>(cases_.size()); }

  // The entry as the mask reports it: with a mask, exactly one character per position,
  // a space for every position left empty.
  Text GetText() const;
  void SetText(const Text& text);

  // What the edit does to text arriving at it (typed, pasted or set): characters that
  // Windows-1251 cannot hold and control characters (0x00 to 0x1F, 0x7F) are dropped,
  // text after a line break is cut off, the rest is cut to the positions, and letters
  // take the case of their position. Exposed for tests.
  QString Conform(const QString& text, int* cursor) const;

 private:
  enum class Case { Keep, Upper, Lower };
  Text mask_;
  std::vector<Case> cases_;
};

}  // namespace platform
