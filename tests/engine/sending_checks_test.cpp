// SendOrder's road: the send gate, the re-send test, the order registry,
// price markers, cancel/replace targets, side rights, quantity limits, the
// login id, cancels, the ES line and a queue that refuses.
#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <string>
#include <vector>

#include "sending_test_desk.h"
#include "support/param_names.h"

namespace {

using sending_test::OrderSpec;
using sending_test::SendingDesk;

// The suites below use this fixture or derive from it. Its helper suits a test's first send,
// because it expects exactly one event and an executor that has been given no request.
class SendOrderTest : public SendingDesk {
 protected:
  // Sends a new order and expects a local reject with `text` ('J') that
  // leaves the order's remaining 0 and queues nothing.
  void ExpectClosingReject(CKXAutoTradingOrder* order, const std::string& text, std::uint32_t eventQuantity = 0) {
    EXPECT_EQ(impl_->SendOrder(order, 1), 0);
    const auto events = OrderEvents();
    // An assertion that ends the helper here, since events[0] below may not be read from an empty
    // vector. It does not end the calling test.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].order, order);
    EXPECT_EQ(events[0].info.eventCode, 'J');
    EXPECT_EQ(std::string(events[0].info.text), text.substr(0, 65));  // the event holds 65 characters
    EXPECT_EQ(events[0].info.quantity, eventQuantity);
    EXPECT_EQ(events[0].info.remaining, 0u);
    EXPECT_EQ(order->GetRemaining(), 0u);
    EXPECT_EQ(executor_->Count(), 0u);
    EXPECT_FALSE(impl_->IsLive(order));
    // The log is searched for the uncut text. The EverythingDown text has 74 characters: the event
    // carries the first 65, ending in "QS not conne", while the log must hold the whole.
    EXPECT_TRUE(Logged(text)) << text;
  }
};

TEST_F(SendOrderTest, AcceptedNewOrderIsQueuedLiveAndValued) {
  CKXAutoTradingOrder* order = MakeOrder();
  EXPECT_EQ(impl_->SendOrder(order, 1), 1);
  const auto requests = executor_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].order.get(), order);
  EXPECT_EQ(requests[0].type, 1);
  EXPECT_TRUE(impl_->IsLive(order));
  EXPECT_EQ(order->GetSendStarted(), 1u);
  EXPECT_EQ(order->GetRemaining(), 100u);
  // The default shape is 100 shares at 100.00, so 100 x 100.00 = 10000.00 is pending.
  EXPECT_DOUBLE_EQ(PendingValue(order), 10000.0);
  EXPECT_TRUE(OrderEvents().empty());
  const std::string log = LogText();
  EXPECT_TRUE(testenv::Contains(log, "CKXExecutorOrderManagerImpl::SendOrder called."));
  // Each step is logged under the client id 00000001, the first order made in this test. The loop
  // checks that the steps are present, not their sequence.
  for (const char* step : {"00000001 Sending(1) 1", "00000001 Sending(2) 1", "00000001 Sending(3) 1",
                           "00000001 Sending(4) 1", "00000001 Live Insert"}) {
    EXPECT_TRUE(testenv::Contains(log, step)) << step;
  }
}

TEST_F(SendOrderTest, NullOrderIsRefusedWithoutCallback) {
  EXPECT_EQ(impl_->SendOrder(nullptr, 1), 0);
  // Both ways in are tried, as a new order and as a cancel. The returned 0 is the one sign of the
  // refusal, as no callback is recorded.
  EXPECT_EQ(manager_->SendOrder(nullptr, 2), 0);
  EXPECT_TRUE(recorder_.Calls().empty());
  EXPECT_EQ(executor_->Count(), 0u);
}

// ---- the send gate ----

struct GateCase {
  const char* name;
  // Run against the fixture inside the test body. The functions capture nothing and take the desk
  // as an argument, so the table can be built before a fixture exists.
  std::function<void(SendingDesk&)> breakIt;
  const char* text;
  // Without a quote link a stock fails validation ("Symbol Not Quoting")
  // before the gate is reached; an option symbol is not looked up.
  const char* symbol = "IBM";
};

