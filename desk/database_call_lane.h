#pragma once
// The calls on one database connection as the UI thread makes them. The
// connection has a thread of its own that runs every call on it, one at a
// time and in the order they were asked for; the UI thread's event loop
// goes on while it waits for its call (user input held back). A call asked
// for while another is under way (by a timer, or by an event handled
// meanwhile) thus waits for that one to end: the connection, and the
// record that holds it, are only ever used by the lane's thread.
#include <QEvent>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "platform/message_thread.h"

class QEventLoop;

namespace desk {

class DatabaseCallLane {
 public:
  DatabaseCallLane() = default;
  ~DatabaseCallLane();
  DatabaseCallLane(const DatabaseCallLane&) = delete;
  DatabaseCallLane& operator=(const DatabaseCallLane&) = delete;

  // A call has been asked for and has not ended yet. UI thread only.
  bool Busy() const { return completed_.load() < asked_; }
  // Runs `call` on the lane's thread after the calls asked for before it
  // and gives its result once it has ended. UI thread only.
  int Run(const std::function<int()>& call);

 private:
  struct Call {
    std::uint64_t number = 0;
    const std::function<int()>* call = nullptr;
    int result = 0;
  };
  void Serve();
  // Runs the event loop until the call with this number has ended.
  void WaitFor(std::uint64_t number);
  void WakeWaiters();

  // Where the lane's thread posts its wake-up: a bare event of Qt's own
  // making, so that the lane's thread writes nothing the UI thread reads
  // but the completed count (a functor queued from the lane's thread would
  // be memory it wrote and the UI thread read, ordered only by Qt's own
  // event queue lock).
  class WakeTarget : public QObject {
   public:
    explicit WakeTarget(DatabaseCallLane& lane) : lane_(lane) {}
    static QEvent::Type WakeType();
    bool event(QEvent* event) override;

   private:
    DatabaseCallLane& lane_;
  };

  platform::MessageQueue calls_;
  std::thread thread_;       // started with the first call
  std::uint64_t asked_ = 0;  // UI thread only
  std::atomic<std::uint64_t> completed_{0};
  std::vector<QEventLoop*> waiters_;  // UI thread only
  WakeTarget wakeTarget_{*this};
};

}  // namespace desk
