// The stand-in quote server over loopback, driven by raw clients.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "sim/quote_control.h"
#include "sim/quote_server.h"
#include "scenario_test_support.h"

namespace {

using simtest::RawClient;
using namespace std::chrono_literals;

// The login name and password stand in the second and third fields and must match a [user] section
// of the scenario. BROKER with secret1 is in both the shared test scenario and the one ManySymbols
// builds.
constexpr const char* kCorrelator = "OQKXOManCorr|BROKER|secret1|QORD|1.30.24|0";

class QuoteServerTest : public testing::Test {
 protected:
  // The scenario has update_ms = 0, so no stream runs until a test sets an interval. That is why
  // the tests can compare exact messages one Read after another.
  void SetUp() override {
    sim::QuoteServerOptions options;
    options.scenario = simtest::TestScenario();
    // With one symbol per list, the two NASD symbols must arrive as two SR messages.
    options.symbols_per_list = 1;
    server_ = std::make_unique<sim::QuoteServerSim>(std::move(options));
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
  }

  // Reads both greeting messages, so the next Read in a test returns the answer to that test's own
  // request. The checks are EXPECT because ASSERT cannot be used in a function that returns a
  // value; a client comes back even when the login failed.
  std::unique_ptr<RawClient> LoggedIn() {
    auto client = std::make_unique<RawClient>(server_->Port());
    EXPECT_TRUE(client->Connected());
    client->Send(kCorrelator);
    EXPECT_EQ(client->Read(), "ORBROKER|");
    EXPECT_EQ(client->Read(), "&FMARKET OPEN|");
    return client;
  }

