// One login brings up the configuration server, the executor and the quote
// server: the desk's real links (its link factory) against the stand-in
// servers on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/test_env.h"
#include "links/config_connection.h"
#include "links/config_messages.h"
#include "links/executor_test_desk.h"
#include "links/link_factory.h"
#include "links/stand_in_scenario.h"
#include "sim/config_server.h"
#include "sim/executor_sim.h"
#include "sim/quote_server.h"
#include "sim/scenario.h"

namespace {

using namespace std::chrono_literals;
using stand_in_test::LoadScenario;
using stand_in_test::Loopback;

constexpr const char* kScenario = R"(
[server]
heartbeat_ms = 0
update_ms = 0

[settings]
DSK_MaxSharesPerOrder = 5000
QORD_MARKETS = ARCA|ISLD|NYSE
QORD_OTCBB_MARKETS = KXRX|CITI
DSK_ExemptShortSale = 1

[futures]
/ES = 5000 4000 50 0.25

[shortable]
symbols = AAPL MSFT

[user BROKER]
password = secret123
buying_power = 250000
customers = C00001 C00002

[customer C00001]
buying_power = 50000
account_type = MARGIN
overnight = IBM 100 120.50
today = MSFT -50 300.25
pending = E000000001 IBM B 119.00 200 ARCA

[customer C00002]
buying_power = 1000

[symbol IBM]
last = 120.00

[symbol MSFT]
last = 300.00
)";

class ConnectionSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(executor_.Start());
    sim::QuoteServerOptions quoteOptions;
    quoteOptions.scenario = LoadScenario(kScenario);
    quotes_ = std::make_unique<sim::QuoteServerSim>(std::move(quoteOptions));
    ASSERT_TRUE(quotes_->Start());
    sim::ConfigServerOptions configOptions;
    configOptions.scenario = LoadScenario(kScenario);
    // Needs the executor and the quote server running already, since their ports are read here.
    configOptions.executor_address = Loopback(executor_.Port());
    configOptions.quote_address = Loopback(quotes_->Port());
    // Read once, here. A suite that wants refusals has to set the flag before SetUp runs.
    configOptions.refuse_duplicate_logins = refuseDuplicateLogins_;
    config_ = std::make_unique<sim::ConfigServerSim>(std::move(configOptions));
    ASSERT_TRUE(config_->Start());

    manager_ = std::make_unique<testenv::InitedManager>("E2ECFG", MakeRealLinkFactory());
    ASSERT_EQ(manager_->inited, 1);
    manager_->impl().SetBrokerMode("QORD 4.1");
  }
  void TearDown() override {
    // With the servers stopped first, the links would see a lost connection and start reconnecting
    // while the test is ending.
    manager_.reset();  // joins every link thread first
    config_->Stop();
    quotes_->Stop();
    executor_.Stop();
  }

  CKXExecutorOrderManagerImpl& Impl() { return manager_->impl(); }
  std::string ConfigAddress() const { return "127.0.0.1 " + std::to_string(config_->Port()); }
  // Counts from the manager's creation, as the recorder is not cleared between steps. To wait for
  // a second callback of the same kind, pass 2; with 1 the wait would end at once.
  bool WaitForKind(std::uint32_t kind, std::size_t count = 1) {
    return executor_test::WaitFor([&] { return manager_->recorder.OfKind(kind).size() >= count; });
  }
  std::vector<std::string> Texts(std::uint32_t kind) {
    std::vector<std::string> texts;
    for (const auto& call : manager_->recorder.OfKind(kind)) texts.emplace_back(call.info.text);
    return texts;
  }
  int CountText(std::uint32_t kind, const std::string& text) {
    int n = 0;
    for (const std::string& t : Texts(kind)) n += t == text ? 1 : 0;
    return n;
  }
  bool LogHas(const std::string& text) { return testenv::Contains(manager_->LogText(), text); }
  // The millisecond ticks of the log lines "<%lums ..><..>text".
  std::vector<unsigned long> LogTicksOf(const std::string& text) {
    std::vector<unsigned long> ticks;
    std::istringstream lines(manager_->LogText());
    for (std::string line; std::getline(lines, line);) {
      // Keeps lines that end in the text. The length is checked first because the unsigned
      // subtraction would wrap around for a shorter line.
      if (line.size() < text.size() || line.compare(line.size() - text.size(), text.size(), text) != 0) continue;
      // Skips the '<' and lets stoul stop at the first character that is no digit, so "<5120ms
      // ..." gives 5120.
      ticks.push_back(std::stoul(line.substr(1)));
    }
    return ticks;
  }

  // Logs in and waits for the initial download and both other links.
  void LogIn() {
    // The scenario's user is BROKER; the lower-case name works because the desk changes it before
    // sending. Each login through this helper therefore also records a notice about the change.
    ASSERT_EQ(config_link::ConnectConfigServer(manager_->handle, ConfigAddress().c_str(), "broker", "secret123"), 1);
    // A result of 1 means just that the login was accepted. The download and the quote link finish
    // later on other threads, so both are awaited before a test goes on.
    ASSERT_TRUE(WaitForKind(callback_kind::kInitialDownloadDone));
    ASSERT_TRUE(WaitForKind(callback_kind::kQuoteLinkReady));
  }

  bool refuseDuplicateLogins_ = false;
  sim::ExecutorSim executor_;
  std::unique_ptr<sim::QuoteServerSim> quotes_;
  std::unique_ptr<sim::ConfigServerSim> config_;
  std::unique_ptr<testenv::InitedManager> manager_;
};

