/*
 * Keeps one price record per scenario symbol and moves it by random steps or by values set by
 * hand. All draws come from one seeded generator, so the same seed repeats the same walk only if
 * the symbols are stepped in the same order. Step derives bid and ask from the last price, whereas
 * SetQuote and SetTrade each change their own side only, so a quote set by hand lasts until that
 * symbol's next step. Prices are whole cents.
 */
#include "sim/quote_market.h"

#include <algorithm>

namespace sim {

namespace {

// Half the spread is rounded down: last 100 with spread 3 gives bid 99 and ask 102. The floors
// keep the bid at one cent or more and the ask above it, so last 1 with spread 4 gives 1 and 5.
void PlaceQuote(SymbolQuote& quote, int64_t spread) {
  quote.bid = std::max<int64_t>(quote.last - spread / 2, 1);
  quote.ask = quote.bid + std::max<int64_t>(spread, 1);
}

}  // namespace

QuoteMarket::QuoteMarket(const Scenario& scenario, uint32_t seed) : random_(seed) {
  for (const auto& symbol : scenario.symbols) {
    SymbolQuote quote;
    quote.symbol = symbol.symbol;
    quote.description = symbol.description;
    quote.listing = symbol.listing;
    quote.margin = MarginField(symbol.margin);
    quote.option = symbol.option;
    quote.last = std::max<int64_t>(symbol.last_cents, 1);
    quote.reference = symbol.reference_cents > 0 ? symbol.reference_cents : quote.last;
    quote.open = quote.high = quote.low = quote.last;
    quote.volume = symbol.volume;
    PlaceQuote(quote, symbol.spread_cents);
    spreads_[symbol.symbol] = symbol.spread_cents;
    order_.push_back(symbol.symbol);
    quotes_.emplace(symbol.symbol, std::move(quote));
  }
}

const SymbolQuote* QuoteMarket::Find(std::string_view symbol) const {
  const auto found = quotes_.find(symbol);
  return found == quotes_.end() ? nullptr : &found->second;
}

bool QuoteMarket::IsOption(std::string_view symbol) const {
  const SymbolQuote* quote = Find(symbol);
  return quote && quote->option.has_value();
}

MarketStep QuoteMarket::Step(std::string_view symbol) {
  const auto found = quotes_.find(symbol);
  if (found == quotes_.end()) return {};
  SymbolQuote& quote = found->second;
  const int64_t move = std::uniform_int_distribution<int64_t>(-2, 2)(random_);
  const bool trade = std::uniform_int_distribution<int>(0, 1)(random_) == 0;
  const int64_t before_bid = quote.bid, before_ask = quote.ask;
  const int64_t last = std::max<int64_t>(quote.last + move, 1);
  quote.state = last > quote.last ? 'U' : last < quote.last ? 'D' : 'N';
  quote.last = last;
  PlaceQuote(quote, spreads_[found->first]);
  MarketStep step;
  // Compared after the floors, because a moving last price need not move the quote: at spread 4,
  // going from 2 to 1 leaves 1 and 5 in place.
  step.quote_changed = quote.bid != before_bid || quote.ask != before_ask;
  if (trade) {
    step.traded = true;
    quote.volume += 100;
    quote.high = std::max(quote.high, quote.last);
    quote.low = std::min(quote.low, quote.last);
  }
  return step;
}

bool QuoteMarket::SetQuote(std::string_view symbol, int64_t bid, int64_t ask) {
  const auto found = quotes_.find(symbol);
  if (found == quotes_.end()) return false;
  found->second.bid = bid;
  found->second.ask = ask;
  return true;
}

bool QuoteMarket::SetTrade(std::string_view symbol, int64_t last) {
  const auto found = quotes_.find(symbol);
  if (found == quotes_.end()) return false;
  SymbolQuote& quote = found->second;
  quote.state = last > quote.last ? 'U' : last < quote.last ? 'D' : 'N';
  quote.last = last;
  quote.volume += 100;
  quote.high = std::max(quote.high, last);
  quote.low = std::min(quote.low, last);
  return true;
}

int64_t QuoteMarket::EcnBid(const SymbolQuote& quote, size_t market_index) const {
  // Index 4 gives 4 % 3 = 1, so a bid of 10000 becomes 9999.
  return std::max<int64_t>(quote.bid - static_cast<int64_t>(market_index % 3), 1);
}

int64_t QuoteMarket::EcnAsk(const SymbolQuote& quote, size_t market_index) const {
  return quote.ask + static_cast<int64_t>(market_index % 3);
}

std::vector<std::string> QuoteMarket::ListedSymbols(std::string_view market) const {
  // Any name but NYSE selects the NASD side, so the caller checks the name first.
  const bool nyse = market == "NYSE";
  std::vector<std::string> listed;
  for (const auto& symbol : order_) {
    const SymbolQuote& quote = quotes_.at(symbol);
    if (quote.option) continue;
    const bool on_nyse = quote.listing == 'N' || quote.listing == 'A';
    if (on_nyse == nyse) listed.push_back(symbol);
  }
  return listed;
}

}  // namespace sim
