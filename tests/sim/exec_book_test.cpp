// The stand-in executor's book: which orders fill, in which slices and
// when, and how cancels and cancel/replaces are answered.
#include <gtest/gtest.h>

#include "sim/exec_book.h"
#include "exec_test_support.h"

namespace {

using exec_test::At;
using exec_test::Shares;
using exec_test::Status;
using namespace std::chrono_literals;


// Calls an ExecBook directly, without a socket, and checks the fixed-width answer lines by column.
// Orders go through Send, which stamps them with the fixed time start_, so slice timing is tested
// by passing later times rather than by waiting. An accepted order answers with a SENT line first,
// followed by any executions made at once; the executor order id in its first ten columns is what
// the tests use to cancel, execute or replace it. Options have to be set before the book is first
// used.
class ExecBookTest : public ::testing::Test {
 protected:
  // Builds the packet text and parses it back, so the book gets its orders in the form ParseOrder
  // produces from the wire.
  sim::OrderPacket Parsed(const exec_test::Order& order) {
    return sim::ParseOrder(exec_test::OrderPacket(order));
  }
  std::vector<std::string> Send(const exec_test::Order& order) {
    return book().OnNewOrder(Parsed(order), start_);
  }
  // Creates the book on first use, from options_ as they are at that moment. Later calls return
  // the same book, so orders sent earlier in a test can still be canceled or replaced.
  sim::ExecBook& book() {
    if (!book_) book_.emplace(options_);
    return *book_;
  }

