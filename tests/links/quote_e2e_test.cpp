// The quote link end to end over loopback against the stand-in quote
// server: ConnectQuotes, the correlator login, advises answered by
// refreshes, updates and trades streaming into the book, options with
// their roots, the advise-all sequence with ECN prices, test requests, the
// login refusal and the drop notice.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/fixed_text.h"
#include "links/link_factory.h"
#include "links/quote_connection.h"
#include "quote_test_support.h"
#include "sim/quote_server.h"
#include "sim/scenario.h"

namespace {

using namespace std::chrono_literals;
using quote_test::WaitFor;
using testenv::Contains;

// With both intervals at 0 the prices change when a test asks for it. Half the spread lies on each
// side of the last price: AAPL at 150.25 with 0.02 is quoted 150.24 to 150.26. AAPL (listing Q)
// belongs to the NASD list and IBM (listing N) to the NYSE list. GBEX is among the ECN markets
// because the link is expected to leave it out.
constexpr const char* kScenario = R"(
[server]
heartbeat_ms = 0
update_ms = 0
seed = 5
ecn_markets = ISLD ARCA GBEX

[user BROKER]
password = secret1

[symbol AAPL]
description = APPLE INC
listing = Q
last = 150.25
spread = 0.02
margin = 30

[symbol IBM]
description = IBM
listing = N
last = 220.75
spread = 0.04

[symbol !AAPL270115C150]
description = AAPL CALL
last = 3.40
spread = 0.10
root = AAPL
strike = 150.00
expiry = 20270115
)";

// A mistake in the scenario text throws with the parser's message, so it shows up at once and not
// later as a wait that times out.
sim::Scenario TestScenario() {
  sim::Scenario scenario;
  sim::ScenarioError error;
  if (!sim::ParseScenario(kScenario, scenario, error)) throw std::runtime_error(error.ToString());
  return scenario;
}

// A manager with the real link factory, a fake configuration server link
// and the stand-in quote server's address.
struct SimQuoteDesk {
  // The server is started before its port is read, because the manager must be given the port it
  // is really listening on. The outcomes of Start and Init are stored for the tests, since
  // GoogleTest's ASSERT macros cannot be used in a constructor.
  explicit SimQuoteDesk(int reqFullL1 = 0, int ecnTob = 0, bool brokerMode = true) {
    sim::QuoteServerOptions options;
    options.scenario = TestScenario();
    options.update_interval = 0ms;
    server = std::make_unique<sim::QuoteServerSim>(std::move(options));
    std::string error;
    started = server->Start(&error);
    if (brokerMode) impl().SetBrokerMode("QORD test desk");
    inited = handle.Init(&testenv::CallbackRecorder::Callback, &recorder, reqFullL1, ecnTob, "QUOTES", 1, 0);
    impl().SetLoginId("BROKER");
    impl().SetExecutorLogonPassword("secret1");
    platform::CopyCut(impl().quoteServerAddress_, "127.0.0.1");
    impl().quoteServerPort_ = server->Port();
    impl().InstallConfigServerLink(config);
  }
  CKXExecutorOrderManagerImpl& impl() { return *handle.Impl(); }
  // Gives access to members of the real socket class that the link interface lacks. It is null
  // when no link is installed, for instance after a drop. The plain pointer does not keep the link
  // alive, so it should not be held across a reconnect.
  CQuoteServerSocket* Link() { return dynamic_cast<CQuoteServerSocket*>(impl().QuoteLink().get()); }
  std::size_t Count(std::uint32_t kind) const { return recorder.OfKind(kind).size(); }
  std::string Log() { return testenv::ReadSessionLog(impl()); }

  // The recorder is declared before handle and so outlives it; the manager was given its address
  // in Init.
  testenv::TempLogRoot root;
  testenv::CallbackRecorder recorder;
  std::shared_ptr<fakes::FakeConfigServerLink> config = std::make_shared<fakes::FakeConfigServerLink>();
  std::unique_ptr<sim::QuoteServerSim> server;
  CKXExecutorOrderManager handle{MakeRealLinkFactory()};  // goes first, before the server
  bool started = false;
  int inited = 0;
};

