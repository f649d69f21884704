// Realized profit where the lot's price text and the execution's price text
// are the same, the same value written differently, or different values in
// the fraction notation.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/test_env.h"

namespace {

// The expected profit is (execution price - lot price) * closed shares. In fraction_lot, "10 1/2"
// reads as 10.5, so closing 100 shares at 11.00 realizes 50.
struct PriceTextCase {
  const char* name;
  const char* lotPrice;
  const char* executionPrice;
  std::uint32_t closed;
  double realized;
};

class PriceTextProfitTest : public ::testing::TestWithParam<PriceTextCase> {
 protected:
  CKXExecutorOrderManagerImpl& impl() { return manager_.impl(); }

  // Hands one execution event straight to UpdateOpenPos without sending an order. Symbol and
  // account are the same on each call, so a sell after a buy closes shares of that lot.
  void Execute(char side, std::uint32_t quantity, const char* price) {
    CKXAutoTradingOrder order;
    order.SetSymbol("MSFT");
    order.SetSide(side);
    order.SetNetwork("ARCA");
    order.SetAccountType(2);
    order.SetOnBehalfOf("ACC001");
    OrderEventInfo event = MakeEmptyEvent();
    event.eventCode = 'E';
    event.quantity = quantity;
    SetEventPrice(event, price);
    impl().UpdateOpenPos(event, &order);
  }

  testenv::InitedManager manager_;
};

TEST_P(PriceTextProfitTest, ClosingRealizesTheDifference) {
  const PriceTextCase& c = GetParam();
  ASSERT_EQ(manager_.inited, 1);
  Execute('B', 100, c.lotPrice);
  // Cases with fewer than 100 closed shares leave part of the lot open, and only the closed part
  // may count as realized.
  Execute('S', c.closed, c.executionPrice);
  EXPECT_NEAR(impl().realizedProfit_, c.realized, 1e-9);
}

// "MKT" counts as a price of 0: (0 - 10.00) * 10 gives -100. The "10.5" against "10.50" case must
// come out at 0 although the texts differ.
INSTANTIATE_TEST_SUITE_P(
    Prices, PriceTextProfitTest,
    ::testing::Values(PriceTextCase{"same_text_partial", "10.25", "10.25", 40, 0},
                      PriceTextCase{"same_text_whole_lot", "10.25", "10.25", 100, 0},
                      PriceTextCase{"same_value_other_text", "10.5", "10.50", 100, 0},
                      PriceTextCase{"fraction_lot", "10 1/2", "11.00", 100, 50},
                      PriceTextCase{"fraction_execution", "10.00", "10 1/4", 40, 10},
                      PriceTextCase{"market_text_is_zero", "10.00", "MKT", 10, -100},
                      PriceTextCase{"lower_close", "10.25", "10.00", 100, -25}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
