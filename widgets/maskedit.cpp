/*
 * Holds a line edit's text to a mask of case rules. SetEditMask turns the mask string into one
 * Case per position, and Conform applies that list to a candidate text: the validator calls it on
 * changes inside the edit, SetText on text from the program. GetText pads the result to the full
 * number of positions. The platform class at the end only forwards to the Qt object.
 */
#include "widgets/maskedit.h"

#include "widgets/qtext.h"
#include "widgets/qtwidgets.h"

#include <QValidator>
#include <stdexcept>

namespace platform {
namespace {

// Runs every change of the edit's text through the mask.
class MaskValidator : public QValidator {
 public:
  explicit MaskValidator(qt::MaskEdit* edit) : QValidator(edit), edit_(edit) {}

  State validate(QString& input, int& pos) const override {
    // The input is repaired in place, so the answer is Acceptable whatever came in, and the edit
    // takes over the rewritten text and cursor.
    input = edit_->Conform(input, &pos);
    return Acceptable;
  }

 private:
  qt::MaskEdit* edit_;
};

QChar WithCase(QChar c, char (*map)(char)) {
  Text one = FromQString(QString(c));
  if (one.size() != 1) return c;
  QString mapped = ToQString(Text(1, map(one[0])));
  return mapped.size() == 1 ? mapped[0] : c;
}

}  // namespace

qt::MaskEdit::MaskEdit(QWidget* parent) : QLineEdit(parent) {
  resize(platform::MaskEdit::kDefaultWidth, platform::MaskEdit::kDefaultHeight);
  setValidator(new MaskValidator(this));
  show();
}

void qt::MaskEdit::SetEditMask(const Text& mask) {
  std::vector<Case> cases;
  Case current = Case::Keep;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    char c = mask[i];
    // Tested before the lone "<", or "<>" would be read as lower case and then upper case.
    if (c == '<' && i + 1 < mask.size() && mask[i + 1] == '>') {
      current = Case::Keep;
      ++i;
    } else if (c == '>') {
      current = Case::Upper;
    } else if (c == '<') {
      current = Case::Lower;
    } else if (c == 'c') {
      cases.push_back(current);
    } else {
      throw std::invalid_argument("edit mask character not supported: " + std::string(1, c));
    }
  }
  // Reached only when the whole mask has parsed, so a refused mask leaves the old one and the
  // entry untouched.
  mask_ = mask;
  cases_ = std::move(cases);
  setMaxLength(cases_.empty() ? 32767 : Positions());
  clear();
}

// With the mask ">c<cc" the cases are Upper, Lower, Lower, and "ivan" becomes "Iva".
QString qt::MaskEdit::Conform(const QString& text, int* cursor) const {
  QString out;
  int kept_before_cursor = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    QChar c = text[i];
    if (c == u'\r' || c == u'\n') break;  // one line only
    if (!IsEntryChar(c)) continue;
    if (!cases_.empty() && out.size() >= Positions()) break;
    // Only kept characters count: a cursor at 3 with one dropped character before it ends up at 2.
    if (cursor != nullptr && i < *cursor) ++kept_before_cursor;
    out.append(c);
  }
  for (qsizetype i = 0; i < out.size() && i < Positions(); ++i) {
    switch (cases_[static_cast<std::size_t>(i)]) {
      case Case::Upper:
        out[i] = WithCase(out[i], AnsiUpper);
        break;
      case Case::Lower:
        out[i] = WithCase(out[i], AnsiLower);
        break;
      case Case::Keep:
        break;
    }
  }
  if (cursor != nullptr) *cursor = kept_before_cursor;
  return out;
}

Text qt::MaskEdit::GetText() const {
  Text text = FromQString(this->text());
  if (!cases_.empty() && text.size() < cases_.size()) text.resize(cases_.size(), ' ');
  return text;
}

// Conformed before setText, because QLineEdit cuts to its maximum length first and characters due
// to be dropped would use up positions.
void qt::MaskEdit::SetText(const Text& text) { setText(Conform(ToQString(text), nullptr)); }

// ---- The edit as the program sees it

MaskEdit::MaskEdit(Control* parent)
    : Control(Native::For(new qt::MaskEdit(Native::WidgetOf(parent)))) {}
qt::MaskEdit& MaskEdit::Impl() const { return ImplOf<qt::MaskEdit>(*this); }
void MaskEdit::SetEditMask(const Text& mask) { Impl().SetEditMask(mask); }
const Text& MaskEdit::EditMask() const { return Impl().EditMask(); }
int MaskEdit::Positions() const { return Impl().Positions(); }
Text MaskEdit::GetText() const { return Impl().GetText(); }
void MaskEdit::SetText(const Text& text) { Impl().SetText(text); }

}  // namespace platform
