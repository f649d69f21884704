// The wash trade rule (with any tick count) and the crossing test, both on
// their own and through SendOrder.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/wash_test.h"
#include "sending_test_desk.h"
#include "support/param_names.h"

namespace {

using sending_test::OrderSpec;
using sending_test::SendingDesk;

// ---- the wash trade rule ----

struct CancelCase {
  // Both ticks are unsigned milliseconds that may wrap; a cancel tick of 0 means no cancel was
  // asked for.
  std::uint32_t cancelTick;
  std::uint32_t now;
  bool counts;
};

// The case as a failure and the case's name show it.
void PrintTo(const CancelCase& c, std::ostream* out) {
  std::ostream& os = *out;
  // Both ticks are needed in the text: several cases share the cancel tick 50000, and gtest does
  // not accept two cases with the same name.
  os << "cancel " << c.cancelTick << " now " << c.now;
}

class CancelGraceTest : public ::testing::TestWithParam<CancelCase> {};

// The age is the unsigned difference of the ticks and counts while it is under 1000. Across the
// wrap 0x100 - 0xFFFFFF00 is 0x200, or 512 ms, which counts; 0x400 gives 0x500, or 1280 ms, which
// does not. A plain comparison of the two ticks would get these wrong.
TEST_P(CancelGraceTest, LiveOrderCountsForOneSecondAfterItsCancel) {
  EXPECT_EQ(wash_trade::StillCountsAfterCancel(GetParam().cancelTick, GetParam().now), GetParam().counts);
}

INSTANTIATE_TEST_SUITE_P(Ticks, CancelGraceTest,
                         ::testing::Values(CancelCase{0, 123456, true},            // never cancelled
                                           CancelCase{50000, 50000, true},         // just now
                                           CancelCase{50000, 50999, true},         // 999 ms ago
                                           CancelCase{50000, 51000, false},        // one second ago
                                           CancelCase{50000, 52000, false},        // two seconds ago
                                           CancelCase{0xFFFFFF00u, 0x100u, true},  // across the wrap, 512 ms
                                           CancelCase{0xFFFFFF00u, 0x400u, false}),
                         testenv::PrintedName());

// Builds an order without a manager. The defaults agree on symbol, network and account, so a pair
// conflicts on side and price alone unless a case changes one of them.
std::shared_ptr<CKXAutoTradingOrder> WashOrder(char side, const char* price, const char* symbol = "IBM",
                                               const char* network = "ARCA", const char* account = "C00001") {
  auto order = std::make_shared<CKXAutoTradingOrder>();
  order->SetSide(side);
  order->SetPrice(price);
  order->SetSymbol(symbol);
  order->SetNetwork(network);
  order->SetOnBehalfOf(account);
  order->SetQuantity(100);
  return order;
}

// The orders are held by shared pointer, so copies of a case refer to the same two orders.
struct WashCase {
  const char* name;
  std::shared_ptr<CKXAutoTradingOrder> incoming;
  std::shared_ptr<CKXAutoTradingOrder> live;
  bool conflicts;
};

class WashRuleTest : public ::testing::TestWithParam<WashCase> {};

TEST_P(WashRuleTest, Conflicts) {
  // No order in the table has a cancel time, so the value of the tick does not affect the
  // verdicts.
  constexpr std::uint32_t kNow = 1'000'000;
  EXPECT_EQ(wash_trade::Conflicts(*GetParam().incoming, *GetParam().live, kNow), GetParam().conflicts);
}

// A buy conflicts with a live sell priced at or under it, a sell with a live buy priced over it.
// 'S', 's' and 'E' are all the sell side, so they do not conflict with one another. 10.05 against
// 10.5 guards the decimals: read as the bare numbers 05 and 5 they would look equal and give a
// false conflict.
INSTANTIATE_TEST_SUITE_P(
    Pairs, WashRuleTest,
    ::testing::Values(WashCase{"BuyAboveLiveSell", WashOrder('B', "10.00"), WashOrder('S', "9.99"), true},
                      WashCase{"BuyAtLiveSell", WashOrder('B', "10.00"), WashOrder('S', "10.00"), true},
                      WashCase{"BuyBelowLiveSell", WashOrder('B', "9.99"), WashOrder('S', "10.00"), false},
                      WashCase{"SellBelowLiveBuy", WashOrder('S', "9.99"), WashOrder('B', "10.00"), true},
                      WashCase{"SellAboveLiveBuy", WashOrder('S', "10.01"), WashOrder('B', "10.00"), false},
                      WashCase{"ShortSaleIsASell", WashOrder('s', "9.00"), WashOrder('B', "10.00"), true},
                      WashCase{"ExemptShortIsASell", WashOrder('B', "10.00"), WashOrder('E', "9.00"), true},
                      WashCase{"ShortAgainstLongSaleIsSameSide", WashOrder('s', "9.00"), WashOrder('S', "9.00"),
                               false},
                      WashCase{"ExemptShortAgainstLongSaleIsSameSide", WashOrder('E', "9.00"),
                               WashOrder('S', "9.00"), false},
                      WashCase{"LongSaleAgainstExemptShortIsSameSide", WashOrder('S', "9.00"),
                               WashOrder('E', "9.00"), false},
                      WashCase{"SameSide", WashOrder('B', "10.00"), WashOrder('B', "9.00"), false},
                      WashCase{"FractionsCompareExactly", WashOrder('B', "10.05"), WashOrder('S', "10.5"), false},
                      WashCase{"FourDecimalsCount", WashOrder('B', "10.0001"), WashOrder('S', "10.0001"), true},
                      WashCase{"IncomingMarketNever", WashOrder('B', "MKT"), WashOrder('S', "9.00"), false},
                      WashCase{"LiveMarketSellNever", WashOrder('B', "10.00"), WashOrder('S', "MKT"), false},
                      WashCase{"OtherSymbol", WashOrder('B', "10.00"), WashOrder('S', "9.00", "MSFT"), false},
                      WashCase{"OtherNetwork", WashOrder('B', "10.00"), WashOrder('S', "9.00", "IBM", "NYSE"),
                               false},
                      WashCase{"OtherAccount", WashOrder('B', "10.00"),
                               WashOrder('S', "9.00", "IBM", "ARCA", "C00002"), false}),
    [](const ::testing::TestParamInfo<WashCase>& p) { return std::string(p.param.name); });

TEST(WashRule, CancelledLiveOrderStopsCountingAfterOneSecond) {
  auto buy = WashOrder('B', "10.00");
  auto sell = WashOrder('S', "9.99");
  sell->StampCancelTime(InternalAccessKey());
  // Later moments are reckoned from the stamped tick, so the test need not wait for the clock.
  const std::uint32_t asked = sell->GetCancelTick();
  // A stamp of 0 would read as not cancelled, and the order would go on counting.
  ASSERT_NE(asked, 0u);
  EXPECT_TRUE(wash_trade::Conflicts(*buy, *sell, asked + 500));
  EXPECT_FALSE(wash_trade::Conflicts(*buy, *sell, asked + 2000));  // asked two seconds ago
}

TEST(WashRule, FirstConflictInListOrderIsReturned) {
  auto buy = WashOrder('B', "10.00");
  // The first is over the buy's 10.00 and does not conflict. The other two do, and 9.95 must win
  // by its place in the list although 9.90 is further through the price.
  const OrderRef sells[] = {WashOrder('S', "10.50"), WashOrder('S', "9.95"), WashOrder('S', "9.90")};
  LiveOrderList live;
  live.Add(WashOrder('S', "9.00", "MSFT"));  // another symbol first
  for (const OrderRef& sell : sells) live.Add(sell);
  EXPECT_EQ(wash_trade::FindConflict(*buy, live, 5), sells[1]);
  // At 9.00 the buy is under all three IBM sells. The MSFT sell does meet that price, so this also
  // shows that the symbol is compared.
  EXPECT_EQ(wash_trade::FindConflict(*WashOrder('B', "9.00"), live, 5), nullptr);
}

// ---- through SendOrder ----

class SendWashTest : public SendingDesk {
 protected:
  // Leaves a live long sale at 99.99, just under the default price of 100.00, so a plain
  // MakeOrder() buy on the same network meets it. The lot of 100 is there to cover the sale;
  // without it the sale would be refused as illegal.
  void SetUp() override {
    SendingDesk::SetUp();
    AddTodayLot("IBM", 100, "95.00");
    OrderSpec sell;
    sell.side = 'S';
    sell.price = "99.99";
    liveSell_ = MakeOrder(sell);
    SendAccepted(liveSell_);
  }
  // Made by the manager and not deleted by the fixture. As the first order it has client id
  // 00000001, which the expected texts name.
  CKXAutoTradingOrder* liveSell_ = nullptr;
};

TEST_F(SendWashTest, BuyAgainstOwnLiveSellIsRejected) {
  CKXAutoTradingOrder* buy = MakeOrder();
  EXPECT_EQ(impl_->SendOrder(buy, 1), 0);
  const auto event = LastEvent();
  EXPECT_EQ(std::string(event.text), "Wash Trade 00000001");
  EXPECT_EQ(event.eventCode, 'J');
  EXPECT_EQ(event.remaining, 0u);
  // Unlike a failed validation, a wash reject sets the order's own remaining shares to 0 as well.
  EXPECT_EQ(buy->GetRemaining(), 0u);
  EXPECT_EQ(liveSell_->GetRemaining(), 100u);
  // The one request is the sell from SetUp; the buy was not queued.
  EXPECT_EQ(executor_->Count(), 1u);
  const std::string log = LogText();
  const auto reject = log.find("Wash Trade 00000001");
  const auto newLine = log.find("Wash New 00000002 IBM 100.00 B");
  const auto liveLine = log.find("Wash Live 00000001 IBM 99.99 S");
  // A missing line gives npos, the largest value, which could satisfy the order checks below by
  // accident, so all three are checked first.
  ASSERT_NE(reject, std::string::npos);
  ASSERT_NE(newLine, std::string::npos);
  ASSERT_NE(liveLine, std::string::npos);
  EXPECT_LT(reject, newLine);
  EXPECT_LT(newLine, liveLine);
}

TEST_F(SendWashTest, OtherDestinationOrMarketIsNoWash) {
  OrderSpec other;
  // The price still meets the live sell, so the network alone makes the difference.
  other.network = "NYSE";
  EXPECT_EQ(impl_->SendOrder(MakeOrder(other), 1), 1) << LastText();
  OrderSpec market;
  // Back on the live sell's network, but a market order has no price to compare.
  market.price = "MKT";
  EXPECT_EQ(impl_->SendOrder(MakeOrder(market), 1), 1) << LastText();
}

TEST_F(SendWashTest, ReplacementsAreNotTested) {
  // More shares are needed for a second long sale, because the live sale from SetUp already takes
  // up the first 100.
  AddTodayLot("IBM", 1000, "95.00");
  OrderSpec sell;
  sell.side = 'S';
  sell.price = "99.00";
  // A network apart from the ARCA sell of SetUp, so that only this new sell could meet the buys
  // below.
  sell.network = "BTRD";
  SendAccepted(MakeOrder(sell));
  OrderSpec buy;
  buy.network = "BTRD";
  buy.price = "98.00";  // under the live sell: no wash
  CKXAutoTradingOrder* original = MakeOrder(buy);
  SendAccepted(original);
  // Gives the original an executor order id before the replacement refers to it.
  Acknowledge(original);
  buy.price = "100.00";  // would meet the live sell as a new order
  CKXAutoTradingOrder* replacement = MakeOrder(buy);
  // Names the order being replaced; it must be set before the send of type 3.
  replacement->SetReplacedClientId(original->GetClientId());
  // 100.00 is over the live sell at 99.00 on the same network, so sent as a new order of type 1
  // this would be a wash trade.
  EXPECT_EQ(impl_->SendOrder(replacement, 3), 1) << LastText();
}

// ---- the crossing test ----

struct CrossCase {
  const char* name;
  char side;
  const char* price;
  const char* bid;
  const char* ask;
  int maxCross;
  const char* rejectText;  // null: passes
};

class CrossingTest : public SendingDesk, public ::testing::WithParamInterface<CrossCase> {};

// Runs a whole send for each row, so the order must get past validation, buying power and the wash
// rule before its verdict says anything about crossing. XYZ is quoted afresh with the row's bid
// and ask.
TEST_P(CrossingTest, Verdict) {
  const CrossCase& c = GetParam();
  quotes_->Set("XYZ", sending_test::Quote(c.bid, c.ask));
  AddTodayLot("XYZ", 1000, "10.00");  // covers long sales
  impl_->SetMaxCrossPercentage(c.maxCross);
  OrderSpec shape;
  shape.symbol = "XYZ";
  shape.side = c.side;
  shape.price = c.price;
  CKXAutoTradingOrder* order = MakeOrder(shape);
  const int result = impl_->SendOrder(order, 1);
  if (c.rejectText == nullptr) {
    EXPECT_EQ(result, 1) << LastText();
    // A passing order keeps its 100 shares open; a crossing reject below takes them to 0, as a
    // wash reject does.
    EXPECT_EQ(order->GetRemaining(), 100u);
  } else {
    EXPECT_EQ(result, 0);
    EXPECT_EQ(LastText(), c.rejectText);
    EXPECT_EQ(LastEvent().eventCode, 'J');
    EXPECT_EQ(order->GetRemaining(), 0u);
    EXPECT_FALSE(impl_->IsLive(order));
    EXPECT_TRUE(Logged(c.rejectText));
  }
}

// Buys are measured against the ask, sells and short sales against the bid, in whole percent with
// the fraction cut off. At an ask of 10.00, 10.60 is 6 percent over and fails a maximum of 5,
// while 10.5999 is 5.999 percent, counts as 5 and passes. A maximum of 0 turns the test off, and a
// side quoted as zero or empty is not tested, as there is nothing to take a percentage of.
INSTANTIATE_TEST_SUITE_P(
    Quotes, CrossingTest,
    ::testing::Values(
        CrossCase{"BuySixPercentOver", 'B', "10.60", "9.90", "10.00", 5, "CRej: Ask=10.00 Pr=10.60 MP=5"},
        CrossCase{"BuyFivePercentOver", 'B', "10.50", "9.90", "10.00", 5, nullptr},
        CrossCase{"BuyJustUnderSixPercent", 'B', "10.5999", "9.90", "10.00", 5, nullptr},
        CrossCase{"BuyAtTheAsk", 'B', "10.00", "9.90", "10.00", 5, nullptr},
        CrossCase{"BuyUnderTheAsk", 'B', "9.00", "9.90", "10.00", 5, nullptr},
        CrossCase{"TestOffWithZeroMaximum", 'B', "20.00", "9.90", "10.00", 0, nullptr},
        CrossCase{"BuyAgainstZeroAsk", 'B', "10.60", "9.90", "0", 5, nullptr},
        CrossCase{"BuyAgainstEmptyAsk", 'B', "10.60", "", "", 5, nullptr},
        CrossCase{"MarketBuyIsNotTested", 'B', "MKT", "9.90", "10.00", 5, nullptr},
        CrossCase{"MarketSellIsNotTested", 'S', "MKT", "10.00", "10.10", 5, nullptr},
        CrossCase{"SellSixPercentUnder", 'S', "9.40", "10.00", "10.10", 5, "CRej: Bid=10.00 Pr=9.40 MP=5"},
        CrossCase{"ShortSaleSixPercentUnder", 's', "9.40", "10.00", "10.10", 5, "CRej: Bid=10.00 Pr=9.40 MP=5"},
        CrossCase{"SellFivePercentUnder", 'S', "9.50", "10.00", "10.10", 5, nullptr},
        CrossCase{"SellOverTheBid", 'S', "10.05", "10.00", "10.10", 5, nullptr},
        CrossCase{"SellAgainstZeroBid", 'S', "9.40", "0", "10.10", 5, nullptr},
        CrossCase{"WholeHundredPercent", 'B', "30.00", "9.90", "10.00", 100, "CRej: Ask=10.00 Pr=30.00 MP=100"}),
    [](const ::testing::TestParamInfo<CrossCase>& p) { return std::string(p.param.name); });

TEST_F(SendingDesk, CrossingAlsoTestsReplacements) {
  impl_->SetMaxCrossPercentage(5);
  // The ask is moved from 100.10 to 100.00 on purpose: 106.00 is then exactly 6 percent over.
  // Against 100.10 it would be about 5.89 percent, be cut to 5 and pass.
  quotes_->Set("IBM", sending_test::Quote("99.90", "100.00", 'N'));
  OrderSpec shape;
  shape.network = "BTRD";
  CKXAutoTradingOrder* original = MakeOrder(shape);
  // The original is priced at the ask, so it crosses by nothing and goes live.
  SendAccepted(original);
  Acknowledge(original);
  shape.price = "106.00";
  CKXAutoTradingOrder* replacement = MakeOrder(shape);
  replacement->SetReplacedClientId(original->GetClientId());
  // The same type 3 send that skips the wash rule is still held to the crossing limit, since a
  // replacement can bring in a new price.
  EXPECT_EQ(impl_->SendOrder(replacement, 3), 0);
  EXPECT_EQ(LastText(), "CRej: Ask=100.00 Pr=106.00 MP=5");
  EXPECT_EQ(replacement->GetRemaining(), 0u);
}

}  // namespace