class QuoteEndToEnd : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so a server that did not start is
  // reported as that and not as a string of timeouts.
  void SetUp() override {
    ASSERT_TRUE(desk.started);
    ASSERT_EQ(desk.inited, 1);
  }
  SimQuoteDesk desk;
};

// Without full level one the manager is ready when ConnectQuotes returns, but the server handles
// the login on its own time. Everything seen at the server or arriving from it is therefore waited
// for.
TEST_F(QuoteEndToEnd, LoginAdviseAndTheStreamReachTheBook) {
  ASSERT_EQ(links::ConnectQuotes(desk.impl()), 1);
  EXPECT_EQ(desk.Count(callback_kind::kQuoteLinkReady), 1u);
  EXPECT_EQ(desk.impl().quoteLinkReady_.load(), 1);
  ASSERT_TRUE(desk.server->WaitForLoggedIn(1, 5s));
  // The server lists messages without their closing '@', so the expected text ends in "|0".
  EXPECT_TRUE(desk.server->WaitForMessage("OQKXOManCorr|BROKER|secret1|QORD|1.30.24|0", 5s).has_value());
  // "VD" is the status request that ConnectQuotes sends when no advise-all is wanted.
  EXPECT_TRUE(desk.server->WaitForMessage("VD", 5s).has_value());
  ASSERT_NE(desk.Link(), nullptr);
  EXPECT_TRUE(WaitFor([&] { return desk.Link()->IsMarketOpen(); }));

  EXPECT_EQ(desk.impl().ManualAdvise("AAPL"), 1);
  // Half of the 0.02 spread on each side of 150.25 gives 150.24 and 150.26. Once the bid is there
  // the other values are checked without waiting, as one refresh carries them together.
  ASSERT_TRUE(WaitFor([&] { return desk.impl().GetBidText("AAPL") == "150.24"; }));
  EXPECT_EQ(desk.impl().GetAskText("AAPL"), "150.26");
  EXPECT_EQ(desk.impl().GetDescription("AAPL"), "APPLE INC");
  EXPECT_DOUBLE_EQ(desk.impl().GetMarginFigure("AAPL"), 30.0);
  EXPECT_GE(desk.Count(callback_kind::kValue), 1u);

  // No timer moves the prices in this scenario, so the new bid can only come from this call.
  ASSERT_GE(desk.server->SetQuote("AAPL", "150.30", "150.40"), 1);
  EXPECT_TRUE(WaitFor([&] { return desk.impl().GetBidText("AAPL") == "150.30"; }));
  EXPECT_EQ(desk.impl().GetAskText("AAPL"), "150.40");
  ASSERT_GE(desk.server->Trade("AAPL", "150.35"), 1);  // advised with trades in broker mode
  EXPECT_TRUE(WaitFor([&] { return desk.impl().GetLastTrade("AAPL") == "150.35"; }));

  // The symbol was advised once, so one unadvise brings the count to 0. That sends the "1X"
  // message and removes the record from the book.
  EXPECT_EQ(desk.impl().ManualUnadvise("AAPL"), 0);
  EXPECT_TRUE(desk.server->WaitForMessage("1XAAPL", 5s).has_value());
  EXPECT_FALSE(desk.impl().IsSymbolKnown("AAPL"));
}

// Only the option is advised, yet the first wait is for the bid of AAPL. The option information
// names AAPL as the root, and the manager then advises the root by itself.
TEST_F(QuoteEndToEnd, AnOptionBringsItsRootsQuoteToo) {
  ASSERT_EQ(links::ConnectQuotes(desk.impl()), 1);
  EXPECT_EQ(desk.impl().ManualAdvise("!AAPL270115C150"), 1);
  ASSERT_TRUE(WaitFor([&] { return !desk.impl().GetBidText("AAPL").empty(); }));
  // The listing code comes with the option information and is 'C' for this call. Strike and
  // contract figure are read after it without further waiting.
  EXPECT_TRUE(WaitFor([&] { return desk.impl().GetListingCode("!AAPL270115C150") == 'C'; }));
  EXPECT_EQ(desk.impl().GetStrikeText("!AAPL270115C150"), "150.00");
  EXPECT_DOUBLE_EQ(desk.impl().GetStrikeValue("!AAPL270115C150"), 150.0);
  EXPECT_EQ(desk.impl().GetContractFigure("!AAPL270115C150"), 1);
  EXPECT_FALSE(desk.impl().GetAskText("!AAPL270115C150").empty());
}

