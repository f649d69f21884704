#pragma once
// A test with the qord-sim program in "all" mode on the demo scenario and
// a desk of the real links: the program starts before each case, the desk
// ends before the program.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "links/sequence_desk.h"
#include "links/sequence_sim_program.h"

namespace sequence_test {

class ProgramFixture : public ::testing::Test {
 protected:
  ProgramFixture(const char* logPrefix, std::vector<std::string> programOptions = {})
      : logPrefix_(logPrefix), programOptions_(std::move(programOptions)) {}

  void SetUp() override {
    if (SimProgramPath().empty()) GTEST_SKIP() << "QORD_SIM names no qord-sim program (ctest sets it)";
    std::string error;
    ASSERT_TRUE(sim_.StartAll(ScenarioPath("demo.scn"), programOptions_, error)) << error;
    started_ = true;
    desk_ = std::make_unique<Desk>(logPrefix_);
    ASSERT_TRUE(desk_->Inited());
  }
  void TearDown() override {
    desk_.reset();  // the session ends before the servers go
    if (started_) {
      EXPECT_EQ(sim_.Terminate(), 0);
    }
  }

  CKXExecutorOrderManagerImpl& Impl() { return desk_->Impl(); }
  std::string ConfigAddress() const { return "127.0.0.1 " + std::to_string(sim_.Port("config")); }

  SimProgram sim_;
  std::unique_ptr<Desk> desk_;

 private:
  const char* logPrefix_;
  std::vector<std::string> programOptions_;
  bool started_ = false;
};

}  // namespace sequence_test
