// The quote server's messages byte for byte, and its random-walk market.

#include <gtest/gtest.h>

#include "sim/quote_market.h"
#include "sim/quote_messages.h"
#include "scenario_test_support.h"

namespace {

// Each call parses the scenario again and builds its own market, so prices moved in one test
// cannot reach another. Tests that compare two markets pass the same seed to both.
sim::QuoteMarket TestMarket(uint32_t seed = 3) { return sim::QuoteMarket(simtest::TestScenario(), seed); }

TEST(QuoteMessages, RefreshCarriesTwelveFields) {
  const auto market = TestMarket();
  // The scenario gives last 150.25 and spread 0.02, so bid and ask lie one cent to either side.
  // Its single margin figure 30 is sent once for each of three firms.
  EXPECT_EQ(sim::Level1Refresh(*market.Find("AAPL")),
            "1RAAPL|APPLE INC|30:HVPT:30:HVPS:30:HVPE|N|150.25|150.25|150.25|150.25|1000|149.80|Q|150.24|150.26|");
  // IBM has neither volume nor reference in the scenario: the volume goes out as 0 and the
  // reference as the last price. Its margin list already names the firms and is sent as written.
  EXPECT_EQ(sim::Level1Refresh(*market.Find("IBM")),
            "1RIBM|IBM|25:HVPT:30:HVPS|N|220.75|220.75|220.75|220.75|0|220.75|N|220.73|220.77|");
}

TEST(QuoteMessages, UpdatesAndOptionMessages) {
  const auto market = TestMarket();
  const sim::SymbolQuote& aapl = *market.Find("AAPL");
  EXPECT_EQ(sim::Level1Update(aapl), "1UAAPL|N|150.24|150.26|");
  EXPECT_EQ(sim::TradeUpdate(aapl), "TUAAPL|150.25|");
  const sim::SymbolQuote& option = *market.Find("!AAPL270115C150");
  EXPECT_EQ(sim::OptionQuote(option), "MA!AAPL270115C150|3.35|3.45|");
  EXPECT_EQ(sim::OptionInformation(option),
            "MR!AAPL270115C150|AAPL|AAPL CALL|CALL|150.00|1|USD|AMER|20270115|0|0|0|0|0|");
}

TEST(QuoteMessages, ListsAndLinkMessages) {
  EXPECT_EQ(sim::EcnMarketList({"ARCA", "GBEX", "ISLD", "OPEN"}), "LRARCA|GBEX|ISLD|OPEN|");
  // Prices are passed in cents, so 15023 is written as 150.23.
  EXPECT_EQ(sim::EcnTopOfBook("AAPL", "ARCA", 'B', 15023, 200), "JUAAPL|ARCA|B|150.23|200|");
  EXPECT_EQ(sim::SymbolList("NASD", {"AAPL", "MSFT"}), "SRNASD|2|AAPL|MSFT|");
  // An empty list still makes a message, with the count 0.
  EXPECT_EQ(sim::SymbolList("NYSE", {}), "SRNYSE|0|");
  EXPECT_EQ(sim::SymbolRequestDone("NASD"), "&2NASD|");
  EXPECT_EQ(sim::MarketState(true), "&FMARKET OPEN|");
  EXPECT_EQ(sim::MarketState(false), "&GMARKET CLOSED|");
  EXPECT_EQ(sim::SymbolError("ZZZZ"), "&EZZZZ|SYMBOL NOT FOUND|");
  EXPECT_EQ(sim::TestRequest("17"), "FQ17|");
  // This message ends without the '|' that closes the others here.
  EXPECT_EQ(sim::EcnMarketDropped("ARCA"), "&XARCA");
  EXPECT_EQ(sim::LoginAccepted("BROKER"), "ORBROKER|");
  EXPECT_EQ(sim::LoginRefused("BROKER"), "OSBROKER|INVALID LOGIN OR PASSWORD|");
}

TEST(QuoteMessages, Correlator) {
  const auto correlator = sim::ParseCorrelator("OQKXOManCorr|BROKER|secret1|QORD|1.30.24|0");
  ASSERT_TRUE(correlator);
  EXPECT_EQ(correlator->login, "BROKER");
  EXPECT_EQ(correlator->password, "secret1");
  EXPECT_EQ(correlator->client_type, "QORD");
  EXPECT_EQ(correlator->version, "1.30.24");
  EXPECT_FALSE(sim::ParseCorrelator("OQKXOManCorr|BROKER|secret1"));
  EXPECT_FALSE(sim::ParseCorrelator("1DAAPL|"));
  // Only the password field is masked; a message that is no correlator comes back unchanged.
  EXPECT_EQ(sim::MaskQuoteMessage("OQKXOManCorr|BROKER|secret1|QORD|1.30.24|0"),
            "OQKXOManCorr|BROKER|*****|QORD|1.30.24|0");
  EXPECT_EQ(sim::MaskQuoteMessage("1DAAPL|"), "1DAAPL|");
}

TEST(QuoteMarket, RandomWalkStaysSaneAndRepeatsWithTheSeed) {
  auto first = TestMarket(11);
  auto second = TestMarket(11);
  int trades = 0;
  for (int i = 0; i < 2000; ++i) {
    const sim::MarketStep a = first.Step("AAPL");
    const sim::MarketStep b = second.Step("AAPL");
    EXPECT_EQ(a.traded, b.traded);
    trades += a.traded ? 1 : 0;
    const sim::SymbolQuote& quote = *first.Find("AAPL");
    ASSERT_GE(quote.bid, 1);
    // The scenario's spread of 0.02 is 2 in cents; the walk has to move bid and ask together.
    ASSERT_EQ(quote.ask - quote.bid, 2) << "the spread stays";
    ASSERT_TRUE(quote.state == 'U' || quote.state == 'D' || quote.state == 'N');
    ASSERT_LE(quote.low, quote.high);
  }
  EXPECT_EQ(first.Find("AAPL")->last, second.Find("AAPL")->last);
  // The bounds are a quarter and three quarters of the 2000 steps, wide enough not to depend on
  // one exact sequence.
  EXPECT_GT(trades, 500);
  EXPECT_LT(trades, 1500);
  EXPECT_FALSE(first.Step("NOSUCH").traded);
}

TEST(QuoteMarket, AdviseAllListsAndEcnPrices) {
  const auto market = TestMarket();
  // Listing Q puts a symbol under NASD and N under NYSE. The option has no listing in the scenario
  // and shows up in neither list.
  EXPECT_EQ(market.ListedSymbols("NASD"), (std::vector<std::string>{"AAPL", "MSFT"}));
  EXPECT_EQ(market.ListedSymbols("NYSE"), (std::vector<std::string>{"IBM"}));
  const sim::SymbolQuote& aapl = *market.Find("AAPL");
  EXPECT_EQ(market.EcnBid(aapl, 0), aapl.bid);
  // The index makes a market's price that many cents worse than the symbol's own: index 1 bids
  // 150.23, index 2 asks 150.28.
  EXPECT_EQ(market.EcnBid(aapl, 1), aapl.bid - 1);
  EXPECT_EQ(market.EcnAsk(aapl, 2), aapl.ask + 2);
  EXPECT_EQ(sim::QuoteMarket::EcnSize(1), 200);
}

}  // namespace
