/*
 * Tracks the event loops of open modal windows in one shared list, so that all can be told to stop
 * at once.
 */
#include "widgets/modalloops.h"

#include <QEventLoop>
#include <algorithm>
#include <vector>

namespace platform {

namespace {

std::vector<QEventLoop*>& OpenLoops() {
  static std::vector<QEventLoop*> loops;
  return loops;
}

class EventLoop : public ModalLoop {
 public:
  void Run(Form& /*form*/, QEventLoop& loop) override { loop.exec(); }
};

}  // namespace

template <>
ModalLoop& Port<ModalLoop>::Real() {
  static EventLoop loop;
  return loop;
}

void OpenModalLoop(QEventLoop& loop) { OpenLoops().push_back(&loop); }

void CloseModalLoop(QEventLoop& loop) {
  auto& loops = OpenLoops();
  loops.erase(std::remove(loops.begin(), loops.end(), &loop), loops.end());
}

void EndAllModalLoops() {
  // exit() only asks a loop to finish; the list is not changed here, and CloseModalLoop removes
  // the entry later.
  for (QEventLoop* loop : OpenLoops()) loop->exit(0);
}

}  // namespace platform
