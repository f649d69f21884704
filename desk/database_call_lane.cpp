#include "desk/database_call_lane.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <any>

namespace desk {

DatabaseCallLane::~DatabaseCallLane() {
  calls_.Quit();
  if (thread_.joinable()) thread_.join();
}

int DatabaseCallLane::Run(const std::function<int()>& call) {
  if (!thread_.joinable()) thread_ = std::thread([this] { Serve(); });
  Call asked{++asked_, &call, 0};
  calls_.Post(platform::MessageQueue::kUserBase, &asked);
  WaitFor(asked.number);
  return asked.result;
}

void DatabaseCallLane::Serve() {
  while (std::optional<platform::ThreadMessage> message = calls_.Get()) {
    Call& call = *std::any_cast<Call*>(message->payload);
    call.result = (*call.call)();
    // From here on the call and its caller's frame may be gone.
    completed_ = call.number;
    completed_.notify_all();
    QCoreApplication::postEvent(&wakeTarget_, new QEvent(WakeTarget::WakeType()));
  }
}

void DatabaseCallLane::WaitFor(std::uint64_t number) {
  while (completed_.load() < number) {
    QEventLoop wait;
    waiters_.push_back(&wait);
    const int ended = completed_.load() < number ? wait.exec(QEventLoop::ExcludeUserInputEvents) : 0;
    std::erase(waiters_, &wait);
    // An application on its way out runs no event loop any more: the call
    // is waited for without one (the time-outs bound it).
    if (ended < 0) {
      for (std::uint64_t seen = completed_.load(); seen < number; seen = completed_.load()) completed_.wait(seen);
    }
  }
}

QEvent::Type DatabaseCallLane::WakeTarget::WakeType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

bool DatabaseCallLane::WakeTarget::event(QEvent* event) {
  if (event->type() != WakeType()) return QObject::event(event);
  lane_.WakeWaiters();
  return true;
}

void DatabaseCallLane::WakeWaiters() {
  // Every wait looks at its own call again; the innermost goes on first,
  // the ones below it once it is done.
  for (QEventLoop* wait : waiters_) wait->quit();
}

}  // namespace desk
