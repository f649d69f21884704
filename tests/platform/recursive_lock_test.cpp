#include "platform/recursive_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using platform::LockGuard;
using platform::RecursiveLock;
using namespace std::chrono_literals;

bool OtherThreadCanTake(RecursiveLock& lock) {
  return std::async(std::launch::async, [&lock] {
           if (!lock.try_lock()) return false;
           lock.unlock();
           return true;
         }).get();
}

TEST(RecursiveLock, NestedHoldLastsUntilTheOutermostUnlock) {
  RecursiveLock lock;
  lock.lock();
  lock.lock();
  ASSERT_TRUE(lock.try_lock());  // the holder may always take it again
  for (int depth = 3; depth > 1; --depth) {
    EXPECT_FALSE(OtherThreadCanTake(lock)) << "held " << depth << " deep";
    lock.unlock();
  }
  EXPECT_FALSE(OtherThreadCanTake(lock)) << "held 1 deep";
  lock.unlock();
  EXPECT_TRUE(OtherThreadCanTake(lock));
  // And the same thread starts again from the bottom.
  lock.lock();
  EXPECT_FALSE(OtherThreadCanTake(lock));
  lock.unlock();
  EXPECT_TRUE(OtherThreadCanTake(lock));
}

// Several threads in short nested sections, as the engine's: never two
// inside at once, and no increment lost.
TEST(RecursiveLock, KeepsThreadsOutOfEachOthersSections) {
  RecursiveLock lock;
  long total = 0;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        LockGuard outer(lock);
        if (inside.fetch_add(1) != 0) overlapped = true;
        {
          LockGuard nested(lock);
          total += 1;
        }
        inside.fetch_sub(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(total, long{kThreads} * kRounds);
}

// A holder that keeps the lock far longer than a waiter watches it: the
// waiter sleeps, and has the lock as soon as it is let go, not before.
TEST(RecursiveLock, WaiterOfALongHoldGetsTheLockWhenItIsLetGo) {
  RecursiveLock lock;
  std::atomic<bool> released{false};
  lock.lock();
  lock.lock();
  auto waiter = std::async(std::launch::async, [&] {
    LockGuard guard(lock);
    return released.load();
  });
  EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
  lock.unlock();
  EXPECT_EQ(waiter.wait_for(20ms), std::future_status::timeout) << "taken while still held once";
  released = true;
  lock.unlock();
  ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(waiter.get());
}

// A unique lock let go and taken again, as the session log's hand-off does.
TEST(RecursiveLock, UniqueLockLetsGoAndTakesAgain) {
  RecursiveLock lock;
  platform::UniqueLock held(lock);
  held.unlock();
  EXPECT_TRUE(OtherThreadCanTake(lock));
  held.lock();
  EXPECT_FALSE(OtherThreadCanTake(lock));
}

}  // namespace
