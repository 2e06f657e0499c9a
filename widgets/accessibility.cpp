/*
 * Describes the program's windows, labels, up-down arrows and board to assistive technology
 * through Qt's accessibility interfaces. Describe, installed as a factory, picks the interface by
 * class name, and where it returns null Qt goes on to its own descriptions. Names of edits and
 * arrows are worked out from geometry: LabelFor finds the label that belongs to a control and
 * TextFor the part of its text. The board needs a BoardReader among its children, so
 * ReadBoardAloud has to run before the board is first described; the reader then supplies the
 * cells and reports changes at each paint.
 */
#include "widgets/accessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <utility>
#include <vector>

#include "widgets/application.h"
#include "widgets/canvaslabel.h"
#include "widgets/controls.h"
#include "widgets/edits.h"
#include "widgets/errorreport.h"
#include "widgets/form.h"
#include "widgets/outsidewait.h"
#include "widgets/qtext.h"
#include "widgets/qtwidgets.h"

namespace platform {
namespace {

// A dynamic property that MarkAsAlert sets and FormAccessible::role reads; a form without it
// yields an invalid variant, which counts as false.
constexpr char kAlertProperty[] = "platform_alert";
constexpr char kArrowUp[] = "Больше";
constexpr char kArrowDown[] = "Меньше";

// A helper object of ours among the object's children (helpers have no meta-object of
// their own, so Qt's search by type would not tell them apart).
template <class Helper>
Helper* HelperOf(const QObject& object) {
  // Looks at direct children and returns the first match, so an object should hold one helper of a
  // type at a time.
  for (QObject* child : object.children()) {
    if (auto* helper = dynamic_cast<Helper*>(child)) return helper;
  }
  return nullptr;
}

void Notify(QObject* object, QAccessible::Event type) {
  // With no assistive technology listening, the event is not even built.
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(object, type);
  QAccessible::updateAccessibility(&event);
}

// This overload serves the board's cells, which have no QObject to name in an event; a null
// interface is passed over.
void Notify(QAccessibleInterface* iface, QAccessible::Event type) {
  if (!QAccessible::isActive() || iface == nullptr) return;
  QAccessibleEvent event(iface, type);
  QAccessible::updateAccessibility(&event);
}

// A label's text as it reads: its lines, each piece of a text in columns in its column's
// order (a column's pieces from the top down, then the next column).
std::vector<QString> ColumnTexts(const qt::ColumnLabel& label) {
  // The lines "A | B" and "C | D" become the two texts "A C" and "B D". A line with fewer pieces
  // adds nothing to the later columns.
  std::vector<QString> columns;
  // An empty result tells both callers to fall back to the label's whole text.
  if (!label.split) return columns;
  for (const std::vector<Text>& line : label.split(label.GetText())) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (columns.size() <= i) columns.resize(i + 1);
      if (!columns[i].isEmpty()) columns[i] += QLatin1Char(' ');
      columns[i] += ToQString(line[i]);
    }
  }
  return columns;
}

QString ReadText(const qt::Label& label) {
  // A text in columns is read column by column, one line for each, since reading straight across
  // would mix pieces that belong to different columns.
  if (const auto* columns = qobject_cast<const qt::ColumnLabel*>(&label)) {
    const std::vector<QString> texts = ColumnTexts(*columns);
    if (!texts.empty()) {
      QStringList parts(texts.begin(), texts.end());
      return parts.join(QLatin1Char('\n'));
    }
  }
  return DisplayLines(label.GetText());
}

// The text of the label that asks for the control: for a text in columns, the column over
// the control's left edge.
QString TextFor(const qt::Label& label, const QWidget& control) {
  if (const auto* columns = qobject_cast<const qt::ColumnLabel*>(&label)) {
    const std::vector<QString> texts = ColumnTexts(*columns);
    // Both positions are in the parent's coordinates, so the difference can be compared with the
    // column starts, which count from the label's left edge.
    const int offset = control.x() - label.x();
    std::size_t best = 0;
    for (std::size_t i = 0; i < texts.size() && i < columns->columns.size(); ++i) {
      // The last column that starts at or before the control wins, which relies on ascending
      // starts: with starts 0 and 120 and an offset of 130, column 1 is taken. A control left of
      // the label keeps column 0.
      if (columns->columns[i] <= offset) best = i;
    }
    if (best < texts.size()) return texts[best];
  }
  return ReadText(label);
}

