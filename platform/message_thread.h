#pragma once
#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace platform {

// A thread message: a number and an owned payload. The payload is destroyed
// with the message, also when the queue is destroyed with messages in it.
struct ThreadMessage {
  std::uint32_t id = 0;
  std::any payload;
};

// A thread's message queue: any thread posts, the owning thread takes.
// Quit() makes every later Get() return nullopt once the messages posted
// before it are taken (posting after Quit() fails).
class MessageQueue {
 public:
  static constexpr std::uint32_t kUserBase = 1024;

  MessageQueue() = default;
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // Returns false when the queue has quit.
  bool Post(std::uint32_t id, std::any payload = {});
  // Blocks until a message arrives or the queue quits.
  std::optional<ThreadMessage> Get();
  // As Get, but gives up after the timeout.
  std::optional<ThreadMessage> GetFor(std::chrono::milliseconds timeout);
  // As Get, but first watches the queue for up to `spin` before it blocks:
  // a thread that must take its messages with the least delay trades a
  // little processor time for not having to be woken.
  std::optional<ThreadMessage> GetSpinningFirst(std::chrono::microseconds spin);
  void Quit();
  bool HasQuit() const;
  std::size_t Size() const;

 private:
  std::optional<ThreadMessage> TakeFront();

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<ThreadMessage> messages_;
  bool quit_ = false;
  // A hint for the watching taker: a message may be waiting or the queue
  // has quit. Cleared with the lock held when the queue runs empty; a post
  // sets it after letting the lock go.
  std::atomic<bool> readyToTake_{false};
};

}  // namespace platform
