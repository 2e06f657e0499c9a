#include "widgets/form.h"

#include "widgets/qtwidgets.h"

#include <QAction>
#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "widgets/altkey.h"
#include "widgets/application.h"
#include "widgets/controls.h"
#include "widgets/errorreport.h"
#include "widgets/fonts.h"
#include "widgets/keys.h"
#include "widgets/menu.h"
#include "widgets/modalloops.h"
#include "widgets/outsidewait.h"
#include "widgets/qtext.h"
#include "widgets/qtkeys.h"

namespace platform {
namespace {

// Classic Windows frame: 4-pixel sizing border, 3-pixel dialog border, 19-pixel
// caption, 19-pixel menu bar.
constexpr int kSizingBorder = 4;
constexpr int kDialogBorder = 3;
constexpr int kCaption = 19;
constexpr int kMenu = 19;

// The enabled item with this shortcut in the menu or any of its submenus.
QAction* ItemWithShortcut(const QList<QAction*>& items, const QKeySequence& shortcut) {
  for (QAction* item : items) {
    if (item->menu() != nullptr) {
      if (QAction* found = ItemWithShortcut(item->menu()->actions(), shortcut)) return found;
    } else if (item->isEnabled() && item->shortcut() == shortcut) {
      return item;
    }
  }
  return nullptr;
}

}  // namespace

FrameMetrics FrameOf(BorderStyle style, bool has_menu) {
  FrameMetrics f;
  int border = style == BorderStyle::Sizeable ? kSizingBorder
               : style == BorderStyle::Dialog ? kDialogBorder
                                              : 0;
  if (style == BorderStyle::None) return f;
  f.left = f.right = f.bottom = border;
  f.top = border + kCaption + (has_menu ? kMenu : 0);
  return f;
}

qt::Form::Form(platform::Form& owner, BorderStyle style)
    : QWidget(nullptr), facade(owner), style_(style) {
  switch (style) {
    case BorderStyle::Sizeable:
      setWindowFlags(Qt::Window);
      break;
    case BorderStyle::Dialog:
      setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
      break;
    case BorderStyle::None:
      setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
      break;
  }
  setFont(QtFont(SansSerif(PointsToPixels(8))));
  setFocusPolicy(Qt::StrongFocus);
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("client"));
  client_->setAutoFillBackground(true);
  client_->setFocusPolicy(Qt::NoFocus);
  setWindowTitle(QString());
  WatchAltKey();
}

qt::Form::~Form() = default;

void qt::Form::SetClientSize(int width, int height) {
  int menu_height = menu_ != nullptr ? menu_->sizeHint().height() : 0;
  client_->resize(width, height);
  resize(width, height + menu_height);
  if (style_ != BorderStyle::Sizeable) setFixedSize(width, height + menu_height);
  LayoutChildren();
}

void qt::Form::SetOuterSize(int width, int height) {
  FrameMetrics f = FrameOf(style_, menu_ != nullptr);
  SetClientSize(width - f.left - f.right, height - f.top - f.bottom);
}

int qt::Form::ClientWidth() const { return client_->width(); }
int qt::Form::ClientHeight() const { return client_->height(); }

int qt::Form::OuterWidth() const {
  FrameMetrics f = FrameOf(style_, menu_ != nullptr);
  return ClientWidth() + f.left + f.right;
}

int qt::Form::OuterHeight() const {
  FrameMetrics f = FrameOf(style_, menu_ != nullptr);
  return ClientHeight() + f.top + f.bottom;
}

void qt::Form::SetCaption(const Text& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  setWindowTitle(ShownTitle());
}

QString qt::Form::ShownTitle() const {
  // Wayland has no splash windows: a splash is an ordinary window there, and task lists
  // that read the compositor's windows would show its caption, which nobody is meant to
  // see. It goes by the program's name instead.
  if (splash_ && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    return QString::fromUtf8(Application::kProgramName);
  }
  return ToQString(caption_);
}

void qt::Form::SetColor(Color colour) {
  QPalette p = client_->palette();
  p.setColor(QPalette::Window, QColor::fromRgb(colour));
  client_->setPalette(p);
}

void qt::Form::SetMenuBar(QMenuBar* menu) {
  int width = ClientWidth();
  int height = ClientHeight();
  menu_ = menu;
  menu_->setParent(this);
  menu_->setNativeMenuBar(false);
  SetClientSize(width, height);
}