TEST_F(ConnectionSequence, LoginDownloadsSettingsAndBringsUpEveryLink) {
  LogIn();
  // Rights and settings of the download.
  EXPECT_EQ(Impl().maxSharesPerOrder_, 5000);
  EXPECT_EQ(Impl().exemptShortSaleAllowed_, 1);
  EXPECT_EQ(Impl().MarketsText(), "ARCA|ISLD|NYSE");
  EXPECT_EQ(Impl().OtcMarketsText(), "KXRX|CITI");
  EXPECT_EQ(Impl().ShortableSymbols(), (std::vector<std::string>{"AAPL", "MSFT"}));
  // The scenario lists "/ES", not "/ESH": the contract finds its margin through the shorter
  // symbol, and 5000 is the first number of that entry.
  EXPECT_DOUBLE_EQ(Impl().FuturesMargin("/ESH"), 5000);
  {
    platform::LockGuard positions(Impl().PositionsLock());
    EXPECT_DOUBLE_EQ(Impl().buyingPower_, 250000);
  }
  // The executor and the quote server were connected and reported.
  EXPECT_TRUE(executor_.WaitForClient(10s));
  // The LOGON may still be on its way once the connection is accepted.
  EXPECT_TRUE(executor_test::WaitFor([&] { return !executor_.Logons().empty(); }, 10s));
  EXPECT_TRUE(quotes_->WaitForLoggedIn(1, 10s));
  // The desk reports its executor connection back to the configuration server, so this message is
  // looked for on the server's side.
  EXPECT_TRUE(config_->WaitForMessage("C|BROKER|E|127.0.0.1", 10s).has_value());
  EXPECT_TRUE(Impl().CanSendOrders());
  EXPECT_TRUE(LogHas("Can Send Orders Set To TRUE: Everything Inited."));
  EXPECT_TRUE(LogHas("CfgSvr Init Success"));
  // A login result is given for failures, so a successful login must leave none.
  EXPECT_TRUE(manager_->recorder.OfKind(callback_kind::kLoginResult).empty());
}

