// The configuration server's noise in the log: which messages of a stream
// stay in, and the counts of those left out, told with the next message
// of the kind let in or with the next one always logged.
#include "links/config_log_noise.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using config_link::CfgSvrLogNoise;
using Kind = config_link::CfgSvrMessageKind;
using namespace std::chrono_literals;

struct Step {
  CfgSvrLogNoise::Clock::duration at;  // since the first message
  const char* message;
  Kind kind;
  bool keep;
  std::vector<std::string> counts;
};
struct StreamCase {
  const char* name;
  std::vector<Step> steps;
};
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class CfgSvrLogNoiseTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(CfgSvrLogNoiseTest, KeepsRecordsAndCountsTheNoise) {
  CfgSvrLogNoise noise;
  const auto start = CfgSvrLogNoise::Clock::now();
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE(step.message);
    const CfgSvrLogNoise::Verdict verdict = noise.Judge(step.message, step.kind, start + step.at);
    EXPECT_EQ(verdict.keep, step.keep);
    EXPECT_EQ(verdict.counts, step.counts);
  }
}

// Ten unknown messages go in within the second; the eleventh and twelfth
// are left out.
std::vector<Step> UnknownBurst() {
  std::vector<Step> steps;
  for (int i = 0; i < 12; ++i) steps.push_back({std::chrono::milliseconds(i), "K|x", Kind::kUnknown, i < 10, {}});
  return steps;
}

std::vector<Step> Then(std::vector<Step> steps, const std::vector<Step>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, CfgSvrLogNoiseTest,
    ::testing::Values(
        StreamCase{"RecordTellsTheCounts",
                   Then(UnknownBurst(),
                        {{20ms, "U|0|VPN|1", Kind::kRecord, true,
                          {"CfgSvr Messages Of Unknown Kind: 2 messages left out of the log"}},
                         {30ms, "U|0|VPN|1", Kind::kRecord, true, {}}})},
        StreamCase{"NextSecondTellsTheCount",
                   Then(UnknownBurst(),
                        {{1500ms, "K|y", Kind::kUnknown, true,
                          {"CfgSvr Messages Of Unknown Kind: 2 messages left out of the log"}}})},
        StreamCase{"RoutineOnlyItsUnchangedRepeats",
                   {{0ms, "C|1.00", Kind::kRoutine, true, {}},
                    {1ms, "C|2.00", Kind::kRoutine, true, {}},
                    {2ms, "C|3.00", Kind::kRoutine, true, {}},
                    {3ms, "C|3.00", Kind::kRoutine, true, {}}}},
        StreamCase{"RecordsNeverLeftOut",
                   {{0ms, "G|a", Kind::kRecord, true, {}},
                    {0ms, "G|a", Kind::kRecord, true, {}},
                    {0ms, "G|a", Kind::kRecord, true, {}}}}),
    [](const ::testing::TestParamInfo<StreamCase>& c) { return std::string(c.param.name); });

TEST(CfgSvrLogNoise, UnchangedRepeatsBeyondTenASecondAreCounted) {
  CfgSvrLogNoise noise;
  const auto start = CfgSvrLogNoise::Clock::now();
  EXPECT_TRUE(noise.Judge("S|", Kind::kRoutine, start).keep);  // the first is no repeat
  int kept = 0;
  for (int i = 1; i <= 15; ++i) kept += noise.Judge("S|", Kind::kRoutine, start + std::chrono::milliseconds(i)).keep;
  EXPECT_EQ(kept, 10);
  EXPECT_EQ(noise.TakeCounts(), std::vector<std::string>{"CfgSvr Messages Repeated Unchanged: 5 messages left out of the log"});
  EXPECT_TRUE(noise.TakeCounts().empty());
}

// A repeat is the same text as the last message of its kind, whatever came
// in between: a figure and a notice sent in turn repeat each other's kind
// only.
TEST(CfgSvrLogNoise, RepeatsAreOfTheirKindWhateverComesBetween) {
  CfgSvrLogNoise noise;
  const auto start = CfgSvrLogNoise::Clock::now();
  int kept = 0;
  for (int i = 0; i < 12; ++i) {
    const auto at = start + std::chrono::milliseconds(i);
    kept += noise.Judge("C|3.00", Kind::kRoutine, at).keep;
    kept += noise.Judge("AH|SM|Desk note", Kind::kRoutine, at).keep;
  }
  EXPECT_EQ(kept, 2 + 10);  // the first of each, then ten repeats a second
  EXPECT_EQ(noise.TakeCounts(), std::vector<std::string>{"CfgSvr Messages Repeated Unchanged: 12 messages left out of the log"});
}

}  // namespace