class SendGateTest : public SendOrderTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(SendGateTest, NamesEveryReasonAndClosesTheOrder) {
  GetParam().breakIt(*this);
  // Confirms that the change really shut the gate; otherwise a reject for another cause could be
  // taken for this one.
  ASSERT_FALSE(impl_->CanSendOrders());
  OrderSpec shape;
  shape.symbol = GetParam().symbol;
  CKXAutoTradingOrder* order = MakeOrder(shape);
  // A gate reject reports the order's full quantity of 100 in the event, though the remaining is
  // already 0.
  ExpectClosingReject(order, GetParam().text, 100);
}

// Used both for new orders and, through CancelRefusalCases, for cancels. The reasons follow
// "Failed:" in a fixed sequence: executor, configuration server, quotes, auto trading. The quote
// reason ends in "A" when the ready flag is off and has no "A" when the flag is on but the link is
// missing.
std::vector<GateCase> GateCases() {
  return {
      GateCase{"QuotesNotReady", [](SendingDesk& d) { d.impl_->SetQuoteLinkReady(false); },
               "Failed: QS not connectedA"},
      GateCase{"NoQuoteLink", [](SendingDesk& d) { d.impl_->InstallQuoteLink(nullptr, true); },
               "Failed: QS not connected", "!IBM 240119C100"},
      GateCase{"NoConfigServer", [](SendingDesk& d) { d.impl_->InstallConfigServerLink(nullptr); },
               "Failed: CfgSrvr not connected"},
      GateCase{"NoExecutor", [](SendingDesk& d) { d.impl_->InstallExecutorLink(nullptr); },
               "Failed: Executor not connected"},
      GateCase{"AutoTradingNotApproved",
               [](SendingDesk& d) {
                 // The field is written directly, so Refresh follows before the gate is read. The
                 // cases that go through the install calls do without it.
                 d.impl_->autoTradingApproved_ = 0;
                 d.Refresh();
               },
               "Failed: ATF"},
      GateCase{"TradingDisabledOnly",
               [](SendingDesk& d) {
                 // This flag shuts the gate but adds no reason of its own, so the text stops at
                 // the bare "Failed:".
                 d.impl_->tradingEnabled_ = 0;
                 d.Refresh();
               },
               "Failed:"},
      GateCase{"EverythingDown",
               [](SendingDesk& d) {
                 d.impl_->InstallExecutorLink(nullptr);
                 d.impl_->InstallConfigServerLink(nullptr);
                 d.impl_->InstallQuoteLink(nullptr, false);
                 d.impl_->autoTradingApproved_ = 0;
                 d.Refresh();
               },
               "Failed: Executor not connected CfgSrvr not connected QS not connectedA ATF", "!IBM 240119C100"}};
}

INSTANTIATE_TEST_SUITE_P(Reasons, SendGateTest, ::testing::ValuesIn(GateCases()),
                         [](const ::testing::TestParamInfo<GateCase>& p) { return std::string(p.param.name); });

// ---- refused cancels ----

struct CancelRefusalCase {
  const char* name;
  std::function<void(SendingDesk&)> refuse;  // makes the desk refuse the cancel
  const char* text;
  // 100 for the gate's rejects, which report the order's quantity, and 0 for the side and seat
  // rejects.
  std::uint32_t eventQuantity;
  const char* symbol = "IBM";
  char side = 'B';
};

// The closed gate's reasons, the side right withdrawn from a live 'E' order
// and the blank seat.
std::vector<CancelRefusalCase> CancelRefusalCases() {
  std::vector<CancelRefusalCase> cases;
  for (const GateCase& gate : GateCases()) {
    // breakIt is copied into the closure. The gate variable refers into a temporary vector that is
    // gone once the loop ends, long before the tests run the closure, so a captured reference
    // would dangle.
    const auto closeGate = [breakIt = gate.breakIt](SendingDesk& d) {
      breakIt(d);
      EXPECT_FALSE(d.impl_->CanSendOrders());
    };
    cases.push_back({gate.name, closeGate, gate.text, 100, gate.symbol});
  }
  // The order must be sent as 'E' while the right is still granted, and the right is taken away
  // before the cancel. The text starts with the side's own character.
  cases.push_back({"ExemptRightWithdrawn", [](SendingDesk& d) { d.impl_->exemptShortSaleAllowed_ = 0; },
                   "E Invalid Side: Not S s B SO BO SC BC", 0, "IBM", 'E'});
  cases.push_back({"BlankSeat", [](SendingDesk& d) { d.impl_->SetLoginId(""); }, "Blank Seat", 0});
  return cases;
}