// The label that asks for the control: among the labels beside it on its parent, the
// nearest one at its left on its line, else the nearest one above it that reaches over
// its left edge, else the nearest one above it.
qt::Label* LabelFor(const QWidget& control) {
  // Geometry is relative to the parent, so only siblings can be compared; a control without a
  // parent has no label.
  QWidget* parent = control.parentWidget();
  if (parent == nullptr) return nullptr;
  const QRect c = control.geometry();
  qt::Label* left = nullptr;
  qt::Label* over = nullptr;
  qt::Label* above = nullptr;
  for (QObject* child : parent->children()) {
    auto* label = qobject_cast<qt::Label*>(child);
    if (label == nullptr) continue;
    const QRect l = label->geometry();
    // QRect's right() and bottom() are the last pixels inside, so a label that touches the control
    // still counts as left of it: x = 10 and width 50 end at 59, before a control at 60. Sharing a
    // single pixel row is enough to be on its line.
    if (l.right() < c.left() && l.top() <= c.bottom() && l.bottom() >= c.top()) {
      if (left == nullptr || l.right() > left->geometry().right()) left = label;
    } else if (l.bottom() < c.top()) {
      // A label that reaches over the control's left edge is a candidate here and below as well.
      // The strict comparisons let the earlier child win a tie.
      if (l.left() <= c.left() && l.right() >= c.left()) {
        if (over == nullptr || l.bottom() > over->geometry().bottom()) over = label;
      }
      if (above == nullptr || l.bottom() > above->geometry().bottom()) above = label;
    }
  }
  return left != nullptr ? left : over != nullptr ? over : above;
}

// The controls that a label asks for: those whose label it is.
QList<QWidget*> ControlsOf(const qt::Label& label) {
  QList<QWidget*> controls;
  QWidget* parent = label.parentWidget();
  if (parent == nullptr) return controls;
  // This is LabelFor turned round: the search runs again for each sibling edit or up-down, so that
  // the relations told from the label's side and from the control's side agree.
  for (QObject* child : parent->children()) {
    auto* control = qobject_cast<QWidget*>(child);
    if (qobject_cast<QLineEdit*>(child) == nullptr && qobject_cast<qt::UpDown*>(child) == nullptr) {
      continue;
    }
    if (LabelFor(*control) == &label) controls.append(control);
  }
  return controls;
}

void NameEdits(qt::Form& form) {
  for (QLineEdit* edit : form.findChildren<QLineEdit*>()) {
    // A name already given is kept, which makes repeated calls harmless; an edit that found no
    // label is tried again at the next call.
    if (!edit->accessibleName().isEmpty()) continue;
    if (const qt::Label* label = LabelFor(*edit)) edit->setAccessibleName(TextFor(*label, *edit));
  }
}

// Names a form's edits each time the form shows.
class EditNamer : public QObject {
 public:
  // The form is the parent, so the namer is deleted with it and can be found again through
  // HelperOf.
  explicit EditNamer(qt::Form* form) : QObject(form), form_(form) {
    form->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == form_ && event->type() == QEvent::Show) NameEdits(*form_);
    // False lets the event go on to the form; the filter has run first, so the names are in place
    // before the form handles its showing.
    return false;
  }

 private:
  qt::Form* form_;
};

// Windows: a frame for the main window, a splash window by the program's name, an alert,
// and dialogs.
class FormAccessible : public QAccessibleWidget {
 public:
  explicit FormAccessible(qt::Form* form) : QAccessibleWidget(form, QAccessible::Dialog) {
    NameEdits(*form);
    // A form's description may be asked for before its edits are made (its caption is
    // told as it is set): they are named again as it shows, before one takes the focus.
    if (HelperOf<EditNamer>(*form) == nullptr) new EditNamer(form);
  }

  // The order decides: the alert mark comes before the other tests, and the main form may still be
  // null while the program starts.
  QAccessible::Role role() const override {
    const QWidget* form = widget();
    if (form->property(kAlertProperty).toBool()) return QAccessible::AlertMessage;
    const Form* main = Application::Instance().MainForm();
    if (main != nullptr && form == FormWidget(main)) return QAccessible::Window;
    if (form->windowType() == Qt::SplashScreen) return QAccessible::Window;
    return QAccessible::Dialog;
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      // A splash's caption is seen by nobody; task lists know the window by the
      // program's name.
      if (widget()->windowType() == Qt::SplashScreen) {
        return QString::fromUtf8(Application::kProgramName);
      }
      return widget()->windowTitle();
    }
    return QAccessibleWidget::text(t);
  }
};

