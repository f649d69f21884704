// The log noise limiter: how many lines of a burst go in per period, and
// the count of those left out handed over with the next line let in.
#include "links/log_noise_limiter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using links::LogNoiseLimiter;
using namespace std::chrono_literals;

// One line offered to the limiter and what Admit must answer; a refused line expects a leftOut of
// 0, since the count comes only with the next admitted line.
struct Offer {
  LogNoiseLimiter::Clock::duration at;  // since the first line
  bool admitted;
  std::uint32_t leftOut;
};

// The offers of a case go to one limiter in order, so each expectation depends on the offers
// before it.
struct BurstCase {
  const char* name;
  std::uint32_t burst;
  std::vector<Offer> offers;
};

class LogNoiseLimiterTest : public ::testing::TestWithParam<BurstCase> {};

TEST_P(LogNoiseLimiterTest, LetsInABurstPerPeriodAndCountsTheRest) {
  LogNoiseLimiter limiter(1s, GetParam().burst);
  // All times are offsets from this one reading, so the test needs no sleeping.
  const auto start = LogNoiseLimiter::Clock::now();
  for (const Offer& offer : GetParam().offers) {
    // No case expects 99, so the check below fails if Admit leaves leftOut unwritten, even on a
    // refusal.
    std::uint32_t leftOut = 99;
    EXPECT_EQ(limiter.Admit(start + offer.at, leftOut), offer.admitted) << offer.at.count();
    EXPECT_EQ(leftOut, offer.leftOut) << offer.at.count();
  }
}

// In OneASecond the lines at 10ms and 999ms are refused; 1000ms, exactly one period after the
// first, is let in and reports 2.
INSTANTIATE_TEST_SUITE_P(
    Bursts, LogNoiseLimiterTest,
    ::testing::Values(
        BurstCase{"OneASecond",
                  1,
                  {{0ms, true, 0}, {10ms, false, 0}, {999ms, false, 0}, {1000ms, true, 2}, {1500ms, false, 0},
                   {5s, true, 1}}},
        BurstCase{"ThreeASecond",
                  3,
                  {{0ms, true, 0}, {1ms, true, 0}, {2ms, true, 0}, {3ms, false, 0}, {4ms, false, 0},
                   {1001ms, true, 2}, {1002ms, true, 0}}},
        BurstCase{"QuietLinesAllGoIn", 1, {{0s, true, 0}, {2s, true, 0}, {4s, true, 0}}}),
    [](const ::testing::TestParamInfo<BurstCase>& param) { return std::string(param.param.name); });

TEST(LogNoiseLimiter, TakingTheCountTellsItOnce) {
  LogNoiseLimiter limiter(1s, 1);
  const auto start = LogNoiseLimiter::Clock::now();
  std::uint32_t leftOut = 0;
  EXPECT_TRUE(limiter.Admit(start, leftOut));
  EXPECT_FALSE(limiter.Admit(start + 1ms, leftOut));
  EXPECT_FALSE(limiter.Admit(start + 2ms, leftOut));
  EXPECT_EQ(limiter.TakeLeftOut(), 2u);
  EXPECT_EQ(limiter.TakeLeftOut(), 0u);
  // A new period has begun, but TakeLeftOut already handed over the 2, so this line reports 0.
  EXPECT_TRUE(limiter.Admit(start + 2s, leftOut));
  EXPECT_EQ(leftOut, 0u);
}

TEST(LeftOutLine, NamesTheKindTheCountAndWhat) {
  EXPECT_EQ(links::LeftOutLine("CfgSvr Heartbeat", 12, "answers"), "CfgSvr Heartbeat: 12 answers left out of the log");
  // Without a third argument the noun is "lines".
  EXPECT_EQ(links::LeftOutLine("Executor Replies Unreadable", 3), "Executor Replies Unreadable: 3 lines left out of the log");
}

}  // namespace
