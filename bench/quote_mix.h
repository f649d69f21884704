#pragma once
// The recorded quote mix the stream benchmarks replay: 60% level-1 updates
// "1U", 20% trades "TU", 15% ECN top of book "JU" and 5% refreshes "1R",
// each for a random advised symbol walking its price from 50.00.
//
// The mix is kept as events (which symbol, which prices) and written out
// as the quote server's bytes; another wire format can be written from the
// same events, so a peer parses the same updates.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace quote_mix {

inline constexpr int kSymbols = 5000;
inline constexpr int kRecordedMessages = 400000;

// Symbols of one to five letters, as the listed markets have them.
inline std::string SymbolName(int i) {
  std::string name;
  int n = i + 26;
  while (n > 0 && name.size() < 5) {
    name.insert(name.begin(), static_cast<char>('A' + n % 26));
    n /= 26;
  }
  return name;
}

inline std::string Price(long cents) {
  char text[24];
  std::snprintf(text, sizeof text, "%ld.%02ld", cents / 100, cents % 100);
  return text;
}

inline constexpr const char* kEcnMarkets[] = {"ISLD", "ARCA", "BATS", "EDGX"};

enum class Kind { kLevel1Update, kTrade, kEcnTopOfBook, kLevel1Refresh };

// One recorded message. Prices in cents.
struct Event {
  Kind kind = Kind::kLevel1Update;
  std::uint32_t symbol = 0;  // index into RecordedStream::symbols
  long bid = 0;              // "1U", "1R"
  long ask = 0;              // "1U", "1R"
  long last = 0;             // "TU", "1R"
  // "JU": the market, its side ('B' or 'A'), price and size.
  std::uint8_t ecn = 0;
  char ecnSide = 'B';
  long ecnPrice = 0;
  long ecnSize = 0;
};

struct RecordedStream {
  std::vector<std::string> symbols;
  std::vector<Event> events;
  std::string bytes;  // the events as the quote server sends them
  std::size_t messages = 0;
};

inline std::vector<Event> RecordEvents(int symbols) {
  std::vector<Event> events;
  events.reserve(kRecordedMessages);
  std::vector<long> last(static_cast<std::size_t>(symbols), 5000);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pick(0, symbols - 1), kind(0, 99), step(-2, 2), ecn(0, 3);
  for (int m = 0; m < kRecordedMessages; ++m) {
    Event event;
    event.symbol = static_cast<std::uint32_t>(pick(random));
    long& price = last[event.symbol];
    price = std::max(100L, price + step(random));
    const int k = kind(random);
    if (k < 60) {
      event.kind = Kind::kLevel1Update;
      event.bid = price - 1;
      event.ask = price + 1;
    } else if (k < 80) {
      event.kind = Kind::kTrade;
      event.last = price;
    } else if (k < 95) {
      const int e = ecn(random);
      event.kind = Kind::kEcnTopOfBook;
      event.ecn = static_cast<std::uint8_t>(e);
      event.ecnSide = e % 2 ? 'A' : 'B';
      event.ecnPrice = price + (e % 2 ? 2 : -2);
      event.ecnSize = 100L * (e + 1);
    } else {
      event.kind = Kind::kLevel1Refresh;
      event.last = price;
      event.bid = price - 1;
      event.ask = price + 1;
    }
    events.push_back(event);
  }
  return events;
}

// One event as the quote server writes it, with its '@'.
inline void AppendQuoteServerMessage(std::string& out, const Event& event, const std::string& symbol) {
  switch (event.kind) {
    case Kind::kLevel1Update:
      out += "1U" + symbol + "|U|" + Price(event.bid) + "|" + Price(event.ask) + "|@";
      break;
    case Kind::kTrade:
      out += "TU" + symbol + "|" + Price(event.last) + "|@";
      break;
    case Kind::kEcnTopOfBook:
      out += "JU" + symbol + "|" + kEcnMarkets[event.ecn] + "|" + event.ecnSide + "|" + Price(event.ecnPrice) +
             "|" + std::to_string(event.ecnSize) + "|@";
      break;
    case Kind::kLevel1Refresh:
      out += "1R" + symbol + "|DESCRIPTION OF " + symbol + "|30:HVPT:30:HVPS:30:HVPE|U|" + Price(event.last) +
             "|o|h|l|1000|" + Price(event.last) + "|Q|" + Price(event.bid) + "|" + Price(event.ask) + "|@";
      break;
  }
}

inline RecordedStream Record(int symbols) {
  RecordedStream s;
  for (int i = 0; i < symbols; ++i) s.symbols.push_back(SymbolName(i));
  s.events = RecordEvents(symbols);
  for (const Event& event : s.events) AppendQuoteServerMessage(s.bytes, event, s.symbols[event.symbol]);
  s.messages = s.events.size();
  return s;
}

// Recorded once per symbol count for the whole run.
inline const RecordedStream& Stream(int symbols = kSymbols) {
  static std::map<int, RecordedStream> recorded;
  auto found = recorded.find(symbols);
  if (found == recorded.end()) found = recorded.emplace(symbols, Record(symbols)).first;
  return found->second;
}

}  // namespace quote_mix
