/*
 * Keeps one QTimer per id, created on the first Start and kept after Stop for reuse, and reports
 * timeouts through Expired.
 */
#include "ui/window_timers.h"

#include <QTimer>

namespace platform::ui {

WindowTimers::WindowTimers(QObject* parent) : QObject(parent) {}

// Defined here because destroying the map needs the complete QTimer type.
WindowTimers::~WindowTimers() = default;

void WindowTimers::Start(int id, int periodMs) {
  std::unique_ptr<QTimer>& timer = timers_[id];
  // Connecting only on creation keeps a restarted timer from emitting Expired twice per timeout.
  if (!timer) {
    timer = std::make_unique<QTimer>();
    connect(timer.get(), &QTimer::timeout, this, [this, id] { emit Expired(id); });
  }
  timer->start(periodMs);
}

void WindowTimers::Stop(int id) {
  auto found = timers_.find(id);
  if (found != timers_.end()) found->second->stop();
}

void WindowTimers::StopAll() {
  for (auto& [id, timer] : timers_) timer->stop();
}

bool WindowTimers::IsRunning(int id) const {
  auto found = timers_.find(id);
  return found != timers_.end() && found->second->isActive();
}

int WindowTimers::PeriodMs(int id) const {
  return IsRunning(id) ? timers_.find(id)->second->interval() : -1;
}

}  // namespace platform::ui
