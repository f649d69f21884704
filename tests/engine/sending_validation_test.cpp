// The validation of new orders inside SendOrder: blank fields, symbols that
// do not quote, odd lots and long sales. A failed validation reports the
// order's quantity and remaining 0 in the event, leaves the order itself
// untouched and does not mark it as started.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sending_test_desk.h"

namespace {

using sending_test::OrderSpec;
using sending_test::SendingDesk;

// Checks shared by the tests of a refused send. The refusal is read from the last order event in
// the desk's recorder, so the helper sends the order itself and looks at the event straight
// afterwards. It expects an executor link with nothing queued, which holds after the desk's SetUp
// but no longer once a test has had an order accepted; such tests spell out their expectations
// instead.
class ValidationTest : public SendingDesk {
 protected:
  void ExpectValidationReject(CKXAutoTradingOrder* order, const std::string& message) {
    // Taken before the send because the event and the order must differ afterwards: for 100 shares
    // the event says 0 remaining while the order still says 100.
    const std::uint32_t remainingBefore = order->GetRemaining();
    EXPECT_EQ(impl_->SendOrder(order, 1), 0);
    const auto event = LastEvent();
    EXPECT_EQ(event.eventCode, 'J');
    EXPECT_EQ(std::string(event.text), message);
    EXPECT_EQ(event.quantity, order->GetQuantity());
    EXPECT_EQ(event.remaining, 0u);
    EXPECT_EQ(order->GetRemaining(), remainingBefore);
    EXPECT_EQ(order->GetSendStarted(), 0u);
    EXPECT_EQ(executor_->Count(), 0u);
  }
};

// One row of the table. Either function may be left null when the default order or the default
// desk will do.
struct ValidationCase {
  const char* name;
  std::function<void(OrderSpec&)> shapeOrder;
  // Takes the base desk, whose members are public, so that lambdas outside the fixture can reach
  // the manager's settings.
  std::function<void(SendingDesk&)> shapeDesk;
  const char* message;  // null: passes
};

class ValidationTableTest : public ValidationTest, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(ValidationTableTest, Message) {
  OrderSpec shape;
  // The shape must be changed before MakeOrder copies it into the order. A null string is skipped
  // there, which is how the "Blank ..." cases get a field that was not set.
  if (GetParam().shapeOrder) GetParam().shapeOrder(shape);
  if (GetParam().shapeDesk) GetParam().shapeDesk(*this);
  CKXAutoTradingOrder* order = MakeOrder(shape);
  if (GetParam().message == nullptr) {
    EXPECT_NE(impl_->SendOrder(order, 1), 0) << LastText();
  } else {
    ExpectValidationReject(order, GetParam().message);
  }
}

// Keeps the flag SetUp passes and drops just the source, so the order must be refused with the
// quote text although there is no source to ask.
void NoQuoteLink(SendingDesk& d) { d.impl_->InstallQuoteLink(nullptr, true); }
// The desk permits odd lots by default, as the OddLotsPermitted row relies on, so odd lot rows
// have to switch them off.
void NoOddLots(SendingDesk& d) { d.impl_->oddLotsPermitted_ = 0; }

INSTANTIATE_TEST_SUITE_P(
    Checks, ValidationTableTest,
    ::testing::Values(
        ValidationCase{"InvalidAccountType", nullptr, [](SendingDesk& d) { d.impl_->customerAccountType_ = 5; },
                       "CUSTOMER HAS INVALID ACCOUNT TYPE"},
        ValidationCase{"MarginIraAccountIsValid", nullptr,
                       [](SendingDesk& d) { d.impl_->customerAccountType_ = 4; }, nullptr},
        ValidationCase{"AccountTypeCountsOnlyForBrokers", nullptr,
                       [](SendingDesk& d) {
                         // A type that is not valid either, like the 5 of the first row; it passes
                         // here because broker mode is switched off on the next line.
                         d.impl_->customerAccountType_ = 7;
                         d.impl_->brokerMode_ = 0;
                       },
                       nullptr},
        ValidationCase{"BlankContra", [](OrderSpec& s) { s.contra = nullptr; }, nullptr, "Blank Contra"},
        ValidationCase{"BlankNetwork", [](OrderSpec& s) { s.network = nullptr; }, nullptr, "Blank Network"},
        ValidationCase{"BlankPrice", [](OrderSpec& s) { s.price = nullptr; }, nullptr, "Blank Price"},
        ValidationCase{"NoQuantity", [](OrderSpec& s) { s.quantity = 0; }, nullptr, "Qty <= 0"},
        ValidationCase{"BlankSymbol", [](OrderSpec& s) { s.symbol = nullptr; }, nullptr, "Blank Symbol"},
        ValidationCase{"BlankSide", [](OrderSpec& s) { s.side = 0; }, nullptr, "Blank Side"},
        ValidationCase{"ContraCheckedBeforeSymbol",
                       [](OrderSpec& s) {
                         // Two fields are blank at once, so the expected text pins which check
                         // runs first.
                         s.contra = nullptr;
                         s.symbol = nullptr;
                       },
                       nullptr, "Blank Contra"},
        ValidationCase{"SymbolNotQuoting", [](OrderSpec& s) { s.symbol = "ZZZQ"; }, nullptr, "Symbol Not Quoting"},
        ValidationCase{"NoQuoteLinkAtAll", nullptr, NoQuoteLink, "Symbol Not Quoting"},
        ValidationCase{"OptionsSkipTheQuoteTest", [](OrderSpec& s) { s.symbol = "!IBM 240119C100"; }, nullptr,
                       nullptr},
        ValidationCase{"OddLotWithoutPosition", [](OrderSpec& s) { s.quantity = 150; }, NoOddLots,
                       "Odd Lots Not Allowed"},
        ValidationCase{"OddLotThatLeavesARoundLot", [](OrderSpec& s) { s.quantity = 150; },
                       [](SendingDesk& d) {
                         NoOddLots(d);
                         // Positions are signed: 50 short plus 150 bought leaves 100, a round lot,
                         // so the odd quantity is let through.
                         d.AddTodayLot("IBM", -50, "101.00");
                       },
                       nullptr},
        ValidationCase{"OddLotSaleThatLeavesARoundLot",
                       [](OrderSpec& s) {
                         s.quantity = 50;
                         s.side = 'S';
                       },
                       [](SendingDesk& d) {
                         NoOddLots(d);
                         // 150 long less 50 sold leaves 100. The lot also covers the sale, so the
                         // long sale check has nothing to refuse.
                         d.AddTodayLot("IBM", 150, "99.00");
                       },
                       nullptr},
        ValidationCase{"OddLotThatLeavesAnOddLot", [](OrderSpec& s) { s.quantity = 150; },
                       [](SendingDesk& d) {
                         NoOddLots(d);
                         // 25 held plus 150 bought leaves 175, still an odd lot, so holding a
                         // position is not enough by itself.
                         d.AddTodayLot("IBM", 25, "99.00");
                       },
                       "Odd Lots Not Allowed"},
        ValidationCase{"RoundLotsAlwaysPass", [](OrderSpec& s) { s.quantity = 300; }, NoOddLots, nullptr},
        ValidationCase{"OddLotsPermitted", [](OrderSpec& s) { s.quantity = 150; }, nullptr, nullptr},
        ValidationCase{"LongSaleOverThePosition",
                       [](OrderSpec& s) {
                         s.side = 'S';
                         // A round lot, so the odd lot rule cannot be what refuses it; 500 is
                         // simply more than the 400 held.
                         s.quantity = 500;
                       },
                       [](SendingDesk& d) { d.AddTodayLot("IBM", 400, "99.00"); }, "Illegal Sale. Long 400 Shares."},
        ValidationCase{"LongSaleWithoutPosition", [](OrderSpec& s) { s.side = 'S'; }, nullptr,
                       "Illegal Sale. Long 0 Shares."},
        ValidationCase{"LongSaleWithExemptRight", [](OrderSpec& s) { s.side = 'S'; },
                       [](SendingDesk& d) { d.impl_->exemptLongSaleAllowed_ = 1; }, nullptr},
        ValidationCase{"ShortSaleNeedsNoPosition", [](OrderSpec& s) { s.side = 's'; }, nullptr, nullptr}),
    [](const ::testing::TestParamInfo<ValidationCase>& p) { return std::string(p.param.name); });

TEST_F(ValidationTest, FailureIsLoggedWithTheOrder) {
  OrderSpec shape;
  shape.symbol = "ZZZQ";
  shape.quantity = 300;
  // A short sale needs no position, which leaves the missing quote as the reason for the refusal.
  shape.side = 's';
  CKXAutoTradingOrder* order = MakeOrder(shape);
  ExpectValidationReject(order, "Symbol Not Quoting");
  // The bracket holds client id, symbol, quantity and side; the id is 1 because this is the first
  // order the desk makes.
  EXPECT_TRUE(Logged("[00000001 ZZZQ 300 s] Symbol Not Quoting"));
}

TEST_F(ValidationTest, FuturesSkipTheQuoteTest) {
  // Not quoted, no margin entry: validation passes and buying power rejects.
  OrderSpec shape;
  // The desk has no quote for this symbol, so a quote test would have answered "Symbol Not
  // Quoting" before buying power was looked at.
  shape.symbol = "/ESZ";
  shape.quantity = 1;
  CKXAutoTradingOrder* order = MakeOrder(shape);
  EXPECT_EQ(impl_->SendOrder(order, 1), 0);
  // The text carries the buying power of 1e9 that SetUp gave the customer, so changing that amount
  // changes this string.
  EXPECT_EQ(LastText(), "BPRej:RC=20RV=1B=$1000000000.00F=$0.00");
}

// ---- long sales against live long sales ----

class PendingSaleTest : public ValidationTest {
 protected:
  // Leaves 500 shares long with a live long sale of 200 against them. The base SetUp has to come
  // first because it creates the manager that the lot and the order go into.
  void SetUp() override {
    ValidationTest::SetUp();
    AddTodayLot("IBM", 500, "95.00");
    OrderSpec live;
    live.side = 'S';
    live.quantity = 200;
    SendAccepted(MakeOrder(live));
    ASSERT_EQ(executor_->Count(), 1u);
  }
  // Sells exactly the shares held: 500 passes against the position alone, but not once the live
  // 200 are added, as 700 is more than 500.
  CKXAutoTradingOrder* WholeSale() {
    OrderSpec shape;
    shape.side = 'S';
    shape.quantity = 500;
    return MakeOrder(shape);
  }
};

TEST_F(PendingSaleTest, LiveSalesCountAgainstTheLongPosition) {
  CKXAutoTradingOrder* order = WholeSale();
  EXPECT_EQ(impl_->SendOrder(order, 1), 0);
  EXPECT_EQ(LastText(), "Illegal Sale. Long 500. Pending 200.");
  // ExpectValidationReject cannot be used here, since the sale from SetUp is already queued and
  // its count of 0 would fail.
  EXPECT_EQ(LastEvent().quantity, 500u);
  EXPECT_EQ(order->GetRemaining(), 500u);
  EXPECT_TRUE(Logged("Begin Log Open Orders"));
  // The refusal also writes the open orders to the log, so the sale that used up the shares can be
  // found there.
  EXPECT_TRUE(Logged("00000001 IBM Floating 200 Remaining 200"));
}

TEST_F(PendingSaleTest, SkippingThePendingCheckPasses) {
  // The last argument switches off the count of live sales. The same order without it is refused
  // in the test above.
  EXPECT_EQ(impl_->SendOrder(WholeSale(), 1, 0, 0, 1), 1) << LastText();
}

TEST_F(PendingSaleTest, OnlyRemainingSharesOfLongSalesCount) {
  // A short sale of the symbol does not count, and a partly done long sale
  // counts with what remains.
  OrderSpec shortSale;
  shortSale.side = 's';
  SendAccepted(MakeOrder(shortSale));
  // The caller has to free this chain. The test relies on its head being the long sale from SetUp:
  // lowering the short sale instead would leave 200 + 400 = 600 against 500 held.
  LiveOrderNode* chain = impl_->GetLiveOrders();
  ASSERT_NE(chain, nullptr);
  // Stands for a fill of 100 of the 200 shares.
  chain->order->SetRemaining(100, InternalAccessKey());
  CKXExecutorOrderManagerImpl::FreeLiveOrders(chain);
  OrderSpec shape;
  shape.side = 'S';
  shape.quantity = 400;
  // 100 still live plus 400 new is exactly the 500 held. Counting the short sale, or the full 200
  // of the long one, would give 600 and a refusal.
  EXPECT_EQ(impl_->SendOrder(MakeOrder(shape), 1), 1) << LastText();
}

}  // namespace
