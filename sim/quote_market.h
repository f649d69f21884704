#pragma once
// The quote server's market: the symbol universe of a scenario with a
// seeded random walk of prices. Not thread-safe; the server guards it.

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "sim/quote_messages.h"
#include "sim/scenario.h"

namespace sim {

// What one step changed.
struct MarketStep {
  bool quote_changed = false;
  bool traded = false;
};

class QuoteMarket {
 public:
  QuoteMarket(const Scenario& scenario, uint32_t seed);

  const SymbolQuote* Find(std::string_view symbol) const;
  bool IsOption(std::string_view symbol) const;

  // One random-walk step: the last price moves by -2 to +2 cents (never
  // below one cent), the bid and ask follow at the symbol's spread, and
  // about every second step trades at the new price.
  MarketStep Step(std::string_view symbol);
  // Sets the quote or the last trade by hand; false for an unknown symbol.
  bool SetQuote(std::string_view symbol, int64_t bid, int64_t ask);
  bool SetTrade(std::string_view symbol, int64_t last);

  // ECN top of book of a market (index in the ECN list): the NASD prices
  // widened by 0 to 2 cents, size 100 x (index + 1).
  int64_t EcnBid(const SymbolQuote& quote, size_t market_index) const;
  int64_t EcnAsk(const SymbolQuote& quote, size_t market_index) const;
  static int64_t EcnSize(size_t market_index) { return 100 * static_cast<int64_t>(market_index + 1); }

  // Equity symbols of the advise-all lists: NYSE holds the listing letters
  // 'N' and 'A', NASD every other equity. Options are in neither.
  std::vector<std::string> ListedSymbols(std::string_view market) const;

 private:
  std::map<std::string, SymbolQuote, std::less<>> quotes_;
  std::map<std::string, int64_t, std::less<>> spreads_;
  std::vector<std::string> order_;  // scenario order
  std::mt19937 random_;
};

}  // namespace sim
