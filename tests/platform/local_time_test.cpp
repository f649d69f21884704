/*
 * Checks the text forms of a local calendar time and the reading of the current one. Fixed times
 * built by At go through the formatters and are compared with literal text, while the live reading
 * is bracketed by two clock readings and compared with localtime_r. The argument-free
 * TimeOfDayText is checked for shape alone, since its digits depend on when the test runs.
 */
#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <time.h>
#include <string>

namespace {

using platform::LocalTime;

// Leaves millisecond unset, as the texts compared here have no place for it.
LocalTime At(int year, int month, int day, int hour, int minute, int second) {
  LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

// std::time() may read a coarser clock than Now(); use the same one.
std::time_t RealTimeSeconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

// The last element has to be the terminator, since data() is then read as a C string.
std::string Text(const platform::TimeText& text) {
  EXPECT_EQ(text.back(), '\0');
  return text.data();
}

TEST(LocalTime, TimeOfDayIsTwoDigitsEach) {
  EXPECT_EQ(Text(platform::TimeOfDayText(At(2024, 3, 7, 9, 5, 7))), "09:05:07");
  EXPECT_EQ(Text(platform::TimeOfDayText(At(2024, 3, 7, 0, 0, 0))), "00:00:00");
  // A leap second is numbered 60 and has to come out as it is, not wrapped to 00.
  EXPECT_EQ(Text(platform::TimeOfDayText(At(2024, 3, 7, 23, 59, 60))), "23:59:60");
}

TEST(LocalTime, DateIsMonthDayTwoDigitYear) {
  EXPECT_EQ(platform::DateTextMDY(At(2024, 3, 7, 0, 0, 0)), "03/07/24");
  EXPECT_EQ(platform::DateTextMDY(At(2000, 12, 31, 0, 0, 0)), "12/31/00");
  EXPECT_EQ(platform::DateTextMDY(At(2009, 1, 1, 0, 0, 0)), "01/01/09");
}

TEST(LocalTime, NowMatchesTheLocalCalendar) {
  // Compare with localtime_r around the reading; retry if a second boundary
  // falls between the two calls.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::time_t before = RealTimeSeconds();
    const LocalTime now = platform::Now();
    const std::time_t after = RealTimeSeconds();
    if (before != after) continue;
    std::tm expected{};
    localtime_r(&before, &expected);
    // tm counts years from 1900 and months from 0, so March 2024 is held as 124 and 2.
    EXPECT_EQ(now.year, expected.tm_year + 1900);
    EXPECT_EQ(now.month, expected.tm_mon + 1);
    EXPECT_EQ(now.day, expected.tm_mday);
    EXPECT_EQ(now.hour, expected.tm_hour);
    EXPECT_EQ(now.minute, expected.tm_min);
    EXPECT_EQ(now.second, expected.tm_sec);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LE(now.millisecond, 999);
    return;
  }
  GTEST_SKIP() << "clock kept crossing second boundaries";
}

TEST(LocalTime, CurrentTimeTextHasTheFixedShape) {
  const std::string text = Text(platform::TimeOfDayText());
  ASSERT_EQ(text.size(), 8u);
  EXPECT_EQ(text[2], ':');
  EXPECT_EQ(text[5], ':');
}

}  // namespace
