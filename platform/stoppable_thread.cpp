#include "platform/stoppable_thread.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace platform {

// Shared by the owner and the thread, so a detached thread still has it.
struct StoppableThread::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool launched = false;  // the owner has stored the std::thread
  bool finished = false;  // the body has returned
  std::thread::id id;
};

namespace {

// Marks the body as finished however it leaves.
class FinishedMark {
 public:
  explicit FinishedMark(std::mutex& mutex, std::condition_variable& changed, bool& finished)
      : mutex_(mutex), changed_(changed), finished_(finished) {}
  ~FinishedMark() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    changed_.notify_all();
  }
  FinishedMark(const FinishedMark&) = delete;
  FinishedMark& operator=(const FinishedMark&) = delete;

 private:
  std::mutex& mutex_;
  std::condition_variable& changed_;
  bool& finished_;
};

}  // namespace

StoppableThread::~StoppableThread() {
  if (thread_.joinable()) Stop();
}

// Starting again stops the previous thread first (with the default grace).
void StoppableThread::Start(std::function<void()> body) {
  if (thread_.joinable()) Stop();
  auto state = std::make_shared<State>();
  state_ = state;
  thread_ = std::thread([state, body = std::move(body)] {
    {
      // The body may call Stop() on its own thread: wait until thread_
      // holds this thread before it runs.
      std::unique_lock lock(state->mutex);
      state->id = std::this_thread::get_id();
      state->changed.wait(lock, [&] { return state->launched; });
    }
    FinishedMark mark(state->mutex, state->changed, state->finished);
    body();
  });
  {
    std::lock_guard lock(state->mutex);
    state->launched = true;
  }
  state->changed.notify_all();
}

// True from Start() until the body returns or the thread is detached.
bool StoppableThread::Running() const {
  if (!thread_.joinable()) return false;
  std::lock_guard lock(state_->mutex);
  return !state_->finished;
}

bool StoppableThread::IsCurrentThread() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return state_->id == std::this_thread::get_id();
}

bool StoppableThread::Stop(std::chrono::milliseconds grace) {
  if (!thread_.joinable()) return true;
  // A thread cannot join itself; it ends on its own once its body returns.
  if (IsCurrentThread()) {
    thread_.detach();
    return false;
  }
  bool finished;
  {
    std::unique_lock lock(state_->mutex);
    finished = state_->changed.wait_for(lock, grace, [this] { return state_->finished; });
  }
  if (!finished) {
    thread_.detach();
    return false;
  }
  thread_.join();
  return true;
}

}  // namespace platform
