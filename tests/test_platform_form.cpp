/*
 * Exercises modal dialogs, window sizes, key codes and the edit controls' context menus through
 * real Qt events. Most dialog tests build a Dialog, push a script and then call ShowModal, which
 * blocks, so whatever ends the dialog must be arranged beforehand. The script clicks, types or
 * closes the form while it is shown, and the checks on the modal result and the close counter
 * follow once ShowModal has returned.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <vector>

#include "support/fresh_application.h"
#include "support/modal_scripts.h"
#include "widgets/application.h"
#include "widgets/controls.h"
#include "widgets/edits.h"
#include "widgets/form.h"
#include "widgets/maskedit.h"
#include "widgets/qtaccess.h"
#include "widgets/timer.h"

using platform::Form;

namespace {

// A dialog with one button whose handler is set by each test.
struct Dialog {
  // Declared before the button, whose initialiser calls form.Client(); members are initialised in
  // this order.
  Form form{platform::BorderStyle::Dialog};
  platform::Button* button = new platform::Button(form.Client());
  int closes = 0;
  Dialog() {
    form.SetOuterSize(300, 200);
    // The handler captures this, so a Dialog must stay where it was constructed. Tests that assign
    // their own on_close lose this count unless they increment closes themselves.
    form.on_close = [this] { ++closes; };
  }
};

}  // namespace

TEST(Form, CloseRequestTakesEffectAfterTheHandlerReturns) {
  Dialog d;
  std::vector<std::string> order;
  d.button->on_click = [&] {
    // Close only records a request: the form is still visible on the next line, and on_close runs
    // after this click handler has returned.
    d.form.Close();
    order.push_back(platform::QtOf(d.form)->isVisible() ? "visible after close request" : "hidden");
  };
  d.form.on_close = [&] { order.push_back("close handler"); };
  testsupport::PushModalScript(
      [&](Form&) { QTest::mouseClick(platform::QtOf(d.button), Qt::LeftButton); });
  EXPECT_EQ(d.form.ShowModal(), platform::IDCANCEL);
  EXPECT_EQ(order, (std::vector<std::string>{"visible after close request", "close handler"}));
  EXPECT_FALSE(platform::QtOf(d.form)->isVisible());
}

TEST(Form, DetachedCloseHandlerDoesNotRun) {
  Dialog d;
  d.button->on_click = [&] {
    d.form.Close();
    // Set after Close, this result replaces the IDCANCEL that a plain close request gives.
    d.form.SetModalResult(platform::IDYES);
    // The request is still pending here, so clearing the handler now is early enough to keep
    // closes at 0.
    d.form.on_close = nullptr;
  };
  testsupport::PushModalScript(
      [&](Form&) { QTest::mouseClick(platform::QtOf(d.button), Qt::LeftButton); });
  EXPECT_EQ(d.form.ShowModal(), platform::IDYES);
  EXPECT_EQ(d.closes, 0);
}

TEST(Form, CloseHandlerThatClosesAgainRunsOnce) {
  Dialog d;
  d.form.on_close = [&] {
    ++d.closes;
    // Closing from inside the close handler must not call the handler again, or this would
    // recurse.
    d.form.Close();
  };
  testsupport::PushModalScript([&](Form& f) { f.Close(); });
  d.form.ShowModal();
  EXPECT_EQ(d.closes, 1);
}

TEST(Form, TitleBarCloseIsACloseRequest) {
  Dialog d;
  testsupport::PushModalScript([&](Form& f) { platform::QtOf(f)->close(); });
  EXPECT_EQ(d.form.ShowModal(), platform::IDCANCEL);
  EXPECT_EQ(d.closes, 1);
}

TEST(Form, AltF4IsACloseRequest) {
  Dialog d;
  testsupport::PushModalScript(
      [&](Form& f) { QTest::keyClick(platform::QtOf(&f), Qt::Key_F4, Qt::AltModifier); });
  EXPECT_EQ(d.form.ShowModal(), platform::IDCANCEL);
  EXPECT_EQ(d.closes, 1);
}

TEST(Form, EscapeDoesNotCloseAndEnterPressesTheDefaultButton) {
  Dialog d;
  int clicks = 0;
  d.button->on_click = [&] { ++clicks; };
  d.form.SetDefaultButton(d.button);
  testsupport::PushModalScript([&](Form& f) {
    QTest::keyClick(platform::QtOf(&f), Qt::Key_Escape);
    EXPECT_TRUE(platform::QtOf(f)->isVisible());
    QTest::keyClick(platform::QtOf(&f), Qt::Key_Return);
    // Neither key ends the dialog, and the button's handler only counts, so the script has to
    // close the form itself.
    f.Close();
  });
  d.form.ShowModal();
  EXPECT_EQ(clicks, 1);
}

TEST(Form, ShowModalAfterTerminateClosesAtOnce) {
  testsupport::FreshApplication app;
  Dialog d;
  app->Terminate();
  // No script is pushed: ShowModal has to return by itself because the application is already
  // terminated.
  EXPECT_EQ(d.form.ShowModal(), platform::IDCANCEL);
  EXPECT_FALSE(platform::QtOf(d.form)->isVisible());
}

TEST(Form, TimerKeepsFiringInsideANestedModalLoop) {
  ScopedOverride<platform::ModalLoop> real_loop(kRealService);
  Dialog d;
  platform::Timer timer(nullptr, 1, true);
  int ticks = 0;
  timer.on_timer = [&] {
    // The third tick ends the loop, and the exact count checked below also rules out a fourth tick
    // before ShowModal returns.
    if (++ticks == 3) d.form.Close();
  };
  // Safety net only: a broken loop fails instead of hanging the suite.
  QTimer::singleShot(10000, platform::QtOf(&d.form), [&] {
    ADD_FAILURE() << "modal loop did not end";
    d.form.Close();
  });
  d.form.ShowModal();
  EXPECT_EQ(ticks, 3);
}

TEST(Form, OuterSizeIsClientPlusClassicFrame) {
  Form main_window;
  main_window.SetMenuBar(new platform::MainMenu());
  main_window.SetOuterSize(835, 563);
  // With the menu bar the frame takes 835 - 827 = 8 across and 563 - 517 = 46 down; the dialog
  // below, without one, takes 280 - 274 = 6 and 132 - 107 = 25.
  EXPECT_EQ(main_window.ClientWidth(), 827);
  EXPECT_EQ(main_window.ClientHeight(), 517);
  EXPECT_EQ(main_window.OuterWidth(), 835);
  Form dialog(platform::BorderStyle::Dialog);
  dialog.SetOuterSize(280, 132);
  EXPECT_EQ(dialog.ClientWidth(), 274);
  EXPECT_EQ(dialog.ClientHeight(), 107);
}

TEST(Form, KeysArriveAsVirtualKeyCodesAndTabIsTaken) {
  Form f;
  f.SetOuterSize(400, 300);
  std::vector<std::pair<int, unsigned>> keys;
  f.on_key_down = [&](int key, unsigned shift) { keys.emplace_back(key, shift); };
  platform::QtOf(f)->show();
  QTest::keyClick(platform::QtOf(&f), Qt::Key_F2);
  QTest::keyClick(platform::QtOf(&f), Qt::Key_F2, Qt::ShiftModifier | Qt::ControlModifier);
  QTest::keyClick(platform::QtOf(&f), Qt::Key_Tab);
  QTest::keyClick(platform::QtOf(&f), Qt::Key_A);
  QTest::keyPress(platform::QtOf(&f), Qt::Key_Shift);
  // Modifier keys held for a chord arrive as key presses of their own first.
  using K = std::pair<int, unsigned>;
  // Five key calls give six entries: F2 one, the chord three, Tab none because the form takes it,
  // A one and Shift one. A letter arrives as its capital's code even without Shift, and a
  // modifier's own press already counts itself in the shift state.
  std::vector<K> expected{K{113, platform::ssNone},
                          K{16, platform::ssShift},
                          K{17, platform::ssShift | platform::ssCtrl},
                          K{113, platform::ssShift | platform::ssCtrl},
                          K{'A', platform::ssNone},
                          K{16, platform::ssShift}};
  EXPECT_EQ(keys, expected);
}

TEST(QtTexts, EditsAndTheMemoOfferTheirContextMenuInRussian) {
  Form form;
  auto* edit = new platform::Edit(form.Client());
  auto* mask_edit = new platform::MaskEdit(form.Client());
  auto* memo = new platform::Memo(form.Client());
  const std::pair<const char*, QMenu*> menus[] = {
      {"edit", platform::QtOf(edit)->createStandardContextMenu()},
      {"mask edit", platform::QtOf(mask_edit)->createStandardContextMenu()},
      {"memo", platform::QtOf(memo)->createStandardContextMenu()},
  };
  for (const auto& [what, menu] : menus) {
    SCOPED_TRACE(what);
    // The item's text, without the shortcut shown after a tab.
    EXPECT_EQ(menu->actions().first()->text().section(u'\t', 0, 0),
              QString::fromUtf8("&Отменить действие"));
    // createStandardContextMenu hands ownership to the caller, so each menu is deleted here.
    delete menu;
  }
}
