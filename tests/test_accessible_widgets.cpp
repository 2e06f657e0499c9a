// What the widget layer tells assistive technologies, read through Qt's accessibility
// interfaces as its bridge to the desktop reads them; the prompt's question under a dark
// palette; where a window larger than its screen is placed.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>
#include <cmath>
#include <map>
#include <type_traits>
#include <vector>

#include "dialogs/paramsdialog.h"
#include "game/gamestate.h"
#include "support/modal_scripts.h"
#include "support/pixels.h"
#include "utils/inputdialog.h"
#include "widgets/accessibility.h"
#include "widgets/application.h"
#include "widgets/canvaslabel.h"
#include "widgets/controls.h"
#include "widgets/edits.h"
#include "widgets/form.h"
#include "widgets/qtaccess.h"

using namespace platform::literals;

namespace {

using platform::Form;
using platform::Text;

QAccessibleInterface* Of(QObject* object) {
  platform::InstallAccessibility();
  return QAccessible::queryAccessibleInterface(object);
}
// A component's description: that of its Qt object.
template <class C>
requires std::is_base_of_v<platform::Component, C> QAccessibleInterface* Of(const C* component) {
  return Of(platform::QtOf(component));
}

template <class T>
QString NameOf(T* object) {
  return Of(object)->text(QAccessible::Name);
}

TEST(AccessibleLabel, ReadsItsTextLineByLine) {
  Form form(platform::BorderStyle::Dialog);
  auto* label = new platform::Label(form.Client());
  label->SetText("Количество свободных клеток: 1\n\rРазмер поля: 8*8"_ansi);
  EXPECT_EQ(Of(label)->role(), QAccessible::StaticText);
  EXPECT_EQ(NameOf(label), QString::fromUtf8("Количество свободных клеток: 1\nРазмер поля: 8*8"));
  label->SetText("Идет игра \"Игра в 63\""_ansi);
  EXPECT_EQ(NameOf(label), QString::fromUtf8("Идет игра \"Игра в 63\""));
}

// Each window's role and name, as task lists and screen readers know them.
TEST(AccessibleForm, RoleAndNameOfEachKind) {
  Form dialog(platform::BorderStyle::Dialog);
  dialog.SetCaption("Параметры"_ansi);
  EXPECT_EQ(Of(&dialog)->role(), QAccessible::Dialog);
  EXPECT_EQ(NameOf(&dialog), QString::fromUtf8("Параметры"));

  Form alert(platform::BorderStyle::Dialog);
  alert.SetCaption("Игра в "_ansi);
  platform::MarkAsAlert(alert);
  EXPECT_EQ(Of(&alert)->role(), QAccessible::AlertMessage);
  EXPECT_EQ(NameOf(&alert), QString::fromUtf8("Игра в "));

  Form splash(platform::BorderStyle::None);
  splash.SetCaption("Form4"_ansi);
  splash.MakeSplash();
  EXPECT_EQ(NameOf(&splash), QString::fromUtf8(platform::Application::kProgramName));

  EXPECT_EQ(NameOf(QCoreApplication::instance()),
            QString::fromUtf8(platform::Application::kProgramName));
}

// The parameters: each edit named by its column of the heading, each pair of arrows a spin
// button with the number, its minimum and its maximum, which a screen reader can set.
TEST(AccessibleParameters, EditsByTheirColumnsAndArrowsAsSpinButtons) {
  Unit1::ResetGameState();
  Unit1::SetParameters(1, 8, 8);
  Unit2::TForm2 form;
  Of(&form);
  const QString columns[] = {QString::fromUtf8("Количество свободных клеток:"),
                             QString::fromUtf8("Размер поля: Ширина:"),
                             QString::fromUtf8("Высота:")};
  platform::Edit* edits[] = {form.Edit1, form.Edit2, form.Edit3};
  platform::UpDown* arrows[] = {form.UpDown1, form.UpDown2, form.UpDown3};
  const int range[][2] = {{1, 3}, {3, 10}, {3, 10}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(NameOf(edits[i]), columns[i]);
    QAccessibleInterface* spin = Of(arrows[i]);
    EXPECT_EQ(spin->role(), QAccessible::SpinBox);
    EXPECT_EQ(spin->text(QAccessible::Name), columns[i]);
    QAccessibleValueInterface* value = spin->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), range[i][0]);
    EXPECT_EQ(value->maximumValue().toInt(), range[i][1]);
    EXPECT_EQ(value->currentValue().toInt(), i == 0 ? 1 : 8);
  }
  // Set beyond the maximum: the arrows stop there, and the edit shows it.
  Of(form.UpDown2)->valueInterface()->setCurrentValue(12);
  EXPECT_EQ(form.UpDown2->Position(), 10);
  EXPECT_EQ(form.Edit2->GetText(), "10"_ansi);
  // Labelled: the heading says it asks for the edits.
  const auto labelled = Of(form.Label3)->relations(QAccessible::Labelled);
  EXPECT_GE(labelled.size(), 3);
}

