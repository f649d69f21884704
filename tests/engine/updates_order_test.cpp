// UpdateOrder for every event code, the ER line, the normal-client lists, the
// buying-power-maxed cancel-all and CancelAllLiveOrders.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "engine/access_key.h"
#include "support/fake_links.h"
#include "tests/engine/test_env.h"

namespace {

using testenv::Contains;

// Feeds executor events to UpdateOrder and checks what follows from them: remaining shares,
// positions, pending values, callbacks, log lines and cancel requests. SetUp makes the manager
// able to send, with fake links, so cancels collect in executor_ where a test can count them.
// LiveOrder puts an order into the state it has after sending, and Event builds the executor's
// answer to it. buyingPowerBase_ steers the outcome: a large value keeps an execution from setting
// off the cancel-all, a small one provokes it. The fixture is a thin client, so the normal-client
// case starts a manager of its own.
class UpdatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(manager_->inited, 1);
    impl().SetLoginId("BROKER");
    impl().autoTradingApproved_ = 1;
    impl().InstallExecutorLink(executor_);
    impl().InstallConfigServerLink(std::make_shared<fakes::FakeConfigServerLink>(1));
    impl().InstallQuoteLink(quotes_, true);
    // Cases that expect no cancel requests would prove nothing if the manager could not send at
    // all, so the set-up is checked here.
    ASSERT_TRUE(impl().CanSendOrders());
  }

  CKXExecutorOrderManagerImpl& impl() { return manager_->impl(); }

  // A live order acknowledged by the executor, as SendOrder leaves it.
  CKXAutoTradingOrder* LiveOrder(const char* symbol, char side, std::uint32_t quantity, const char* price) {
    CKXAutoTradingOrder* order = manager_->handle.CreateOrderObject(nullptr);
    order->SetSymbol(symbol);
    order->SetSide(side);
    order->SetQuantity(quantity);
    order->SetPrice(price);
    order->SetNetwork("ARCA");
    order->SetContra("MLCO");
    order->SetOrderTime("09:30:01");
    order->SetExecutorOrderId("EX12345678");
    order->SetAccountType(2);
    manager_->handle.ActivateOrder(order);
    // The live list takes an OrderRef rather than the raw pointer, so the activated order is
    // looked up by its client id.
    const OrderRef ref = impl().FindOrderRef(order->GetClientId());
    impl().liveOrders_.Add(ref);
    // Books the order's value before any event, so that a test can see it fall: 300 shares at
    // 10.50 make 3150, and 200 left after a fill make 2100.
    impl().UpdatePendingValue(order);
    return order;
  }

  static OrderEventInfo Event(char code, std::uint32_t quantity, const char* price = "10.50", const char* text = "") {
    OrderEventInfo event = MakeEmptyEvent();
    event.eventCode = code;
    event.quantity = quantity;
    SetEventPrice(event, price);
    SetEventText(event, text);
    return event;
  }

  std::unique_ptr<testenv::InitedManager> manager_ = std::make_unique<testenv::InitedManager>();
  // The manager gets a copy of this pointer; keeping one here lets the tests read the requests
  // afterwards.
  std::shared_ptr<fakes::FakeExecutorLink> executor_ = std::make_shared<fakes::FakeExecutorLink>();
  std::shared_ptr<fakes::FakeQuoteSource> quotes_ = std::make_shared<fakes::FakeQuoteSource>();
};

// One row of the table: every case starts from a live buy of 300 MSFT at 10.50, and remainingAfter
// counts from there.
struct EventCase {
  char code;
  std::uint32_t eventQuantity;
  std::uint32_t remainingAfter;
  bool booksPosition;
};

class EventCodeTest : public UpdatesTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(EventCodeTest, MovesRemainingAndCallsBack) {
  const EventCase& c = GetParam();
  impl().buyingPowerBase_ = 1e9;  // no buying-power-maxed cancel here
  CKXAutoTradingOrder* order = LiveOrder("MSFT", 'B', 300, "10.50");
  OrderEventInfo event = Event(c.code, c.eventQuantity);
  impl().UpdateOrder(event, order);

