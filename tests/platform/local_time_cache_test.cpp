// The current time of day text is worked out once per second per thread;
// these cases check that it still follows the clock across a second
// boundary and a change of time zone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <time.h>

#include "platform/local_time.h"

namespace {

std::time_t RealTimeSeconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

std::string Expected(std::time_t second) {
  std::tm fields{};
  localtime_r(&second, &fields);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", fields.tm_hour, fields.tm_min, fields.tm_sec);
  return text;
}

// The text read between two clock readings of the same second, compared
// with localtime_r of that second; false when a boundary fell in between.
bool ReadWithinOneSecond(std::string& text, std::string& expected) {
  const std::time_t before = RealTimeSeconds();
  text = platform::TimeOfDayText().data();
  const std::time_t after = RealTimeSeconds();
  if (before != after) return false;
  expected = Expected(before);
  return true;
}

void ExpectCurrentText() {
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::string text, expected;
    if (!ReadWithinOneSecond(text, expected)) continue;
    EXPECT_EQ(text, expected);
    return;
  }
  ADD_FAILURE() << "clock kept crossing second boundaries";
}

class TimeOfDayCache : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* zone = std::getenv("TZ");
    hadZone_ = zone != nullptr;
    if (hadZone_) zone_ = zone;
  }
  void TearDown() override {
    if (hadZone_) {
      setenv("TZ", zone_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  static void SetZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  bool hadZone_ = false;
  std::string zone_;
};

TEST_F(TimeOfDayCache, FollowsTheClockAcrossASecondBoundary) {
  ExpectCurrentText();
  const std::time_t start = RealTimeSeconds();
  // Failure guard only: the next second comes well within it.
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (RealTimeSeconds() == start && std::chrono::steady_clock::now() < guard) {
    (void)platform::TimeOfDayText();  // keeps the cache on the old second
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(RealTimeSeconds(), start);
  ExpectCurrentText();
}

TEST_F(TimeOfDayCache, FollowsAChangeOfTimeZoneWithinTheSecond) {
  SetZone("UTC0");
  ExpectCurrentText();
  // Five hours east, then three and a half west: every call right after
  // the change already gives the new zone's time.
  SetZone("QRD-5");
  ExpectCurrentText();
  SetZone("QRW3:30");
  ExpectCurrentText();
  SetZone("UTC0");
  ExpectCurrentText();
}

TEST_F(TimeOfDayCache, EachThreadKeepsItsOwnText) {
  SetZone("UTC0");
  std::string otherText, otherExpected;
  bool otherRead = false;
  for (int attempt = 0; attempt < 5 && !otherRead; ++attempt) {
    std::thread other([&] { otherRead = ReadWithinOneSecond(otherText, otherExpected); });
    other.join();
  }
  ASSERT_TRUE(otherRead);
  EXPECT_EQ(otherText, otherExpected);
  ExpectCurrentText();
}

}  // namespace
