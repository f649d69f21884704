// The connection sequence end to end, against the stand-in servers as the
// desk's demo runs them: the qord-sim program in "all" mode with the demo
// scenario, as a child process on loopback. One login brings up the
// configuration server, the executor and the quote server; the initial
// download sets the rights, buying power, customers and futures table; the
// selected customer's positions and pending orders follow on request; the
// send gate opens and an order goes out and comes back; a lost executor or
// quote connection is reported.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "links/config_connection.h"
#include "links/config_messages.h"
#include "links/sequence_program_fixture.h"

namespace {

using namespace sequence_test;

// The demo scenario's broker and first customer (sim/scenarios/demo.scn).
constexpr const char* kBroker = "DEMO";
constexpr const char* kCustomer = "C1001";
constexpr const char* kOption = "!AAPL270115C150";

class ProgramSequence : public ProgramFixture {
 protected:
  ProgramSequence() : ProgramFixture("SEQDEMO") {}

  const DeskRecorder& Events() const { return desk_->Recorder(); }
  bool SimHas(const std::string& command) const { return SimProgram::IsOk(sim_.Command(command)); }

  // The desk's login: the login id as typed, in lower case.
  void LogIn() {
    ASSERT_EQ(config_link::ConnectConfigServer(desk_->Handle(), ConfigAddress().c_str(), "demo", "demo1234"), 1);
    ASSERT_TRUE(Events().WaitForCount(callback_kind::kInitialDownloadDone, 1));
    ASSERT_TRUE(Events().WaitForCount(callback_kind::kQuoteLinkReady, 1));
    // The servers hold the desk's connections: the executor answered the
    // logon, the quote server read the login correlator.
    ASSERT_TRUE(WaitUntil([&] { return Impl().ExecutorId() == "QSIMEXEC01"; })) << "no logon response";
    ASSERT_TRUE(SimHas("quotes wait OQKXOManCorr|DEMO| 10000"));
  }

  // Selects the customer and waits until the symbol is quoted.
  void PrepareToTrade(const char* symbol) {
    Impl().SetCurrentCustomer(kCustomer);
    ASSERT_GE(Impl().ManualAdvise(symbol), 0);
    ASSERT_TRUE(WaitUntil([&] { return Impl().IsSymbolKnown(symbol) && !Impl().GetAskText(symbol).empty(); }));
  }