// The board area in play: a table of the field's cells row by row, named by the tiles'
// numbers or as free, a press offered on tiles only; the press done, with a modal window
// over the board, refused.
TEST(AccessibleBoard, ATableOfTheFieldWhosePressIsTheMouses) {
  Form window;
  auto* board = new platform::CanvasLabel(window.Client(), 150, 100);
  bool playing = false;
  std::vector<int> cells = {1, 2, 3, 4, 0, 5};  // 3 x 2, row by row
  std::vector<std::pair<int, int>> pressed;
  platform::ReadBoardAloud(
      *board,
      {.playing = [&] { return playing; },
       .columns = [] { return 3; },
       .rows = [] { return 2; },
       .cell_side = 50,
       .cell_name =
           [&](int c, int r) {
             const int v = cells[static_cast<std::size_t>(r * 3 + c)];
             return v > 0 ? platform::IntToStr(v) : "Свободная клетка"_ansi;
           },
       .pressable = [&](int c, int r) { return cells[static_cast<std::size_t>(r * 3 + c)] > 0; },
       .press = [&](int c, int r) { pressed.emplace_back(c, r); },
       .description = [&] { return playing ? "Идет игра"_ansi : "нажмите F2"_ansi; }});
  QAccessibleInterface* table = Of(board);
  EXPECT_EQ(table->role(), QAccessible::StaticText);
  EXPECT_EQ(table->text(QAccessible::Name), QString::fromUtf8("нажмите F2"));
  EXPECT_EQ(table->childCount(), 0);

  playing = true;
  EXPECT_EQ(table->role(), QAccessible::Table);
  ASSERT_NE(table->tableInterface(), nullptr);
  EXPECT_EQ(table->tableInterface()->rowCount(), 2);
  EXPECT_EQ(table->tableInterface()->columnCount(), 3);
  ASSERT_EQ(table->childCount(), 6);
  QStringList names;
  for (int i = 0; i < 6; ++i) names << table->child(i)->text(QAccessible::Name);
  EXPECT_EQ(names.join(','), QString::fromUtf8("1,2,3,4,Свободная клетка,5"));
  QAccessibleInterface* free_cell = table->tableInterface()->cellAt(1, 1);
  EXPECT_EQ(table->indexOfChild(free_cell), 4);
  EXPECT_EQ(free_cell->tableCellInterface()->rowIndex(), 1);
  EXPECT_EQ(free_cell->tableCellInterface()->columnIndex(), 1);
  EXPECT_TRUE(free_cell->actionInterface()->actionNames().isEmpty());

  QAccessibleInterface* tile = table->tableInterface()->cellAt(1, 2);  // "5"
  ASSERT_EQ(tile->actionInterface()->actionNames(),
            QStringList{QAccessibleActionInterface::pressAction()});
  tile->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(pressed, (std::vector<std::pair<int, int>>{{2, 1}}));

  // Under a modal window the board takes no press, as it takes no click.
  pressed.clear();
  testsupport::PushModalScript([&](Form& shown) {
    tile->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    shown.Close();
  });
  window.Show();
  Form modal(platform::BorderStyle::Dialog);
  modal.ShowModal();
  EXPECT_TRUE(pressed.empty());
}