void PrintTo(const CancelRefusalCase& c, std::ostream* out) { *out << c.name; }

class CancelRefusalTest : public SendOrderTest, public ::testing::WithParamInterface<CancelRefusalCase> {};

// A refused cancel leaves the order working at the executor as it was:
// live, with its remaining and its pending value, in the exposure, its
// cancel not stamped, nothing queued.
TEST_P(CancelRefusalTest, LeavesTheOrderAsItWas) {
  // Granted for every case, so that the 'E' order is accepted at first; the refusal under test may
  // withdraw it later.
  impl_->exemptShortSaleAllowed_ = 1;
  OrderSpec shape;
  shape.symbol = GetParam().symbol;
  shape.side = GetParam().side;
  CKXAutoTradingOrder* order = MakeOrder(shape);
  SendAccepted(order);
  // Without the acknowledgement the cancel would be turned down as "Cancel Too Soon" and the
  // reason under test would not be reached.
  Acknowledge(order);
  // Taken after the order is working and before the refusal, so the later comparison shows any
  // change the refused cancel made.
  const double exposure = impl_->LiveOrderExposure();
  GetParam().refuse(*this);
  EXPECT_EQ(impl_->SendOrder(order, 2), 0);
  const OrderEventInfo event = LastEvent();
  EXPECT_EQ(event.eventCode, 'J');
  EXPECT_EQ(std::string(event.text), std::string(GetParam().text).substr(0, 65));
  EXPECT_EQ(event.quantity, GetParam().eventQuantity);
  EXPECT_EQ(event.remaining, 100u);
  EXPECT_EQ(order->GetRemaining(), 100u);
  // Zero means that no cancel has been stamped. The stamp is kept once set, so a refused cancel
  // must not set it.
  EXPECT_EQ(order->GetCancelTick(), 0u);
  EXPECT_TRUE(impl_->IsLive(order));
  EXPECT_TRUE(HasPendingValue(order));
  EXPECT_DOUBLE_EQ(impl_->LiveOrderExposure(), exposure);
  // The single request is the original send; the refused cancel added none.
  EXPECT_EQ(executor_->Count(), 1u);
  EXPECT_TRUE(Logged(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Reasons, CancelRefusalTest, ::testing::ValuesIn(CancelRefusalCases()),
                         [](const ::testing::TestParamInfo<CancelRefusalCase>& p) {
                           return std::string(p.param.name);
                         });

TEST_F(SendOrderTest, DisconnectedExecutorIsNamedWhenTheGateIsClosed) {
  // Here the link stays installed but is closed. With the quote flag off as well, the text must
  // name both, the executor first.
  executor_->Close();
  impl_->SetQuoteLinkReady(false);
  ExpectClosingReject(MakeOrder(), "Failed: Executor not connected QS not connectedA", 100);
}

// ---- re-send ----

TEST_F(SendOrderTest, SecondSendAsNewIsReentrancy) {
  CKXAutoTradingOrder* order = MakeOrder();
  SendAccepted(order);
  // The first send is still working, so this reject must leave it alone: the order and the event
  // both keep 100 remaining, and the executor still holds one request.
  EXPECT_EQ(impl_->SendOrder(order, 1), 0);
  const auto event = LastEvent();
  EXPECT_EQ(std::string(event.text), "Order Send Reentrancy");
  EXPECT_EQ(event.eventCode, 'J');
  EXPECT_EQ(event.quantity, 100u);
  EXPECT_EQ(event.remaining, 100u);
  EXPECT_EQ(order->GetRemaining(), 100u);
  EXPECT_EQ(executor_->Count(), 1u);
  EXPECT_FALSE(Logged("Order Send Reentrancy"));  // callback only
}

// The seat is checked after the order has been marked as sent. Restoring the login id therefore
// does not make the object sendable again, and the second event reports 0 remaining because the
// first reject closed the order.
TEST_F(SendOrderTest, ResendAfterALaterRejectIsReentrancy) {
  impl_->SetLoginId("");
  CKXAutoTradingOrder* order = MakeOrder();
  EXPECT_EQ(impl_->SendOrder(order, 1), 0);
  EXPECT_EQ(LastText(), "Blank Seat");
  impl_->SetLoginId("BROKER");
  EXPECT_EQ(impl_->SendOrder(order, 1), 0);
  EXPECT_EQ(LastText(), "Order Send Reentrancy");
  EXPECT_EQ(LastEvent().remaining, 0u);
}

// The re-send test applies to type 3 as well: a replacement object that was queued once is refused
// the second time.
TEST_F(SendOrderTest, ReplacementObjectCannotBeSentTwice) {
  OrderSpec shape;
  shape.network = "BTRD";
  CKXAutoTradingOrder* original = MakeOrder(shape);
  SendAccepted(original);
  Acknowledge(original);
  CKXAutoTradingOrder* replacement = MakeOrder(shape);
  replacement->SetReplacedClientId(original->GetClientId());
  SendAccepted(replacement, 3);
  EXPECT_EQ(impl_->SendOrder(replacement, 3), 0);
  EXPECT_EQ(LastText(), "Order Send Reentrancy");
}

// Validation comes before the order is marked as sent. The send-started mark stays 0, and the same
// object can go out once its symbol has a quote and its price is set to suit it.
TEST_F(SendOrderTest, ValidationFailureLeavesTheOrderSendable) {
  OrderSpec shape;
  shape.symbol = "NOPE";
  CKXAutoTradingOrder* order = MakeOrder(shape);
  EXPECT_EQ(impl_->SendOrder(order, 1), 0);
  EXPECT_EQ(LastText(), "Symbol Not Quoting");
  EXPECT_EQ(order->GetSendStarted(), 0u);
  quotes_->Set("NOPE", sending_test::Quote("1.00", "1.01", 'Q'));
  order->SetPrice("1.00");
  EXPECT_EQ(impl_->SendOrder(order, 1), 1);
}

// ---- the order registry ----

TEST_F(SendOrderTest, OrderNotInManager) {
  // Created and filled by hand without being registered, which is the condition the reject names.
  // The test also gives the object back itself at the end.
  CKXAutoTradingOrder* order = impl_->CreateOrderObject(nullptr);
  Fill(*order, {});
  ExpectClosingReject(order, "Order Not In Mgr");
  impl_->RemoveOrder(order);
}

// The client id alone is not enough: the object registered under it must be the one being sent.
// The reject closes the second object, while the registered order keeps its 100 remaining.
TEST_F(SendOrderTest, AnotherObjectUnderTheSameClientId) {
  CKXAutoTradingOrder* registered = MakeOrder();
  CKXAutoTradingOrder* impostor = impl_->CreateOrderObject(nullptr);
  Fill(*impostor, {});
  ASSERT_EQ(impostor->SetClientId(registered->GetClientId()), 1);
  ExpectClosingReject(impostor, "Duplicate Client ID");
  EXPECT_EQ(registered->GetRemaining(), 100u);
  impl_->RemoveOrder(impostor);
}

// ---- price markers ----

struct MarkerCase {
  const char* price;
  const char* text;
};

// The case as a failure and the case's name show it.
void PrintTo(const MarkerCase& c, std::ostream* out) {
  std::ostream& os = *out;
  os << "price " << testenv::Shown(c.price);
}

class PriceMarkerTest : public SendOrderTest, public ::testing::WithParamInterface<MarkerCase> {};

// The bad price is given when the order is made, but the reject comes with the send. "-1" is
// refused for its sign and "12345678.901", 12 characters long, for its length.
TEST_P(PriceMarkerTest, FailedSetPriceIsRejectedWithoutClosing) {
  OrderSpec shape;
  shape.price = GetParam().price;
  CKXAutoTradingOrder* order = MakeOrder(shape);
  EXPECT_EQ(impl_->SendOrder(order, 1), 0);
  const auto event = LastEvent();
  EXPECT_EQ(std::string(event.text), GetParam().text);
  EXPECT_EQ(event.eventCode, 'J');
  // The event says 0 remaining although the order itself keeps 100, so the two figures must be
  // checked apart.
  EXPECT_EQ(event.remaining, 0u);
  EXPECT_EQ(order->GetRemaining(), 100u);  // this reject does not close the order
  EXPECT_TRUE(Logged(GetParam().text));
  EXPECT_EQ(executor_->Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Markers, PriceMarkerTest,
                         ::testing::Values(MarkerCase{"-1", "SetPrice Failed: Negative"},
                                           MarkerCase{"12345678.901", "SetPrice Failed: Length"}),
                         testenv::PrintedName());

// ---- cancel/replace ----

class CancelReplaceTest : public SendOrderTest {
 protected:
  // A replacement takes over the executor's id of the order it replaces, so the original has to be
  // acknowledged with one first.
  CKXAutoTradingOrder* SentOriginal(const char* network) {
    OrderSpec shape;
    shape.network = network;
    CKXAutoTradingOrder* original = MakeOrder(shape);
    SendAccepted(original);
    Acknowledge(original, "  EX000123");
    return original;
  }
  // Builds the replacement without sending it. An empty replacedClientId stands for a replacement
  // that names no original.
  CKXAutoTradingOrder* Replacement(const char* replacedClientId, const char* network = "BTRD") {
    OrderSpec shape;
    shape.network = network;
    shape.price = "99.50";
    CKXAutoTradingOrder* replacement = MakeOrder(shape);
    replacement->SetReplacedClientId(replacedClientId);
    return replacement;
  }
  void ExpectReplaceReject(CKXAutoTradingOrder* replacement, const std::string& text) {
    // The original may already have queued a request, so the count is compared with its value
    // before the send and not with 0. ExpectClosingReject, which demands an empty queue, would not
    // fit here.
    const std::size_t queuedBefore = executor_->Count();
    EXPECT_EQ(impl_->SendOrder(replacement, 3), 0);
    EXPECT_EQ(LastText(), text);
    EXPECT_EQ(LastEvent().eventCode, 'J');
    EXPECT_EQ(replacement->GetRemaining(), 0u);
    EXPECT_EQ(executor_->Count(), queuedBefore);
    EXPECT_TRUE(Logged(text));
  }
};

TEST_F(CancelReplaceTest, ReplacementTakesTheOriginalsExecutorId) {
  CKXAutoTradingOrder* original = SentOriginal("BTRD");
  CKXAutoTradingOrder* replacement = Replacement(original->GetClientId());
  EXPECT_EQ(impl_->SendOrder(replacement, 3), 1);
  // The id is carried over exactly, its two leading spaces included.
  EXPECT_STREQ(replacement->GetReplacedExecutorOrderId(), "  EX000123");
  EXPECT_EQ(executor_->Requests().back().type, 3);
  EXPECT_TRUE(impl_->IsLive(replacement));
  EXPECT_EQ(replacement->GetSendStarted(), 1u);
  EXPECT_TRUE(HasPendingValue(replacement));
}

TEST_F(CancelReplaceTest, UnknownReplacedId) {
  SentOriginal("BTRD");
  // The text names the replacement first and the id it asked for second. The original took
  // 00000001, so the replacement is 00000002.
  ExpectReplaceReject(Replacement("99999999"), "00000002 99999999 CxlRepl InvID Fail");
}

// The original exists and is acknowledged, which leaves the network as the cause; its name opens
// the text.
TEST_F(CancelReplaceTest, NetworkWithoutCancelReplace) {
  CKXAutoTradingOrder* original = SentOriginal("ARCA");
  ExpectReplaceReject(Replacement(original->GetClientId(), "ARCA"), "ARCA Does Not Support Cxl/Repl");
}

// Nothing was sent before, so the checks after the reject concern the replacement itself: it must
// leave neither a pending value nor a live entry behind.
TEST_F(CancelReplaceTest, NoOriginalNamedAndTheValueIsDropped) {
  CKXAutoTradingOrder* replacement = Replacement("");
  ExpectReplaceReject(replacement, "Orig Order Not Found");
  EXPECT_FALSE(HasPendingValue(replacement));
  EXPECT_FALSE(impl_->IsLive(replacement));
}

// ---- side rights ----

struct SideCase {
  char side;
  bool exemptShortRight;
  // Whether the send is expected to be queued; if not, the side reject must close the order.
  bool passes;
};

// The case as a failure and the case's name show it.
void PrintTo(const SideCase& c, std::ostream* out) {
  std::ostream& os = *out;
  os << "side " << c.side << (c.exemptShortRight ? " with" : " without") << " the exempt short right";
}

class SideRightsTest : public SendOrderTest, public ::testing::WithParamInterface<SideCase> {};

// The side is compared with its case: 's' passes where 'b' does not. The right matters for 'E'
// alone, and the reject puts the offending character first, as in "X Invalid Side: Not S s B SO BO
// SC BC".
TEST_P(SideRightsTest, OnlyKnownSidesPass) {
  impl_->exemptShortSaleAllowed_ = GetParam().exemptShortRight ? 1 : 0;
  AddTodayLot("IBM", 100, "90.00");  // covers a long sale
  OrderSpec shape;
  shape.side = GetParam().side;
  CKXAutoTradingOrder* order = MakeOrder(shape);
  if (GetParam().passes) {
    EXPECT_EQ(impl_->SendOrder(order, 1), 1) << LastText();
  } else {
    ExpectClosingReject(order, std::string(1, GetParam().side) + " Invalid Side: Not S s B SO BO SC BC");
  }
}

INSTANTIATE_TEST_SUITE_P(Sides, SideRightsTest,
                         ::testing::Values(SideCase{'B', false, true}, SideCase{'S', false, true},
                                           SideCase{'s', false, true}, SideCase{'E', true, true},
                                           SideCase{'E', false, false}, SideCase{'X', true, false},
                                           SideCase{'b', false, false}),
                         testenv::PrintedName());

// ---- quantity limits ----

TEST_F(SendOrderTest, QuantityOverTheMaximum) {
  impl_->maxSharesPerOrder_ = 500;
  OrderSpec shape;
  shape.quantity = 600;
  // 600 is over 500. The text names the limit, while the event's quantity is the 600 that was
  // asked for.
  ExpectClosingReject(MakeOrder(shape), "Qty Over Max: 500", 600);
}

// The limit is inclusive: 500 against a maximum of 500 is queued.
TEST_F(SendOrderTest, QuantityAtTheMaximumPasses) {
  impl_->maxSharesPerOrder_ = 500;
  OrderSpec shape;
  shape.quantity = 500;
  EXPECT_EQ(impl_->SendOrder(MakeOrder(shape), 1), 1);
}

TEST_F(SendOrderTest, BrokerMayBypassTheMaximum) {
  impl_->maxSharesPerOrder_ = 500;
  OrderSpec shape;
  shape.quantity = 600;
  // The third argument asks for the bypass. It takes effect here because the desk is in broker
  // mode, which the next test turns off.
  EXPECT_EQ(impl_->SendOrder(MakeOrder(shape), 1, 1, 0, 0), 1);
}

// The same call as in the test above, with broker mode off: the request for a bypass is ignored
// and the maximum applies.
TEST_F(SendOrderTest, BypassNeedsBrokerMode) {
  impl_->brokerMode_ = 0;
  impl_->maxSharesPerOrder_ = 500;
  OrderSpec shape;
  shape.quantity = 600;
  CKXAutoTradingOrder* order = MakeOrder(shape);
  EXPECT_EQ(impl_->SendOrder(order, 1, 1, 0, 0), 0);
  EXPECT_EQ(LastText(), "Qty Over Max: 500");
}

// ---- login id ----

TEST_F(SendOrderTest, BlankSeat) {
  impl_->SetLoginId("");
  ExpectClosingReject(MakeOrder(), "Blank Seat");
}

// ---- cancels ----

TEST_F(SendOrderTest, CancelBeforeTheAcknowledgementIsTooSoon) {
  // The order is sent but not acknowledged. Its cancel is answered with 'R' instead of 'J', and
  // the order stays live and unstamped.
  CKXAutoTradingOrder* order = MakeOrder();
  SendAccepted(order);
  EXPECT_EQ(impl_->SendOrder(order, 2), 0);
  const auto event = LastEvent();
  EXPECT_EQ(event.eventCode, 'R');
  EXPECT_EQ(std::string(event.text), "Cancel Too Soon");
  EXPECT_EQ(event.quantity, 0u);
  EXPECT_EQ(event.remaining, 100u);
  EXPECT_EQ(order->GetRemaining(), 100u);
  EXPECT_EQ(order->GetCancelTick(), 0u);
  EXPECT_TRUE(impl_->IsLive(order));
  EXPECT_TRUE(Logged("Cancel Too Soon 00000001"));
  EXPECT_EQ(executor_->Count(), 1u);
}

TEST_F(SendOrderTest, CancelOfAFinishedOrder) {
  CKXAutoTradingOrder* order = MakeOrder();
  SendAccepted(order);
  Acknowledge(order);
  // Sets the remaining directly to 0, as on a finished order, while the acknowledgement rules out
  // the "too soon" answer.
  order->SetRemaining(0, InternalAccessKey());
  EXPECT_EQ(impl_->SendOrder(order, 2), 0);
  EXPECT_EQ(LastEvent().eventCode, 'R');
  EXPECT_EQ(LastText(), "Rej Cancel of 0 Rem Order");
  EXPECT_TRUE(Logged("Rej Cancel of 0 Rem Order"));
  EXPECT_EQ(executor_->Count(), 1u);
}

// A repeated cancel is queued again but keeps the first stamp, so the stamp tells when cancelling
// began. The three requests are the new order and the two cancels.
TEST_F(SendOrderTest, CancelIsQueuedAndStampedOnce) {
  CKXAutoTradingOrder* order = MakeOrder();
  SendAccepted(order);
  Acknowledge(order);
  EXPECT_EQ(manager_->SendOrder(order, 2), 1);
  const std::uint32_t firstStamp = order->GetCancelTick();
  EXPECT_NE(firstStamp, 0u);
  EXPECT_EQ(manager_->SendOrder(order, 2), 1);
  EXPECT_EQ(order->GetCancelTick(), firstStamp);
  const auto requests = executor_->Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].type, 2);
  EXPECT_EQ(requests[2].type, 2);
  EXPECT_TRUE(OrderEvents().empty());
  EXPECT_EQ(order->GetRemaining(), 100u);
}

// ---- a queue that refuses ----

TEST_F(SendOrderTest, RefusedQueueClosesTheOrderWithoutCallback) {
  executor_->SetAccept(false);
  CKXAutoTradingOrder* order = MakeOrder();
  EXPECT_EQ(impl_->SendOrder(order, 1), 0);
  EXPECT_TRUE(recorder_.Calls().empty());
  EXPECT_EQ(order->GetRemaining(), 0u);
  EXPECT_FALSE(impl_->IsLive(order));
  EXPECT_FALSE(HasPendingValue(order));
  {
    // The total is shared and read under its lock; the block ends the hold before the log is
    // searched. The total must return to 0 along with the order's own entry.
    platform::LockGuard lock(impl_->PositionsLock());
    EXPECT_DOUBLE_EQ(impl_->pendingEquityValue_, 0.0);
  }
  EXPECT_TRUE(Logged("00000001 Live Err Remove"));
}

// Unlike a cancel refused by a check, which leaves the order working, one refused by the queue
// closes the order: it goes off the live list with 0 remaining and no pending value.
TEST_F(SendOrderTest, RefusedCancelTakesTheOrderOffTheLiveList) {
  CKXAutoTradingOrder* order = MakeOrder();
  SendAccepted(order);
  Acknowledge(order);
  // Switched off after the new order has been accepted, so that the cancel is the request that
  // meets the refusal.
  executor_->SetAccept(false);
  EXPECT_EQ(impl_->SendOrder(order, 2), 0);
  EXPECT_FALSE(impl_->IsLive(order));
  EXPECT_EQ(order->GetRemaining(), 0u);
  EXPECT_FALSE(HasPendingValue(order));
  EXPECT_TRUE(recorder_.Calls().empty());
}

// ---- the ES line ----

class SendLineTest : public SendOrderTest {
 protected:
  // The base fixture must be set up first, because the calls below work on the desk it builds. The
  // two lots give the lines their second figure, 1000.00 + 300.00 = 1300.00; the first is the
  // buying power of 50000.00.
  void SetUp() override {
    SendOrderTest::SetUp();
    SetBuyingPower(50000);
    AddTodayLot("MSFT", 100, "10.00");   // open position exposure 1000.00
    AddTodayLot("MSFT", -25, "12.00");   // counted by size: 300.00
  }
  // Ordinary 'E','S' log lines share the "ES>" prefix; the ES lines hold "Time='".
  std::vector<std::string> SendLines() { return LogLinesWith(">Time='"); }
};

// The whole line counts, with its three trailing spaces and the line end. Before an
// acknowledgement the executor's id is shown as '?'.
TEST_F(SendLineTest, NewOrderLineByteForByte) {
  SendAccepted(MakeOrder());
  const auto lines = SendLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(sending_test::MatchesWithTimePrefix(
      lines[0], "ES",
      "Time='09:30:00','ARCA','O',Order=('00000001','?'),('B','IBM',shares=(100,100),Price='100.00','','ARCA') "
      "('') $50000.00 $1300.00   \r\n"))
      << lines[0];
}

// The second line belongs to the cancel. Its code is 'C' instead of 'O', and the executor's id,
// now known, appears with its leading spaces.
TEST_F(SendLineTest, CancelLineByteForByte) {
  CKXAutoTradingOrder* order = MakeOrder();
  SendAccepted(order);
  Acknowledge(order, "  EX000777");
  SendAccepted(order, 2);
  const auto lines = SendLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(sending_test::MatchesWithTimePrefix(
      lines[1], "ES",
      "Time='09:30:00','ARCA','C',Order=('00000001','  EX000777'),('B','IBM',shares=(100,100),Price='100.00','',"
      "'ARCA') ('') $50000.00 $1300.00   \r\n"))
      << lines[1];
}

// A replacement is written with 'O' like a new order and differs by the replaced client id after
// the price. Its own executor id is still '?', as the original's acknowledgement does not count
// for it.
TEST_F(SendLineTest, ReplacementLineNamesTheReplacedOrder) {
  OrderSpec shape;
  shape.network = "BTRD";
  CKXAutoTradingOrder* original = MakeOrder(shape);
  SendAccepted(original);
  Acknowledge(original);
  shape.price = "99.75";
  shape.quantity = 200;
  CKXAutoTradingOrder* replacement = MakeOrder(shape);
  replacement->SetReplacedClientId(original->GetClientId());
  SendAccepted(replacement, 3);
  const auto lines = SendLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(sending_test::MatchesWithTimePrefix(
      lines[1], "ES",
      "Time='09:30:00','BTRD','O',Order=('00000002','?'),('B','IBM',shares=(200,200),Price='99.75','00000001',"
      "'ARCA') ('') $50000.00 $1300.00   \r\n"))
      << lines[1];
}

// WriteSendLine is called directly, under the order state lock, to reach a code and text that an
// accepted send does not produce. The text fills the last parentheses, which are empty quotes in
// the other lines.
TEST_F(SendLineTest, ConversionErrorLineCarriesItsCodeAndText) {
  CKXAutoTradingOrder* order = MakeOrder({.side = 's', .price = "MKT", .quantity = 300});
  {
    platform::LockGuard lock(impl_->OrderStateLock());
    impl_->WriteSendLine(*order, 'J', "Conversion Error");
  }
  const auto lines = SendLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(sending_test::MatchesWithTimePrefix(
      lines[0], "ES",
      "Time='09:30:00','ARCA','J',Order=('00000001','?'),('s','IBM',shares=(300,300),Price='MKT','','ARCA') "
      "('Conversion Error') $50000.00 $1300.00   \r\n"))
      << lines[0];
}

// Writing the line also resets two figures, and that must not depend on an open log. The buying
// power goes from 1 back to 50000 and the floating one from 2 to its base of 700. The first lock
// is released before the call, and a new one is taken to read the results.
TEST_F(SendLineTest, WithTheLogOffTheFiguresStillReturnToTheirBases) {
  impl_->Log().Close();
  {
    platform::LockGuard lock(impl_->PositionsLock());
    impl_->buyingPower_ = 1;
    impl_->floatingBuyingPower_ = 2;
    impl_->floatingBuyingPowerBase_ = 700;
  }
  impl_->WriteSendLine(*MakeOrder(), 'O', "");
  platform::LockGuard lock(impl_->PositionsLock());
  EXPECT_DOUBLE_EQ(impl_->buyingPower_, 50000.0);
  EXPECT_DOUBLE_EQ(impl_->floatingBuyingPower_, 700.0);
}

// The blank login id stops the order before its line is written, so a line stands for a request
// that passed the checks.
TEST_F(SendLineTest, RejectedRequestsWriteNoLine) {
  impl_->SetLoginId("");
  impl_->SendOrder(MakeOrder(), 1);
  EXPECT_TRUE(SendLines().empty());
}

}  // namespace