  std::unique_ptr<sim::QuoteServerSim> server_;
};

TEST_F(QuoteServerTest, CorrelatorLoginWithTheFirstTenPasswordCharacters) {
  auto client = LoggedIn();
  EXPECT_EQ(server_->LoggedInCount(), 1u);
}

TEST_F(QuoteServerTest, WrongPasswordIsRefusedAndTheConnectionClosed) {
  // A known user with a wrong password, an unknown user, and a message that ends after the name.
  for (const char* correlator : {"OQKXOManCorr|BROKER|wrong|QORD|1.30.24|0",
                                 "OQKXOManCorr|GHOST|secret1|QORD|1.30.24|0", "OQKXOManCorr|BROKER"}) {
    RawClient client(server_->Port());
    client.Send(correlator);
    // The refusal has to be read first, because WaitClosed throws away whatever arrives while it
    // waits.
    EXPECT_TRUE(client.ReadStartingWith("OS").has_value()) << correlator;
    EXPECT_TRUE(client.WaitClosed()) << correlator;
  }
  EXPECT_EQ(server_->LoggedInCount(), 0u);
}

TEST_F(QuoteServerTest, RequestsBeforeTheLoginGetNothing) {
  RawClient client(server_->Port());
  client.Send("1DAAPL|");
  client.Send("LQ");
  // Silent is also false once the connection is closed, so this checks that the server ignores the
  // requests and keeps the connection open.
  EXPECT_TRUE(client.Silent(100ms));
}

TEST_F(QuoteServerTest, AdviseAnswersWithARefreshOrAnError) {
  auto client = LoggedIn();
  client->Send("1DAAPL|");
  // The last two prices are bid and ask, half the spread either side of the last price: 150.25
  // with a spread of 0.02 gives 150.24 and 150.26.
  EXPECT_EQ(client->Read(),
            "1RAAPL|APPLE INC|30:HVPT:30:HVPS:30:HVPE|N|150.25|150.25|150.25|150.25|1000|149.80|Q|150.24|150.26|");
  client->Send("1DZZZZ|");
  EXPECT_EQ(client->Read(), "&EZZZZ|SYMBOL NOT FOUND|");
  client->Send("TDZZZZ|");
  EXPECT_EQ(client->Read(), "&EZZZZ|SYMBOL NOT FOUND|");
  // Two messages in one write, so the server has to split them at the '@'.
  client->SendRaw("1DIBM|@TDIBM|@");
  EXPECT_TRUE(client->ReadStartingWith("1RIBM|"));
  // The trade advise for a known symbol brings no answer to read, so the test waits on the server
  // side before it looks at the subscriptions.
  ASSERT_TRUE(server_->WaitForMessage("TDIBM|", simtest::kWait));
  const sim::QuoteSubscriptions subscriptions = server_->Subscriptions();
  // The refused ZZZZ must not appear in either list.
  EXPECT_EQ(subscriptions.level1, (std::vector<std::string>{"AAPL", "IBM"}));
  EXPECT_EQ(subscriptions.trades, (std::vector<std::string>{"IBM"}));
}

TEST_F(QuoteServerTest, OptionsAnswerWithOptionQuoteAndInformation) {
  auto client = LoggedIn();
  client->Send("MQ!AAPL270115C150|");
  EXPECT_EQ(client->Read(), "MR!AAPL270115C150|AAPL|AAPL CALL|CALL|150.00|1|USD|AMER|20270115|0|0|0|0|0|");
  client->Send("1D!AAPL270115C150|");
  // An advise on an option is answered with MA instead of 1R. The spread of 0.10 around 3.40 gives
  // 3.35 and 3.45.
  EXPECT_EQ(client->Read(), "MA!AAPL270115C150|3.35|3.45|");
  client->Send("MQ!NOPE|");
  EXPECT_EQ(client->Read(), "&E!NOPE|SYMBOL NOT FOUND|");
  client->Send("MQAAPL|");
  // AAPL is a known symbol, so the error differs from the one for an unknown option.
  EXPECT_EQ(client->Read(), "&EAAPL|NO OPTION INFORMATION|");
}

TEST_F(QuoteServerTest, EcnListAndTopOfBook) {
  auto client = LoggedIn();
  client->Send("LQ");
  EXPECT_EQ(client->Read(), "LRARCA|ISLD|GBEX|OPEN|");
  client->Send("JDAAPL|ISLD");
  // The ISLD prices lie a cent outside the 150.24 and 150.26 of the main quote.
  EXPECT_EQ(client->Read(), "JUAAPL|ISLD|B|150.23|200|");
  EXPECT_EQ(client->Read(), "JUAAPL|ISLD|A|150.27|200|");
  // Both requests go out before anything is read. If the first had an answer, it would arrive
  // ahead of the ZZZZ error and fail the next check.
  client->Send("JDAAPL|NOPE");
  client->Send("JDZZZZ|ARCA");
  EXPECT_EQ(client->Read(), "&EZZZZ|SYMBOL NOT FOUND|") << "an unknown market gets nothing";
  EXPECT_EQ(server_->Subscriptions().ecn, (std::vector<std::string>{"AAPL|ISLD"}));
  client->Send("JXAAPL|ISLD");
  ASSERT_TRUE(server_->WaitForMessage("JXAAPL", simtest::kWait));
  EXPECT_TRUE(server_->Subscriptions().ecn.empty());
}

TEST_F(QuoteServerTest, AdviseAllSendsSymbolListsThenDone) {
  auto client = LoggedIn();
  client->Send("VD");
  EXPECT_EQ(client->Read(), "&FMARKET OPEN|");
  client->Send("SQcorrelator|NASD|1|");
  // The scenario's listing decides the market: Q symbols come under NASD, N symbols under NYSE.
  // The option has no listing and appears in neither.
  EXPECT_EQ(client->Read(), "SRNASD|1|AAPL|");
  EXPECT_EQ(client->Read(), "SRNASD|1|MSFT|");
  EXPECT_EQ(client->Read(), "&2NASD|");
  client->Send("SQcorrelator|NYSE|1|");
  EXPECT_EQ(client->Read(), "SRNYSE|1|IBM|");
  EXPECT_EQ(client->Read(), "&2NYSE|");
  client->Send("SQcorrelator|AMEX|1|");
  // A market without symbols still gets one list, with count 0, and then the done message.
  EXPECT_EQ(client->Read(), "SRAMEX|0|");
  EXPECT_EQ(client->Read(), "&2AMEX|");
}

TEST_F(QuoteServerTest, StreamSendsUpdatesForSubscribedSymbolsOnly) {
  auto client = LoggedIn();
  client->SendRaw("1DAAPL|@TDAAPL|@1D!AAPL270115C150|@");
  ASSERT_TRUE(client->ReadStartingWith("1RAAPL|"));
  ASSERT_TRUE(client->ReadStartingWith("MA!AAPL270115C150|"));
  ASSERT_TRUE(server_->WaitForMessage("1D!AAPL", simtest::kWait));
  // The stream starts only after the first answers are read. An option's update begins with MA
  // just like the answer to its advise, so an unread answer would pass for an update.
  server_->SetUpdateInterval(5ms);
  bool update = false, trade = false, option = false;
  for (int i = 0; i < 2000 && !(update && trade && option); ++i) {
    const auto message = client->Read();
    ASSERT_TRUE(message);
    update |= message->starts_with("1UAAPL|");
    trade |= message->starts_with("TUAAPL|");
    option |= message->starts_with("MA!AAPL270115C150|");
    // IBM is in the scenario but nobody subscribed to it, so any message about it is an error.
    ASSERT_FALSE(message->starts_with("1UIBM") || message->starts_with("TUIBM")) << *message;
  }
  EXPECT_TRUE(update && trade && option);
  client->SendRaw("TXAAPL@1XAAPL@1X!AAPL270115C150@");
  ASSERT_TRUE(server_->WaitForMessage("1X!AAPL270115C150", simtest::kWait));
  EXPECT_TRUE(server_->Subscriptions().level1.empty());
  server_->SetUpdateInterval(0ms);
}

// A burst goes round the level-1 subscriptions in turn ("!" sorts first)
// and never past its schedule; what it counts is what the client reads.
TEST_F(QuoteServerTest, BurstTakesTheLevel1SubscriptionsInTurn) {
  auto client = LoggedIn();
  // The advises are sent in another order than the burst uses. MSFT has only a trade subscription
  // and must get no turn.
  client->SendRaw("1DIBM|@1DAAPL|@1D!AAPL270115C150|@TDMSFT|@");
  ASSERT_TRUE(client->ReadStartingWith("1RIBM|"));
  ASSERT_TRUE(client->ReadStartingWith("1RAAPL|"));
  ASSERT_TRUE(client->ReadStartingWith("MA!AAPL270115C150|"));
  ASSERT_TRUE(server_->WaitForMessage("TDMSFT|", simtest::kWait));
  const size_t sentBefore = server_->SentCount();

  ASSERT_TRUE(server_->StartBurst({2000, 200ms}));
  ASSERT_TRUE(server_->WaitBurstDone(simtest::kWait));
  const uint64_t sent = server_->BurstSent();
  EXPECT_GT(sent, 0u);
  // 2000 per second for 200 ms allows at most 400 messages. A slow machine may send fewer, so the
  // lower bound is just above zero.
  EXPECT_LE(sent, 400u);
  const char* const inTurn[] = {"MA!AAPL270115C150|", "1UAAPL|", "1UIBM|"};
  for (uint64_t i = 0; i < sent; ++i) {
    const auto message = client->Read();
    ASSERT_TRUE(message) << i;
    // Message 4, for example, has 4 % 3 = 1 and must be for AAPL. A lost or extra message would
    // shift the turn and fail here.
    ASSERT_TRUE(message->starts_with(inTurn[i % 3])) << i << ": " << *message;
  }
  EXPECT_TRUE(client->Silent(100ms));
  EXPECT_EQ(server_->SentCount(), sentBefore) << "burst messages are not recorded";
}

TEST_F(QuoteServerTest, BurstLimitsStopAndControlCommand) {
  auto client = LoggedIn();
  // Each plan breaks one limit: no rate, no duration, one over the highest rate, one millisecond
  // over the longest duration.
  for (const sim::BurstPlan plan : {sim::BurstPlan{0, 100ms}, sim::BurstPlan{100, 0ms},
                                    sim::BurstPlan{sim::PacedBurst::kMaxRate + 1, 100ms},
                                    sim::BurstPlan{100, sim::PacedBurst::kMaxDuration + 1ms}}) {
    EXPECT_FALSE(server_->StartBurst(plan)) << plan.messages_per_second << " " << plan.duration.count();
  }
  EXPECT_FALSE(server_->BurstRunning());

  // Without subscriptions nothing goes out, and the burst still runs its time.
  ASSERT_TRUE(server_->StartBurst({1000, 60'000ms}));
  EXPECT_TRUE(server_->BurstRunning());
  server_->StopBurst();
  // The plan would run for a minute, so this holds only if StopBurst has ended the burst by the
  // time it returns.
  EXPECT_FALSE(server_->BurstRunning());
  EXPECT_EQ(server_->BurstSent(), 0u);
  EXPECT_TRUE(client->Silent(50ms));

  EXPECT_EQ(sim::RunQuoteCommand(*server_, "burst 500 60000"), "OK burst of 500/s for 60000 ms");
  EXPECT_EQ(sim::RunQuoteCommand(*server_, "burst"), "OK running, sent 0");
  EXPECT_EQ(sim::RunQuoteCommand(*server_, "burst stop"), "OK done, sent 0");
  // Zero values, values over the limits, a non-number, an extra argument and an unknown word. Only
  // the ERR prefix is compared, so the wording may change.
  for (const char* refused : {"burst 0 10", "burst 10 0", "burst 1000001 10", "burst 10 60001", "burst x 10",
                              "burst 10 10 10", "burst go"}) {
    EXPECT_EQ(sim::RunQuoteCommand(*server_, refused).substr(0, 3), "ERR") << refused;
  }
}

TEST_F(QuoteServerTest, QuotesAndTradesByHand) {
  auto client = LoggedIn();
  client->SendRaw("1DAAPL|@TDAAPL|@");
  ASSERT_TRUE(client->ReadStartingWith("1RAAPL|"));
  ASSERT_TRUE(server_->WaitForMessage("TDAAPL|", simtest::kWait));
  // The result is the number of clients the message went to; -1 means an unknown symbol or a price
  // that is not a number, as checked below.
  EXPECT_EQ(server_->SetQuote("AAPL", "150.10", "150.30"), 1);
  EXPECT_EQ(client->Read(), "1UAAPL|N|150.10|150.30|");
  EXPECT_EQ(server_->Trade("AAPL", "150.50"), 1);
  EXPECT_EQ(client->Read(), "TUAAPL|150.50|");
  EXPECT_EQ(server_->SetQuote("ZZZZ", "1.00", "1.01"), -1);
  EXPECT_EQ(server_->SetQuote("AAPL", "x", "1.01"), -1);
}

TEST_F(QuoteServerTest, MarketStateTestRequestsAndEcnDrops) {
  auto client = LoggedIn();
  EXPECT_EQ(server_->SetMarketOpen(false), 1);
  EXPECT_EQ(client->Read(), "&GMARKET CLOSED|");
  EXPECT_EQ(server_->SetMarketOpen(true), 1);
  EXPECT_EQ(client->Read(), "&FMARKET OPEN|");
  EXPECT_EQ(server_->SendEcnDropped("ARCA"), 1);
  EXPECT_EQ(client->Read(), "&XARCA");
  EXPECT_EQ(server_->SendTestRequest("42"), 1);
  EXPECT_EQ(client->Read(), "FQ42|");
  client->Send("FR42|42|");
  ASSERT_TRUE(server_->WaitForMessage("FR42", simtest::kWait));
  EXPECT_EQ(server_->TestRepliesMatched(), 1u);
  // '|' separates the fields of a message, so an id containing it is refused.
  EXPECT_EQ(server_->SendTestRequest("4|2"), -1);
}

TEST_F(QuoteServerTest, ControlCommands) {
  auto client = LoggedIn();
  EXPECT_EQ(sim::RunQuoteCommand(*server_, "close"), "OK sent to 1");
  EXPECT_EQ(client->Read(), "&GMARKET CLOSED|");
  EXPECT_EQ(sim::RunQuoteCommand(*server_, "test 7"), "OK sent to 1");
  EXPECT_EQ(client->Read(), "FQ7|");
  EXPECT_EQ(sim::RunQuoteCommand(*server_, "send &FMARKET OPEN|"), "OK sent to 1");
  EXPECT_EQ(client->Read(), "&FMARKET OPEN|");
  EXPECT_EQ(sim::RunQuoteCommand(*server_, "quote ZZZZ 1 2").substr(0, 3), "ERR");
  ASSERT_TRUE(server_->WaitForMessage("OQ", simtest::kWait));
  const std::string listing = sim::RunQuoteCommand(*server_, "received 1");
  // The listing masks the password with five stars, whatever its length: secret1 has seven
  // characters.
  EXPECT_EQ(listing, "1 OQKXOManCorr|BROKER|*****|QORD|1.30.24|0\nOK 1");
}

TEST_F(QuoteServerTest, DropAndRefuse) {
  auto client = LoggedIn();
  // Refusing starts before the drop, so no client can reconnect in between.
  server_->RefuseConnectionsFor(200ms);
  server_->DropConnections();
  EXPECT_TRUE(client->WaitClosed());
  bool accepted = false;
  for (int i = 0; i < 200 && !accepted; ++i) {
    std::this_thread::sleep_for(20ms);
    RawClient probe(server_->Port());
    // A connect can succeed before the server has decided about the connection, so only the login
    // answer counts as accepted.
    accepted = probe.Connected() && probe.Send(kCorrelator) && probe.Read() == "ORBROKER|";
  }
  EXPECT_TRUE(accepted);
}

TEST(QuoteServerLogin, CustomLoginCheck) {
  sim::QuoteServerOptions options;
  options.scenario = simtest::TestScenario();
  // The check replaces the scenario's users: ANY is not among them and gets in, while BROKER is
  // and gets refused.
  options.check_login = [](std::string_view login, std::string_view password) {
    return login == "ANY" && password == "thing";
  };
  sim::QuoteServerSim server(std::move(options));
  ASSERT_TRUE(server.Start());
  RawClient accepted(server.Port());
  accepted.Send("OQKXOManCorr|ANY|thing|QORD|1|0");
  EXPECT_EQ(accepted.Read(), "ORANY|");
  RawClient refused(server.Port());
  refused.Send(kCorrelator);
  EXPECT_EQ(refused.Read(), "OSBROKER|INVALID LOGIN OR PASSWORD|");
}

// A scenario of many plain symbols, so that one step of the stream takes a
// while to send.
sim::Scenario ManySymbols(int count, std::string& advises) {
  std::string text = "[server]\nupdate_ms = 0\nseed = 5\n\n[user BROKER]\npassword = secret1\n";
  for (int i = 0; i < count; ++i) {
    // Starting at 1000 keeps the numbers at four digits, so name order equals number order for up
    // to 9000 symbols.
    const std::string symbol = "S" + std::to_string(1000 + i);
    text += "\n[symbol " + symbol + "]\nlast = 10.00\n";
    advises += "1D" + symbol + "|@";
  }
  sim::Scenario scenario;
  sim::ScenarioError error;
  if (!sim::ParseScenario(text, scenario, error)) throw std::runtime_error(error.ToString());
  return scenario;
}

// Once the stream is stopped (interval 0) nothing of it follows: a step it
// had already taken is sent before the stop returns, so a quote set next is
// the last word on its symbol.
TEST(QuoteServerStream, NothingOfTheStreamFollowsItsStop) {
  constexpr int kSymbols = 200;
  // Must follow kSymbols: 1000 + 200 - 1 = 1199.
  constexpr const char* kLastSymbol = "S1199";  // the stream steps the symbols in order
  std::string advises;
  sim::QuoteServerOptions options;
  // This call also fills advises, which is sent further down.
  options.scenario = ManySymbols(kSymbols, advises);
  sim::QuoteServerSim server(std::move(options));
  ASSERT_TRUE(server.Start());
  RawClient client(server.Port());
  client.Send(kCorrelator);
  ASSERT_EQ(client.Read(), "ORBROKER|");
  client.SendRaw(advises);
  // Skips the unread market message, and leaves every symbol subscribed before the stream starts.
  for (int i = 0; i < kSymbols; ++i) ASSERT_TRUE(client.ReadStartingWith("1R")) << i;

  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const size_t before = server.SentCount();
    server.SetUpdateInterval(1ms);
    // Stopped while a step is going out, most likely.
    const auto deadline = std::chrono::steady_clock::now() + simtest::kWait;
    // Half a step is 100 messages, so the stop probably comes while the last symbol's update is
    // still to be sent.
    while (server.SentCount() < before + kSymbols / 2 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    ASSERT_GE(server.SentCount(), before + kSymbols / 2);
    server.SetUpdateInterval(0ms);
    ASSERT_EQ(server.SetQuote(kLastSymbol, "9.00", "9.10"), 1);
    const size_t stopped = server.SentCount();
    std::string last;
    // Reads until 100 ms pass without a message, which also empties the connection for the next
    // round.
    while (const auto message = client.Read(100ms)) {
      if (message->starts_with(std::string("1U") + kLastSymbol + "|")) last = *message;
    }
    EXPECT_EQ(server.SentCount(), stopped);
    EXPECT_TRUE(last.ends_with("|9.00|9.10|")) << last;
  }
}

}  // namespace