  EXPECT_EQ(order->GetRemaining(), c.remainingAfter);
  // UpdateOrder writes the new remaining into the event too, so the callback's receiver finds the
  // same number in the order and in the info.
  EXPECT_EQ(event.remaining, c.remainingAfter);
  const auto calls = manager_->recorder.OfKind(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].order, order);
  EXPECT_EQ(calls[0].info.eventCode, c.code);
  EXPECT_EQ(calls[0].info.remaining, c.remainingAfter);
  EXPECT_EQ(calls[0].orderRemaining, c.remainingAfter);
  // Only an execution books a position; a cancelled or rejected quantity lowers the remaining
  // shares without touching the book.
  EXPECT_EQ(impl().openPositions_.count("MSFT"), c.booksPosition ? 1u : 0u);
  // The order stays on the live list: the desk takes it off.
  EXPECT_TRUE(impl().IsLive(order));
  // The pending value follows the remaining shares.
  platform::LockGuard positions(impl().PositionsLock());
  const auto pending = impl().pendingValues_.find(order->GetClientId());
  // At zero the entry is erased, not kept with the value 0.
  if (c.remainingAfter == 0) {
    EXPECT_EQ(pending, impl().pendingValues_.end());
  } else {
    ASSERT_NE(pending, impl().pendingValues_.end());
    EXPECT_DOUBLE_EQ(pending->second, c.remainingAfter * 10.50);
  }
}

// E, X and J take shares off; O, R, N and an unknown code leave all 300 although the event says
// 100. Quantities above the remaining stop at 0: 301 from 300 would otherwise wrap the unsigned
// count to a huge number.
INSTANTIATE_TEST_SUITE_P(Codes, EventCodeTest,
                         ::testing::Values(EventCase{'O', 100, 300, false}, EventCase{'E', 100, 200, true},
                                           EventCase{'X', 100, 200, false}, EventCase{'J', 100, 200, false},
                                           EventCase{'R', 100, 300, false}, EventCase{'N', 100, 300, false},
                                           EventCase{'?', 100, 300, false}, EventCase{'E', 400, 0, true},
                                           EventCase{'X', 300, 0, false}, EventCase{'J', 301, 0, false}),
                         [](const auto& param) {
                           const char code = param.param.code;
                           // Test names may hold only letters, digits and underscores, so '?'
                           // needs a word. The quantity keeps E_100 and E_400 apart.
                           const std::string name = code == '?' ? std::string("Unknown") : std::string(1, code);
                           return name + "_" + std::to_string(param.param.eventQuantity);
                         });

TEST_F(UpdatesTest, WritesTheErLineByteForByte) {
  impl().buyingPowerBase_ = 1e9;
  CKXAutoTradingOrder* order = LiveOrder("MSFT", 'B', 300, "10.50");
  OrderEventInfo event = Event('E', 100, "10.45", "");
  impl().UpdateOrder(event, order);
  OrderEventInfo cancel = Event('X', 200, "", "Canceled");
  impl().UpdateOrder(cancel, order);
  const std::string log = manager_->LogText();
  // The pair after shares= is the event's quantity and what remains after it: (100,200) for the
  // fill, then (200,0) for the cancel. The price is the event's 10.45, not the order's 10.50.
  // HasLine splits at line feeds, so the carriage return stays in the body.
  EXPECT_TRUE(testenv::HasLine(log, 'E', 'R',
                               "Time='09:30:01','ARCA','E',Order=('00000001','EX12345678'),"
                               "('B','MSFT',shares=(100,200),Price='10.45') ('')\r"))
      << log;
  EXPECT_TRUE(testenv::HasLine(log, 'E', 'R',
                               "Time='09:30:01','ARCA','X',Order=('00000001','EX12345678'),"
                               "('B','MSFT',shares=(200,0),Price='') ('Canceled')\r"))
      << log;
}

TEST_F(UpdatesTest, LogsTheCallbackAroundIt) {
  CKXAutoTradingOrder* order = LiveOrder("MSFT", 'B', 300, "10.50");
  OrderEventInfo event = Event('O', 0, "10.50");
  impl().UpdateOrder(event, order);
  char pointers[64];
  std::snprintf(pointers, sizeof pointers, "%p(%p)", static_cast<const void*>(order),
                static_cast<const void*>(&order->Record()));
  const std::string log = manager_->LogText();
  const std::string before = std::string("Callback With Order 00000001 CKXAutoTradingOrder ") + pointers;
  // HasLines wants the two lines next to each other, so nothing else may be logged while the
  // callback runs.
  EXPECT_TRUE(testenv::HasLines(log, 'T', 'I', {before, before + " Done"})) << log;
}

TEST_F(UpdatesTest, NullOrderDoesNothing) {
  const std::size_t before = manager_->LogText().size();
  OrderEventInfo event = Event('E', 100);
  impl().UpdateOrder(event, nullptr);
  EXPECT_TRUE(manager_->recorder.Calls().empty());
  // An unchanged length shows that not even the ER line was written.
  EXPECT_EQ(manager_->LogText().size(), before);
}

