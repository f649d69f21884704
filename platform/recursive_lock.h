#pragma once
#include <atomic>
#include <mutex>
#include <thread>

namespace platform {

// The re-entrant lock the engine's critical sections use.
//
// A thread that finds it held first watches it for a few microseconds
// before it sleeps: the engine's sections are short (a send holds the order
// state lock for well under that), and a sleep on the lock costs the waiter
// a wake-up and the holder a wake call when it lets go. The watching only
// reads, so the holder's own nested locking, which touches nothing but the
// depth on a line of its own, is not slowed by it. On one processor there is
// no watching (the holder cannot run meanwhile); the waiter gives it the
// processor a few times instead before it sleeps.
class RecursiveLock {
 public:
  RecursiveLock() = default;
  RecursiveLock(const RecursiveLock&) = delete;
  RecursiveLock& operator=(const RecursiveLock&) = delete;

  void lock() {
    const std::thread::id self = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return;
    }
    if (!mutex_.try_lock()) WaitAndLock();
    Own(self);
  }

  bool try_lock() {
    const std::thread::id self = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return true;
    }
    if (!mutex_.try_lock()) return false;
    Own(self);
    return true;
  }

  void unlock() {
    if (--depth_ != 0) return;
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
  }

 private:
  void Own(std::thread::id self) {
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
  }
  // Watches the lock until it looks free and takes it then, gives the
  // processor to others a few times, and sleeps on it after that.
  void WaitAndLock();
  bool TakeWhenFree();

  // Written when the lock changes hands; read by the waiters.
  alignas(64) std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  // Touched by the holding thread only.
  alignas(64) unsigned depth_ = 0;
};

using LockGuard = std::lock_guard<RecursiveLock>;
using UniqueLock = std::unique_lock<RecursiveLock>;

}  // namespace platform