void qt::Form::SetScreenCentred(bool on) {
  centred_ = on;
  if (on) CentreNow();
}

void qt::Form::CentreNow() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->geometry();
  // The frame the window manager puts around it, once known, else the classic one.
  const int width = std::max(OuterWidth(), frameGeometry().width());
  const int height = std::max(OuterHeight(), frameGeometry().height());
  QPoint place(area.x() + (width > area.width() ? 0 : (area.width() - width) / 2),
               area.y() + (height > area.height() ? 0 : (area.height() - height) / 2));
  // A window larger than what panels leave free keeps its title bar and its top left
  // corner there, within reach; one that fits is centred on the whole screen.
  const QRect free = screen->availableGeometry();
  if (width > free.width() || height > free.height()) {
    place.setX(std::clamp(place.x(), free.left(), std::max(free.left(), free.right() + 1 - width)));
    place.setY(std::clamp(place.y(), free.top(), std::max(free.top(), free.bottom() + 1 - height)));
  }
  move(place);
}

void qt::Form::ReleaseScreenCopy() {
  if (isVisible()) return;
  if (QBackingStore* store = backingStore()) store->resize(QSize(1, 1));
}

void qt::Form::MakeSplash() {
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
  splash_ = true;
  setWindowTitle(ShownTitle());
}

void qt::Form::TakeMainFormAsOwner() {
  QWidget* main = Native::WidgetOf(Application::Instance().MainForm());
  if (main == nullptr || main == this || !main->isVisible() || main->windowHandle() == nullptr) {
    return;
  }
  // A window the desktop keeps above its owner and groups with it. On X11 only dialogs
  // get WM_TRANSIENT_FOR, so a sizeable form becomes a dialog that keeps its frame, its
  // system menu and its minimise and maximise boxes.
  if (style_ == BorderStyle::Sizeable && windowType() != Qt::Dialog) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
  }
  winId();  // the native window, which carries the owner
  windowHandle()->setTransientParent(main->windowHandle());
}

void qt::Form::LayoutChildren() {
  int menu_height = 0;
  if (menu_ != nullptr) {
    menu_height = menu_->sizeHint().height();
    menu_->setGeometry(0, 0, width(), menu_height);
  }
  client_->setGeometry(0, menu_height, width(), height() - menu_height);
}

void qt::Form::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutChildren();
}

void qt::Form::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (centred_ && !event->spontaneous()) CentreNow();
}

int qt::Form::ShowModal() {
  Application& app = Application::Instance();
  modal_result = kNoModalResult;
  close_requested_ = false;
  if (app.Terminated()) {
    // The program is ending: the window closes at once, as if cancelled.
    modal_result = IDCANCEL;
    return modal_result;
  }
  // The window that was active gets the activation back when this one closes, as
  // the desktop does for an owner window (also where no window manager does it).
  QPointer<QWidget> previous = QApplication::activeWindow();
  TakeMainFormAsOwner();
  setWindowModality(Qt::ApplicationModal);
  show();
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) raise();
  activateWindow();

  QEventLoop loop;
  loop_ = &loop;
  OpenModalLoop(loop);
  if (!close_requested_ && !app.Terminated()) Port<ModalLoop>::Get().Run(facade, loop);
  CloseModalLoop(loop);
  loop_ = nullptr;
  if (modal_result == kNoModalResult) modal_result = IDCANCEL;
  FinishClose();
  setWindowModality(Qt::NonModal);
  if (previous != nullptr && previous->isVisible()) previous->activateWindow();
  return modal_result;
}

void qt::Form::Close() {
  if (loop_ != nullptr) {
    // Ends the nested loop once the running handler has returned.
    if (modal_result == kNoModalResult) modal_result = IDCANCEL;
    close_requested_ = true;
    loop_->exit(0);
    return;
  }
  if (close_requested_) return;  // already closing
  close_requested_ = true;
  FinishClose();
  close_requested_ = false;
  if (Application::Instance().MainForm() == &facade) Application::Instance().Terminate();
}

void qt::Form::FinishClose() {
  // The close handler may itself ask to close again; that request is already met.
  bool was = close_requested_;
  close_requested_ = true;
  if (on_close) {
    auto handler = on_close;
    Guarded(handler);
  }
  close_requested_ = was;
  hide();
}