  // The order's events once one with `eventCode` came.
  std::vector<DeskEvent> EventsUntil(const CKXAutoTradingOrder& order, char eventCode) {
    EXPECT_TRUE(Events().WaitForOrderEvent(order.GetClientId(), eventCode)) << "no '" << eventCode << "' event";
    return Events().OrderEvents(order.GetClientId());
  }

};

TEST_F(ProgramSequence, OneLoginBringsUpEveryLinkAndOpensTheGate) {
  LogIn();
  EXPECT_EQ(Impl().ConfigServerLink()->LoginState(), 1);
  EXPECT_STREQ(Impl().GetLoginId(), kBroker);
  EXPECT_EQ(Events().CountText(callback_kind::kBuyingPowerMaxed, "Lower Case LoginName Changed."), 1u);
  EXPECT_TRUE(testenv::HasLine(desk_->LogText(), 'E', 'W', "Lower Case LoginName Changed"));
  EXPECT_TRUE(testenv::HasLine(desk_->LogText(), 'E', 'I', "CfgSvr Initialize Completed"));

  // The executor came up with the settings (it answered the logon), the
  // quote server with the "E".
  EXPECT_TRUE(Impl().IsExecutorConnected());
  EXPECT_TRUE(SimHas("config wait C|DEMO|E|127.0.0.1 10000"));
  EXPECT_NE(Impl().QuoteLink(), nullptr);
  EXPECT_TRUE(testenv::HasLine(desk_->LogText(), 'E', 'I', "CfgSvr Init Success"));
  EXPECT_TRUE(testenv::HasLine(desk_->LogText(), 'E', 'I', "Quote Svr Init Done"));
  // Without the full level-1 download the quote link is ready at once and
  // no "C|..|Q|.." report goes to the configuration server.
  EXPECT_EQ(sim_.Command("config received").find("C|DEMO|Q|"), std::string::npos);

  EXPECT_EQ(Events().Count(callback_kind::kInitialDownloadDone), 1u);
  EXPECT_EQ(Events().Count(callback_kind::kQuoteLinkReady), 1u);
  EXPECT_TRUE(Events().OfKind(callback_kind::kLoginResult).empty());
  EXPECT_TRUE(Impl().CanSendOrders());
  EXPECT_TRUE(testenv::HasLine(desk_->LogText(), 'E', 'I', "Can Send Orders Set To TRUE: Everything Inited."));

  // The password reached every server but no log line.
  const std::string log = desk_->LogText();
  EXPECT_NE(log.find("L|DEMO|*****|"), std::string::npos);
  EXPECT_EQ(log.find("demo1234"), std::string::npos);
}

TEST_F(ProgramSequence, InitialDownloadSetsRightsBuyingPowerCustomersAndFutures) {
  LogIn();
  EXPECT_EQ(Impl().maxSharesPerOrder_, 10000);
  EXPECT_EQ(Impl().exemptShortSaleAllowed_, 1);
  EXPECT_EQ(Impl().exemptLongSaleAllowed_, 0);
  EXPECT_EQ(Impl().buyingPowerOverrideAllowed_, 1);
  EXPECT_EQ(Impl().oddLotsPermitted_, 1);
  EXPECT_EQ(Impl().autoCancelAtLogoff_, 0);
  EXPECT_EQ(Impl().MarketsText(), "ARCA|ISLD|NYSE|BTRD|NSDQ|CITI");
  EXPECT_EQ(Impl().OtcMarketsText(), "KXRX|CITI");
  EXPECT_EQ(Impl().ShortableSymbols(), (std::vector<std::string>{"AAPL", "MSFT", "IBM", "GE"}));
  EXPECT_STREQ(Impl().firmId_, "HVPT");
  {
    platform::LockGuard positions(Impl().PositionsLock());
    EXPECT_DOUBLE_EQ(Impl().buyingPower_, 1000000.0);
    EXPECT_FLOAT_EQ(Impl().floatingMultiple_, 1.0f);
  }
  EXPECT_DOUBLE_EQ(Impl().FuturesMargin("/ESH"), 5000);
  EXPECT_DOUBLE_EQ(Impl().FuturesSize("/ESH"), 50);
  EXPECT_DOUBLE_EQ(Impl().FuturesMargin("/NQM"), 8000);

  struct Expected {
    const char* account;
    double buyingPower;
    const char* firm;
  };
  const Expected customers[] = {{"C1001", 250000.0, "HVPT"}, {"C1002", 75000.0, "HVPT"}, {"C1003", 40000.0, "HVPS"}};
  platform::LockGuard map(Impl().OrderMapLock());
  EXPECT_EQ(Impl().customers_.size(), 3u);
  for (const Expected& expected : customers) {
    SCOPED_TRACE(expected.account);
    const auto found = Impl().customers_.find(expected.account);
    ASSERT_NE(found, Impl().customers_.end());
    EXPECT_DOUBLE_EQ(found->second.buyingPower, expected.buyingPower);
    EXPECT_STREQ(found->second.firmId, expected.firm);
    EXPECT_EQ(found->second.customerCode, 'A');
  }
}

TEST_F(ProgramSequence, SelectedCustomersPositionsAndPendingOrdersFollowOnRequest) {
  LogIn();
  Impl().SetCurrentCustomer(kCustomer);
  ASSERT_EQ(config_link::BrokerRequestClientPositions(Impl(), kBroker, kCustomer), 1);
  ASSERT_TRUE(Events().WaitForCount(callback_kind::kCfgSvrRequestDone, 1));
  EXPECT_EQ(Events().Texts(callback_kind::kCfgSvrRequestDone), std::vector<std::string>{"QORD Positions Req Done."});
  EXPECT_EQ(Impl().customerAccountType_, 2);

  struct Lot {
    const char* symbol;
    std::int32_t quantity;
    std::uint32_t overnight;
  };
  const Lot lots[] = {{"AAPL", 300, 1}, {"IBM", -100, 1}, {kOption, 5, 1}, {"MSFT", 200, 0}};
  {
    platform::LockGuard positions(Impl().PositionsLock());
    for (const Lot& lot : lots) {
      SCOPED_TRACE(lot.symbol);
      const auto found = Impl().openPositions_.find(lot.symbol);
      ASSERT_NE(found, Impl().openPositions_.end());
      ASSERT_EQ(found->second.size(), 1u);
      EXPECT_EQ(found->second.front().quantity, lot.quantity);
      EXPECT_EQ(found->second.front().overnight, lot.overnight);
    }
  }

  std::vector<PendingOrderRecord> pending;
  ASSERT_EQ(Impl().GetPendingOrders(pending), 3);
  struct Pending {
    const char* executorOrderId;
    const char* symbol;
    char side;
    std::int32_t quantity;
    const char* done;
  };
  const Pending expected[] = {{"9000101", "AAPL", 'B', 100, "0"},
                              {"9000102", "INTC", 'S', 500, "200"},
                              {"9000103", "GE", 's', 300, "0"}};
  for (std::size_t i = 0; i < pending.size(); ++i) {
    SCOPED_TRACE(expected[i].executorOrderId);
    EXPECT_STREQ(pending[i].executorOrderId, expected[i].executorOrderId);
    EXPECT_STREQ(pending[i].symbol, expected[i].symbol);
    EXPECT_EQ(pending[i].side, expected[i].side);
    EXPECT_EQ(pending[i].quantity, expected[i].quantity);
    EXPECT_STREQ(pending[i].doneShares1, expected[i].done);
  }
}

TEST_F(ProgramSequence, AnOrderGoesOutComesBackSentAndIsCanceled) {
  LogIn();
  PrepareToTrade("AAPL");
  // Below the stand-in executor's fill price: the order rests.
  CKXAutoTradingOrder* order = desk_->MakeOrder("AAPL", 'B', "5.00", 100, kCustomer);
  ASSERT_NE(order, nullptr);
  const std::string id = order->GetClientId();
  ASSERT_NE(Impl().SendOrder(order, 1), 0);

  std::vector<DeskEvent> events = EventsUntil(*order, 'O');
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().info.remaining, 100u);
  const std::string executorOrderId = desk_->ExecutorOrderIdOf(*order);
  EXPECT_NE(executorOrderId, "?");
  EXPECT_TRUE(Impl().IsLive(order));
  // The executor's reply line, as logged on the receive thread.
  bool sentReply = false;
  for (const testenv::LogLine& line : testenv::ParseLog(desk_->LogText())) {
    sentReply |= line.category == 'B' && line.level == 'R' && line.body.find(id) != std::string::npos &&
                 line.body.find("SENT") != std::string::npos;
  }
  EXPECT_TRUE(sentReply);

