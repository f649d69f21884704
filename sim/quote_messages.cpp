/*
 * Builds the text of the server's outgoing messages and reads the one login message it has to take
 * apart. Builders for a symbol go through Message, which writes type and symbol together and ends
 * each field with a bar; the others assemble their text directly. The functions keep no state and
 * return strings of their own, so callers can build under a lock and send later.
 */
#include "sim/quote_messages.h"

#include "sim/sim_socket_frame.h"

namespace sim {

namespace {

constexpr std::string_view kCorrelatorPrefix = "OQKXOManCorr|";

// Joins the type, the symbol and the fields, each field ended by '|'.
std::string Message(std::string_view type, std::string_view symbol,
                    std::initializer_list<std::string_view> fields) {
  std::string out(type);
  out += symbol;
  out += '|';
  // An empty field still gets its bar, so later fields keep their position.
  for (const auto field : fields) {
    out += field;
    out += '|';
  }
  return out;
}

}  // namespace

std::string MarginField(std::string_view scenario_margin) {
  // A colon marks a margin already written out per code, which is passed on unchanged; a single
  // value such as 50 becomes 50:HVPT:50:HVPS:50:HVPE.
  if (scenario_margin.find(':') != std::string_view::npos) return std::string(scenario_margin);
  const std::string value(scenario_margin);
  return value + ":HVPT:" + value + ":HVPS:" + value + ":HVPE";
}

std::string Level1Refresh(const SymbolQuote& q) {
  // These strings and the to_string temporaries live until Message has returned, which matters
  // because the field list holds only views of them.
  const std::string state(1, q.state), listing(1, q.listing);
  return Message("1R", q.symbol,
                 {q.description, q.margin, state, FormatCents(q.last), FormatCents(q.open),
                  FormatCents(q.high), FormatCents(q.low), std::to_string(q.volume),
                  FormatCents(q.reference), listing, FormatCents(q.bid), FormatCents(q.ask)});
}

std::string Level1Update(const SymbolQuote& q) {
  const std::string state(1, q.state);
  return Message("1U", q.symbol, {state, FormatCents(q.bid), FormatCents(q.ask)});
}

std::string TradeUpdate(const SymbolQuote& q) { return Message("TU", q.symbol, {FormatCents(q.last)}); }

std::string OptionQuote(const SymbolQuote& q) {
  return Message("MA", q.symbol, {FormatCents(q.bid), FormatCents(q.ask)});
}

std::string OptionInformation(const SymbolQuote& q) {
  // A symbol without option data would get empty option fields, not an error; HandleOptionInfo
  // checks for the option beforehand.
  const ScenarioOption option = q.option.value_or(ScenarioOption{});
  return Message("MR", q.symbol,
                 {option.root, q.description, option.put_call, option.strike, option.contract, "USD",
                  "AMER", option.expiry, "0", "0", "0", "0", "0"});
}

std::string EcnMarketList(const std::vector<std::string>& markets) {
  std::string out = "LR";
  for (const auto& market : markets) {
    out += market;
    out += '|';
  }
  return out;
}

std::string EcnTopOfBook(std::string_view symbol, std::string_view market, char side, int64_t price,
                         int64_t size) {
  const std::string side_text(1, side);
  return Message("JU", symbol, {market, side_text, FormatCents(price), std::to_string(size)});
}

std::string SymbolList(std::string_view market, const std::vector<std::string>& symbols) {
  std::string out = "SR";
  out += market;
  out += '|';
  out += std::to_string(symbols.size());
  out += '|';
  for (const auto& symbol : symbols) {
    out += symbol;
    out += '|';
  }
  return out;
}

std::string SymbolRequestDone(std::string_view market) { return "&2" + std::string(market) + "|"; }

std::string MarketState(bool open) { return open ? "&FMARKET OPEN|" : "&GMARKET CLOSED|"; }

std::string SymbolError(std::string_view symbol, std::string_view text) {
  return Message("&E", symbol, {text});
}

std::string TestRequest(std::string_view id) { return "FQ" + std::string(id) + "|"; }

std::string EcnMarketDropped(std::string_view market) { return "&X" + std::string(market); }

std::string LoginAccepted(std::string_view login) { return "OR" + std::string(login) + "|"; }

std::string LoginRefused(std::string_view login) {
  return "OS" + std::string(login) + "|INVALID LOGIN OR PASSWORD|";
}

std::optional<Correlator> ParseCorrelator(std::string_view message) {
  if (!message.starts_with(kCorrelatorPrefix)) return std::nullopt;
  const auto fields = SplitFields(message.substr(kCorrelatorPrefix.size()));
  // The text after the prefix starts at the login, so four fields reach the version; anything
  // after them, such as the closing 0, is ignored.
  if (fields.size() < 4) return std::nullopt;
  return Correlator{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]),
                    std::string(fields[3])};
}

std::string MaskQuoteMessage(std::string_view message) {
  if (!message.starts_with(kCorrelatorPrefix)) return std::string(message);
  // Counted over the whole message, where field 0 is the prefix word and field 1 the login;
  // ParseCorrelator has cut the prefix off and finds the password at index 1.
  return MaskField(message, 2);
}

}  // namespace sim
