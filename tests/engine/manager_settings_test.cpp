// The send gate, broker mode, the selected customer, the advise requests,
// the notices, the quote queries and the open order and position dumps.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/access_key.h"
#include "support/fake_links.h"
#include "tests/engine/test_env.h"

namespace {

using testenv::Contains;

// Checks the manager's settings and what they lead to: when orders may be sent, what broker mode
// and the chosen customer change, how advise requests and notices are passed on, and what the
// dumps write. The fixture keeps its own references to the fake links, so a test can install them
// and then look at what reached them. Results are read from the manager's fields, the recorded
// callbacks and the log text. Links are not installed by SetUp, because several tests need the
// manager without them.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(manager_.inited, 1); }
  CKXExecutorOrderManagerImpl& impl() { return manager_.impl(); }

  void InstallAllLinks() {
    impl().InstallExecutorLink(executor_);
    impl().InstallConfigServerLink(config_);
    impl().InstallQuoteLink(quotes_, true);
  }

  testenv::InitedManager manager_;
  std::shared_ptr<fakes::FakeExecutorLink> executor_ = std::make_shared<fakes::FakeExecutorLink>();
  std::shared_ptr<fakes::FakeConfigServerLink> config_ = std::make_shared<fakes::FakeConfigServerLink>(1);
  std::shared_ptr<fakes::FakeQuoteSource> quotes_ = std::make_shared<fakes::FakeQuoteSource>();
};

TEST_F(SettingsTest, GateOpensWhenEverythingIsUpAndClosesOnAnyLoss) {
  // Set directly, since this test does not enter broker mode, which would otherwise grant it.
  impl().autoTradingApproved_ = 1;
  InstallAllLinks();
  EXPECT_TRUE(impl().CanSendOrders());
  impl().SetQuoteLinkReady(false);
  EXPECT_FALSE(impl().CanSendOrders());
  impl().SetQuoteLinkReady(true);
  EXPECT_TRUE(impl().CanSendOrders());
  // The log line belongs to a change of state, so a repeated update with the gate already open
  // adds none; the count of 2 below depends on that.
  impl().UpdateCanSendOrders();  // no change, no second line
  const std::string log = manager_.LogText();
  std::size_t opened = 0;
  // The search resumes one character past the last hit, so it does not find the same line twice.
  for (std::size_t at = log.find("Can Send Orders Set To TRUE: Everything Inited.\n"); at != std::string::npos;
       at = log.find("Can Send Orders Set To TRUE", at + 1)) {
    ++opened;
  }
  // One opening comes from InstallAllLinks and one from the quote link becoming ready again.
  EXPECT_EQ(opened, 2u);
  EXPECT_TRUE(testenv::HasLine(log, 'E', 'W', "Can Send Orders Set To FALSE."));
}

// Pairs a name for the report with the one change that should shut the gate.
struct GateCase {
  const char* name;
  std::function<void(CKXExecutorOrderManagerImpl&)> breakOne;
};

class GateConditionTest : public SettingsTest, public ::testing::WithParamInterface<GateCase> {};

