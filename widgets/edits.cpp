/*
 * Qt widgets for a single-line edit, a pair of step arrows and a multi-line box, followed by the
 * program-side classes that forward to them. Typed and pasted characters go through DropRefused
 * before they stay in a text: the edit does this in its validator, the memo in its key, input
 * method and paste handlers. An edit and its arrows point at each other once SetAssociate has run.
 * Arrow keys in the edit then end in UpDown::Step, which reads the edit's text, moves the position
 * and writes it back.
 */
#include "widgets/edits.h"

#include "widgets/qtwidgets.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QToolButton>
#include <QValidator>
#include <algorithm>
#include <charconv>
#include <limits>

#include "widgets/errorreport.h"
#include "widgets/fonts.h"
#include "widgets/qtext.h"

namespace platform {
namespace {

// Removes the characters that keep refuses; returns how many went.
int DropRefused(QString& s, bool (*keep)(QChar), int* cursor = nullptr) {
  // Text with nothing to refuse returns here, untouched and without a copy.
  if (std::all_of(s.begin(), s.end(), keep)) return 0;
  int removed = 0;
  QString kept;
  kept.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (keep(s[i])) {
      kept.append(s[i]);
    } else {
      ++removed;
      if (cursor != nullptr && i < *cursor) --*cursor;
    }
  }
  if (removed > 0) s = kept;
  return removed;
}

// Lets an edit hold only what Windows-1251 can spell, control characters left out:
// typed or pasted characters outside it are dropped, the rest of a paste stays.
class EntryValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Cleans the input in place and accepts the result, so QLineEdit keeps the rest of a paste
  // instead of rejecting the whole change.
  State validate(QString& input, int& pos) const override {
    DropRefused(input, IsEntryChar, &pos);
    return Acceptable;
  }
};

// The value of a text made only of decimal digits, when it fits in 32 bits.
bool DigitsValue(const Text& text, int* value) {
  // The digit test comes first because from_chars alone would take "-5" or the "12" of "12ab".
  // "007" gives 7; 2147483648 does not fit, so the result is false and *value stays as it was.
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end;
}

}  // namespace

// ---- Edit

qt::Edit::Edit(QWidget* parent) : QLineEdit(parent) {
  setValidator(new EntryValidator(this));
  setMaxLength(std::numeric_limits<int>::max());  // no length limit
  setFocusPolicy(Qt::StrongFocus);
  // Qt keeps a child hidden when it is added to a parent already on screen, until it is shown
  // explicitly.
  show();
}

void qt::Edit::SetText(const Text& text) { setText(ToQString(text)); }

Text qt::Edit::GetText() const { return FromQString(text()); }

void qt::Edit::keyPressEvent(QKeyEvent* event) {
  bool arrow = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
  if (arrow && up_down_ != nullptr) {
    up_down_->Step(event->key() == Qt::Key_Up ? 1 : -1);
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

// ---- UpDown

qt::UpDown::UpDown(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  up_ = new QToolButton(this);
  down_ = new QToolButton(this);
  for (QToolButton* b : {up_, down_}) {
    // Clicking an arrow leaves the keyboard focus where it was, normally in the edit.
    b->setFocusPolicy(Qt::NoFocus);
    // A held arrow repeats its clicked signal, and each repeat makes one Step.
    b->setAutoRepeat(true);
    b->setIconSize(QSize(7, 4));
  }
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  // Guarded keeps an exception from Step from escaping into Qt's event dispatch.
  connect(up_, &QToolButton::clicked, this, [this] { Guarded([this] { Step(1); }); });
  connect(down_, &QToolButton::clicked, this, [this] { Guarded([this] { Step(-1); }); });
  resize(16, 21);
  show();
}

void qt::UpDown::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The lower button takes the odd pixel: a height of 21 gives 10 above and 11 below.
  int upper = height() / 2;
  up_->setGeometry(0, 0, width(), upper);
  down_->setGeometry(0, upper, width(), height() - upper);
}

// Unlinks the former edit first, so its Up and Down keys stop stepping this control. Null only
// detaches.
void qt::UpDown::SetAssociate(Edit* edit) {
  if (edit_ != nullptr) edit_->up_down_ = nullptr;
  edit_ = edit;
  if (edit_ != nullptr) {
    edit_->up_down_ = this;
    WriteToEdit();
  }
}

// std::clamp needs low <= high, so a minimum above max_ serves as both bounds. The edit's text is
// not rewritten here.
void qt::UpDown::SetMin(int value) {
  min_ = value;
  position_ = std::clamp(position_, min_, std::max(min_, max_));
}

void qt::UpDown::SetMax(int value) {
  max_ = value;
  position_ = std::clamp(position_, std::min(min_, max_), max_);
}

void qt::UpDown::SetPosition(int value) {
  position_ = std::clamp(value, min_, std::max(min_, max_));
  WriteToEdit();
}

// Only the sign of delta counts. With a range of 0 to 10 and "50" typed, the position first
// becomes 10; a step down then writes 9, a step up writes 10 again.
void qt::UpDown::Step(int delta) {
  int hi = std::max(min_, max_);
  int typed = 0;
  if (edit_ != nullptr && DigitsValue(edit_->GetText(), &typed)) {
    position_ = std::clamp(typed, min_, hi);
  }
  // No wrap-around: at either end the step does nothing more.
  if (delta > 0 && position_ < hi) ++position_;
  if (delta < 0 && position_ > min_) --position_;
  WriteToEdit();
}

void qt::UpDown::WriteToEdit() {
  if (edit_ != nullptr) edit_->SetText(IntToStr(position_));
}

// ---- Memo

qt::Memo::Memo(QWidget* parent) : QPlainTextEdit(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setTabChangesFocus(true);
  setFocusPolicy(Qt::StrongFocus);
  // The text starts one pixel inside the frame, as in the classic edit control.
  document()->setDocumentMargin(1);
  show();
}

void qt::Memo::SetText(const Text& text) {
  setPlainText(DisplayLines(text));
  moveCursor(QTextCursor::Start);
}

// Breaks go between lines only: "a" and "b" give "a\r\nb", and two empty lines give "\r\n".
Text qt::Memo::GetText() const {
  Text out;
  std::vector<Text> lines = Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\r\n"_ansi;
    out += lines[i];
  }
  return out;
}