TEST_F(UpdatesTest, ExecutionBeyondBuyingPowerCancelsOpeningOrders) {
  impl().buyingPowerBase_ = 1000;
  CKXAutoTradingOrder* filled = LiveOrder("MSFT", 'B', 100, "50.00");
  // There is no IBM position to close, so this buy can only open one and falls under the
  // cancel-all.
  CKXAutoTradingOrder* other = LiveOrder("IBM", 'B', 100, "20.00");
  // The fill costs 100 times 50.00, or 5000, five times the base of 1000.
  OrderEventInfo event = Event('E', 100, "50.00");
  impl().UpdateOrder(event, filled);

  const auto notices = manager_->recorder.OfKind(7);
  ASSERT_EQ(notices.size(), 1u);
  // The notice is about the account as a whole and comes without an order.
  EXPECT_FALSE(notices[0].hasOrder);
  EXPECT_STREQ(notices[0].info.text, "BP Maxed. CXL All IN Sent");
  // The filled order has nothing left and no pending value; the other is cancelled.
  const auto requests = executor_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].order.get(), other);
  // Type 2 is the cancel request.
  EXPECT_EQ(requests[0].type, 2);
  EXPECT_TRUE(Contains(manager_->LogText(), "Cancel All Live Orders\n"));
}

TEST_F(UpdatesTest, BrokerModeNeverCancelsForBuyingPower) {
  impl().SetBrokerMode("desk");
  // The amounts are those of the case above that does cancel, so broker mode alone makes the
  // difference.
  impl().buyingPowerBase_ = 1000;
  CKXAutoTradingOrder* filled = LiveOrder("MSFT", 'B', 100, "50.00");
  LiveOrder("IBM", 'B', 100, "20.00");
  filled->SetOnBehalfOf("");
  OrderEventInfo event = Event('E', 100, "50.00");
  impl().UpdateOrder(event, filled);
  EXPECT_TRUE(manager_->recorder.OfKind(7).empty());
  EXPECT_TRUE(executor_->Requests().empty());
}

TEST_F(UpdatesTest, ExecutionWithinBuyingPowerCancelsNothing) {
  // The fill of 5000 and the IBM order's 2000 come to 7000, well inside 100000.
  impl().buyingPowerBase_ = 100000;
  CKXAutoTradingOrder* filled = LiveOrder("MSFT", 'B', 100, "50.00");
  LiveOrder("IBM", 'B', 100, "20.00");
  OrderEventInfo event = Event('E', 100, "50.00");
  impl().UpdateOrder(event, filled);
  EXPECT_TRUE(manager_->recorder.OfKind(7).empty());
  EXPECT_TRUE(executor_->Requests().empty());
}

TEST_F(UpdatesTest, CancelAllKeepsOrdersThatOnlyClose) {
  // Long 300 MSFT: a 200-share sell only closes and stays, and so does a
  // 300-share sell that closes it exactly; a 400-share sell and every buy
  // are cancelled. Short 200 IBM: a buy of exactly 200 only covers and
  // stays, a buy of 201 is cancelled.
  impl().openPositions_["MSFT"].push_back(PositionLot{300, "10.00", 0, 0, "", ""});
  // Lots are signed: a negative quantity is a short position, which buys close.
  impl().openPositions_["IBM"].push_back(PositionLot{-200, "20.00", 0, 0, "", ""});
  CKXAutoTradingOrder* closing = LiveOrder("MSFT", 'S', 200, "11.00");
  CKXAutoTradingOrder* closesExactly = LiveOrder("MSFT", 'S', 300, "11.00");
  CKXAutoTradingOrder* tooLarge = LiveOrder("MSFT", 'S', 400, "11.00");
  CKXAutoTradingOrder* buy = LiveOrder("MSFT", 'B', 100, "9.00");
  CKXAutoTradingOrder* coversExactly = LiveOrder("IBM", 'B', 200, "19.00");
  CKXAutoTradingOrder* coversTooMuch = LiveOrder("IBM", 'B', 201, "19.00");
  // With true, each order is held against the position in its symbol and spared if it cannot go
  // past flat.
  impl().CancelAllLiveOrders(true);
  std::set<const CKXAutoTradingOrder*> cancelled;
  for (const auto& request : executor_->Requests()) {
    EXPECT_EQ(request.type, 2);
    cancelled.insert(request.order.get());
  }
  // Sets are compared because the order in which the requests go out does not matter here.
  EXPECT_EQ(cancelled, (std::set<const CKXAutoTradingOrder*>{tooLarge, buy, coversTooMuch}));
  for (const CKXAutoTradingOrder* kept : {closing, closesExactly, coversExactly}) {
    // A cancel tick of 0 shows that the spared orders were not even marked as being cancelled.
    EXPECT_EQ(kept->GetCancelTick(), 0u) << kept->GetClientId();
  }

  // A new link starts with an empty request list, so the count below covers the second call alone.
  executor_ = std::make_shared<fakes::FakeExecutorLink>();
  impl().InstallExecutorLink(executor_);
  impl().CancelAllLiveOrders(false);
  // With false, positions no longer protect an order. All six are requested, including the three
  // already asked for once, since a cancel request does not take an order off the live list.
  EXPECT_EQ(executor_->Requests().size(), 6u);
}