class LabelAccessible : public QAccessibleWidget {
 public:
  // Text columns need no class of their own here, because ReadText tells a ColumnLabel from a
  // plain label.
  explicit LabelAccessible(qt::Label* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return ReadText(*static_cast<const qt::Label*>(widget()));
    return QAccessibleWidget::text(t);
  }

  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> found =
        QAccessibleWidget::relations(match);
    // The argument is a set of flags, so it is tested by bit. Labelled leads from a label to its
    // controls; UpDownAccessible answers the opposite direction, Label.
    if (match & QAccessible::Labelled) {
      for (QWidget* control : ControlsOf(*static_cast<const qt::Label*>(widget()))) {
        if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control)) {
          found.append({iface, QAccessible::Labelled});
        }
      }
    }
    return found;
  }
};

// Up-down arrows: a spin button with the number, its minimum and its maximum; named after
// the label of its edit. Its two arrows are buttons that say which way they step.
class UpDownAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit UpDownAccessible(qt::UpDown* up_down)
      : QAccessibleWidget(up_down, QAccessible::SpinBox) {
    // The arrow buttons get their names as a side effect of describing the up-down, from UTF-8
    // constants.
    up_down->UpButton()->setAccessibleName(QString::fromUtf8(kArrowUp));
    up_down->DownButton()->setAccessibleName(QString::fromUtf8(kArrowDown));
  }

  qt::UpDown* Arrows() const { return static_cast<qt::UpDown*>(widget()); }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      // The label is looked up on every request, so a changed label text shows at once, unlike the
      // names stored in the edits.
      const qt::Label* label = LabelFor(*widget());
      return label != nullptr ? TextFor(*label, *widget()) : QString();
    }
    if (t == QAccessible::Value) return QString::number(Arrows()->Position());
    return QAccessibleWidget::text(t);
  }

  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> found =
        QAccessibleWidget::relations(match);
    if (match & QAccessible::Label) {
      if (qt::Label* label = LabelFor(*widget())) {
        found.append({QAccessible::queryAccessibleInterface(label), QAccessible::Label});
      }
    }
    return found;
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    // Qt asks for extra interfaces by this call and receives an untyped pointer. The cast must
    // come first, since the value interface is a second base and lies at another address than the
    // object itself.
    if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  QVariant currentValue() const override { return Arrows()->Position(); }
  void setCurrentValue(const QVariant& value) override {
    // A value from outside is held to the range, so with limits 2 and 10 a request for 15 sets 10.
    // A variant that is no number converts to 0 and is held to the range too.
    Arrows()->SetPosition(std::clamp(value.toInt(), Arrows()->Min(), Arrows()->Max()));
  }
  QVariant maximumValue() const override { return Arrows()->Max(); }
  QVariant minimumValue() const override { return Arrows()->Min(); }
  QVariant minimumStepSize() const override { return 1; }
};

// The board's reading, kept by the board area; it tells the listeners what changed each
// time the board area is painted.
class BoardReader : public QObject {
 public:
  // The board owns the reader. Watching its paint events means that the code behind the reading
  // need not report each change itself.
  BoardReader(qt::CanvasLabel* board, BoardReading reading)
      : QObject(board), board_(board), reading_(std::move(reading)) {
    board->installEventFilter(this);
  }

  const BoardReading& Reading() const { return reading_; }
  // Without a playing function the board counts as out of play. Columns and Rows are then 0, and
  // the functions for the field's size are not called.
  bool Playing() const { return reading_.playing && reading_.playing(); }
  int Columns() const { return Playing() ? std::max(0, reading_.columns()) : 0; }
  int Rows() const { return Playing() ? std::max(0, reading_.rows()) : 0; }
  // The position is passed on unchecked, so callers keep it within Columns and Rows.
  QString CellName(int column, int row) const { return ToQString(reading_.cell_name(column, row)); }
  QString Description() const {
    return reading_.description ? DisplayLines(reading_.description()) : QString();
  }