QAction* qt::Form::AltF4Item() const {
  if (menu_ == nullptr) return nullptr;
  return ItemWithShortcut(menu_->actions(), QKeySequence(Qt::ALT | Qt::Key_F4));
}

void qt::Form::closeEvent(QCloseEvent* event) {
  event->ignore();
  // An ending program, or a window already closed, takes the request as it is.
  const bool open = isVisible() && !Application::Instance().Terminated();
  // While a modal window holds the program, the windows under it refuse the request, on
  // every platform as on X11, where Qt refuses it itself (a task list's close, or a Wayland
  // compositor's Alt+F4, reaches them all the same).
  const QWidget* modal = QApplication::activeModalWidget();
  if (open && modal != nullptr && modal != this) return;
  const bool alt_held = open && AltHeldForClose();
  if (alt_held) UseAltPress();
  QPointer<QAction> alt_f4 = alt_held ? AltF4Item() : nullptr;
  auto close = [this, alt_f4] {
    if (alt_f4 != nullptr) {
      // The window manager's Alt+F4: the key's own command, which closes the form itself.
      alt_f4->trigger();
      return;
    }
    Guarded([this] { Close(); });
  };
  // Asked while the program waits for another program: carried out once it is done, if
  // the window is still open then.
  if (OutsideWait::Active()) {
    AfterOutsideWait(this, [this, close] {
      if (isVisible()) close();
    });
    return;
  }
  close();
}

void qt::Form::keyPressEvent(QKeyEvent* event) {
  bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
  if (tab && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    QWidget::keyPressEvent(event);
    return;
  }
  bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && default_button_ != nullptr && default_button_->isVisible() &&
      default_button_->isEnabled()) {
    default_button_->click();
    return;
  }
  if (!on_key_down) {
    // Alt+F4 asks a window to close, as its close box does, also where no window
    // manager turns it into a close request.
    if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) {
      Guarded([this] { Close(); });
      return;
    }
    QWidget::keyPressEvent(event);
    return;
  }
  int key = VirtualKeyOf(*event);
  unsigned shift = ShiftOf(event->modifiers());
  auto handler = on_key_down;
  Guarded([&] { handler(key, shift); });
}

// ---- The form as the program sees it

Form::Form(BorderStyle style)
    : Control(Native::For(new qt::Form(*this, style))),
      on_close(Impl().on_close),
      on_key_down(Impl().on_key_down) {
  client_ = new Control(Native::For(Impl().Client()));
}

Form::~Form() = default;

QWidget* FormWidget(const Form* form) { return Native::WidgetOf(form); }

qt::Form& Form::Impl() const { return ImplOf<qt::Form>(*this); }

void Form::SetOuterSize(int width, int height) { Impl().SetOuterSize(width, height); }
void Form::SetClientSize(int width, int height) { Impl().SetClientSize(width, height); }
int Form::OuterWidth() const { return Impl().OuterWidth(); }
int Form::OuterHeight() const { return Impl().OuterHeight(); }
int Form::ClientWidth() const { return Impl().ClientWidth(); }
int Form::ClientHeight() const { return Impl().ClientHeight(); }
BorderStyle Form::Style() const { return Impl().Style(); }
void Form::SetCaption(const Text& caption) { Impl().SetCaption(caption); }
Text Form::Caption() const { return Impl().Caption(); }
void Form::SetColor(Color colour) { Impl().SetColor(colour); }

void Form::SetMenuBar(MainMenu* menu) {
  menu_ = menu;
  Impl().SetMenuBar(&ImplOf<qt::MainMenu>(*menu));
}

void Form::SetDefaultButton(Button* button) {
  default_button_ = button;
  Impl().SetDefaultButton(button != nullptr ? &ImplOf<qt::Button>(*button) : nullptr);
}

void Form::SetScreenCentred(bool on) { Impl().SetScreenCentred(on); }
void Form::MakeSplash() { Impl().MakeSplash(); }
int Form::ShowModal() { return Impl().ShowModal(); }
void Form::ReleaseScreenCopy() { Impl().ReleaseScreenCopy(); }
void Form::Close() { Impl().Close(); }
int Form::ModalResult() const { return Impl().modal_result; }
void Form::SetModalResult(int result) { Impl().modal_result = result; }
bool Form::Closing() const { return Impl().Closing(); }

}  // namespace platform