std::vector<Text> qt::Memo::Lines() const {
  std::vector<Text> lines;
  // An empty QTextDocument still holds one block; without this test it would count as one empty
  // line.
  if (document()->isEmpty()) return lines;
  // A block is a paragraph, so a long line wrapped on screen still comes back as one line.
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
    lines.push_back(FromQString(b.text()));
  }
  return lines;
}

void qt::Memo::SetFontPixels(int pixel_height) { setFont(QtFont(SansSerif(pixel_height))); }

void qt::Memo::keyPressEvent(QKeyEvent* event) {
  QString typed = event->text();
  // Keys without text, such as the arrows, skip the filter and reach the base class.
  if (!typed.isEmpty() && DropRefused(typed, IsAnsiChar) > 0) {
    event->accept();  // a character the text cannot hold: refused
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void qt::Memo::inputMethodEvent(QInputMethodEvent* event) {
  QString commit = event->commitString();
  if (DropRefused(commit, IsAnsiChar) > 0) {
    // Only the committed text is filtered. The preedit, attributes and replacement range are
    // carried over, so the composition goes on and the same stretch is replaced.
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(commit, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&filtered);
    return;
  }
  QPlainTextEdit::inputMethodEvent(event);
}

// Qt calls this for both paste and drop; only the plain text is taken, so no formatting comes in.
void qt::Memo::insertFromMimeData(const QMimeData* source) {
  if (source == nullptr || !source->hasText()) return;
  QString text = source->text();
  DropRefused(text, IsAnsiChar);
  insertPlainText(text);
}

// ---- The edits as the program sees them

Edit::Edit(Control* parent) : Control(Native::For(new qt::Edit(Native::WidgetOf(parent)))) {}
qt::Edit& Edit::Impl() const { return ImplOf<qt::Edit>(*this); }
void Edit::SetText(const Text& text) { Impl().SetText(text); }
Text Edit::GetText() const { return Impl().GetText(); }

UpDown::UpDown(Control* parent) : Control(Native::For(new qt::UpDown(Native::WidgetOf(parent)))) {}
qt::UpDown& UpDown::Impl() const { return ImplOf<qt::UpDown>(*this); }
void UpDown::SetAssociate(Edit* edit) {
  // Null is passed on as null, because ImplOf needs a control to dereference.
  Impl().SetAssociate(edit != nullptr ? &ImplOf<qt::Edit>(*edit) : nullptr);
}
void UpDown::SetMin(int value) { Impl().SetMin(value); }
void UpDown::SetMax(int value) { Impl().SetMax(value); }
void UpDown::SetPosition(int value) { Impl().SetPosition(value); }
int UpDown::Min() const { return Impl().Min(); }
int UpDown::Max() const { return Impl().Max(); }
int UpDown::Position() const { return Impl().Position(); }
// Runs without Guarded, unlike a click, so an error reaches the caller.
void UpDown::Step(int delta) { Impl().Step(delta); }

Memo::Memo(Control* parent) : Control(Native::For(new qt::Memo(Native::WidgetOf(parent)))) {}
qt::Memo& Memo::Impl() const { return ImplOf<qt::Memo>(*this); }
void Memo::SetText(const Text& text) { Impl().SetText(text); }
Text Memo::GetText() const { return Impl().GetText(); }
std::vector<Text> Memo::Lines() const { return Impl().Lines(); }
void Memo::SetFontPixels(int pixel_height) { Impl().SetFontPixels(pixel_height); }

}  // namespace platform
