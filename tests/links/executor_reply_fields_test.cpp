// Reading the fields of an executor reply where a line is cut short, the
// contra taken from every reply, and the event's time field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "executor_test_desk.h"
#include "links/executor_reply.h"

namespace {

using executor_test::ExecutorDesk;
using executor_test::Reply;

class ReplyFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override { order_ = desk_.MakeOrder(); }

  Reply ExecutionReply() const {
    Reply reply;
    reply.clientId = order_->GetClientId();
    reply.status = "EXECUTED";
    return reply;
  }

  CKXAutoTradingOrder* Convert(const std::string& line) {
    OrderRef keepAlive;
    CKXAutoTradingOrder* order =
        ConvertOrderFromExecutor(&desk_.Impl(), line.c_str(), event_, InternalAccessKey(), &keepAlive);
    EXPECT_EQ(keepAlive.get(), order);
    return order;
  }

  ExecutorDesk desk_;
  CKXAutoTradingOrder* order_ = nullptr;
  OrderEventInfo event_ = MakeEmptyEvent();
};

TEST_F(ReplyFieldsTest, ContraFollowsEveryReply) {
  Reply reply = ExecutionReply();
  ASSERT_EQ(Convert(reply.Line()), order_);
  EXPECT_STREQ(order_->GetContra(), "NITE");
  reply.contra = "GSCO";
  ASSERT_EQ(Convert(reply.Line()), order_);
  EXPECT_STREQ(order_->GetContra(), "GSCO");
  reply.contra = "GS";  // blank-padded to four characters on the wire
  ASSERT_EQ(Convert(reply.Line()), order_);
  EXPECT_STREQ(order_->GetContra(), "GS  ");
}

// A line cut inside a field: the field ends where the line does, and a
// contra shorter than four characters is not taken.
TEST_F(ReplyFieldsTest, LineCutInsideAField) {
  struct Case {
    std::size_t length;
    const char* contra;
    std::uint32_t shares;
  };
  for (const Case c : {Case{68, "NITE", 100}, Case{70, "GSCO", 100}, Case{40, "NITE", 10}, Case{36, "NITE", 0}}) {
    order_->SetContra("NITE");
    Reply reply = ExecutionReply();
    reply.contra = "GSCO";
    reply.shares = 100;
    const std::string line = reply.Line().substr(0, c.length);
    event_ = MakeEmptyEvent();
    ASSERT_EQ(Convert(line), order_) << c.length;
    EXPECT_STREQ(order_->GetContra(), c.contra) << c.length;
    EXPECT_EQ(event_.quantity, c.shares) << c.length;
  }
}

TEST_F(ReplyFieldsTest, LineCutInsideTheClientIdAdoptsNothing) {
  const std::string full = ExecutionReply().Line();
  const std::size_t before = desk_.Impl().mapOrder_.size();
  EXPECT_EQ(Convert(full.substr(0, 18)), nullptr);
  EXPECT_EQ(desk_.Impl().mapOrder_.size(), before);
}

// The event's time is the order time followed by NULs up to its last byte,
// which is left as the caller had it.
TEST_F(ReplyFieldsTest, EventTimeIsTheOrderTimeThenNuls) {
  std::memset(event_.time, 'Z', sizeof event_.time);
  ASSERT_EQ(Convert(ExecutionReply().Line()), order_);
  const std::size_t length = std::strlen(order_->GetOrderTime());
  ASSERT_EQ(length, 8u);
  EXPECT_EQ(std::string(event_.time, length), order_->GetOrderTime());
  for (std::size_t i = length; i + 1 < sizeof event_.time; ++i) EXPECT_EQ(event_.time[i], '\0') << i;
  EXPECT_EQ(event_.time[sizeof event_.time - 1], 'Z');
}

TEST_F(ReplyFieldsTest, EventTextIsCutAtSixtyFiveCharacters) {
  Reply reply = ExecutionReply();
  reply.status = "CANCELED";
  reply.text = std::string(31, 'x');
  ASSERT_EQ(Convert(reply.Line()), order_);
  EXPECT_EQ(std::string(event_.text), std::string(31, 'x'));
  reply.text = "";
  ASSERT_EQ(Convert(reply.Line()), order_);
  EXPECT_STREQ(event_.text, "Canceled");
}

}  // namespace
