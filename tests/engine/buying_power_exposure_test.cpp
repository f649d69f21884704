// Exposure figures: open positions, live orders (with the covering rules),
// pending order values, the floating buying power, cash buy rows, the price
// parser and the requirement figures the desk shows.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "sending_test_desk.h"
#include "support/param_names.h"

namespace {

using sending_test::OrderSpec;
using sending_test::SendingDesk;

// Builds exposure states by hand: AddLive and AddOvernightLot put orders and lots straight into
// impl_, and the small readers fetch one figure each. The tests then compare the figures with sums
// worked out from price times shares.
class ExposureDesk : public SendingDesk {
 public:
  // The remaining count is set apart from the ordered quantity, so a test can have a partly filled
  // order without sending fill events. The pointer is returned so that the order can still be
  // changed after it is in the list.
  CKXAutoTradingOrder* AddLive(const OrderSpec& shape, std::uint32_t remaining) {
    CKXAutoTradingOrder* order = MakeOrder(shape);
    order->SetRemaining(remaining, InternalAccessKey());
    // shared_from_this needs an order that a shared_ptr already owns, so the order has to come
    // from MakeOrder and not from a local object.
    impl_->liveOrders_.Add(order->shared_from_this());
    return order;
  }
  // Only quantity and price are filled in; the other lot fields keep their defaults. The lot
  // enters through LoadOvernightLot, not AddTodayLot, because the figures treat the two kinds
  // differently.
  void AddOvernightLot(const char* symbol, std::int32_t quantity, const char* price) {
    PositionLot lot;
    lot.quantity = quantity;
    std::snprintf(lot.price, sizeof lot.price, "%s", price);
    impl_->LoadOvernightLot(lot, symbol);
  }
  // One of the buying power figures, read under the positions lock.
  double Figure(double CKXExecutorOrderManagerImpl::*figure) {
    // The return value is copied out before the guard is destroyed, so the figure is read entirely
    // under the lock. A test must not already hold this lock through another guard when it calls a
    // reader.
    platform::LockGuard lock(impl_->PositionsLock());
    return impl_->*figure;
  }
  double BuyingPower() { return Figure(&CKXExecutorOrderManagerImpl::buyingPower_); }
  double FloatingBuyingPower() { return Figure(&CKXExecutorOrderManagerImpl::floatingBuyingPower_); }
  double FloatingBase() { return Figure(&CKXExecutorOrderManagerImpl::floatingBuyingPowerBase_); }
  double PendingEquity() { return Figure(&CKXExecutorOrderManagerImpl::pendingEquityValue_); }
  double PendingFutures() { return Figure(&CKXExecutorOrderManagerImpl::pendingFuturesValue_); }
  void SetFloatingMultiple(float multiple) {
    platform::LockGuard lock(impl_->PositionsLock());
    impl_->floatingMultiple_ = multiple;
  }
};

// ---- open positions ----

TEST_F(ExposureDesk, OpenPositionsCountTodaysLotsBySize) {
  AddTodayLot("IBM", 100, "10.00");        // 1000
  AddTodayLot("IBM", -50, "20.00");        // 1000 (by size)
  AddTodayLot("MSFT", 10, "5.50", 1);      // 55, a cash account lot
  AddTodayLot("/ESZ", 2, "4500.00");       // futures: not counted
  AddTodayLot("TESTSYM", 100, "10.00");    // test symbol: not counted
  AddOvernightLot("AAPL", 100, "100.00");  // overnight: not counted
  // With all accounts the cash lot counts: 1000 + 1000 + 55 = 2055. Without them it drops out and
  // 2000 is left. The lot of -50 adds its size and does not offset the long lot.
  EXPECT_DOUBLE_EQ(impl_->OpenPositionExposure(true), 2055.0);
  EXPECT_DOUBLE_EQ(impl_->OpenPositionExposure(false), 2000.0);
}

// The working figures are overwritten with 1 and 2 while their bases stay at 5000 and 7000. The
// row then takes 100 x 10.00 = 1000 off the floating base, so the reset must give 5000 and 6000.
TEST_F(ExposureDesk, OpenPositionExposureResetsTheBuyingPowerToItsBase) {
  SetBuyingPower(5000);
  impl_->SetFloatingBuyingPower(7000);
  {
    platform::LockGuard lock(impl_->PositionsLock());
    impl_->buyingPower_ = 1;
    impl_->floatingBuyingPower_ = 2;
  }
  impl_->DeductCashBuyRow("X|EX1|100|10.00|a|b|2024:01:02:09:30:00|IBM|B|x|y|");
  // The returned exposure is dropped on purpose: the call is made for its side effect of setting
  // both buying power figures back to their bases.
  impl_->OpenPositionExposure(true);
  EXPECT_DOUBLE_EQ(BuyingPower(), 5000.0);
  EXPECT_DOUBLE_EQ(FloatingBuyingPower(), 6000.0);
}

// ---- live orders ----

struct LiveOrder {
  char side;
  // Shares still open. The test gives each order a quantity of 1000, so a wrong use of the
  // quantity shows up in the expected exposure.
  std::uint32_t remaining;
  const char* price;
};

// One book and one live list for a single symbol. The order of the live entries matters, because
// earlier orders use up the cover first.
struct LiveCase {
  const char* name;
  std::vector<std::int32_t> lots;  // lots of XYZ
  std::vector<LiveOrder> live;     // live orders of XYZ
  double exposure;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one the desk fixture already has.
class LiveExposureTest : public ExposureDesk, public ::testing::WithParamInterface<LiveCase> {};

TEST_P(LiveExposureTest, Exposure) {
  quotes_->Set("XYZ", sending_test::Quote("10.00", "10.10", 'N'));
  for (std::int32_t lot : GetParam().lots) AddTodayLot("XYZ", lot, "10.00");
  for (const LiveOrder& o : GetParam().live) {
    AddLive({.symbol = "XYZ", .side = o.side, .price = o.price, .quantity = 1000}, o.remaining);
  }
  EXPECT_DOUBLE_EQ(impl_->LiveOrderExposure(), GetParam().exposure);
}

// Cover is the size of the net position, used up in list order. Sales of 30, 50 and 50 against 100
// long leave 20 shares of cover for the third, so 30 x 10.00 = 300 is exposed. Lots of -100 and 60
// net to -40, so a buy of 60 exposes 20 shares, or 200. An order that adds to the position counts
// in full.
INSTANTIATE_TEST_SUITE_P(
    Covering, LiveExposureTest,
    ::testing::Values(
        LiveCase{"NoLiveOrders", {100}, {}, 0},
        LiveCase{"BuyWithoutPosition", {}, {{'B', 100, "10.00"}}, 1000},
        LiveCase{"RemainingCountsNotQuantity", {}, {{'B', 40, "10.00"}}, 400},
        LiveCase{"MarketOrdersCountNothing", {}, {{'B', 100, "MKT"}}, 0},
        LiveCase{"SalesCoveredByTheLongPosition", {100}, {{'S', 30, "10.00"}, {'S', 50, "10.00"}}, 0},
        LiveCase{"ThirdSaleGoesPastThePosition",
                 {100},
                 {{'S', 30, "10.00"}, {'S', 50, "10.00"}, {'S', 50, "10.00"}},
                 300},
        LiveCase{"SaleLargerThanThePosition", {100}, {{'s', 150, "10.00"}}, 500},
        LiveCase{"OnceCoveredAllFurtherSalesCount", {100}, {{'S', 150, "10.00"}, {'S', 20, "10.00"}}, 700},
        LiveCase{"BuyAddsToALongPosition", {100}, {{'B', 100, "10.00"}}, 1000},
        LiveCase{"BuysCoverAShortPosition", {-100}, {{'B', 60, "10.00"}, {'B', 60, "10.00"}}, 200},
        LiveCase{"PositionNetsOverItsLots", {-100, 60}, {{'B', 60, "10.00"}}, 200},
        LiveCase{"PositionNettingToZeroCoversNothing", {100, -100}, {{'S', 100, "10.00"}}, 1000}),
    [](const ::testing::TestParamInfo<LiveCase>& p) { return std::string(p.param.name); });

// The sale of XYZ uses its own 100 shares. The IBM sale finds no position and counts in full, 100
// x 50.00 = 5000, so cover is not lent between symbols.
TEST_F(ExposureDesk, CoveringIsPerSymbol) {
  quotes_->Set("XYZ", sending_test::Quote("10.00", "10.10", 'N'));
  AddTodayLot("XYZ", 100, "10.00");
  AddLive({.symbol = "XYZ", .side = 'S', .price = "10.00"}, 100);  // covered
  AddLive({.symbol = "IBM", .side = 'S', .price = "50.00"}, 100);  // no IBM position
  EXPECT_DOUBLE_EQ(impl_->LiveOrderExposure(), 5000.0);
}

// Here the orders reach the live list through the sending path instead of AddLive: 100 x 50.00 +
// 200 x 20.00 = 9000.
TEST_F(ExposureDesk, SentOrdersAreLiveExposure) {
  SendAccepted(MakeOrder({.price = "50.00"}));
  SendAccepted(MakeOrder({.symbol = "MSFT", .price = "20.00", .quantity = 200}));
  EXPECT_DOUBLE_EQ(impl_->LiveOrderExposure(), 9000.0);
}

// ---- figures kept while the book stays the same ----

TEST_F(ExposureDesk, OpenPositionExposureFollowsEveryChangeOfTheBook) {
  AddTodayLot("IBM", 100, "10.00");
  EXPECT_DOUBLE_EQ(impl_->OpenPositionExposure(true), 1000.0);
  AddTodayLot("MSFT", 10, "5.50", 1);
  EXPECT_DOUBLE_EQ(impl_->OpenPositionExposure(true), 1055.0);
  EXPECT_DOUBLE_EQ(impl_->OpenPositionExposure(false), 1000.0);
  {
    platform::LockGuard lock(impl_->PositionsLock());
    // The mutable find is what marks the book as changed. Without that the figure kept from the
    // earlier call, 1000, would be returned instead of 300 x 10.00 = 3000.
    impl_->openPositions_.find("IBM")->second.front().quantity = 300;  // an edit in place counts too
  }
  EXPECT_DOUBLE_EQ(impl_->OpenPositionExposure(false), 3000.0);
  // The flush empties the book, and the kept sums have to go with it; a sum that outlived its lots
  // would show here as a figure above 0.
  impl_->FlushPositionAndOrderLists(false);
  EXPECT_DOUBLE_EQ(impl_->OpenPositionExposure(true), 0.0);
}

// Used cover belongs to one walk only. If it were carried over, the second call would find the 100
// long shares already spent and report 1000 instead of 0.
TEST_F(ExposureDesk, CoveringFollowsTheBookAndStartsAfreshOnEveryWalk) {
  quotes_->Set("XYZ", sending_test::Quote("10.00", "10.10", 'N'));
  AddTodayLot("XYZ", 100, "10.00");
  AddLive({.symbol = "XYZ", .side = 'S', .price = "10.00"}, 100);
  EXPECT_DOUBLE_EQ(impl_->LiveOrderExposure(), 0.0);
  EXPECT_DOUBLE_EQ(impl_->LiveOrderExposure(), 0.0);  // the cover is not used up by the first walk
  AddTodayLot("XYZ", -100, "10.00");                  // the position nets to 0 and covers nothing
  EXPECT_DOUBLE_EQ(impl_->LiveOrderExposure(), 1000.0);
}

// Figures kept from the book are valid only while its version stands still. So mutable access must
// move the version, even if nothing is written, while const reads must leave it alone, or the kept
// figures would never be reused.
TEST(OpenPositionsMap, EveryAccessThatCanChangeTheBookMovesItsVersion) {
  OpenPositionsMap book;
  const OpenPositionsMap other;
  // Two maps that are both empty still have different versions, so a figure kept for one book
  // cannot be taken for a figure of another.
  EXPECT_NE(book.Version(), other.Version());
  std::uint64_t seen = book.Version();
  // Each call also stores the version it saw, so the next check covers only what happened since
  // the previous one. Two checks in a row without an access between them would give false the
  // second time.
  const auto moved = [&book, &seen] {
    const bool changed = book.Version() != seen;
    seen = book.Version();
    return changed;
  };
  book["IBM"].push_back(PositionLot{});
  EXPECT_TRUE(moved());
  // The const reference selects the const overloads of find, count and begin. The same calls on
  // book itself would pick the mutable ones and move the version.
  const OpenPositionsMap& view = book;
  EXPECT_EQ(view.find("IBM")->second.size(), 1u);
  EXPECT_EQ(view.count("IBM"), 1u);
  for (const auto& entry : view) EXPECT_EQ(entry.first, "IBM");
  EXPECT_FALSE(moved());
  book.find("IBM")->second.clear();
  EXPECT_TRUE(moved());
  (void)book.begin();
  // Asking for a mutable iterator is enough, though it is thrown away: the map cannot tell whether
  // the caller will write through it.
  EXPECT_TRUE(moved());
  book.clear();
  EXPECT_TRUE(moved());
  EXPECT_THROW((void)view.at("IBM"), std::out_of_range);
}

// ---- pending values ----

TEST_F(ExposureDesk, PendingValueFollowsTheRemaining) {
  CKXAutoTradingOrder* order = MakeOrder({.price = "10.00"});
  impl_->UpdatePendingValue(order);
  EXPECT_DOUBLE_EQ(PendingValue(order), 1000.0);
  EXPECT_DOUBLE_EQ(PendingEquity(), 1000.0);
  order->SetRemaining(40, InternalAccessKey());
  impl_->UpdatePendingValue(order);
  EXPECT_DOUBLE_EQ(PendingValue(order), 400.0);
  EXPECT_DOUBLE_EQ(PendingEquity(), 400.0);
  order->SetRemaining(0, InternalAccessKey());
  impl_->UpdatePendingValue(order);
  EXPECT_FALSE(HasPendingValue(order));
  EXPECT_DOUBLE_EQ(PendingEquity(), 0.0);
}

// One order of XYZ or of a futures symbol, with the ask that stands in for the price when the
// order has none.
struct PendingCase {
  const char* name;
  OrderSpec order;
  const char* ask;  // of XYZ
  double value;     // 0: no entry
};

class PendingValueTest : public ExposureDesk, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingValueTest, Value) {
  quotes_->Set("XYZ", sending_test::Quote("9.99", GetParam().ask));
  // Present for every case, but only the /ESZ order uses it: the futures value is 2 x 5000 =
  // 10000, and its price of 4500.00 plays no part.
  impl_->AddFuturesEntry("/ES|5000|4000|50|0.25");
  CKXAutoTradingOrder* order = MakeOrder(GetParam().order);
  impl_->UpdatePendingValue(order);
  EXPECT_DOUBLE_EQ(PendingValue(order), GetParam().value);
  // The value alone cannot tell a missing entry from one worth 0, so the entry's presence is
  // checked as well.
  EXPECT_EQ(HasPendingValue(order), GetParam().value > 0);
}

// A limit is used as it stands, and a market or blank price falls back on the ask: 100 x 10.10 =
// 1010. A price of 0.01, from either source, is valued at 100, so 100 shares give 10000. With no
// ask there is nothing to value by and no entry is made.
INSTANTIATE_TEST_SUITE_P(
    Orders, PendingValueTest,
    ::testing::Values(
        PendingCase{"Limit", {.symbol = "XYZ", .price = "12.50"}, "10.10", 1250},
        PendingCase{"MarketTakesTheAsk", {.symbol = "XYZ", .price = "MKT"}, "10.10", 1010},
        PendingCase{"BlankPriceTakesTheAsk", {.symbol = "XYZ", .price = nullptr}, "10.10", 1010},
        PendingCase{"OneCentAskIsValuedAtAHundred", {.symbol = "XYZ", .price = "MKT"}, "0.01", 10000},
        PendingCase{"OneCentLimitIsValuedAtAHundred", {.symbol = "XYZ", .price = "0.01"}, "10.10", 10000},
        PendingCase{"NoAskNoValue", {.symbol = "XYZ", .price = "MKT"}, "", 0},
        PendingCase{"SellsCarryValueToo", {.symbol = "XYZ", .side = 'S', .price = "12.00"}, "10.10", 1200},
        PendingCase{"EssxHasNoEntry", {.symbol = "XYZ", .price = "12.50", .network = "ESSX"}, "10.10", 0},
        PendingCase{"FuturesCarryTheirMargin", {.symbol = "/ESZ", .price = "4500.00", .quantity = 2}, "10.10",
                    10000}),
    [](const ::testing::TestParamInfo<PendingCase>& p) { return std::string(p.param.name); });

// Each order moves only the sum of its own kind. When the futures order falls to 1 contract its
// sum goes from 10000 to 5000, and the equity sum stays at 1000.
TEST_F(ExposureDesk, FuturesAndEquitiesAreSummedApart) {
  impl_->AddFuturesEntry("/ES|5000|4000|50|0.25");
  CKXAutoTradingOrder* futures = MakeOrder({.symbol = "/ESZ", .price = "4500.00", .quantity = 2});
  CKXAutoTradingOrder* equity = MakeOrder({.price = "10.00"});
  impl_->UpdatePendingValue(futures);
  impl_->UpdatePendingValue(equity);
  EXPECT_DOUBLE_EQ(PendingFutures(), 10000.0);
  EXPECT_DOUBLE_EQ(PendingEquity(), 1000.0);
  futures->SetRemaining(1, InternalAccessKey());
  impl_->UpdatePendingValue(futures);
  EXPECT_DOUBLE_EQ(PendingFutures(), 5000.0);
  EXPECT_DOUBLE_EQ(PendingEquity(), 1000.0);
}

// 200000 x 20.00 = 4000000 is logged, but the warning does not cap or refuse the value: it is
// still recorded in full.
TEST_F(ExposureDesk, LargeValueIsWarned) {
  quotes_->Set("XYZ", sending_test::Quote("19.99", "20.00", 'N'));
  CKXAutoTradingOrder* order = MakeOrder({.symbol = "XYZ", .price = "MKT", .quantity = 200000});
  impl_->UpdatePendingValue(order);
  EXPECT_TRUE(Logged("Warning: Price=  20.00000 Qty=200000 Val=4000000.00000")) << LogText();
  EXPECT_DOUBLE_EQ(PendingValue(order), 4000000.0);
}

// 200000 x 15.00 = 3000000 must stay silent, which pins the comparison as strictly above that
// amount.
TEST_F(ExposureDesk, ValueAtTheLimitIsNotWarned) {
  quotes_->Set("XYZ", sending_test::Quote("14.99", "15.00", 'N'));
  impl_->UpdatePendingValue(MakeOrder({.symbol = "XYZ", .price = "MKT", .quantity = 200000}));
  EXPECT_FALSE(Logged("Warning: Price="));
}

// ---- floating buying power and cash buy rows ----

TEST_F(ExposureDesk, FloatingBuyingPowerWithMultipleOne) {
  SetBuyingPower(3000);
  impl_->SetFloatingBuyingPower(12345);
  EXPECT_DOUBLE_EQ(FloatingBuyingPower(), 12345.0);
  EXPECT_DOUBLE_EQ(FloatingBase(), 12345.0);
  EXPECT_DOUBLE_EQ(manager_->GetFloatingBuyingPower(), 12345.0);
}

// With another multiple the amount passed in is ignored: the figure is the buying power times the
// multiple, 3000 x 2 = 6000. Both have to be set before SetFloatingBuyingPower is called.
TEST_F(ExposureDesk, FloatingBuyingPowerWithAnotherMultiple) {
  SetBuyingPower(3000);
  SetFloatingMultiple(2.0f);
  impl_->SetFloatingBuyingPower(12345);
  EXPECT_DOUBLE_EQ(FloatingBuyingPower(), 6000.0);
  EXPECT_DOUBLE_EQ(FloatingBase(), 6000.0);
}

// One row, the account type it is read under, and the amount it should take off the floating base;
// 0 means the row is passed over.
struct RowCase {
  const char* name;
  std::int32_t accountType;
  const char* row;
  double deducted;
};

class CashBuyRowTest : public ExposureDesk, public ::testing::WithParamInterface<RowCase> {};

TEST_P(CashBuyRowTest, Deduction) {
  // The base has to be set first, since setting it afterwards would overwrite the deduction under
  // test.
  impl_->SetFloatingBuyingPower(10000);
  impl_->customerAccountType_ = GetParam().accountType;
  impl_->DeductCashBuyRow(GetParam().row);
  EXPECT_DOUBLE_EQ(FloatingBase(), 10000.0 - GetParam().deducted);
}

// The third field is the quantity, the fourth the price and the ninth the side. A row counts only
// with at least eleven fields, each closed by its bar, so a cut-off row deducts nothing. Account
// types 0 and 1 deduct buys, 100 x 10.50 = 1050; type 2 does not, nor do sides S and T.
INSTANTIATE_TEST_SUITE_P(
    Rows, CashBuyRowTest,
    ::testing::Values(
        RowCase{"CashBuy", 1, "X|EX1|100|10.50|a|b|2024:01:02:09:30:00|IBM|B|x|y|", 1050},
        RowCase{"IraBuy", 0, "X|EX1|100|10.50|a|b|2024:01:02:09:30:00|IBM|B|x|y|", 1050},
        RowCase{"NegativeQuantityCountsBySize", 1, "X|EX1|-100|10.50|a|b|2024:01:02:09:30:00|IBM|B|x|y|", 1050},
        RowCase{"MoreFieldsAreFine", 1, "X|EX1|10|2.00|a|b|2024:01:02:09:30:00|IBM|B|x|y|z|w|", 20},
        RowCase{"MarginAccount", 2, "X|EX1|100|10.50|a|b|2024:01:02:09:30:00|IBM|B|x|y|", 0},
        RowCase{"Sell", 1, "X|EX1|100|10.50|a|b|2024:01:02:09:30:00|IBM|S|x|y|", 0},
        RowCase{"ShortSale", 1, "X|EX1|100|10.50|a|b|2024:01:02:09:30:00|IBM|T|x|y|", 0},
        RowCase{"TenFieldsAreIgnored", 1, "X|EX1|100|10.50|a|b|2024:01:02:09:30:00|IBM|B|x|", 0},
        RowCase{"LastFieldWithoutItsBar", 1, "X|EX1|100|10.50|a|b|2024:01:02:09:30:00|IBM|B|x|y", 0},
        RowCase{"Empty", 1, "", 0}),
    [](const ::testing::TestParamInfo<RowCase>& p) { return std::string(p.param.name); });

TEST_F(ExposureDesk, NullRowIsIgnored) {
  impl_->SetFloatingBuyingPower(10000);
  impl_->DeductCashBuyRow(nullptr);
  EXPECT_DOUBLE_EQ(FloatingBase(), 10000.0);
}

// ---- the price parser ----

struct PriceCase {
  const char* text;
  double value;
};

// The case as a failure and the case's name show it.
void PrintTo(const PriceCase& c, std::ostream* out) {
  std::ostream& os = *out;
  os << "'" << testenv::Shown(c.text) << "'";
}

// PriceValue is static, so these cases need no desk and run on the plain parameter fixture.
class PriceValueTest : public ::testing::TestWithParam<PriceCase> {};

TEST_P(PriceValueTest, Value) {
  EXPECT_DOUBLE_EQ(CKXExecutorOrderManagerImpl::PriceValue(GetParam().text), GetParam().value) << GetParam().text;
}

// A text needs a point or a fraction to count as a price, so "12" gives 0 while "12." gives 12. A
// fraction is added to the whole part, 10 + 3/4 = 10.75, and a zero denominator leaves just the
// whole part. Letters after a number are ignored.
INSTANTIATE_TEST_SUITE_P(Texts, PriceValueTest,
                         ::testing::Values(PriceCase{"MKT", 0}, PriceCase{"12.5", 12.5}, PriceCase{"0.01", 0.01},
                                           PriceCase{"12.", 12}, PriceCase{".25", 0.25},
                                           PriceCase{"12", 0},  // neither '.' nor a fraction
                                           PriceCase{"10 1/2", 10.5}, PriceCase{"10 3/4", 10.75},
                                           PriceCase{"0 1/8", 0.125}, PriceCase{"10 1/0", 10},
                                           PriceCase{"", 0}, PriceCase{"abc", 0}, PriceCase{"-1.00", -1},
                                           PriceCase{"10.0000000000", 10}, PriceCase{"0.1", 0.1},
                                           PriceCase{"1.5e2", 150},  // read like the C library
                                           PriceCase{"12.345678901234567", 12.345678901234567},
                                           PriceCase{" 7.25", 7.25}, PriceCase{"+3.5", 3.5},
                                           PriceCase{"9.99abc", 9.99}),
                         testenv::PrintedName());

TEST(PriceValue, NullTextIsZero) { EXPECT_DOUBLE_EQ(CKXExecutorOrderManagerImpl::PriceValue(nullptr), 0.0); }

// ---- requirement figures ----

// A quote source that also knows option roots.
class OptionQuotes : public fakes::FakeQuoteSource {
 public:
  // A symbol without an entry gives an empty string instead of an error.
  std::string OptionRoot(const std::string& symbol) const override {
    const auto found = roots_.find(symbol);
    return found == roots_.end() ? std::string() : found->second;
  }
  // Maps an option symbol to the symbol whose quote gives the underlying price.
  std::map<std::string, std::string> roots_;
};

class RequirementTest : public ExposureDesk {
 public:
  void SetUp() override {
    // The base has to run first: it sets up the desk whose quote source is replaced in the next
    // steps.
    ExposureDesk::SetUp();
    // quotes_ and the installed link must be the same object. Otherwise a quote set through
    // quotes_ would not reach the requirement figures.
    quotes_ = options_;
    impl_->InstallQuoteLink(options_, true);
    options_->Set("IBM", sending_test::Quote("99.90", "100.10"));
    fakes::FakeQuote half = sending_test::Quote("9.90", "10.10");
    // A margin figure other than 100, which keeps this symbol out of the account type's
    // multiplier.
    half.margin = 50.0;
    options_->Set("HALF", half);
    fakes::FakeQuote call = sending_test::Quote("1.90", "2.10", 'C');
    call.strike = "55.0000";
    options_->Set("!IBMC55", call);
    fakes::FakeQuote put = sending_test::Quote("0.90", "1.10", 'C');
    put.strike = "40.0000";
    options_->Set("!IBMP40", put);
    fakes::FakeQuote root = sending_test::Quote("49.90", "50.10");
    root.reference = "50.00";
    options_->Set("IBMROOT", root);
    // Both options lead to one root quoted around 50, the U in the written option sums below; the
    // strikes 55 and 40 put each of them 5 and 10 away from it.
    options_->roots_["!IBMC55"] = "IBMROOT";
    options_->roots_["!IBMP40"] = "IBMROOT";
  }
  std::shared_ptr<OptionQuotes> options_ = std::make_shared<OptionQuotes>();
};

struct AccountCase {
  std::int32_t accountType;
  double ibmMultiplier;
};

// The case as a failure and the case's name show it.
void PrintTo(const AccountCase& c, std::ostream* out) {
  std::ostream& os = *out;
  os << "account type " << c.accountType;
}

class EquityRequirementTest : public RequirementTest, public ::testing::WithParamInterface<AccountCase> {};

// Today's IBM lots count by size, 100 x 10.00 + 20 x 12.00 = 1240, and HALF adds a flat 50. For
// account type 2 that is 1240 x 2 + 50 = 2530. With all lots the overnight 1000 x 10.00 joins the
// multiplied part, which makes 11240.
TEST_P(EquityRequirementTest, MarginAccountsCountMoreWhereTheFigureIs100) {
  impl_->customerAccountType_ = GetParam().accountType;
  AddTodayLot("IBM", 100, "10.00");
  AddTodayLot("IBM", -20, "12.00");
  AddTodayLot("HALF", 10, "5.00");        // margin figure 50: never multiplied
  AddTodayLot("TESTSYM", 100, "10.00");   // test symbol
  AddTodayLot("/ESZ", 1, "4500.00");      // futures
  AddOvernightLot("IBM", 1000, "10.00");  // counts only with all lots
  const RequirementFigures today = impl_->PositionRequirement(false);
  EXPECT_DOUBLE_EQ(today.equity, 1240.0 * GetParam().ibmMultiplier + 50.0);
  EXPECT_DOUBLE_EQ(today.options, 0.0);
  const RequirementFigures all = impl_->PositionRequirement(true);
  EXPECT_DOUBLE_EQ(all.equity, 11240.0 * GetParam().ibmMultiplier + 50.0);
}

INSTANTIATE_TEST_SUITE_P(Accounts, EquityRequirementTest,
                         ::testing::Values(AccountCase{0, 1}, AccountCase{1, 1}, AccountCase{2, 2},
                                           AccountCase{3, 4}, AccountCase{4, 1}),
                         testenv::PrintedName());

// Without the link the margin figure of 50 cannot be read. The symbol then falls under the
// multiplier of account type 2: 10 x 5.00 x 2 = 100 instead of 50.
TEST_F(RequirementTest, WithoutAQuoteLinkTheMarginFigureCountsAs100) {
  impl_->customerAccountType_ = 2;
  AddTodayLot("HALF", 10, "5.00");
  impl_->InstallQuoteLink(nullptr, false);
  EXPECT_DOUBLE_EQ(impl_->PositionRequirement(false).equity, 100.0);
}

// The strike comes from the option's quote and the underlying price from its root's quote. The sum
// is per share and is scaled by 100: (3.00 + 12.00 + 8.50) x 100 = 2350. The equity figure of 0
// shows that option lots do not leak into it.
TEST_F(RequirementTest, OptionLots) {
  AddTodayLot("!IBMC55", 2, "1.50", 0, "AO");   // bought to open: 2 x 1.50
  AddTodayLot("!IBMC55", 3, "1.50", 0, "AC");   // closing: nothing
  AddTodayLot("!IBMC55", -1, "2.00", 0, "AO");  // written: max(0.15 U + x, 0.30 U + x - |U - K|)
  // U 50, K 55: max(7.50 + 2.00, 15.00 + 2.00 - 5.00) = 12.00
  AddTodayLot("!IBMP40", -1, "1.00", 0, "AO");  // U 50, K 40: max(8.50, 6.00) = 8.50
  const RequirementFigures figures = impl_->PositionRequirement(false);
  EXPECT_DOUBLE_EQ(figures.options, 100 * (3.0 + 12.0 + 8.5));
  EXPECT_DOUBLE_EQ(figures.equity, 0.0);
}

// The account multiplier applies to options too: 2 x 1.50 x 100 = 300, times 4 for account type 3,
// gives 1200.
TEST_F(RequirementTest, OptionLotsOfAMarginCustomer) {
  impl_->customerAccountType_ = 3;
  AddTodayLot("!IBMC55", 2, "1.50", 0, "AO");
  EXPECT_DOUBLE_EQ(impl_->PositionRequirement(false).options, 100 * 4 * 3.0);
}

// The case of the side matters: 's' opens a short and is valued, 'S' sells shares held and is left
// out. Equity is 1000 + 500, and the opening option buy is reported apart as 300.
TEST_F(RequirementTest, LiveOrders) {
  AddLive({.price = "10.00"}, 100);                                  // 1000
  AddLive({.side = 's', .price = "10.00"}, 50);                      // short sale: 500
  AddLive({.side = 'S', .price = "10.00"}, 100);                     // long sale: excluded
  AddLive({.symbol = "HALF", .price = "5.00"}, 0);                   // done: nothing
  AddLive({.symbol = "!IBMC55", .price = "1.50", .quantity = 2}, 2);  // 100 x 2 x 1.50
  CKXAutoTradingOrder* closing = AddLive({.symbol = "!IBMC55", .side = 'S', .price = "1.50"}, 5);
  // The order is already in the live list, but the list refers to the same object, so
  // PendingRequirement sees the closing mark.
  closing->SetOpenClose('C');
  const RequirementFigures figures = impl_->PendingRequirement();
  EXPECT_DOUBLE_EQ(figures.equity, 1500.0);
  EXPECT_DOUBLE_EQ(figures.options, 300.0);
}

PendingOrderRecord PendingRecord(const char* symbol, char side, const char* price, std::int32_t quantity,
                                 const char* done) {
  // The braces zero the whole record, so fields not set here read as empty or 0. Texts longer than
  // their field are cut by snprintf and stay terminated.
  PendingOrderRecord record{};
  std::snprintf(record.symbol, sizeof record.symbol, "%s", symbol);
  std::snprintf(record.price, sizeof record.price, "%s", price);
  std::snprintf(record.doneShares1, sizeof record.doneShares1, "%s", done);
  record.quantity = quantity;
  record.side = side;
  record.firstSide = side;
  return record;
}

// Only the part not yet done is valued: 200 - 50 = 150 shares at 10.50 give 1575. A record whose
// done shares equal its quantity adds nothing, and a fractional price text is accepted.
TEST_F(RequirementTest, ConfigServerPendingOrders) {
  impl_->pendingOrders_["EX1"] = PendingRecord("IBM", 'B', "10 1/2", 200, "50");  // 150 x 10.50
  impl_->pendingOrders_["EX2"] = PendingRecord("IBM", 'S', "10.00", 100, "0");    // long sale: excluded
  impl_->pendingOrders_["EX3"] = PendingRecord("HALF", 'B', "5.00", 100, "100");  // done
  const RequirementFigures figures = impl_->PendingRequirement();
  EXPECT_DOUBLE_EQ(figures.equity, 1575.0);
}

// The 100 short shares of today cover EX1's 60 and 40 of EX2, leaving 20 x 10.00 = 200; HALF adds
// 50. Were the overnight 1000 counted, both IBM buys would be covered and only 50 would remain.
// The IBM buys are equal in size and price, so the sum does not depend on which is taken first.
TEST_F(RequirementTest, PendingOrdersFirstUseUpTodaysShortShares) {
  AddTodayLot("IBM", -100, "10.00");
  AddOvernightLot("IBM", -1000, "10.00");                                          // not today's
  impl_->pendingOrders_["EX1"] = PendingRecord("IBM", 'B', "10.00", 60, "0");      // covered
  impl_->pendingOrders_["EX2"] = PendingRecord("IBM", 'B', "10.00", 60, "0");      // 40 covered, 20 valued
  impl_->pendingOrders_["EX3"] = PendingRecord("HALF", 'B', "5.00", 10, "0");      // no short: 50
  const RequirementFigures figures = impl_->PendingRequirement();
  EXPECT_DOUBLE_EQ(figures.equity, 250.0);
}

}  // namespace