// The most frequent colour of the picture and the one that stands out most from it.
std::pair<QRgb, QRgb> GroundAndInk(const QImage& image) {
  std::map<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y) | 0xFF000000];
  const QRgb ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                        return a.second < b.second;
                      })->first;
  QRgb ink = ground;
  for (const auto& entry : counts) {
    if (testsupport::Contrast(entry.first, ground) > testsupport::Contrast(ink, ground))
      ink = entry.first;
  }
  return {ground, ink};
}

// The prompt's question as drawn under the application's palette now, and as drawn in
// black.
std::pair<QImage, QImage> DrawnQuestion() {
  std::pair<QImage, QImage> drawn;
  testsupport::PushModalScript([&](Form& form) {
    form.Show();
    drawn.first =
        platform::QtOf(Utils::InputLabel)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    Utils::InputLabel->SetFontColor(platform::RGB(0, 0, 0));
    drawn.second =
        platform::QtOf(Utils::InputLabel)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    form.Close();
  });
  Utils::InputDialog("Ввод имени"_ansi, "В поле ввода введите Ваше имя:"_ansi, ">c"_ansi);
  return drawn;
}

// Under a dark Fusion palette the question is drawn in the palette's text colour, 4.5 : 1
// or better on the window; under the light one it is black, pixel for pixel as it was.
TEST(DarkPalette, ThePromptsQuestionFollowsTheTextColour) {
  const QPalette light = QApplication::palette();
  const auto [as_light, in_black] = DrawnQuestion();
  ASSERT_FALSE(as_light.isNull());
  EXPECT_EQ(as_light, in_black);

  const QString style = QApplication::style()->name();
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(50, 50, 50));
  dark.setColor(QPalette::WindowText, QColor(238, 238, 236));
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  dark.setColor(QPalette::Text, QColor(238, 238, 236));
  dark.setColor(QPalette::Button, QColor(60, 60, 60));
  dark.setColor(QPalette::ButtonText, QColor(238, 238, 236));
  QApplication::setPalette(dark);
  const auto [ground, ink] = GroundAndInk(DrawnQuestion().first);
  QApplication::setPalette(light);
  QApplication::setStyle(QStyleFactory::create(style));
  EXPECT_EQ(ground, qRgb(50, 50, 50));
  EXPECT_GE(testsupport::Contrast(ink, ground), 4.5) << std::hex << ink;
}

// A window larger than the screen keeps its top left corner on it; one that fits is
// centred.
TEST(Placement, ALargeWindowKeepsItsCornerOnTheScreenAndOneThatFitsIsCentred) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  Form large;
  large.SetOuterSize(screen.width() + 35, screen.height() - 37);
  large.SetScreenCentred(true);
  EXPECT_EQ(platform::QtOf(&large)->pos(), QPoint(screen.x(), screen.y() + 18));
  Form higher;
  higher.SetOuterSize(screen.width() / 2, screen.height() + 100);
  higher.SetScreenCentred(true);
  EXPECT_EQ(platform::QtOf(&higher)->pos().y(), screen.y());
  EXPECT_EQ(platform::QtOf(&higher)->pos().x(),
            screen.x() + (screen.width() - higher.OuterWidth()) / 2);
  Form small;
  small.SetOuterSize(400, 300);
  small.SetScreenCentred(true);
  EXPECT_EQ(platform::QtOf(&small)->pos(), QPoint(screen.x() + (screen.width() - 400) / 2,
                                                  screen.y() + (screen.height() - 300) / 2));
}

}  // namespace
