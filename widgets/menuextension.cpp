#include "widgets/menuextension.h"
#include "widgets/menuextension_plugin.h"

#include <QEvent>
#include <QIconEngine>
#include <QMenuBar>
#include <QObject>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QtPlugin>

namespace platform {
namespace {

bool making_menu_bar = false;

// Where the common style keeps the extension button's pictures.
const char kExtensionPictures[] = ":/qt-project.org/styles/commonstyle/images/toolbar-ext";

// The stand-in: an icon that is not null and draws nothing.
class BlankIconEngine : public QIconEngine {
 public:
  QIconEngine* clone() const override { return new BlankIconEngine; }
  QString key() const override { return QStringLiteral("BlankIconEngine"); }
  void paint(QPainter*, const QRect&, QIcon::Mode, QIcon::State) override {}
  QPixmap pixmap(const QSize&, QIcon::Mode, QIcon::State) override { return QPixmap(); }
};

// Gives the button the style's icon as it is first shown, as the menu bar's extension asks
// for it when it is made.
class IconOnShow : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      auto* button = static_cast<QToolButton*>(watched);
      button->setIcon(button->style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton,
                                                    nullptr, button->parentWidget()));
      deleteLater();
    }
    return false;
  }
};

}  // namespace

QIconEngine* DeferredExtensionIconPlugin::create(const QString& file) {
  if (!making_menu_bar || !file.startsWith(QLatin1String(kExtensionPictures))) return nullptr;
  return new BlankIconEngine;
}

QWidget* BeginMenuBar(QWidget* parent) {
  making_menu_bar = true;
  return parent;
}

void EndMenuBar(QMenuBar& bar) {
  making_menu_bar = false;
  auto* button = bar.findChild<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
  if (button == nullptr) return;
  auto* filter = new IconOnShow(button);
  button->installEventFilter(filter);
}

}  // namespace platform

Q_IMPORT_PLUGIN(DeferredExtensionIconPlugin)
