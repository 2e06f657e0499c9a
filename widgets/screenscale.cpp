#include "widgets/screenscale.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace platform {
namespace {

class ScaleFollower : public QObject {
 public:
  explicit ScaleFollower(QObject* parent) : QObject(parent) {
    for (QScreen* screen : QGuiApplication::screens()) Watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, &ScaleFollower::Watch);
    // A check put off while a modal window or a menu was open is made once it has closed.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
      if (pending_) Check();
    });
  }

 private:
  void Watch(QScreen* screen) {
    // A new scale comes with a new logical size and new dots per inch.
    const auto check = [this] { QTimer::singleShot(0, this, [this] { Check(); }); };
    connect(screen, &QScreen::geometryChanged, this, check);
    connect(screen, &QScreen::physicalDotsPerInchChanged, this, check);
  }

  void Check() {
    pending_ = false;
    if (QApplication::activeModalWidget() != nullptr ||
        QApplication::activePopupWidget() != nullptr) {
      pending_ = true;  // hiding a modal window or a menu would end it
      return;
    }
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* widget : windows) {
      QWindow* window = widget->windowHandle();
      if (!widget->isVisible() || window == nullptr || window->screen() == nullptr) continue;
      const qreal wanted = window->screen()->devicePixelRatio();
      if (window->devicePixelRatio() == wanted) continue;
      const QVariant tried = widget->property(kRenewedAt);
      if (tried.isValid() && tried.toDouble() == wanted) continue;  // once for each scale
      widget->setProperty(kRenewedAt, wanted);
      Renew(widget);
    }
  }

  // A new platform window, made at its screen's scale, for the same widget.
  static void Renew(QWidget* widget) {
    const bool active = widget->isActiveWindow();
    widget->hide();
    widget->windowHandle()->destroy();
    widget->show();
    if (active) widget->activateWindow();
  }

  // The screen's scale for which a window was last renewed.
  static constexpr char kRenewedAt[] = "renewedAtScale";
  bool pending_ = false;
};

}  // namespace

void FollowScreenScales() {
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
  static QPointer<ScaleFollower> follower;
  if (follower == nullptr) follower = new ScaleFollower(qApp);
}

}  // namespace platform
