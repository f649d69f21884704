#pragma once
// The calls on one database connection as the UI thread makes them. The
// connection has a thread of its own that runs every call on it, one at a
// time and in the order they were asked for; the UI thread's event loop
// goes on while it waits for its call (user input held back). A call asked
// for while another is under way (by a timer, or by an event handled
// meanwhile) thus waits for that one to end: the connection, and the
// record that holds it, are only ever used by the lane's thread.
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

  platform::MessageQueue calls_;
  std::thread thread_;       // started with the first call
  std::uint64_t asked_ = 0;  // UI thread only
  std::atomic<std::uint64_t> completed_{0};
  std::vector<QEventLoop*> waiters_;  // UI thread only
  QObject wakeTarget_;                // the lane's thread posts the wake-up to it
};

}  // namespace desk