  // The accessible cell at index (row by row), made once and kept until the field's
  // shape changes.
  QAccessibleInterface* Cell(int index) const;
  int IndexOf(const QAccessibleInterface* cell) const {
    // Only cells already made can be found. Ids are turned back into interfaces for the
    // comparison, as the list holds no pointers.
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      if (cells_[i] != 0 && QAccessible::accessibleInterface(cells_[i]) == cell) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  // The cells have no QObject whose end would make Qt discard them, so they are removed here by
  // hand.
  ~BoardReader() override { DropCells(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter runs before the board paints, so the comparison uses the reading and not what is
    // on the screen. While nobody listens the remembered state stands still, and the next paint
    // with a listener compares against it.
    if (watched == board_ && event->type() == QEvent::Paint && QAccessible::isActive()) {
      TellChanges();
    }
    return false;
  }

 private:
  void DropCells() {
    // Deleting by id destroys the interface as well, so no pointer to a cell may be used
    // afterwards. An id of 0 marks a cell that was never asked for.
    for (QAccessible::Id id : cells_) {
      if (id != 0) QAccessible::deleteAccessibleInterface(id);
    }
    cells_.clear();
  }

  // What changed since the last look: the shape (the table anew), a cell's name, the
  // description.
  void TellChanges() {
    // The state is read once up front and then compared piece by piece with the remembered one.
    const bool playing = Playing();
    const int columns = Columns();
    const int rows = Rows();
    std::vector<QString> names;
    names.reserve(static_cast<std::size_t>(columns * rows));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) names.push_back(CellName(c, r));
    const QString description = Description();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(board_);
    if (playing != seen_playing_ || columns != seen_columns_ || rows != seen_rows_) {
      // A cell keeps the column and row worked out from its index, and these depend on the field's
      // width: index 5 is column 1, row 1 of four columns but column 2, row 1 of three. Old cells
      // go before the change is announced, so listeners that ask again get new ones.
      DropCells();
      seen_playing_ = playing;
      seen_columns_ = columns;
      seen_rows_ = rows;
      seen_names_ = names;
      if (iface != nullptr) {
        QAccessibleTableModelChangeEvent reset(iface, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&reset);
      }
      Notify(board_, QAccessible::ObjectReorder);
    } else {
      // The shape is unchanged in this branch, so both lists of names have the same length and one
      // index serves both.
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == seen_names_[i]) continue;
        seen_names_[i] = names[i];
        // The list of cells may be empty or hold zeros; a cell nobody has asked for needs no
        // event.
        if (i < cells_.size() && cells_[i] != 0) {
          Notify(QAccessible::accessibleInterface(cells_[i]), QAccessible::NameChanged);
        }
      }
    }
    // The description is the board's accessible name, hence the name event. It is checked apart
    // from the shape because it can change with or without it.
    if (description != seen_description_) {
      seen_description_ = description;
      Notify(board_, QAccessible::NameChanged);
    }
  }

  qt::CanvasLabel* board_;
  BoardReading reading_;
  // Row by row, as Cell numbers them, with 0 for a cell not yet made; mutable because the const
  // Cell fills it on demand.
  mutable std::vector<QAccessible::Id> cells_;
  // These starting values describe a board out of play, so a first paint out of play reports no
  // change of shape.
  bool seen_playing_ = false;
  int seen_columns_ = 0;
  int seen_rows_ = 0;
  std::vector<QString> seen_names_;
  QString seen_description_;
};

// Null when ReadBoardAloud has not been called for this board.
BoardReader* ReaderOf(const QWidget* board) { return HelperOf<BoardReader>(*board); }

