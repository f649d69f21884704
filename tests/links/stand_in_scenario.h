#pragma once
// What the tests that run the stand-in servers in this process share: a
// scenario read from its text, and the "address:port" form the
// configuration server hands out for a loopback server.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sim/scenario.h"

namespace stand_in_test {

// The scenario of `text`; a text that does not parse fails the test.
inline sim::Scenario LoadScenario(const char* text) {
  sim::Scenario scenario;
  sim::ScenarioError error;
  EXPECT_TRUE(sim::ParseScenario(text, scenario, error)) << error.ToString();
  return scenario;
}

inline std::string Loopback(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

}  // namespace stand_in_test