  sim::ExecutorSimOptions options_;
  sim::SimClock::time_point start_ = sim::SimClock::now();
  std::optional<sim::ExecBook> book_;
};

TEST_F(ExecBookTest, LimitOrdersFillOnlyWhenCrossingTheFillPrice) {
  struct Case {
    char side;
    std::string price;
    bool fills;
  };
  // The fill price is 10. A buy fills at a limit of 10 or above and a sell at 10 or below, in both
  // cases at 10 and not at the limit: a buy at 10.01 trades at 10. Side 's' fills below the price
  // like 'S', and 'E' at 11 rests where a buy would fill.
  const Case cases[] = {
      {'B', "10.01", true}, {'B', "10", true},   {'B', "9.99", false},
      {'S', "9.99", true},  {'S', "10.00", true}, {'S', "10.01", false},
      {'s', "9", true},     {'E', "11", false},  {'B', "MKT", true},
      {'S', "MKT", true},
  };
  for (const Case& c : cases) {
    exec_test::Order order;
    order.side = c.side;
    order.price = c.price;
    const auto lines = Send(order);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(Status(lines[0]), "SENT");
    EXPECT_EQ(lines.size(), c.fills ? 2U : 1U) << c.side << " " << c.price;
    // EXPECT does not stop the test, so the size is checked again before lines[1] is read.
    if (c.fills && lines.size() == 2) {
      EXPECT_EQ(Status(lines[1]), "EXECUTED");
      // The bounds of At are inclusive: columns 42 to 61 are 20 characters, with the price
      // right-aligned and written with ten decimals.
      EXPECT_EQ(At(lines[1], 42, 61), "       10.0000000000");
    }
  }
}

// With a market, orders trade at its quote (the ask for a buy, the bid for
// a sell): market orders at once, limit orders once their limit reaches it,
// so at their limit or better. A symbol without a quote takes the fill price.
TEST_F(ExecBookTest, OrdersFillAtTheMarketQuoteWhenThereIsOne) {
  // Must be assigned before the first Send, which creates the book.
  options_.market_price = [](std::string_view symbol, bool buy) -> std::optional<std::string> {
    if (symbol != "AAPL") return std::nullopt;
    return buy ? "150.22" : "150.20";
  };
  struct Case {
    char side;
    std::string symbol;
    std::string price;
    std::string filled_at;  // empty: the order rests
  };
  // 150.21 lies between the bid of 150.20 and the ask of 150.22, so both a buy and a sell at that
  // limit rest. A buy at 151 pays 150.22, not its limit. IBM has no quote and falls back to the
  // fill price of 10, so its buy at 9 rests.
  const Case cases[] = {
      {'B', "AAPL", "MKT", "      150.2200000000"},
      {'S', "AAPL", "MKT", "      150.2000000000"},
      {'s', "AAPL", "MKT", "      150.2000000000"},
      {'B', "AAPL", "151", "      150.2200000000"},
      {'B', "AAPL", "150.22", "      150.2200000000"},
      {'B', "AAPL", "150.21", ""},
      {'S', "AAPL", "150", "      150.2000000000"},
      {'S', "AAPL", "150.21", ""},
      {'B', "IBM", "MKT", "       10.0000000000"},
      {'B', "IBM", "9", ""},
  };
  for (const Case& c : cases) {
    exec_test::Order order;
    order.side = c.side;
    order.symbol = c.symbol;
    order.price = c.price;
    const auto lines = Send(order);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(Status(lines[0]), "SENT");
    EXPECT_EQ(lines.size(), c.filled_at.empty() ? 1U : 2U) << c.side << " " << c.symbol << " " << c.price;
    if (!c.filled_at.empty() && lines.size() == 2) {
      EXPECT_EQ(Status(lines[1]), "EXECUTED");
      EXPECT_EQ(At(lines[1], 42, 61), c.filled_at) << c.side << " " << c.symbol << " " << c.price;
    }
  }
}

TEST_F(ExecBookTest, MarketOrdersCanBeLeftWorking) {
  options_.fill_market_orders = false;
  exec_test::Order order;
  order.price = "MKT";
  // The single line is SENT; no execution follows.
  EXPECT_EQ(Send(order).size(), 1U);
}

TEST_F(ExecBookTest, StopOrdersRest) {
  exec_test::Order order;
  // As a plain limit buy, 12 would cross the fill price of 10 and trade at once, so it is the type
  // code that keeps these orders resting.
  order.price = "12";
  order.type_code = '3';
  EXPECT_EQ(Send(order).size(), 1U);
  order.type_code = '4';
  EXPECT_EQ(Send(order).size(), 1U);
}

TEST_F(ExecBookTest, SlicesAtOnceWithoutInterval) {
  options_.slice_shares = 40;
  exec_test::Order order;
  order.price = "MKT";
  const auto lines = Send(order);
  // One SENT line and three slices: 100 shares in steps of 40 give 40, 40 and the remaining 20.
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(Shares(lines[1]), 40);
  EXPECT_EQ(Shares(lines[2]), 40);
  EXPECT_EQ(Shares(lines[3]), 20);
  const auto working = book().Find(At(lines[0], 0, 9));
  ASSERT_TRUE(working.has_value());
  EXPECT_FALSE(working->open);
  EXPECT_EQ(working->filled, 100);
}

TEST_F(ExecBookTest, SlicesFollowTheIntervalAndStopAtCancel) {
  options_.slice_shares = 30;
  options_.slice_interval_ms = 100;
  exec_test::Order order;
  order.price = "MKT";
  const auto sent = Send(order);
  // With an interval set, even the first slice waits: only SENT comes back, and the first fill is
  // due 100 ms after the order.
  ASSERT_EQ(sent.size(), 1U);
  const std::string id = At(sent[0], 0, 9);
  ASSERT_EQ(book().NextFillTime(), start_ + 100ms);

  EXPECT_TRUE(book().DueFills(start_ + 99ms).empty());
  auto fills = book().DueFills(start_ + 100ms);
  ASSERT_EQ(fills.size(), 1U);
  EXPECT_EQ(Shares(fills[0]), 30);
  EXPECT_EQ(book().NextFillTime(), start_ + 200ms);

  const auto canceled = book().OnCancel({id, id.substr(0, 9), "ARCA"});
  ASSERT_EQ(canceled.size(), 1U);
  EXPECT_EQ(Status(canceled[0]), "CANCELED");
  // The cancel reports what was still open: 100 shares less the slice of 30.
  EXPECT_EQ(Shares(canceled[0]), 70);
  EXPECT_FALSE(book().NextFillTime().has_value());
  EXPECT_TRUE(book().DueFills(start_ + 1s).empty());
}

TEST_F(ExecBookTest, CancelOfUnknownOrFinishedOrderIsRejected) {
  exec_test::Order order;
  order.price = "MKT";
  // A market order without slicing fills completely inside Send, so the cancel that follows comes
  // too late.
  const std::string id = At(Send(order)[0], 0, 9);
  const auto late = book().OnCancel({id, "", "ARCA"});
  ASSERT_EQ(late.size(), 1U);
  EXPECT_EQ(Status(late[0]), "CXLREJECT");
  EXPECT_EQ(At(late[0], 11, 19), " 00000007");

  const auto unknown = book().OnCancel({"999", "", "ARCA"});
  ASSERT_EQ(unknown.size(), 1U);
  EXPECT_EQ(Status(unknown[0]), "CXLREJECT");
  EXPECT_EQ(At(unknown[0], 0, 9), "       999");
  // No order matches 999, so there is no client order id to report and the column stays blank,
  // whereas the late cancel above still carries its own.
  EXPECT_EQ(At(unknown[0], 11, 19), std::string(9, ' '));
}

TEST_F(ExecBookTest, ManualExecutionsAreBooked) {
  exec_test::Order order;
  // Below the fill price of 10, so the order rests and only the manual executions fill it.
  order.price = "9";
  const std::string id = At(Send(order)[0], 0, 9);
  const auto first = book().Execute(id, 60, "8.75");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(Shares(*first), 60);
  EXPECT_EQ(At(*first, 42, 61), "        8.7500000000");
  // A request above the open quantity is cut down to it: 100 less 60 leaves 40 of the 500 asked
  // for. That closes the order, so the next call returns nothing, as it does for an unknown id.
  const auto rest = book().Execute(id, 500, {});
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(Shares(*rest), 40);
  EXPECT_FALSE(book().Execute(id, 1, {}).has_value());
  EXPECT_FALSE(book().Execute("nope", 1, {}).has_value());
}

TEST_F(ExecBookTest, RejectsWithReason) {
  struct Case {
    std::string symbol;
    std::string network;
    long quantity;
    std::string text;
  };
  const Case cases[] = {
      {"", "ARCA", 100, "Blank Symbol"},
      {"IBM", "XXXX", 100, "Unknown Network XXXX"},
      {"IBM", "", 100, "Unknown Network"},
      {"IBM", "ARCA", 0, "Invalid Quantity"},
  };
  for (const Case& c : cases) {
    exec_test::Order order;
    order.symbol = c.symbol;
    order.network = c.network;
    order.quantity = c.quantity;
    // A refused order yields one REJECTED line with no SENT before it. The line still carries the
    // client order id, so the sender can match it.
    const auto lines = Send(order);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(Status(lines[0]), "REJECTED");
    EXPECT_EQ(exec_test::Trimmed(At(lines[0], 100, 130)), c.text);
    EXPECT_EQ(At(lines[0], 11, 19), " 00000007");
  }
}

TEST_F(ExecBookTest, ReplaceCancelsTheOriginalRest) {
  exec_test::Order original;
  original.price = "9";
  original.network = "BTRD";
  const std::string original_id = At(Send(original)[0], 0, 9);
  ASSERT_TRUE(book().Execute(original_id, 30, {}).has_value());

  exec_test::Order replacement = original;
  replacement.client_id = "00000008";
  replacement.price = "10.5";
  replacement.replaced_executor_order_id = original_id;
  // The answer order matters: first the original's cancel under its own client id, for the 70
  // shares left after the manual 30, then SENT and the fill for the replacement, whose limit of
  // 10.5 crosses 10.
  const auto lines = Send(replacement);
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(Status(lines[0]), "CANCELED");
  EXPECT_EQ(At(lines[0], 0, 9), original_id);
  EXPECT_EQ(At(lines[0], 11, 19), " 00000007");
  EXPECT_EQ(Shares(lines[0]), 70);
  EXPECT_EQ(Status(lines[1]), "SENT");
  EXPECT_EQ(At(lines[1], 11, 19), " 00000008");
  EXPECT_EQ(Status(lines[2]), "EXECUTED");

  // The original is gone: a second replacement of it is refused.
  replacement.client_id = "00000009";
  const auto refused = Send(replacement);
  // The refused replacement produces only the REJECTED line; it is neither canceled against nor
  // sent as a new order.
  ASSERT_EQ(refused.size(), 1U);
  EXPECT_EQ(Status(refused[0]), "REJECTED");
  EXPECT_EQ(exec_test::Trimmed(At(refused[0], 100, 130)), "Replaced Order Not Open");
}

TEST_F(ExecBookTest, ExecutorOrderIdsCountUp) {
  // A ten-digit start value fills the whole id column, so the ids compare without padding.
  options_.first_executor_order_id = 1000000001;
  exec_test::Order order;
  order.price = "1";
  EXPECT_EQ(At(Send(order)[0], 0, 9), "1000000001");
  order.client_id = "00000008";
  EXPECT_EQ(At(Send(order)[0], 0, 9), "1000000002");
  EXPECT_EQ(book().ExecutorOrderIdFor("00000008"), "1000000002");
  EXPECT_FALSE(book().ExecutorOrderIdFor("00000099").has_value());
}

}  // namespace