// The gate is confirmed open first, so the closing can be put down to the single change the case
// makes.
TEST_P(GateConditionTest, EachConditionIsNeeded) {
  impl().autoTradingApproved_ = 1;
  InstallAllLinks();
  ASSERT_TRUE(impl().CanSendOrders());
  GetParam().breakOne(impl());
  // Some cases write a field directly, which does not recompute the gate, so the update is asked
  // for here; for the cases that go through a method it does no harm.
  impl().UpdateCanSendOrders();
  EXPECT_FALSE(impl().CanSendOrders()) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, GateConditionTest,
    ::testing::Values(
        GateCase{"executor", [](CKXExecutorOrderManagerImpl& m) { m.InstallExecutorLink(nullptr); }},
        GateCase{"config", [](CKXExecutorOrderManagerImpl& m) { m.InstallConfigServerLink(nullptr); }},
        GateCase{"quotes", [](CKXExecutorOrderManagerImpl& m) { m.InstallQuoteLink(nullptr, true); }},
        GateCase{"quotes not ready", [](CKXExecutorOrderManagerImpl& m) { m.SetQuoteLinkReady(false); }},
        GateCase{"trading", [](CKXExecutorOrderManagerImpl& m) { m.tradingEnabled_ = 0; }},
        GateCase{"history", [](CKXExecutorOrderManagerImpl& m) { m.adminHistoryReceived_ = 0; }},
        GateCase{"auto trading", [](CKXExecutorOrderManagerImpl& m) { m.autoTradingApproved_ = 0; }},
        GateCase{"callback", [](CKXExecutorOrderManagerImpl& m) { m.callback_ = nullptr; }}),
    [](const auto& param) {
      // gtest does not accept spaces in parameter names, so quotes not ready becomes
      // quotes_not_ready.
      std::string name = param.param.name;
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

// All three links and broker mode are in place, which leaves the skipped Init as the reason the
// gate stays shut.
TEST(SendGate, StaysClosedWithoutInit) {
  CKXExecutorOrderManager manager;
  auto& impl = *manager.Impl();
  impl.SetBrokerMode("desk 1.0");
  impl.InstallExecutorLink(std::make_shared<fakes::FakeExecutorLink>());
  impl.InstallConfigServerLink(std::make_shared<fakes::FakeConfigServerLink>(1));
  impl.InstallQuoteLink(std::make_shared<fakes::FakeQuoteSource>(), true);
  EXPECT_FALSE(impl.CanSendOrders());
}

TEST_F(SettingsTest, BrokerModeSetsItsRights) {
  EXPECT_EQ(impl().GetBrokerLogin(), nullptr);
  impl().SetBrokerMode("QORD 1.30.24 client version text that is long");
  EXPECT_EQ(impl().brokerMode_.load(), 1);
  // The login text is cut to 31 characters, so the word text loses its last letter.
  EXPECT_STREQ(impl().GetBrokerLogin(), "QORD 1.30.24 client version tex");
  EXPECT_STREQ(impl().orderSourceCode_, "BO");
  EXPECT_EQ(impl().autoTradingApproved_.load(), 1);
  EXPECT_EQ(impl().oddLotsPermitted_.load(), 1);
  EXPECT_EQ(impl().adminHistoryReceived_.load(), 1);
  InstallAllLinks();
  // Broker mode alone supplied the approval and the history flag; no field was set by hand before
  // the links went in.
  EXPECT_TRUE(impl().CanSendOrders());
}

TEST_F(SettingsTest, CurrentCustomerTakesBuyingPowerCodeAndFirm) {
  impl().SetBrokerMode("desk");
  CustomerRecord customer;
  customer.buyingPower = 25000;
  customer.customerCode = 'C';
  std::snprintf(customer.firmId, sizeof customer.firmId, "%s", "ABCDE");
  // The record is put in the customer table first, because SetCurrentCustomer looks the account up
  // there.
  impl().customers_["ACC001"] = customer;

  impl().SetCurrentCustomer("ACC001");
  EXPECT_STREQ(impl().GetCustomerAccount(), "ACC001");
  EXPECT_DOUBLE_EQ(impl().buyingPower_, 25000);
  EXPECT_DOUBLE_EQ(impl().buyingPowerBase_, 25000);
  EXPECT_EQ(impl().customerCode_, 'C');
  // The firm id is kept to four characters, so ABCDE becomes ABCD.
  EXPECT_STREQ(impl().firmId_, "ABCD");
  EXPECT_TRUE(testenv::HasLine(manager_.LogText(), 'E', 'W', "Firm ID set to: ABCD"));

  // An account missing from the table is still selected, but both buying power figures fall to 0
  // so that the last customer's 25000 does not carry over.
  impl().SetCurrentCustomer("NOBODY");
  EXPECT_STREQ(impl().GetCustomerAccount(), "NOBODY");
  EXPECT_DOUBLE_EQ(impl().buyingPower_, 0);
  EXPECT_DOUBLE_EQ(impl().buyingPowerBase_, 0);

  // Seven characters are refused and the earlier choice stays; the six of ACC001 and NOBODY were
  // accepted.
  impl().SetCurrentCustomer("TOOLONG");
  EXPECT_STREQ(impl().GetCustomerAccount(), "NOBODY");
}

TEST_F(SettingsTest, CustomerAccountIsEmptyOutsideBrokerMode) {
  // The call is made without broker mode, and the account then reads as empty text, not null.
  impl().SetCurrentCustomer("ACC001");
  EXPECT_STREQ(impl().GetCustomerAccount(), "");
}

TEST_F(SettingsTest, MaxCrossPercentageIsLoggedWithTheOldValue) {
  impl().SetMaxCrossPercentage(5);
  impl().SetMaxCrossPercentage(9);
  EXPECT_EQ(impl().maxCrossPercentage_.load(), 9);
  const std::string log = manager_.LogText();
  EXPECT_TRUE(Contains(log, "Max Cross Percentage=5 Old=0\n"));
  EXPECT_TRUE(Contains(log, "Max Cross Percentage=9 Old=5\n"));
}

TEST_F(SettingsTest, ManualAdviseRefusals) {
  // No quote link is installed yet, but the wildcard is still the reason logged for this symbol.
  EXPECT_EQ(impl().ManualAdvise("MS*"), -1);
  EXPECT_EQ(impl().ManualAdvise("MSFT"), -1);  // no quote link
  InstallAllLinks();
  // One character over the limit of 50; the next test shows that exactly 50 passes.
  EXPECT_EQ(impl().ManualAdvise(std::string(51, 'A').c_str()), -1);
  EXPECT_EQ(impl().ManualAdvise(nullptr), -1);
  // The refused symbols were stopped in the manager and did not reach the quote source.
  EXPECT_TRUE(quotes_->Advised().empty());
  const std::string log = manager_.LogText();
  EXPECT_TRUE(testenv::HasLine(log, 'E', 'J', "Advise Rej:Wildcard in Symbol"));
  EXPECT_TRUE(Contains(log, "Advise Rej:Symbol Name > 50 chars\n"));
}

TEST_F(SettingsTest, ManualAdviseForwardsAndLogsTheResult) {
  InstallAllLinks();
  EXPECT_EQ(impl().ManualAdvise(std::string(50, 'A').c_str()), 1);
  // A leading exclamation mark and a space inside the symbol are accepted and forwarded.
  EXPECT_EQ(impl().ManualAdvise("!MSFT 250117C00400000"), 1);
  ASSERT_EQ(quotes_->Advised().size(), 2u);
  EXPECT_TRUE(Contains(manager_.LogText(), "Manual Advise: !MSFT 250117C00400000 Result/Count=1\n"));
}

TEST_F(SettingsTest, ManualUnadvise) {
  EXPECT_EQ(impl().ManualUnadvise("MSFT"), -1);
  InstallAllLinks();
  EXPECT_EQ(impl().ManualUnadvise(std::string(51, 'A').c_str()), -1);
  // Success is 0 here, unlike ManualAdvise, which returns the result or count from the link.
  EXPECT_EQ(impl().ManualUnadvise("MSFT"), 0);
  const std::string log = manager_.LogText();
  EXPECT_TRUE(Contains(log, "Unadvise Rej:Symbol Name > 50 chars\n"));
  EXPECT_TRUE(Contains(log, "Manual Unadvise: MSFT Quote Removed\n"));
}

TEST_F(SettingsTest, NoticesReachTheCallback) {
  impl().NotifyText("Advise NASD Begin");
  // The price is cut to 19 characters, which ends it after longer, while the message is short
  // enough to arrive whole.
  impl().NotifyValue("a price text longer than nineteen", "a message", 77);
  const auto calls = manager_.recorder.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, 14u);
  EXPECT_STREQ(calls[0].info.text, "Advise NASD Begin");
  EXPECT_EQ(calls[1].kind, 50u);
  EXPECT_EQ(calls[1].info.eventCode, 50);
  EXPECT_EQ(calls[1].info.quantity, 77u);
  EXPECT_STREQ(calls[1].info.price, "a price text longer");
  EXPECT_STREQ(calls[1].info.text, "a message");
}

TEST_F(SettingsTest, EventTextIsCutAt65) {
  impl().NotifyText(std::string(80, 'z').c_str());
  // 80 characters go in and the first 65 arrive.
  EXPECT_EQ(std::string(manager_.recorder.Calls().at(0).info.text), std::string(65, 'z'));
}

TEST_F(SettingsTest, QuoteQueriesWithoutALinkAreEmptyOrDefault) {
  EXPECT_EQ(impl().GetAskText("MSFT"), "");
  EXPECT_EQ(impl().GetBidText("MSFT"), "");
  EXPECT_EQ(impl().GetListingCode("MSFT"), '\0');
  EXPECT_FALSE(impl().IsSymbolKnown("MSFT"));
  EXPECT_EQ(impl().GetMarginFigure("MSFT"), 100.0);  // the margin figure alone defaults to 100
  EXPECT_EQ(impl().GetContractFigure("MSFT"), 0);
}

// Sets different values for the fields so that a query answering from the wrong one would show up.
TEST_F(SettingsTest, QuoteQueriesAreForwarded) {
  fakes::FakeQuote quote;
  quote.bid = "10.00";
  quote.ask = "10.05";
  quote.listingCode = 'N';
  quote.last = "10.02";
  quote.margin = 50;
  quote.contract = 100;
  quote.strike = "25";
  quote.reference = "9.90";
  quotes_->Set("MSFT", quote);
  InstallAllLinks();
  EXPECT_EQ(impl().GetBidText("MSFT"), "10.00");
  EXPECT_EQ(impl().GetAskText("MSFT"), "10.05");
  EXPECT_EQ(impl().GetLastTrade("MSFT"), "10.02");
  EXPECT_EQ(impl().GetListingCode("MSFT"), 'N');
  EXPECT_TRUE(impl().IsSymbolKnown("MSFT"));
  EXPECT_FALSE(impl().IsSymbolKnown("IBM"));
  EXPECT_DOUBLE_EQ(impl().GetMarginFigure("MSFT"), 50);
  EXPECT_EQ(impl().GetContractFigure("MSFT"), 100);
  EXPECT_EQ(impl().GetStrikeText("MSFT"), "25");
  // The strike is held as the text 25 and this call returns it as a number.
  EXPECT_DOUBLE_EQ(impl().GetStrikeValue("MSFT"), 25);
  EXPECT_EQ(impl().GetReferencePrice("MSFT"), "9.90");
}

TEST_F(SettingsTest, OpenOrdersDumpListsLiveOrdersOfTheSymbol) {
  // Creation order fixes the ids: MSFT gets 00000001 and IBM gets 00000002.
  for (const char* symbol : {"MSFT", "IBM"}) {
    CKXAutoTradingOrder* order = manager_.handle.CreateOrderObject(nullptr);
    order->SetSymbol(symbol);
    order->SetQuantity(300);
    order->SetRemaining(120, InternalAccessKey());
    manager_.handle.ActivateOrder(order);
    impl().liveOrders_.Add(impl().FindOrderRef(order->GetClientId()));
  }
  impl().LogOpenOrders("MSFT");
  const std::string log = manager_.LogText();
  EXPECT_TRUE(testenv::HasLines(log, 'E', 'F',
                                {"Begin Log Open Orders", "MSFT", "00000001 MSFT Floating 300 Remaining 120",
                                 "End Log Open Orders"}))
      << log;
  EXPECT_FALSE(Contains(log, "00000002 IBM"));
  // A null symbol lifts the filter. It must come after the check that IBM is absent, since LogText
  // returns the earlier lines too.
  impl().LogOpenOrders(nullptr);
  EXPECT_TRUE(Contains(manager_.LogText(), "00000002 IBM Floating 300 Remaining 120\n"));
}

TEST_F(SettingsTest, OpenPositionsDumpSkipsOvernightTestAndFuturesLots) {
  // Builds a lot from the three values the dump depends on: quantity, price text and the overnight
  // mark.
  auto lot = [](std::int32_t quantity, const char* price, std::uint32_t overnight) {
    PositionLot made;
    made.quantity = quantity;
    std::snprintf(made.price, sizeof made.price, "%s", price);
    made.overnight = overnight;
    return made;
  };
  // Of these four lots one is written: the 50 at 9.00 is marked overnight, and ZYSTEST and /ESZ
  // are left out by their symbols.
  impl().openPositions_["MSFT"] = {lot(100, "10.00", 0), lot(50, "9.00", 1)};
  impl().openPositions_["ZYSTEST"] = {lot(10, "1.00", 0)};
  impl().openPositions_["/ESZ"] = {lot(2, "4000.00", 0)};
  impl().LogOpenPositions();
  const std::string log = manager_.LogText();
  EXPECT_TRUE(testenv::HasLines(log, 'L', 'P',
                                {"Begin Log Open Positions", "Pos Symbol=MSFT Price=10.00 Qty=100",
                                 "End Log Open Positions"}))
      << log;
}

}  // namespace
