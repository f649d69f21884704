#pragma once
// The quote server's messages (without their '@') and the reading of the
// correlator login.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/scenario.h"

namespace sim {

// The figures of one symbol's quote, in cents.
struct SymbolQuote {
  std::string symbol;
  std::string description;
  char listing = 'Q';
  std::string margin;  // "v:HVPT:v:HVPS:v:HVPE"
  std::optional<ScenarioOption> option;
  int64_t last = 0, bid = 0, ask = 0;
  int64_t open = 0, high = 0, low = 0, reference = 0;
  int64_t volume = 0;
  char state = 'N';  // 'U' up-tick, 'D' down-tick, 'N' unchanged
};

// "1Rsym|description|margins|state|last|open|high|low|volume|reference|listing|bid|ask|"
std::string Level1Refresh(const SymbolQuote& quote);
// "1Usym|state|bid|ask|"
std::string Level1Update(const SymbolQuote& quote);
// "TUsym|last|"
std::string TradeUpdate(const SymbolQuote& quote);
// "MAsym|bid|ask|"
std::string OptionQuote(const SymbolQuote& quote);
// "MRsym|root|description|put/call|strike|contract|USD|AMER|expiry|0|0|0|0|0|" (13 fields)
std::string OptionInformation(const SymbolQuote& quote);
// "LRmarket|market|...|"
std::string EcnMarketList(const std::vector<std::string>& markets);
// "JUsym|market|B or A|price|size|"
std::string EcnTopOfBook(std::string_view symbol, std::string_view market, char side, int64_t price,
                         int64_t size);
// "SRmarket|count|sym|sym|...|"
std::string SymbolList(std::string_view market, const std::vector<std::string>& symbols);
// "&2market|"
std::string SymbolRequestDone(std::string_view market);
std::string MarketState(bool open);  // "&FMARKET OPEN|" or "&GMARKET CLOSED|"
// "&Esym|SYMBOL NOT FOUND|"
std::string SymbolError(std::string_view symbol, std::string_view text = "SYMBOL NOT FOUND");
std::string TestRequest(std::string_view id);  // "FQid|"
std::string EcnMarketDropped(std::string_view market);  // "&Xmarket"
std::string LoginAccepted(std::string_view login);  // "ORlogin|"
std::string LoginRefused(std::string_view login);   // "OSlogin|INVALID LOGIN OR PASSWORD|"

// "OQKXOManCorr|login|password|client type|version|0"
struct Correlator {
  std::string login;
  std::string password;
  std::string client_type;
  std::string version;
};
std::optional<Correlator> ParseCorrelator(std::string_view message);

// The message with the correlator's password written as "*****".
std::string MaskQuoteMessage(std::string_view message);

// The margin field of a refresh: one value stands for the three firm codes.
std::string MarginField(std::string_view scenario_margin);

}  // namespace sim