// One cell of the field: named by its tile's number or as free; a tile's press action
// presses it as the mouse does.
class CellAccessible : public QAccessibleInterface,
                       public QAccessibleTableCellInterface,
                       public QAccessibleActionInterface {
 public:
  CellAccessible(qt::CanvasLabel* board, int column, int row)
      : board_(board), column_(column), row_(row) {}

  bool isValid() const override {
    // The position is checked against the field as it is now: a listener may still hold a cell of
    // column 3 when the field has shrunk to three columns.
    const BoardReader* reader = board_ != nullptr ? ReaderOf(board_) : nullptr;
    return reader != nullptr && column_ < reader->Columns() && row_ < reader->Rows();
  }
  // A cell is a painted part of the board with no object of its own, so its window has to be found
  // through the board.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    return board_ != nullptr ? board_->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(board_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !isValid()) return {};
    return ReaderOf(board_)->CellName(column_, row_);
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (board_ == nullptr) return {};
    const int side = ReaderOf(board_)->Reading().cell_side;
    // With a side of 40, column 2 and row 1 start at (80, 40) on the board, which is then mapped
    // to the screen.
    return QRect(board_->mapToGlobal(QPoint(column_ * side, row_ * side)), QSize(side, side));
  }
  QAccessible::Role role() const override { return QAccessible::Cell; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (board_ == nullptr || !board_->isVisible()) s.invisible = true;
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    // The cell has three bases, so each interface is cast to its own type before it becomes an
    // untyped pointer.
    if (t == QAccessible::TableCellInterface) {
      return static_cast<QAccessibleTableCellInterface*>(this);
    }
    if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  bool isSelected() const override { return false; }
  QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return column_; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

  QStringList actionNames() const override {
    // The reading decides which cells can be pressed; the others offer no action.
    if (!isValid() || !ReaderOf(board_)->Reading().pressable(column_, row_)) return {};
    return {pressAction()};
  }
  void doAction(const QString& name) override {
    if (name != pressAction() || !isValid()) return;
    // A press reaches the board only where a mouse press could: not while a modal
    // window holds the program.
    QWidget* modal = QApplication::activeModalWidget();
    // The board's own window may itself be the modal one, and then the press goes through.
    if (modal != nullptr && modal != board_->window()) return;
    // While the program waits for another program, a press waits its turn as a click does.
    if (OutsideWait::Active()) {
      // The waiting press carries copies of the board pointer and the position instead of this
      // cell, which a change of shape may delete meanwhile. The copied QPointer turns null if the
      // board is destroyed.
      AfterOutsideWait(board_, [board = board_, column = column_, row = row_] {
        if (board != nullptr) Press(*board, column, row);
      });
      return;
    }
    Press(*board_, column_, row_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  static void Press(qt::CanvasLabel& board, int column, int row) {
    // Everything is checked afresh, because the field may have changed between the request and a
    // press that had to wait. The method is static so that such a press needs no living cell.
    const BoardReader* reader = ReaderOf(&board);
    if (reader == nullptr || column >= reader->Columns() || row >= reader->Rows()) return;
    if (!reader->Reading().pressable(column, row)) return;
    Guarded([&] { reader->Reading().press(column, row); });
  }

  QPointer<qt::CanvasLabel> board_;
  int column_;
  int row_;
};

QAccessibleInterface* BoardReader::Cell(int index) const {
  const int columns = Columns();
  // Out of play there are no columns; leaving here also keeps the division below from dividing by
  // zero.
  if (index < 0 || columns == 0 || index >= columns * Rows()) return nullptr;
  if (cells_.size() < static_cast<std::size_t>(columns * Rows())) {
    cells_.resize(static_cast<std::size_t>(columns * Rows()), 0);
  }
  QAccessible::Id& id = cells_[static_cast<std::size_t>(index)];
  if (id == 0) {
    // In a field of four columns index 6 is column 2, row 1. Registering hands the cell to Qt, and
    // the list keeps the id by which DropCells removes it.
    id = QAccessible::registerAccessibleInterface(
        new CellAccessible(board_, index % columns, index / columns));
  }
  return QAccessible::accessibleInterface(id);
}

// The board area: in play a table of the field's cells, row by row; otherwise a text that
// says what the panel beside it says.
class BoardAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit BoardAccessible(qt::CanvasLabel* board) : QAccessibleWidget(board, QAccessible::Table) {}

  // Used without a null check throughout this class, since Describe creates it only for a board
  // that has a reader.
  BoardReader* Reader() const { return ReaderOf(widget()); }

  QAccessible::Role role() const override {
    // The role follows the game, so it is worked out on each request instead of being fixed at
    // construction.
    return Reader()->Playing() ? QAccessible::Table : QAccessible::StaticText;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return Reader()->Description();
    return QAccessibleWidget::text(t);
  }
  // Zero out of play, when both counts are zero.
  int childCount() const override { return Reader()->Columns() * Reader()->Rows(); }
  QAccessibleInterface* child(int index) const override { return Reader()->Cell(index); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return Reader()->IndexOf(child);
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // The point is in screen coordinates, as are the cells' rectangles. The search makes the cells
    // it passes if they do not exist yet.
    for (int i = 0; i < childCount(); ++i) {
      QAccessibleInterface* cell = child(i);
      if (cell != nullptr && cell->rect().contains(x, y)) return cell;
    }
    return nullptr;
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    // Out of play no table is offered, in step with the role of a plain text.
    if (t == QAccessible::TableInterface && Reader()->Playing()) {
      return static_cast<QAccessibleTableInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(t);
  }

  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  // Qt names the row first, while the reading takes the column first. Row 2, column 1 of four
  // columns is index 9.
  QAccessibleInterface* cellAt(int row, int column) const override {
    const int columns = Reader()->Columns();
    if (column < 0 || column >= columns || row < 0 || row >= Reader()->Rows()) return nullptr;
    return Reader()->Cell(row * columns + column);
  }
  // The field has no selection, so the selection queries below answer empty and requests to select
  // are refused.
  int selectedCellCount() const override { return 0; }
  QList<QAccessibleInterface*> selectedCells() const override { return {}; }
  QString columnDescription(int) const override { return {}; }
  QString rowDescription(int) const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return 0; }
  int columnCount() const override { return Reader()->Columns(); }
  int rowCount() const override { return Reader()->Rows(); }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override { return {}; }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int) const override { return false; }
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  // Nothing to update here: TellChanges drops the cells itself before it sends the event.
  void modelChange(QAccessibleTableModelChangeEvent*) override {}
};

