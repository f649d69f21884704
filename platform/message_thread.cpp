#include "platform/message_thread.h"

#include <utility>

namespace platform {

namespace {

// Called with the queue's lock held.
std::optional<ThreadMessage> TakeFront(std::deque<ThreadMessage>& messages) {
  if (messages.empty()) return std::nullopt;
  ThreadMessage message = std::move(messages.front());
  messages.pop_front();
  return message;
}

}  // namespace

bool MessageQueue::Post(std::uint32_t id, std::any payload) {
  {
    std::lock_guard lock(mutex_);
    if (quit_) return false;
    messages_.push_back(ThreadMessage{id, std::move(payload)});
  }
  ready_.notify_one();
  return true;
}

std::optional<ThreadMessage> MessageQueue::Get() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [this] { return quit_ || !messages_.empty(); });
  return TakeFront(messages_);
}

std::optional<ThreadMessage> MessageQueue::GetFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, timeout, [this] { return quit_ || !messages_.empty(); });
  return TakeFront(messages_);
}

void MessageQueue::Quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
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
