// CheckBuyingPower's result codes for equities and futures, and the "BPRej"
// reject of SendOrder with its EJ lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "sending_test_desk.h"

namespace {

using sending_test::OrderSpec;
using sending_test::SendingDesk;

// Adds to the sending desk a quote for XYZ, bid 10.00 and ask 10.10, and setters for the figures
// the buying power test weighs. Check runs that test alone on a newly made order, while AddLive
// puts an order on the live list without going through SendOrder.
class BuyingPowerDesk : public SendingDesk {
 public:
  void SetUp() override {
    SendingDesk::SetUp();
    quotes_->Set("XYZ", sending_test::Quote("10.00", "10.10", 'N'));
  }
  void SetFigures(double buyingPower, float floatingMultiple, double realizedProfit) {
    SetBuyingPower(buyingPower);
    // The multiple and the profit are written under the positions lock, which also covers the
    // futures figures below and the pending values read near the end.
    platform::LockGuard lock(impl_->PositionsLock());
    impl_->floatingMultiple_ = floatingMultiple;
    impl_->realizedProfit_ = realizedProfit;
  }
  void SetFuturesFigures(double futuresBuyingPower, double pendingFutures) {
    platform::LockGuard lock(impl_->PositionsLock());
    impl_->futuresBuyingPower_ = futuresBuyingPower;
    impl_->pendingFuturesValue_ = pendingFutures;
  }
  // An order put on the live list as if it had been sent.
  CKXAutoTradingOrder* AddLive(const OrderSpec& shape) {
    CKXAutoTradingOrder* order = MakeOrder(shape);
    // The live list takes a shared pointer, so the order must already be owned by one when
    // shared_from_this is called; MakeOrder hands out only the raw pointer.
    impl_->liveOrders_.Add(order->shared_from_this());
    return order;
  }
  int Check(const OrderSpec& shape, std::int32_t& value) { return impl_->CheckBuyingPower(MakeOrder(shape), value); }
};

// ---- equities ----

struct EquityCase {
  const char* name;
  double buyingPower;
  float floatingMultiple;
  double realizedProfit;
  // Runs after the figures are set and before the order is checked; null means there is nothing to
  // prepare.
  std::function<void(BuyingPowerDesk&)> arrange;
  OrderSpec order;
  // In these cases 1 means the order fits, 2 that it would exceed the limit, 3 that the open
  // positions already do, 4 that there is no quote and 6 that the price is blank.
  int code;
  std::int32_t value;
};

// An order without a named symbol or quantity is a buy of 100 IBM, so this adds 5000 of live
// exposure.
void LiveBuyAt50(BuyingPowerDesk& d) { d.AddLive({.price = "50.00"}); }
void LongXyz100(BuyingPowerDesk& d) { d.AddTodayLot("XYZ", 100, "10.00"); }
void MsftLotWorth2000(BuyingPowerDesk& d) { d.AddTodayLot("MSFT", 100, "20.00"); }
// The replacement cases name their original as "00000001". This must therefore be the first order
// the desk makes, ahead of the one Check makes, and the assertion guards that.
void OriginalAt50(BuyingPowerDesk& d) { ASSERT_STREQ(d.MakeOrder({.price = "50.00"})->GetClientId(), "00000001"); }

class EquityCodeTest : public BuyingPowerDesk, public ::testing::WithParamInterface<EquityCase> {};

TEST_P(EquityCodeTest, Code) {
  const EquityCase& c = GetParam();
  SetFigures(c.buyingPower, c.floatingMultiple, c.realizedProfit);
  if (c.arrange) c.arrange(*this);
  // Starting from -1 shows that the check sets the value itself, also where 0 is expected.
  std::int32_t value = -1;
  EXPECT_EQ(Check(c.order, value), c.code);
  EXPECT_EQ(value, c.value);
}

// At 100.00 the order is worth 10000, over 6000 x 1 but under 6000 x 2. With a live buy of 5000,
// an order of 5000 makes 10000, over 9000 but under 10001. A long position of 100 lets 200 be sold
// with no buying power, half to close it and half to open a short of the same size; 201 is too
// many. A replacement at 40.00 for an original at 50.00 adds nothing, and one at 60.00 adds 1000,
// within 1500.
INSTANTIATE_TEST_SUITE_P(
    Codes, EquityCodeTest,
    ::testing::Values(
        // 100 at 50.00 with a floating multiple of 2: T 5000 against L 20000, then L 4000.
        EquityCase{"FitsWithinTheFloatingLimit", 10000, 2, 0, nullptr, {.price = "50.00"}, 1, 0},
        EquityCase{"WouldExceed", 2000, 2, 0, nullptr, {.price = "50.00"}, 2, 0},
        EquityCase{"FloatingMultipleOfOne", 6000, 1, 0, nullptr, {.price = "100.00"}, 2, 0},
        EquityCase{"FloatingMultipleOfTwo", 6000, 2, 0, nullptr, {.price = "100.00"}, 1, 0},
        EquityCase{"RealizedProfitRaisesTheLimit", 0, 1, 5000, nullptr, {.price = "40.00"}, 1, 0},
        EquityCase{"LiveOrdersCount", 9000, 1, 0, LiveBuyAt50, {.price = "50.00"}, 2, 0},
        EquityCase{"LiveOrdersCountAndFit", 10001, 1, 0, LiveBuyAt50, {.price = "50.00"}, 1, 0},
        // Open positions 2000 against realized profit 1000 plus buying power 1000.
        EquityCase{"PositionsAlreadyExceed", 1000, 2, 1000, MsftLotWorth2000, {.price = "10.00"}, 3, 100},
        EquityCase{"PositionsExceedButTheOrderCloses", 1000, 2, 1000, MsftLotWorth2000,
                   {.symbol = "MSFT", .side = 'S', .price = "10.00"}, 1, 0},
        EquityCase{"NoQuote", 1e6, 1, 0, [](BuyingPowerDesk& d) { d.quotes_->Set("XYZ", sending_test::Quote("-1", "10.10", 'N')); },
                   {.symbol = "XYZ", .price = "10.00"}, 4, 0},
        EquityCase{"BlankPrice", 1e6, 1, 0, nullptr, {.price = nullptr}, 6, 0},
        EquityCase{"MarketBuyTakesTheAsk", 2000, 1, 0, nullptr, {.symbol = "MSFT", .price = "MKT"}, 2, 0},
        EquityCase{"MarketBuyTakesTheAskAndFits", 2010, 1, 0, nullptr, {.symbol = "MSFT", .price = "MKT"}, 1, 0},
        // A sell of 100 at 9.00 with the bid at 10.00 is worth 1000.
        EquityCase{"SellIsValuedAtTheBid", 999, 1, 0, nullptr, {.symbol = "XYZ", .side = 'S', .price = "9.00"}, 2,
                   0},
        EquityCase{"SellAtTheBidFits", 1001, 1, 0, nullptr, {.symbol = "XYZ", .side = 's', .price = "9.00"}, 1, 0},
        EquityCase{"SellClosingTwiceItsPositionFits", 0, 1, 0, LongXyz100,
                   {.symbol = "XYZ", .side = 'S', .price = "10.00", .quantity = 200}, 1, 0},
        EquityCase{"SellBeyondTwiceItsPosition", 0, 1, 0, LongXyz100,
                   {.symbol = "XYZ", .side = 'S', .price = "10.00", .quantity = 201}, 2, 0},
        EquityCase{"ReplacementUnderTheOriginalFits", 0, 1, 0, OriginalAt50,
                   {.price = "40.00", .replacedClientId = "00000001"}, 1, 0},
        EquityCase{"ReplacementPaysTheDifference", 1500, 1, 0, OriginalAt50,
                   {.price = "60.00", .replacedClientId = "00000001"}, 1, 0}),
    [](const ::testing::TestParamInfo<EquityCase>& p) { return std::string(p.param.name); });

TEST_F(BuyingPowerDesk, ReplacementIsValuedByWhatItAdds) {
  // 1500 lies between the 1000 the replacement adds and the 6000 it is worth alone, so the code
  // shows which of the two was weighed.
  SetFigures(1500, 1, 0);
  CKXAutoTradingOrder* original = MakeOrder({.price = "50.00"});
  CKXAutoTradingOrder* replacement = MakeOrder({.price = "60.00"});
  std::int32_t value = 0;
  EXPECT_EQ(impl_->CheckBuyingPower(replacement, value), 2);  // no original named: 6000
  replacement->SetReplacedClientId(original->GetClientId());
  EXPECT_EQ(impl_->CheckBuyingPower(replacement, value), 1);  // 100 x 10.00
  // An id that matches no order gives no discount, so the full 6000 counts again.
  replacement->SetReplacedClientId("77777777");
  EXPECT_EQ(impl_->CheckBuyingPower(replacement, value), 2);  // unknown original
}

TEST_F(BuyingPowerDesk, LiveSalesCountInTheClosingTest) {
  SetFigures(0, 1, 0);
  AddTodayLot("XYZ", 100, "10.00");
  std::int32_t value = 0;
  EXPECT_EQ(Check({.symbol = "XYZ", .side = 'S', .price = "10.00"}, value), 1);
  // The live sale of 150 and the new 100 together make 250, more than twice the position of 100.
  // The new sale alone would still pass, as the check above shows.
  AddLive({.symbol = "XYZ", .side = 'S', .price = "10.00", .quantity = 150});
  EXPECT_EQ(Check({.symbol = "XYZ", .side = 'S', .price = "10.00"}, value), 2);
}

TEST_F(BuyingPowerDesk, NullOrder) {
  std::int32_t value = 5;
  // A null order has its own code, outside the equity codes, and must be answered before any field
  // of the order is used.
  EXPECT_EQ(impl_->CheckBuyingPower(nullptr, value), 21);
}

TEST_F(BuyingPowerDesk, ExceedingLogsTheFigures) {
  SetFigures(2000, 2, 0);
  // Must follow SetFigures, as it works from the multiple and the base set there. It fills the FP
  // figure of the log line; the limit itself doesn't need it, for the equity cases above apply the
  // multiple without this call.
  impl_->SetFloatingBuyingPower(0);  // 2 x base: 4000
  std::int32_t value = 0;
  EXPECT_EQ(Check({.price = "50.00"}, value), 2);
  EXPECT_TRUE(Logged("<> NewExpVal=$5000.00 doubleExp(Float Exp)=$0.00 BP=$2000.00 FP=$4000.00 AdjFP=$4000.00 "
                     "ClosedPL=$0.00       FloatMult=2.00"))
      << LogText();
}

TEST_F(BuyingPowerDesk, SellValueInTheLog) {
  SetFigures(999, 1, 0);
  std::int32_t value = 0;
  EXPECT_EQ(Check({.symbol = "XYZ", .side = 'S', .price = "9.00"}, value), 2);
  // 100 at the bid of 10.00 makes 1000. The order's own price of 9.00 would have given 900.
  EXPECT_TRUE(Logged("<> NewExpVal=$1000.00 "));
}

TEST_F(BuyingPowerDesk, PositionsExceedingLogsTheFigures) {
  SetFigures(1000, 2, 1000);
  // The lot of 100 at 20.00 uses up the 1000 of profit and the 1000 of buying power before the new
  // order is counted, hence code 3 and not 2.
  AddTodayLot("MSFT", 100, "20.00");
  std::int32_t value = 0;
  EXPECT_EQ(Check({.price = "10.00"}, value), 3);
  EXPECT_TRUE(Logged("<> NewExpVal=$1000.00 doubleExp(Float Exp)=$0.00 BP=$1000.00 FP=$0.00 AdjFP=$0.00 "
                     "ClosedPL=$1000.00    FloatMult=2.00"))
      << LogText();
}

TEST_F(BuyingPowerDesk, NoQuoteIsLogged) {
  // Here both sides are -1. The equity case for a missing quote sets only the bid to -1, which is
  // already enough, even for a buy with a limit price.
  quotes_->Set("XYZ", sending_test::Quote("-1", "-1", 'N'));
  std::int32_t value = 0;
  EXPECT_EQ(Check({.symbol = "XYZ"}, value), 4);
  EXPECT_TRUE(Logged("No Quote XYZ"));
}

// ---- futures ----

struct FuturesCase {
  const char* name;
  double futuresBuyingPower;
  double pendingFutures;
  std::int32_t position;  // net lots of /ESZ (0: none)
  OrderSpec order;
  // In these cases 1 means the order fits, 20 that its contract has no entry, 22 that it would
  // exceed the futures buying power and 24 that the pending value alone already does. The value is
  // the order's quantity in all of them.
  int code;
  std::int32_t value;
};

class FuturesCodeTest : public BuyingPowerDesk, public ::testing::WithParamInterface<FuturesCase> {};

TEST_P(FuturesCodeTest, Code) {
  const FuturesCase& c = GetParam();
  // The 5000 is what one lot weighs in the test: two lots need 10000, which fits exactly at 10000
  // and fails at 8000.
  impl_->AddFuturesEntry("/ES|5000|4000|50|0.25");
  impl_->AddFuturesEntry("/NQ|-1000|0|20|0.25");  // a negative margin: the only road to 24
  SetFuturesFigures(c.futuresBuyingPower, c.pendingFutures);
  if (c.position != 0) AddTodayLot("/ESZ", c.position, "4500.00");
  std::int32_t value = -1;
  EXPECT_EQ(Check(c.order, value), c.code);
  EXPECT_EQ(value, c.value);
}

// The price is the same for all futures orders because it doesn't enter their value, which is lots
// times margin.
constexpr OrderSpec Futures(const char* symbol, std::uint32_t quantity, char side = 'B') {
  return {.symbol = symbol, .side = side, .price = "4500.00", .quantity = quantity};
}

// Pending 15000 plus 10000 for two lots exceeds 20000. Buying 2 against a short of 2, or selling 4
// against a long of 2, needs no buying power, as neither goes beyond twice the position. Buying 3
// against a short of 1 does: 15000 less the 5000 the position covers leaves 10000, which fails at
// 6000 and passes at 10001. For /NQH the margin of -1000 would bring the pending 5000 down to
// 4000, within 4500, yet the pending value alone is over and gives 24.
INSTANTIATE_TEST_SUITE_P(
    Codes, FuturesCodeTest,
    ::testing::Values(FuturesCase{"NoMarginEntry", 1e6, 0, 0, Futures("/CLZ", 3), 20, 3},
                      FuturesCase{"Fits", 20000, 0, 0, Futures("/ESZ", 2), 1, 2},
                      FuturesCase{"FitsExactly", 10000, 0, 0, Futures("/ESZ", 2), 1, 2},
                      FuturesCase{"WouldExceed", 8000, 0, 0, Futures("/ESZ", 2), 22, 2},
                      FuturesCase{"PendingValueCounts", 20000, 15000, 0, Futures("/ESZ", 2), 22, 2},
                      FuturesCase{"ClosingAShortFits", 0, 0, -2, Futures("/ESZ", 2), 1, 2},
                      FuturesCase{"ClosingALongFits", 0, 0, 2, Futures("/ESZ", 4, 'S'), 1, 4},
                      FuturesCase{"BeyondTwiceThePosition", 6000, 0, -1, Futures("/ESZ", 3), 22, 3},
                      FuturesCase{"BeyondTwiceButCoveredByThePosition", 10001, 0, -1, Futures("/ESZ", 3), 1, 3},
                      FuturesCase{"PendingAloneExceeds", 4500, 5000, 0, Futures("/NQH", 1), 24, 1}),
    [](const ::testing::TestParamInfo<FuturesCase>& p) { return std::string(p.param.name); });

// ---- the BPRej reject of SendOrder ----

class BuyingPowerRejectTest : public BuyingPowerDesk {
 protected:
  // The two lines of the buying power reject log: the order line (it holds
  // the reject text) and the figures line named by `figuresTag`.
  std::vector<std::string> RejectLines(const char* figuresTag) {
    // The colon in this tag keeps the figures line out, since that line has a space after "BPRej".
    // The order line comes first in the result, whichever was logged first.
    std::vector<std::string> lines = LogLinesWith("BPRej:RC=");
    for (std::string& line : LogLinesWith(figuresTag)) lines.push_back(std::move(line));
    return lines;
  }
};

TEST_F(BuyingPowerRejectTest, EquityRejectTextAndEjLines) {
  SetFigures(1000, 1, 0);
  CKXAutoTradingOrder* order = MakeOrder({.price = "50.00"});
  // A return of 0 means refused. The order must then leave nothing behind: no remaining quantity,
  // no place on the live list, no pending value and nothing at the executor.
  EXPECT_EQ(impl_->SendOrder(order, 1), 0);
  const auto event = LastEvent();
  EXPECT_EQ(event.eventCode, 'J');
  // The text carries the code and the value from CheckBuyingPower, here 2 and 0, followed by the
  // buying power that was set.
  EXPECT_EQ(std::string(event.text), "BPRej:RC=2RV=0B=$1000.00F=$0.00");
  EXPECT_EQ(event.quantity, 0u);
  EXPECT_EQ(event.remaining, 0u);
  EXPECT_EQ(order->GetRemaining(), 0u);
  EXPECT_FALSE(impl_->IsLive(order));
  EXPECT_FALSE(HasPendingValue(order));
  EXPECT_EQ(executor_->Count(), 0u);

  // Ordinary 'E','J' log lines share the "EJ>" prefix; pick the two by content.
  const auto lines = RejectLines(" Equity BPRej ");
  ASSERT_EQ(lines.size(), 2u) << LogText();
  EXPECT_TRUE(sending_test::MatchesWithTimePrefix(
      lines[0], "EJ", " 09:30:00 ARCA J 00000001 B IBM 100 0 50.00 BPRej:RC=2RV=0B=$1000.00F=$0.00\r\n"))
      << lines[0];
  // FloatTry is 100 at the ask of 100.10, so 10010, although the limit test weighs the same order
  // at its own price, 5000.
  EXPECT_TRUE(sending_test::MatchesWithTickPrefix(
      lines[1], "EJ", " Equity BPRej FloatPosExp=$0.00       OpenPosExp=$0.00       FloatTry=$10010.00  \r\n"))
      << lines[1];
  const std::string log = LogText();
  // The search for the two lists starts at the figures line, so that an earlier listing in the log
  // can't satisfy it.
  const auto tail = log.find(" Equity BPRej ");
  EXPECT_NE(log.find("Begin Log Open Orders", tail), std::string::npos);
  EXPECT_NE(log.find("Begin Log Open Positions", tail), std::string::npos);
}

// SendOrder reads the live order exposure on the same walk of the live list
// as the wash test, so a live order must count whether or not the wash test
// applies (a market order skips it) and only as far as no position covers it.
struct SendExposureCase {
  const char* name;
  const char* price;       // of the order sent: 100 IBM
  const char* livePrice;   // of the live 100 XYZ sale
  std::int32_t xyzLong;    // a long XYZ position covering it
  bool accepted;
};

class SendExposureTest : public BuyingPowerDesk, public ::testing::WithParamInterface<SendExposureCase> {};

TEST_P(SendExposureTest, LiveOrdersCount) {
  const SendExposureCase& c = GetParam();
  // 100 IBM is worth 10000 at 100.00 (the ask is 100.10); the live sale of
  // 100 XYZ adds 5000 unless covered; the limit is 12000.
  SetFigures(12000, 1, 0);
  if (c.xyzLong != 0) AddTodayLot("XYZ", c.xyzLong, "1.00");
  AddLive({.symbol = "XYZ", .side = 'S', .price = c.livePrice});
  // Any nonzero return counts as accepted; the last event's text tells the reason when a case
  // fails.
  EXPECT_EQ(impl_->SendOrder(MakeOrder({.price = c.price}), 1) != 0, c.accepted) << LastText();
}

// Uncovered, the live sale brings the total to 15000 for the limit order and to 15010 for the
// market order, both over 12000. At 10.00 it adds only 1000, and 11000 fits. The market cases
// repeat the limit ones to show that skipping the wash test doesn't skip the exposure.
INSTANTIATE_TEST_SUITE_P(
    Sending, SendExposureTest,
    ::testing::Values(SendExposureCase{"LimitOrderUncovered", "100.00", "50.00", 0, false},
                      SendExposureCase{"MarketOrderUncovered", "MKT", "50.00", 0, false},
                      SendExposureCase{"LimitOrderCovered", "100.00", "50.00", 100, true},
                      SendExposureCase{"MarketOrderCovered", "MKT", "50.00", 100, true},
                      SendExposureCase{"CheapLiveOrderFits", "100.00", "10.00", 0, true}),
    [](const ::testing::TestParamInfo<SendExposureCase>& p) { return std::string(p.param.name); });

TEST_F(BuyingPowerRejectTest, EquityEjFiguresCountLiveOrdersAndPositions) {
  SetFigures(1000, 1, 0);
  AddTodayLot("MSFT", -10, "20.00");
  AddLive({.symbol = "MSFT", .price = "20.00", .quantity = 30});  // 10 cover the short, 20 exposed
  EXPECT_EQ(impl_->SendOrder(MakeOrder({.price = "50.00"}), 1), 0);
  const auto lines = LogLinesWith(" Equity BPRej ");
  ASSERT_EQ(lines.size(), 1u);
  // The 20 shares not covered make 400 at 20.00, and the short of 10 makes 200. FloatTry holds the
  // new order alone, without either of them.
  EXPECT_TRUE(sending_test::MatchesWithTickPrefix(
      lines[0], "EJ", " Equity BPRej FloatPosExp=$400.00     OpenPosExp=$200.00     FloatTry=$10010.00  \r\n"))
      << lines[0];
}

TEST_F(BuyingPowerRejectTest, PositionsExceedShowsTheValue) {
  SetFigures(1000, 2, 1000);
  AddTodayLot("MSFT", 100, "20.00");
  EXPECT_EQ(impl_->SendOrder(MakeOrder({.price = "10.00"}), 1), 0);
  // The value of 100 set along with code 3 reaches the event text as RV.
  EXPECT_EQ(LastText(), "BPRej:RC=3RV=100B=$1000.00F=$0.00");
}

TEST_F(BuyingPowerRejectTest, FuturesRejectTextAndEjLines) {
  // The equity buying power is zero while the futures one is 8000, so the B figure in the text
  // shows that it always reports the equity side here; the futures figure appears in the second
  // log line.
  SetBuyingPower(0);
  impl_->AddFuturesEntry("/ES|5000|4000|50|0.25");
  SetFuturesFigures(8000, 0);
  CKXAutoTradingOrder* order = MakeOrder(Futures("/ESZ", 2));
  EXPECT_EQ(impl_->SendOrder(order, 1), 0);
  EXPECT_EQ(LastText(), "BPRej:RC=22RV=2B=$0.00F=$0.00");
  EXPECT_EQ(order->GetRemaining(), 0u);
  const auto lines = RejectLines(" Futures BPRej ");
  ASSERT_EQ(lines.size(), 2u) << LogText();
  // The order line of a futures reject has the tick prefix, where the equity reject has the time
  // prefix.
  EXPECT_TRUE(sending_test::MatchesWithTickPrefix(
      lines[0], "EJ", " 09:30:00 ARCA J 00000001 B /ESZ 2 0 4500.00 BPRej:RC=22RV=2B=$0.00F=$0.00\r\n"))
      << lines[0];
  // FloatTry is two lots at 5000, over the 8000 available.
  EXPECT_TRUE(sending_test::MatchesWithTickPrefix(
      lines[1], "EJ", " Futures BPRej FuturesFloatExp=$0.00       FuturesBP=$8000.00    FloatTry=$10000.00  \r\n"))
      << lines[1];
}

TEST_F(BuyingPowerRejectTest, AcceptedFuturesOrderCarriesItsMargin) {
  impl_->AddFuturesEntry("/ES|5000|4000|50|0.25");
  SetFuturesFigures(20000, 0);
  CKXAutoTradingOrder* order = MakeOrder(Futures("/ESZ", 2));
  SendAccepted(order);
  platform::LockGuard lock(impl_->PositionsLock());
  // An accepted order books its margin, 2 x 5000, as pending futures value, and the equity side
  // must stay untouched.
  EXPECT_DOUBLE_EQ(impl_->pendingFuturesValue_, 10000.0);
  EXPECT_DOUBLE_EQ(impl_->pendingEquityValue_, 0.0);
}

TEST_F(BuyingPowerRejectTest, BrokerConfirmationSkipsTheTest) {
  SetFigures(0, 1, 0);
  // With no buying power this order would be refused; the extra arguments 0, 1, 0 carry the
  // confirmation that lets it through.
  EXPECT_EQ(impl_->SendOrder(MakeOrder(), 1, 0, 1, 0), 1) << LastText();
}

TEST_F(BuyingPowerRejectTest, ConfirmationCountsOnlyInBrokerMode) {
  SetFigures(0, 1, 0);
  // This is the only difference from the test above, so the refusal comes from the mode and not
  // from the order or the figures.
  impl_->brokerMode_ = 0;
  EXPECT_EQ(impl_->SendOrder(MakeOrder(), 1, 0, 1, 0), 0);
  // Searching backwards from position 0 can match only at the very start, so this tests that the
  // text begins with the reject code.
  EXPECT_EQ(LastText().rfind("BPRej:RC=2", 0), 0u) << LastText();
}

}  // namespace