  ASSERT_NE(Impl().SendOrder(order, 2), 0);
  events = EventsUntil(*order, 'X');
  EXPECT_EQ(events.back().info.remaining, 0u);
  EXPECT_EQ(desk_->RemainingOf(*order), 0u);

  // One ES line for the order and one for its cancel; an ER line per event.
  const std::string log = desk_->LogText();
  std::vector<char> sends;
  for (const OrderLine& line : OrderLines(log, "ES")) {
    if (line.clientId == id) sends.push_back(line.eventCode);
  }
  EXPECT_EQ(sends, (std::vector<char>{'O', 'C'}));
  std::size_t replies = 0;
  for (const OrderLine& line : OrderLines(log, "ER")) {
    if (line.clientId != id) continue;
    ++replies;
    EXPECT_EQ(line.executorOrderId, executorOrderId);
  }
  EXPECT_EQ(replies, Events().OrderEvents(id).size());
}

TEST_F(ProgramSequence, AMarketableOrderIsExecutedIntoThePosition) {
  LogIn();
  PrepareToTrade("AAPL");
  CKXAutoTradingOrder* order = desk_->MakeOrder("AAPL", 'B', "MKT", 100, kCustomer);
  ASSERT_NE(order, nullptr);
  ASSERT_NE(Impl().SendOrder(order, 1), 0);
  const std::vector<DeskEvent> events = EventsUntil(*order, 'E');
  EXPECT_EQ(events.back().info.quantity, 100u);
  EXPECT_EQ(events.back().info.remaining, 0u);
  std::int32_t quantity = 0;
  char side = 0;
  ASSERT_NE(Impl().GetPosition("AAPL", 2, quantity, &side), 0);
  EXPECT_EQ(quantity, 100);
  EXPECT_EQ(side, 'B');
}

// A lost executor or quote server connection: callback 9 with its event
// code, the gate closes, the other links stay, and an order is refused
// with the reason.
struct DropCase {
  const char* name;
  const char* command;
  char eventCode;
  const char* notice;
  const char* refusal;
};

void PrintTo(const DropCase& value, std::ostream* out) { *out << value.name; }

class ProgramLinkDrop : public ProgramSequence, public ::testing::WithParamInterface<DropCase> {};

TEST_P(ProgramLinkDrop, IsReportedAndClosesTheGate) {
  const DropCase& drop = GetParam();
  LogIn();
  Impl().SetCurrentCustomer(kCustomer);
  ASSERT_TRUE(SimHas(drop.command));
  ASSERT_TRUE(WaitUntil([&] { return Events().Drops(drop.eventCode) == 1; }));
  std::vector<std::string> notices;
  for (const DeskEvent& event : Events().OfKind(callback_kind::kLinkDropped)) notices.push_back(event.Text());
  EXPECT_EQ(notices, std::vector<std::string>{drop.notice});
  EXPECT_FALSE(Impl().CanSendOrders());

  const bool executorLost = drop.eventCode == 3;
  // The lost link is set aside (after its notice); the other stays.
  EXPECT_TRUE(WaitUntil([&] { return (Impl().ExecutorLink() == nullptr) == executorLost; }));
  EXPECT_EQ(Impl().QuoteLink() == nullptr, !executorLost);
  EXPECT_EQ(Impl().ConfigServerLink()->LoginState(), 1);

  // An option order: its symbol needs no quote, so the gate decides.
  CKXAutoTradingOrder* order = desk_->MakeOrder(kOption, 'B', "3.00", 1, kCustomer, "CITI");
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(Impl().SendOrder(order, 1), 0);
  const std::vector<DeskEvent> events = Events().OrderEvents(order->GetClientId());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].info.eventCode, 'J');
  EXPECT_EQ(events[0].Text(), drop.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Links, ProgramLinkDrop,
    ::testing::Values(DropCase{"Executor", "executor drop", 3, "Executor Socket Dropped.", "Failed: Executor not connected"},
                      DropCase{"Quotes", "quotes drop", 4, "QuoteSvr Socket Dropped.", "Failed: QS not connectedA"}),
    [](const ::testing::TestParamInfo<DropCase>& drop) { return std::string(drop.param.name); });

}  // namespace