TEST_F(QuoteEndToEnd, AnUnknownSymbolIsReportedInvalid) {
  ASSERT_EQ(links::ConnectQuotes(desk.impl()), 1);
  desk.impl().ManualAdvise("ZZZZ");
  // The notices are searched for one with quantity 1 and the server's text. Quantity 1 marks a
  // symbol error, while a good quote is reported with 0.
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& call : desk.recorder.OfKind(callback_kind::kValue)) {
      if (call.info.quantity == 1 && std::string(call.info.text) == "SYMBOL NOT FOUND") return true;
    }
    return false;
  }));
  // The rejected symbol keeps its record in the book and is merely marked invalid, so known and
  // valid have to be asked separately.
  EXPECT_TRUE(desk.impl().IsSymbolKnown("ZZZZ"));
  EXPECT_FALSE(desk.Link()->IsValid("ZZZZ"));
}

TEST_F(QuoteEndToEnd, TestRequestsAreAnswered) {
  ASSERT_EQ(links::ConnectQuotes(desk.impl()), 1);
  // The test request goes to logged-in connections, so the login has to be complete before it is
  // sent.
  ASSERT_TRUE(desk.server->WaitForLoggedIn(1, 5s));
  ASSERT_EQ(desk.server->SendTestRequest("T42"), 1);
  // The reply must carry the id T42 back for the server to count it as matched.
  EXPECT_TRUE(WaitFor([&] { return desk.server->TestRepliesMatched() == 1; }));
}

TEST_F(QuoteEndToEnd, ADropIsReportedOnceAndTheLinkCanComeBack) {
  ASSERT_EQ(links::ConnectQuotes(desk.impl()), 1);
  ASSERT_TRUE(desk.server->WaitForLoggedIn(1, 5s));
  desk.impl().ManualAdvise("AAPL");
  // A quote is brought into the book first, so that the empty bid after the drop shows a real
  // change.
  ASSERT_TRUE(WaitFor([&] { return !desk.impl().GetBidText("AAPL").empty(); }));

  desk.server->DropConnections();
  // The drop is noticed on the receive thread, so it has to be waited for. The checks after it
  // rely on the manager having cleared its state by the time the notice is recorded.
  ASSERT_TRUE(WaitFor([&] { return desk.Count(callback_kind::kLinkDropped) == 1; }));
  const auto dropped = desk.recorder.OfKind(callback_kind::kLinkDropped)[0];
  EXPECT_EQ(dropped.info.eventCode, 4);
  EXPECT_STREQ(dropped.info.text, "QuoteSvr Socket Dropped.");
  EXPECT_EQ(desk.impl().quoteLinkReady_.load(), 0);
  EXPECT_FALSE(desk.impl().CanSendOrders());
  EXPECT_EQ(desk.impl().QuoteLink(), nullptr);  // set aside for its owner
  EXPECT_EQ(desk.impl().GetBidText("AAPL"), "");

  // The retired link goes with the next connection, on this thread.
  ASSERT_EQ(links::ConnectQuotes(desk.impl()), 1);
  // A count of exactly 1 means the new connection is logged in and the dropped one is no longer
  // counted.
  EXPECT_TRUE(WaitFor([&] { return desk.server->LoggedInCount() == 1; }));
  // Letting go of the retired link must not report the same drop a second time.
  EXPECT_EQ(desk.Count(callback_kind::kLinkDropped), 1u);
  EXPECT_EQ(desk.Count(callback_kind::kQuoteLinkReady), 2u);
}

