// Arbitrary scenario files, as the stand-in servers read them: the parser,
// then, for a scenario it takes, what the stand-ins make of it (the
// configuration server's download and replies for every user and customer,
// the quote market and its steps for every symbol).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/config_messages.h"
#include "sim/quote_market.h"
#include "sim/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sim::Scenario scenario;
  sim::ScenarioError error;
  if (!sim::ParseScenario(text, scenario, error)) {
    (void)error.ToString();
    return 0;
  }
  std::tm today{};
  today.tm_year = 2026 - 1900;
  today.tm_mon = 11;
  today.tm_mday = 18;
  today.tm_hour = 10;
  const sim::ServerAddresses addresses{"127.0.0.1:7100", "127.0.0.1:7200"};
  for (const sim::ScenarioUser& user : scenario.users) {
    (void)sim::InitialDownload(scenario, user, addresses, today);
    (void)sim::CustomerListReply(scenario, user);
  }
  for (const sim::ScenarioCustomer& customer : scenario.customers) (void)sim::PositionsReply(customer, today);
  sim::QuoteMarket market(scenario, scenario.server.seed);
  for (const sim::ScenarioSymbol& symbol : scenario.symbols) {
    for (int step = 0; step < 4; ++step) (void)market.Step(symbol.symbol);
    if (const sim::SymbolQuote* quote = market.Find(symbol.symbol)) {
      for (std::size_t at = 0; at < scenario.server.ecn_markets.size(); ++at) {
        (void)market.EcnBid(*quote, at);
        (void)market.EcnAsk(*quote, at);
      }
    }
  }
  (void)market.ListedSymbols("NASD");
  (void)market.ListedSymbols("NYSE");
  return 0;
}
