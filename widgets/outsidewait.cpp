/*
 * Counts nested waits and holds back actions until the outermost one ends. AfterOutsideWait stores
 * an action with its context object; the last destructor posts them to the event loop.
 */
#include "widgets/outsidewait.h"

#include "widgets/qtwidgets.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct Kept {
  QPointer<QObject> context;
  std::function<void()> action;
};

int depth = 0;
std::vector<Kept>& KeptActions() {
  static std::vector<Kept> kept;
  return kept;
}

}  // namespace

OutsideWait::OutsideWait() { ++depth; }

OutsideWait::~OutsideWait() {
  if (--depth > 0) return;
  // The list is emptied before anything is posted, so no action is handed over twice.
  std::vector<Kept> kept = std::exchange(KeptActions(), {});
  for (Kept& k : kept) {
    // Queued, so the action runs after the destructor has returned; one whose context has been
    // destroyed is dropped.
    if (k.context) QMetaObject::invokeMethod(k.context, std::move(k.action), Qt::QueuedConnection);
  }
}

void OutsideWait::KeepWindowsAlive() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() != app->thread()) return;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                  QEventLoop::X11ExcludeTimers);
}

bool OutsideWait::Active() { return depth > 0; }

void AfterOutsideWait(QObject* context, std::function<void()> action) {
  KeptActions().push_back({context, std::move(action)});
}

}  // namespace platform