TEST(NormalClientUpdates, KeepPendingRecordsAndExecutions) {
  testenv::TempLogRoot root;
  testenv::CallbackRecorder recorder;
  CKXExecutorOrderManager manager;
  // The 0 before the last argument makes this a normal client, the mode that keeps the lists
  // checked below.
  ASSERT_EQ(manager.Init(&testenv::CallbackRecorder::Callback, &recorder, 0, 0, "NORMAL", 0, 0), 1);
  auto& impl = *manager.Impl();
  impl.buyingPowerBase_ = 1e9;
  CKXAutoTradingOrder* order = manager.CreateOrderObject(nullptr);
  order->SetSymbol("MSFT");
  order->SetSide('B');
  order->SetQuantity(300);
  order->SetPrice("10.50");
  order->SetNetwork("ARCA");
  order->SetContra("MLCO");
  order->SetExecutorOrderId("EX12345678");
  manager.ActivateOrder(order);

  OrderEventInfo pending = MakeEmptyEvent();
  pending.eventCode = 'N';
  impl.UpdateOrder(pending, order);
  OrderEventInfo fill = MakeEmptyEvent();
  fill.eventCode = 'E';
  fill.quantity = 100;
  SetEventPrice(fill, "10.45");
  std::snprintf(fill.time, sizeof fill.time, "%s", "09:31:00");
  impl.UpdateOrder(fill, order);

  // The count comes first because operator[] on the next line would insert an empty record for a
  // missing key.
  ASSERT_EQ(impl.executorPending_.count("EX12345678"), 1u);
  const ExecutorPendingRecord& record = impl.executorPending_["EX12345678"];
  EXPECT_STREQ(record.clientId, "00000001");
  EXPECT_STREQ(record.network, "ARCA");
  EXPECT_STREQ(record.contra, "MLCO");
  EXPECT_STREQ(record.price, "10.50");
  EXPECT_STREQ(record.symbol, "MSFT");
  EXPECT_EQ(record.side, 'B');
  // The pending record describes the order as placed: it keeps 300 and 10.50 even though the fill
  // of 100 has already been handled.
  EXPECT_EQ(record.quantity, 300u);
  EXPECT_STREQ(record.quantityText, "300");
  ASSERT_EQ(impl.executions_.size(), 1u);
  const ExecutionRecord& execution = impl.executions_[0];
  EXPECT_STREQ(execution.executorOrderId, "EX12345678");
  // Price, quantity and time of an execution come from the event, while the symbol and executor
  // id, which the test never puts into the event, come from the order.
  EXPECT_STREQ(execution.price, "10.45");
  EXPECT_EQ(execution.quantity, 100u);
  EXPECT_STREQ(execution.quantityText, "100");
  EXPECT_STREQ(execution.time, "09:31:00");
  EXPECT_STREQ(execution.symbol, "MSFT");
}

TEST_F(UpdatesTest, ThinClientKeepsNoLists) {
  impl().buyingPowerBase_ = 1e9;
  CKXAutoTradingOrder* order = LiveOrder("MSFT", 'B', 300, "10.50");
  // The same two codes fill both lists of a normal client, so the empty lists below come from the
  // mode and not from the events.
  OrderEventInfo pending = Event('N', 0);
  impl().UpdateOrder(pending, order);
  OrderEventInfo fill = Event('E', 100);
  impl().UpdateOrder(fill, order);
  EXPECT_TRUE(impl().executorPending_.empty());
  EXPECT_TRUE(impl().executions_.empty());
}

}  // namespace