TEST_F(ConnectionSequence, CustomersPositionsAndPendingOrdersOnRequest) {
  LogIn();
  ASSERT_EQ(config_link::BrokerRequestMyClientsFromCfgSvr(Impl()), 1);
  ASSERT_TRUE(WaitForKind(callback_kind::kCfgSvrRequestDone, 1));
  {
    platform::LockGuard map(Impl().OrderMapLock());
    // Asserted before at() is used below, which throws for a missing key.
    ASSERT_EQ(Impl().customers_.count("C00001"), 1u);
    ASSERT_EQ(Impl().customers_.count("C00002"), 1u);
    EXPECT_DOUBLE_EQ(Impl().customers_.at("C00001").buyingPower, 50000);
  }
  // The customer is made current before the positions are requested, so the answers are for the
  // customer the desk is showing.
  Impl().SetCurrentCustomer("C00001");
  ASSERT_EQ(config_link::BrokerRequestClientPositions(Impl(), "BROKER", "C00001"), 1);
  // Waits for the second callback, since the customer request has already produced one of this
  // kind.
  ASSERT_TRUE(WaitForKind(callback_kind::kCfgSvrRequestDone, 2));
  EXPECT_EQ(Texts(callback_kind::kCfgSvrRequestDone),
            (std::vector<std::string>{"QORD Clients Req Done.", "QORD Positions Req Done."}));
  // The scenario's MARGIN account type arrives as 2.
  EXPECT_EQ(Impl().customerAccountType_, 2);
  {
    platform::LockGuard positions(Impl().PositionsLock());
    const auto& book = Impl().openPositions_;
    ASSERT_EQ(book.count("IBM"), 1u);
    EXPECT_EQ(book.at("IBM").front().quantity, 100);
    // IBM is listed under overnight and MSFT under today, which is what this field tells apart.
    // The quantity's sign is kept, so MSFT at -50 is a short position.
    EXPECT_EQ(book.at("IBM").front().overnight, 1u);
    ASSERT_EQ(book.count("MSFT"), 1u);
    EXPECT_EQ(book.at("MSFT").front().quantity, -50);
    EXPECT_EQ(book.at("MSFT").front().overnight, 0u);
  }
  std::vector<PendingOrderRecord> pending;
  EXPECT_EQ(Impl().GetPendingOrders(pending), 1);
  // Stops here if the list is empty, because the lines below read its first element.
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_STREQ(pending[0].executorOrderId, "E000000001");
  EXPECT_EQ(pending[0].quantity, 200);
}

TEST_F(ConnectionSequence, LostConnectionReconnectsEveryTwoSecondsAndLogsInAgain) {
  LogIn();
  // Taken before the drop, so the search for the new login skips what the first session sent.
  const std::size_t from = config_->ReceivedCount();
  // Refusal must begin before the drop, or the first attempt could succeed at once. With attempts
  // two seconds apart, 4500 ms leaves room for at least two sleeps.
  config_->RefuseConnectionsFor(4500ms);
  config_->DropConnections();
  ASSERT_TRUE(executor_test::WaitFor(
      [&] { return CountText(callback_kind::kCfgSvrReconnect, "CfgSvr Socket Reconnected.") == 1; }, 20s));
  EXPECT_EQ(Texts(callback_kind::kLinkDropped), std::vector<std::string>{"CfgSvr Socket Drop."});
  EXPECT_EQ(CountText(callback_kind::kCfgSvrReconnect, "CfgSvr Socket Reconnecting..."), 1);
  EXPECT_GE(CountText(callback_kind::kCfgSvrReconnect, "CfgSvr Socket Recon Sleep."), 2);
  // The attempts are 2 seconds apart (the log's millisecond ticks; a slow
  // machine only makes the gaps longer).
  const std::vector<unsigned long> sleeps = LogTicksOf("CfgSvr Recon Sleeping.");
  ASSERT_GE(sleeps.size(), 2u);
  // The limit is 10 ms below two seconds, so small differences in the ticks do not fail the test.
  // A gap of 1995 passes and one of 1900 does not.
  for (std::size_t i = 1; i < sleeps.size(); ++i) EXPECT_GE(sleeps[i] - sleeps[i - 1], 1990u);
  // A reconnecting desk logs in with "W|", not with the "L|" of a first login.
  const auto relogin = config_->WaitForMessage("W|BROKER|secret123|", 10s, from);
  EXPECT_TRUE(relogin.has_value());
  EXPECT_TRUE(config_->WaitForLoggedIn(1, 10s));
  // Orders stay allowed while the configuration server reconnects.
  EXPECT_TRUE(Impl().CanSendOrders());
  EXPECT_EQ(Impl().ConfigServerLink()->LoginState(), 1);
  // Requests work on the new connection.
  ASSERT_EQ(config_link::BrokerRequestMyClientsFromCfgSvr(Impl()), 1);
  EXPECT_TRUE(WaitForKind(callback_kind::kCfgSvrRequestDone, 1));
}

