// The stand-in executor's schedule of sliced executions over many orders:
// each due order gets one slice per call, in executor order id order, the
// next due time follows the earliest open order, and orders that finish,
// are canceled or replaced leave the schedule.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sim/exec_book.h"
#include "exec_test_support.h"

namespace {

using exec_test::At;
using exec_test::Shares;
using exec_test::Status;
using namespace std::chrono_literals;

class ExecBookSchedule : public ::testing::Test {
 protected:
  ExecBookSchedule() {
    options_.slice_shares = 40;
    options_.slice_interval_ms = 100;
    book_.emplace(options_);
  }
  // A market order of 100 shares sent at `when`; returns its executor id.
  std::string SendAt(sim::SimClock::time_point when, const std::string& clientId) {
    exec_test::Order order;
    order.client_id = clientId;
    order.price = "MKT";
    const auto lines = book_->OnNewOrder(sim::ParseOrder(exec_test::OrderPacket(order)), when);
    EXPECT_EQ(lines.size(), 1U);
    return At(lines.at(0), 0, 9);
  }
  static std::vector<std::string> Ids(const std::vector<std::string>& lines) {
    std::vector<std::string> ids;
    for (const std::string& line : lines) ids.push_back(At(line, 0, 9));
    return ids;
  }

  sim::ExecutorSimOptions options_;
  sim::SimClock::time_point start_ = sim::SimClock::now();
  std::optional<sim::ExecBook> book_;
};

TEST_F(ExecBookSchedule, DueOrdersFillInIdOrderAndLeaveWhenDone) {
  // Sent latest first, so the due times run against the id order.
  const std::string c = SendAt(start_ + 20ms, "00000003");
  const std::string b = SendAt(start_ + 10ms, "00000002");
  const std::string a = SendAt(start_, "00000001");
  const std::string d = SendAt(start_ + 500ms, "00000004");
  ASSERT_TRUE(c < b && b < a && a < d);
  ASSERT_EQ(book_->NextFillTime(), start_ + 100ms);

  // At 110 ms a and b are due, answered in id order; c follows at 120 ms.
  EXPECT_EQ(Ids(book_->DueFills(start_ + 110ms)), (std::vector<std::string>{b, a}));
  EXPECT_EQ(book_->NextFillTime(), start_ + 120ms);
  EXPECT_EQ(Ids(book_->DueFills(start_ + 120ms)), std::vector<std::string>{c});
  EXPECT_EQ(book_->NextFillTime(), start_ + 210ms);

  // A cancel takes b off the schedule; a and c finish with their third slice.
  ASSERT_EQ(Status(book_->OnCancel({b, b.substr(0, 9), "ARCA"}).at(0)), "CANCELED");
  EXPECT_EQ(Ids(book_->DueFills(start_ + 300ms)), (std::vector<std::string>{c, a}));
  const auto last = book_->DueFills(start_ + 400ms);
  EXPECT_EQ(Ids(last), (std::vector<std::string>{c, a}));
  ASSERT_EQ(last.size(), 2U);
  EXPECT_EQ(Shares(last[0]), 20);
  EXPECT_EQ(Shares(last[1]), 20);
  EXPECT_FALSE(book_->Find(a)->open);
  EXPECT_FALSE(book_->Find(c)->open);

  // Only d is left, due 100 ms after it was sent; a manual execution of
  // all it has takes it off the schedule too.
  EXPECT_EQ(book_->NextFillTime(), start_ + 600ms);
  EXPECT_TRUE(book_->DueFills(start_ + 599ms).empty());
  ASSERT_TRUE(book_->Execute(d, 100, "").has_value());
  EXPECT_FALSE(book_->NextFillTime().has_value());
  EXPECT_TRUE(book_->DueFills(start_ + 10s).empty());
}

TEST_F(ExecBookSchedule, AReplacedOrderLeavesTheSchedule) {
  const std::string original = SendAt(start_, "00000001");
  exec_test::Order replacement;
  replacement.client_id = "00000002";
  replacement.price = "9.00";  // rests: below the fill price
  replacement.replaced_executor_order_id = original;
  const auto lines = book_->OnNewOrder(sim::ParseOrder(exec_test::OrderPacket(replacement)), start_ + 10ms);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(Status(lines[0]), "CANCELED");
  EXPECT_FALSE(book_->NextFillTime().has_value());
  EXPECT_TRUE(book_->DueFills(start_ + 1s).empty());
}

}  // namespace
