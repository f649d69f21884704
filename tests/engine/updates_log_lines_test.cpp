// The session log lines of one executor event, byte for byte: the ER line,
// the positions book's lines and the callback lines, each a whole line with
// its "<%lums %c%c><%s>" prefix, in order, and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/access_key.h"
#include "tests/engine/test_env.h"

namespace {

class UpdateLogLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(manager_.inited, 1);
    order_ = manager_.handle.CreateOrderObject(nullptr);
    order_->SetSymbol("MSFT");
    order_->SetSide('B');
    order_->SetQuantity(500);
    order_->SetPrice("10.50");
    order_->SetNetwork("ARCA");
    order_->SetContra("MLCO");
    order_->SetOrderTime("09:30:01");
    order_->SetExecutorOrderId("EX12345678");
    order_->SetAccountType(2);
    manager_.handle.ActivateOrder(order_);
    // Buying power to spare: an execution leads to no cancel-all.
    impl().buyingPowerBase_ = 1e12;
    impl().buyingPower_ = 1e12;
  }

  CKXExecutorOrderManagerImpl& impl() { return manager_.impl(); }

  // The raw lines (each with its line end) that the update wrote.
  std::vector<std::string> LinesOf(OrderEventInfo& event) {
    const std::size_t before = manager_.LogText().size();
    impl().UpdateOrder(event, order_);
    const std::string added = manager_.LogText().substr(before);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < added.size();) {
      std::size_t end = added.find('\n', start);
      end = end == std::string::npos ? added.size() : end + 1;
      lines.push_back(added.substr(start, end - start));
      start = end;
    }
    return lines;
  }

  static OrderEventInfo Execution(std::uint32_t quantity, const char* price, const char* text = "") {
    OrderEventInfo event = MakeEmptyEvent();
    event.eventCode = 'E';
    event.quantity = quantity;
    SetEventPrice(event, price);
    SetEventText(event, text);
    return event;
  }

  // The line's body after a well-formed prefix with that category and level.
  static std::string BodyOf(const std::string& line, char category, char level) {
    const testenv::LogLine parsed = testenv::ParseLogLine(line);
    EXPECT_EQ(parsed.category, category) << line;
    EXPECT_EQ(parsed.level, level) << line;
    return parsed.body;
  }

  std::string CallbackText() const {
    char text[160];
    std::snprintf(text, sizeof text, "Callback With Order %s CKXAutoTradingOrder %p(%p)", order_->GetClientId(),
                  static_cast<const void*>(order_), static_cast<const void*>(&order_->Record()));
    return text;
  }

  testenv::InitedManager manager_;
  CKXAutoTradingOrder* order_ = nullptr;
};

TEST_F(UpdateLogLinesTest, PartialExecutionWritesFiveWholeLines) {
  OrderEventInfo event = Execution(200, "10.45");
  const std::vector<std::string> lines = LinesOf(event);
  ASSERT_EQ(lines.size(), 5u) << testing::PrintToString(lines);
  char er[256];
  std::snprintf(er, sizeof er,
                "Time='%s','%s','%c',Order=('%s','%s'),('%c','%s',shares=(%d,%d),Price='%.19s') ('%.65s')\r\n",
                order_->GetOrderTime(), "ARCA", 'E', order_->GetClientId(), "EX12345678", 'B', "MSFT", 200, 300,
                "10.45", "");
  EXPECT_EQ(BodyOf(lines[0], 'E', 'R'), er);
  EXPECT_EQ(BodyOf(lines[1], 'T', 'I'), "UpdateOpenPos\n");
  EXPECT_EQ(BodyOf(lines[2], 'T', 'I'), "UpdateOpenPos Done A\n");
  EXPECT_EQ(BodyOf(lines[3], 'T', 'I'), CallbackText() + "\n");
  EXPECT_EQ(BodyOf(lines[4], 'T', 'I'), CallbackText() + " Done\n");
}

TEST_F(UpdateLogLinesTest, ReplyLineCutsPriceAndTextWhereItsFormatDoes) {
  OrderEventInfo event = Execution(600, "1234567890.12345678");
  std::memset(event.text, 'y', sizeof event.text - 1);
  event.text[sizeof event.text - 1] = '\0';
  const std::vector<std::string> lines = LinesOf(event);
  ASSERT_FALSE(lines.empty());
  char er[256];
  std::snprintf(er, sizeof er,
                "Time='%s','%s','%c',Order=('%s','%s'),('%c','%s',shares=(%d,%d),Price='%.19s') ('%.65s')\r\n",
                order_->GetOrderTime(), "ARCA", 'E', order_->GetClientId(), "EX12345678", 'B', "MSFT", 600, 0,
                event.price, event.text);
  EXPECT_EQ(BodyOf(lines[0], 'E', 'R'), er);
}

// A callback that renames the order: the Done line shows the order as it is
// after the callback.
TEST_F(UpdateLogLinesTest, DoneLineShowsTheOrderAfterTheCallback) {
  impl().callback_ = [](std::uint32_t, void*, CKXExecutorOrderManager*, CKXAutoTradingOrder* order, OrderEventInfo*) {
    if (order != nullptr) order->SetClientId("RENAMED1");
  };
  OrderEventInfo event = MakeEmptyEvent();
  event.eventCode = 'O';
  const std::string before = CallbackText();
  const std::vector<std::string> lines = LinesOf(event);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(BodyOf(lines[1], 'T', 'I'), before + "\n");
  EXPECT_EQ(BodyOf(lines[2], 'T', 'I'), CallbackText() + " Done\n");
  EXPECT_NE(before, CallbackText());
}

}  // namespace
