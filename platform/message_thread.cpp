#include "platform/message_thread.h"

#include <thread>
#include <utility>

namespace platform {

// Called with the lock held.
std::optional<ThreadMessage> MessageQueue::TakeFront() {
  if (messages_.empty()) return std::nullopt;
  ThreadMessage message = std::move(messages_.front());
  messages_.pop_front();
  // Stays true after Quit, so a later spin ends at once.
  readyToTake_.store(quit_ || !messages_.empty(), std::memory_order_relaxed);
  return message;
}

bool MessageQueue::Post(std::uint32_t id, std::any payload) {
  {
    std::lock_guard lock(mutex_);
    if (quit_) return false;
    messages_.push_back(ThreadMessage{id, std::move(payload)});
  }
  // Told after the lock is let go: a taker watching for it then finds the
  // lock free instead of sleeping on it, and this post needs no wake call.
  // A stale "ready" only sends the taker to Get(), which waits as usual.
  readyToTake_.store(true, std::memory_order_release);
  ready_.notify_one();
  return true;
}

std::optional<ThreadMessage> MessageQueue::Get() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [this] { return quit_ || !messages_.empty(); });
  // Messages left at Quit still come out first; nullopt means quit and empty.
  return TakeFront();
}

std::optional<ThreadMessage> MessageQueue::GetFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, timeout, [this] { return quit_ || !messages_.empty(); });
  // After a timeout the queue is empty, which gives nullopt.
  return TakeFront();
}

std::optional<ThreadMessage> MessageQueue::GetSpinningFirst(std::chrono::microseconds spin) {
  const auto until = std::chrono::steady_clock::now() + spin;
  while (!readyToTake_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();  // a thread waiting for this processor goes first
  }
  // The flag is only a hint: Get checks the queue again under the lock.
  return Get();
}

void MessageQueue::Quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    readyToTake_.store(true, std::memory_order_release);
  }
  ready_.notify_all();
}

bool MessageQueue::HasQuit() const {
  std::lock_guard lock(mutex_);
  return quit_;
}

std::size_t MessageQueue::Size() const {
  std::lock_guard lock(mutex_);
  return messages_.size();
}

}  // namespace platform
