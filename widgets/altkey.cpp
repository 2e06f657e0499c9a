#include "widgets/altkey.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

class RealKeyboardState : public KeyboardState {
 public:
  std::optional<bool> AltDownNow() override {
    // X11 answers from the server's state at this moment; Wayland from the modifiers the
    // compositor last sent. Other platforms have no keyboard of their own to ask.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("wayland")) {
      return std::nullopt;
    }
    return (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) != 0;
  }
  std::chrono::milliseconds GraceAfterAltRelease() override {
    return std::chrono::milliseconds(500);
  }
};

// Alt as the program's windows have seen it.
struct AltState {
  bool down = false;
  // The press has been taken by a close request: its release arms nothing.
  bool used = false;
  std::optional<Clock::time_point> released;
};
AltState alt;

void Forget() { alt = AltState{}; }

bool IsPopup(const QWindow* window) { return window != nullptr && window->type() == Qt::Popup; }

class AltWatcher : public QObject {
 public:
  explicit AltWatcher(QCoreApplication* app) : QObject(app) {
    app->installEventFilter(this);
    if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
      // The keyboard went to another window, of this program or another: a release may go
      // where it is not seen. Menus and popups open over a window are part of it.
      connect(gui, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
        const bool popups = IsPopup(now) || IsPopup(focus_);
        focus_ = now;
        if (!popups) Forget();
      });
      focus_ = QGuiApplication::focusWindow();
    }
  }

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        return KeyPress(static_cast<QKeyEvent&>(*event));
      case QEvent::KeyRelease:
        KeyRelease(static_cast<QKeyEvent&>(*event));
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
        if (event->spontaneous()) Input(static_cast<QInputEvent&>(*event));
        break;
      default:
        break;
    }
    (void)target;
    return false;
  }

 private:
  static bool IsAlt(const QKeyEvent& event) { return event.key() == Qt::Key_Alt; }

  // An input event without Alt while Alt counts as down: its release went unseen (say,
  // to a window of another program that took the keyboard for a moment).
  static void Input(const QInputEvent& event) {
    if (alt.down && !(event.modifiers() & Qt::AltModifier)) {
      alt.down = false;
      alt.released.reset();
    }
  }

  static bool KeyPress(QKeyEvent& event) {
    if (IsAlt(event)) {
      // A repeat of a press keeps what the press was used for.
      if (!event.isAutoRepeat()) alt.used = false;
      alt.down = true;
      alt.released.reset();
      return false;
    }
    if (event.spontaneous()) Input(event);
    // Alt+F4 while a menu or popup has the keyboard: no window manager saw the key, so
    // the program passes it on as the window manager would, as a close request for the
    // window under the popup, which reads it as Alt+F4.
    if (event.key() == Qt::Key_F4 && (event.modifiers() & Qt::AltModifier) &&
        QApplication::activePopupWidget() != nullptr) {
      QPointer<QWidget> under = QApplication::activeWindow();
      while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!popup->close()) break;
      }
      if (under != nullptr && under->isVisible()) under->close();
      return true;
    }
    return false;
  }

  static void KeyRelease(QKeyEvent& event) {
    if (!IsAlt(event)) {
      if (event.spontaneous()) Input(event);
      return;
    }
    if (event.isAutoRepeat() || !alt.down) return;
    alt.down = false;
    if (!alt.used) alt.released = Clock::now();
  }

  QPointer<QWindow> focus_;
};

QPointer<AltWatcher> watcher;

}  // namespace

template <>
KeyboardState& Port<KeyboardState>::Real() {
  static RealKeyboardState state;
  return state;
}

void WatchAltKey() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || (watcher != nullptr && watcher->parent() == app)) return;
  Forget();
  watcher = new AltWatcher(app);
}

bool AltHeldForClose() {
  KeyboardState& keyboard = Port<KeyboardState>::Get();
  if (keyboard.AltDownNow().value_or(false)) return true;
  if (alt.used) return false;
  if (alt.down) return true;
  return alt.released && Clock::now() - *alt.released < keyboard.GraceAfterAltRelease();
}

void UseAltPress() {
  alt.used = true;
  alt.released.reset();
}

}  // namespace platform
