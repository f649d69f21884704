#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace platform {

// A worker thread that is never killed. Stop(): the caller has already set
// its stop flag and woken the thread (socket shut down, quit posted); Stop
// waits up to the grace period for the thread to end and joins it. When the
// thread does not end in time it is detached and false is returned: the
// thread body must then touch only what it keeps alive itself (the state
// given to it through shared ownership).
class StoppableThread {
 public:
  StoppableThread() = default;
  ~StoppableThread();
  StoppableThread(const StoppableThread&) = delete;
  StoppableThread& operator=(const StoppableThread&) = delete;

  void Start(std::function<void()> body);
  bool Running() const;
  bool IsCurrentThread() const;
  // Waits for the end of the body, then joins. Returns false when it had to
  // detach. Called from the thread itself, it detaches at once.
  bool Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace platform