TEST(QuoteEndToEndLogin, AWrongPasswordIsRefusedAndTheLinkDrops) {
  SimQuoteDesk desk;
  ASSERT_TRUE(desk.started);
  desk.impl().SetExecutorLogonPassword("wrong1");
  // The result is not checked, because the refusal arrives later as a message from the server and
  // the correlator itself was sent without trouble.
  links::ConnectQuotes(desk.impl());
  ASSERT_TRUE(WaitFor([&] { return desk.Count(callback_kind::kLinkDropped) == 1; }));
  // The reject is logged before the connection ends, so once the drop notice is there the log can
  // be read without waiting.
  const std::string log = desk.Log();
  EXPECT_TRUE(Contains(log, "Login Reject"));
  EXPECT_TRUE(Contains(log, "INVALID LOGIN OR PASSWORD"));
  // The password that was tried must not show up in the log, even when the login fails.
  EXPECT_FALSE(Contains(log, "wrong1"));
  EXPECT_EQ(desk.server->LoggedInCount(), 0u);
}

// Both options are on: full level one starts the advise-all, and ECN top of book asks for the
// market list. The ready notice marks the end of the whole sequence, so the checks after it find
// both symbol lists in the book.
TEST(QuoteEndToEndAdviseAll, NasdThenNyseThenReadyWithEcnPrices) {
  SimQuoteDesk desk(1, 1);
  ASSERT_TRUE(desk.started);
  ASSERT_EQ(links::ConnectQuotes(desk.impl()), 1);
  ASSERT_TRUE(WaitFor([&] { return desk.Count(callback_kind::kQuoteLinkReady) == 1; }));
  EXPECT_EQ(desk.impl().quoteLinkReady_.load(), 1);
  EXPECT_EQ(desk.config->Sent(), std::vector<std::string>{"C|BROKER|Q|127.0.0.1@"});
  EXPECT_TRUE(desk.impl().IsSymbolKnown("AAPL"));  // NASD list
  EXPECT_TRUE(desk.impl().IsSymbolKnown("IBM"));   // NYSE list
  ASSERT_NE(desk.Link(), nullptr);
  // The scenario offers ISLD, ARCA and GBEX; GBEX is left out and the others keep their order.
  EXPECT_EQ(desk.Link()->Core().EcnMarkets(), (std::vector<std::string>{"ISLD", "ARCA"}));

  std::vector<std::string> texts;
  for (const auto& call : desk.recorder.OfKind(callback_kind::kText)) texts.emplace_back(call.info.text);
  // The order matters: NYSE begins only after the last NASD symbol has been refreshed. AAPL and
  // IBM are the last symbols of their lists.
  EXPECT_EQ(texts, (std::vector<std::string>{"Advise NASD Begin", "Sym Req Done: Last AAPL", "Advise NASD End",
                                             "Advise NYSE Begin", "Sym Req Done: Last IBM", "Advise NYSE End"}));

  // An ECN bidding above NASD gives the best bid until it leaves.
  ASSERT_TRUE(WaitFor([&] { return !desk.impl().GetBidText("AAPL").empty(); }));
  // The bid before the ECN price is remembered rather than written out, so the last check works
  // with whatever the best bid was.
  const std::string nasdBid = desk.impl().GetBidText("AAPL");
  // The ECN update names the symbol, the market, the side B for bid, the price and the size.
  // 999.00 is far above the other bids and so must become the best one.
  desk.server->SendToLoggedIn("JUAAPL|ISLD|B|999.00|100|");
  EXPECT_TRUE(WaitFor([&] { return desk.impl().GetBidText("AAPL") == "999.00"; }));
  // With ISLD gone its price may no longer count, and the best bid has to fall back to the earlier
  // value.
  desk.server->SendEcnDropped("ISLD");
  EXPECT_TRUE(WaitFor([&] { return desk.impl().GetBidText("AAPL") == nasdBid; }));  // ARCA bids no higher
  EXPECT_TRUE(WaitFor([&] { return Contains(desk.Log(), "ECN Drop = ISLD"); }));
}

}  // namespace