// The application, by the program's name, with the windows it shows: a window built for
// one asking (the name prompt, an alert) stays hidden once answered, and is not heard of.
class ProgramAccessible : public QAccessibleApplication {
 public:
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return QString::fromUtf8(Application::kProgramName);
    return QAccessibleApplication::text(t);
  }
  int childCount() const override { return static_cast<int>(Shown().size()); }
  QAccessibleInterface* child(int index) const override {
    // The list is built anew on each call, so an index holds only as long as the same windows are
    // shown.
    const std::vector<QAccessibleInterface*> shown = Shown();
    return index >= 0 && index < static_cast<int>(shown.size())
               ? shown[static_cast<std::size_t>(index)]
               : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const std::vector<QAccessibleInterface*> shown = Shown();
    const auto at = std::find(shown.begin(), shown.end(), child);
    return at == shown.end() ? -1 : static_cast<int>(at - shown.begin());
  }

 private:
  static std::vector<QAccessibleInterface*> Shown() {
    std::vector<QAccessibleInterface*> shown;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (!window->isVisible() || window->type() == Qt::Popup || window->type() == Qt::Desktop) {
        continue;
      }
      QAccessibleInterface* root = window->accessibleRoot();
      // A window may have no accessible root, or one whose object is gone; both are left out, so
      // the count and the indexes cover usable entries.
      if (root != nullptr && root->object() != nullptr) shown.push_back(root);
    }
    return shown;
  }
};

QAccessibleInterface* Describe(const QString& key, QObject* object) {
  // The key is the class name from Qt's meta-object, namespaces included, and it is what justifies
  // the static casts; renaming one of these classes means changing its key here.
  if (key == QLatin1String("platform::qt::Form"))
    return new FormAccessible(static_cast<qt::Form*>(object));
  // For a derived class without a key of its own, such as ColumnLabel, Qt asks again with the base
  // class's name and arrives here.
  if (key == QLatin1String("platform::qt::Label")) {
    return new LabelAccessible(static_cast<qt::Label*>(object));
  }
  if (key == QLatin1String("platform::qt::UpDown")) {
    return new UpDownAccessible(static_cast<qt::UpDown*>(object));
  }
  if (key == QLatin1String("platform::qt::CanvasLabel")) {
    auto* board = static_cast<qt::CanvasLabel*>(object);
    // A canvas label without a reader is not a board, and null makes Qt continue with the base
    // class.
    if (ReaderOf(board) != nullptr) return new BoardAccessible(board);
    return nullptr;
  }
  if (key == QLatin1String("QApplication") && object == QCoreApplication::instance()) {
    return new ProgramAccessible;
  }
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  // Later calls do nothing. The first belongs before any window is described, because Qt keeps the
  // interface it has once made for an object.
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(Describe);
}

// The role is read from the property on each request, so the mark also takes effect on a form
// already described.
void MarkAsAlert(Form& form) { FormWidget(&form)->setProperty(kAlertProperty, true); }

void ReadBoardAloud(CanvasLabel& board, BoardReading reading) {
  auto& shown = ImplOf<qt::CanvasLabel>(board);
  // The old reader goes first, taking its cells with it, since ReaderOf returns the first one
  // found among the children. Deleting null on the first call does nothing, and the board owns the
  // new reader.
  delete ReaderOf(&shown);
  new BoardReader(&shown, std::move(reading));
}

}  // namespace platform