TEST_F(ConnectionSequence, AdministratorMessagesReachTheDesk) {
  LogIn();
  ASSERT_EQ(config_->SendAdmin("SM", "Hello from the desk office"), 1);
  // Kind 7 also carried the login's "Lower Case LoginName Changed.".
  ASSERT_TRUE(WaitForKind(callback_kind::kAdminText, 2));
  EXPECT_EQ(Texts(callback_kind::kAdminText),
            (std::vector<std::string>{"Lower Case LoginName Changed.", "Hello from the desk office"}));
  // Sent only after the text has arrived, and "ON" only after the disabling was reported, so each
  // check of the gate sees the effect of one message.
  ASSERT_EQ(config_->SendAdmin("EX", "OFF"), 1);
  ASSERT_TRUE(WaitForKind(callback_kind::kAdminTradingDisabled));
  EXPECT_FALSE(Impl().CanSendOrders());
  ASSERT_EQ(config_->SendAdmin("EX", "ON"), 1);
  ASSERT_TRUE(WaitForKind(callback_kind::kAdminTradingEnabled));
  EXPECT_TRUE(Impl().CanSendOrders());
}

TEST_F(ConnectionSequence, HeartbeatsAreAnsweredWithTheRightTime) {
  LogIn();
  ASSERT_EQ(config_->SendHeartbeatNow(), 1);
  // Waits for a correct answer. A wrong one would not raise this count, so the wait would run out
  // and the test would fail here.
  ASSERT_TRUE(executor_test::WaitFor([&] { return config_->Heartbeats().answered_ok >= 1; }));
  EXPECT_EQ(config_->Heartbeats().answered_wrong, 0u);
}

// The stand-in answers a second login of a logged-in user "D|M|".
class DuplicateLogin : public ConnectionSequence {
 protected:
  // The constructor runs before SetUp, which copies the flag into the server's options; setting it
  // in a test body would be too late.
  DuplicateLogin() { refuseDuplicateLogins_ = true; }
};

TEST_F(DuplicateLogin, AlreadyLoggedInSendsTheTakeOverAndTheQuitRequest) {
  LogIn();
  // A separate manager acts as the second desk, while the fixture's manager_ stays logged in as
  // the first.
  testenv::InitedManager second("E2EDUP", MakeRealLinkFactory());
  ASSERT_EQ(second.inited, 1);
  second.impl().SetBrokerMode("QORD 4.1");
  const std::size_t from = config_->ReceivedCount();
  EXPECT_EQ(config_link::ConnectConfigServer(second.handle, ConfigAddress().c_str(), "broker", "secret123"), 0);
  const auto results = second.recorder.OfKind(callback_kind::kLoginResult);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].info.eventCode, 16);
  // The "D|M|" answer becomes login state 3, reported like other failed logins with event code 16.
  EXPECT_EQ(results[0].info.quantity, 3u);
  // Both went out before the failed login took the link down: the
  // take-over carries the manager's version text, not the broker's.
  const auto takeOver = config_->WaitForMessage("W|", 10s, from);
  ASSERT_TRUE(takeOver.has_value());
  EXPECT_EQ(takeOver->text, "W|BROKER|secret123|1.30.24|127.0.0.1|");
  const auto quit = config_->WaitForMessage("Q|", 10s, from);
  ASSERT_TRUE(quit.has_value());
  EXPECT_EQ(quit->text, "Q|BROKER|secret123");
  // The same connection number shows that both messages travelled over the one link of the second
  // desk.
  EXPECT_EQ(quit->connection, takeOver->connection);
  // The stand-in let the take-over replace the first desk's session.
  EXPECT_TRUE(WaitForKind(callback_kind::kLinkDropped));
  // These callbacks are those of the first desk, as the helper reads the recorder of manager_.
  EXPECT_EQ(Texts(callback_kind::kLinkDropped), std::vector<std::string>{"CfgSvr Socket Drop."});
  // The log replaces the password with asterisks, although the server received the real one. It
  // also shows the closing '@', which the server's received text leaves out.
  EXPECT_TRUE(testenv::Contains(second.LogText(), "W|BROKER|*****|1.30.24|127.0.0.1|@"));
}

}  // namespace
