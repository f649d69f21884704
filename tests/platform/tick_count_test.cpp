/*
 * Checks that the 32-bit millisecond counter never steps back, keeps up with a sleep and follows
 * the boot clock. Differences are taken in unsigned 32-bit arithmetic, so they stay right if the
 * counter wraps between two readings.
 */
#include "platform/tick_count.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <thread>

namespace {

using platform::GetTickCount;

TEST(TickCount, NeverGoesBackwards) {
  std::uint32_t previous = GetTickCount();
  for (int i = 0; i < 10000; ++i) {
    const std::uint32_t now = GetTickCount();
    // A step back of one millisecond would show here as 4294967295 and fail.
    ASSERT_LE(static_cast<std::uint32_t>(now - previous), 1000u) << "reading " << i;
    previous = now;
  }
}

TEST(TickCount, AdvancesAtLeastAsMuchAsASleep) {
  const std::uint32_t before = GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const std::uint32_t elapsed = GetTickCount() - before;
  EXPECT_GE(elapsed, 29u);  // truncation to whole milliseconds can cost one
}

TEST(TickCount, IsBootTimeMillisecondsCutToThirtyTwoBits) {
  timespec boot{};
  ASSERT_EQ(clock_gettime(CLOCK_BOOTTIME, &boot), 0);
  const auto expected = static_cast<std::uint32_t>(
      static_cast<std::uint64_t>(boot.tv_sec) * 1000u + static_cast<std::uint64_t>(boot.tv_nsec) / 1000000u);
  const std::uint32_t tick = GetTickCount();
  // The clock was read first, so the difference is small and not negative; the minute's allowance
  // covers a stalled machine.
  EXPECT_LT(static_cast<std::uint32_t>(tick - expected), 60000u);
}

}  // namespace
