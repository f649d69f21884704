/*
 * Checks an event that stays signalled from Set until Reset, so that a wait reads the state
 * without using it up. One thread covers the state changes and timeouts, then several waiting
 * threads have to be released by a single Set.
 */
#include "platform/manual_reset_event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using platform::ManualResetEvent;
using namespace std::chrono_literals;

constexpr auto kGuard = 10s;

TEST(ManualResetEvent, StartsInTheGivenState) {
  EXPECT_FALSE(ManualResetEvent().IsSet());
  EXPECT_TRUE(ManualResetEvent(true).IsSet());
}

TEST(ManualResetEvent, StaysSetUntilReset) {
  ManualResetEvent event;
  EXPECT_FALSE(event.WaitFor(0ms));
  EXPECT_FALSE(event.WaitFor(20ms));
  event.Set();
  EXPECT_TRUE(event.IsSet());
  EXPECT_TRUE(event.WaitFor(0ms));
  EXPECT_TRUE(event.WaitFor(0ms)) << "a wait must not consume the signal";
  event.Wait();
  event.Reset();
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.WaitFor(20ms));
}

TEST(ManualResetEvent, SetReleasesEveryWaiter) {
  ManualResetEvent event;
  std::vector<std::future<bool>> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.push_back(std::async(std::launch::async, [&] { return event.WaitFor(kGuard); }));
  }
  // Wait returns nothing, so the lambda supplies the true that the loop below expects.
  waiters.push_back(std::async(std::launch::async, [&] {
    event.Wait();
    return true;
  }));
  // Gives the waiters time to block; a late one still finds the event set.
  std::this_thread::sleep_for(20ms);
  event.Set();
  for (auto& waiter : waiters) {
    ASSERT_EQ(waiter.wait_for(kGuard), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
  }
}

}  // namespace
