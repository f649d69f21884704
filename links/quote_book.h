#pragma once
// The quote book: one record per advised symbol with its subscription
// count, level-1 quote and last trade, the best bid and ask built from the
// NASD level-1 prices and the ECN top-of-book prices, the margin figures
// and the option details; what every quote message does to it; and the
// queries the order manager asks.
//
// The book is a plain data structure: the quote link guards it with its
// link lock and gives it the messages. What the book has to tell the world
// (log lines, notices, an unadvise to send) goes through QuoteBookEvents.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "links/inline_vector.h"
#include "links/quote_symbol_index.h"
#include "links/quote_text.h"

namespace links {

using PriceText = BoundedText<11>;
using MarketId = BoundedText<11>;

// The latest price each market shows on each side, with its value for the
// ordering of the lists.
struct MarketPrices {
  double bidValue = 0;
  double askValue = 0;
  MarketId market;
  PriceText bid;
  PriceText ask;
  // The side's price stands in the side's list. A market that took its
  // price off a side keeps the text but no longer stands in the list.
  bool bidListed = false;
  bool askListed = false;
};

// Fields 1 to 13 of the option information message. Field 1 is the option
// root, 3 the put/call text, 4 the strike, 5 the contract figure, 8 the
// expiry; the others are kept and not read.
struct OptionTexts {
  static constexpr std::size_t kCount = 13;
  std::array<BoundedText<31>, kCount> field;
};

enum class BookSide { kBid, kAsk };

// Margin figures by firm id.
enum class MarginFirm { kHvpt = 0, kHvps = 1, kHvpe = 2 };
inline constexpr std::size_t kMarginFirms = 3;

struct QuoteRecord {
  // Awaiting response of a record made by RequestOptionInfo.
  static constexpr std::uint32_t kOptionRequestMark = 9999;

  // What the stream touches, laid out so that a level-1 update or a trade
  // reads the record's first two cache lines only: the lists, the trading
  // state and the last trade in the first, the market count and the first
  // market (usually "NASD") in the second. The lists hold the places in
  // `markets` of the markets showing a price on that side: bids from the
  // highest down, asks from the lowest up.
  InlineVector<std::uint8_t, 8> bids;
  InlineVector<std::uint8_t, 8> asks;
  std::int32_t tradingState = 0;  // 1 'D', 2 'U', 3 blank or 'N'
  PriceText lastTrade;
  InlineVector<MarketPrices, 6> markets;  // "NASD" and each ECN seen for the symbol

  char listingCode = 0;
  bool invalid = false;                // the server reported the symbol as not found
  std::int32_t adviseCount = 1;
  std::uint32_t awaitingResponse = 0;  // tick of the advise, 9999, or 0 once answered
  // Kept from the refresh and the option information.
  PriceText referencePrice;
  BoundedText<31> description;
  double margin[kMarginFirms] = {};
  std::unique_ptr<OptionTexts> option;  // from the first option information

  std::string_view BestBid() const { return bids.empty() ? std::string_view() : markets[bids.front()].bid.View(); }
  std::string_view BestAsk() const { return asks.empty() ? std::string_view() : markets[asks.front()].ask.View(); }
  std::string_view OptionText(std::size_t number) const {
    return option ? option->field[number - 1].View() : std::string_view();
  }
};

// Moves a market's price on one side of the record: the old price leaves
// the side's list, the new one goes in at its place (bids from the highest
// down and ahead of equal ones, asks from the lowest up and ahead of equal
// ones). Size 0 takes the market's price off that side; when the market
// shows a price there again, even the same one, it goes back in. A price
// already in the list changes nothing. Prices are cut to 11 characters
// first, so the list and the market's stored text always agree. A market
// id over 11 characters is refused, and so is a new market beyond 255.
void UpdateLevel(QuoteRecord& record, std::string_view market, std::string_view newPrice, std::int64_t size,
                 BookSide side);

// Counters of updates for symbols that are not in the book, one per
// message type. The desk keeps one set for the whole process.
struct UpdateLimitCounters {
  std::atomic<std::int32_t> level1Update{0};  // "1U", rule A
  std::atomic<std::int32_t> tradeUpdate{0};   // "TU", rule A
  std::atomic<std::int32_t> bidAskUpdate{0};  // "MB", rule B
  std::atomic<std::int32_t> tradeUpdateM{0};  // "MD", rule B
  std::atomic<std::int32_t> ecnUpdate{0};     // "JU", rule B

  static UpdateLimitCounters& Process();
};

// What the book reports. Texts are views valid during the call.
class QuoteBookEvents {
 public:
  virtual ~QuoteBookEvents() = default;
  // False when log lines would go nowhere, so they are not even formatted.
  virtual bool LogWanted() const = 0;
  // One session log line of category 'Q'.
  virtual void Log(char level, std::string_view text) = 0;
  // A symbol's quote arrived.
  virtual void SymbolQuoted(std::string_view symbol) = 0;
  // The server reported an error about a symbol.
  virtual void SymbolError(std::string_view symbol, std::string_view text) = 0;
  // The option information of a symbol is complete.
  virtual void OptionInfo(std::string_view symbol, std::string_view root) = 0;
  // The server goes on updating a symbol the book gave up: unadvise it
  // again (level 1 and trades).
  virtual void StopUpdates(std::string_view symbol) = 0;
};

class QuoteBook {
 public:
  // The update-limit counters default to the process's own.
  explicit QuoteBook(QuoteBookEvents& events, UpdateLimitCounters& counters = UpdateLimitCounters::Process());
  QuoteBook(const QuoteBook&) = delete;
  QuoteBook& operator=(const QuoteBook&) = delete;

  // ---- subscriptions ----
  struct Subscription {
    std::int32_t count = 0;  // the advise count after this advise
    bool answered = false;   // the symbol's response had already come
  };
  // Makes the record (count 1, awaiting since tick) or adds one to its count.
  Subscription AddSubscription(std::string_view symbol, std::uint32_t tick);
  // -1 when the symbol is not in the book; otherwise the count left, the
  // record removed when that is 0.
  std::int32_t RemoveSubscription(std::string_view symbol);
  // Makes the record of an option asked for by hand (count 1, awaiting
  // 9999) when the symbol is not in the book yet.
  void AddOptionRecord(std::string_view symbol);
  // Drops every record.
  void Clear();

  // ---- messages; `rest` is the text after the two type characters ----
  void OnLevel1Refresh(std::string_view rest);      // "1R"
  void OnLevel1Update(std::string_view rest);       // "1U"
  void OnTradeUpdate(std::string_view rest);        // "TU"
  void OnBidAskUpdate(std::string_view rest);       // "MB"
  void OnTradeUpdateM(std::string_view rest);       // "MD"
  void OnOptionQuote(std::string_view rest);        // "MA"
  void OnOptionInformation(std::string_view rest);  // "MR"
  void OnEcnTopOfBook(std::string_view rest);       // "JU"
  void OnEcnMarketDropped(std::string_view market);  // "&X"
  void OnSymbolError(std::string_view rest);        // "&E"

  // ---- queries (copies; the quiet answer when the symbol is not in the book) ----
  bool IsKnown(std::string_view symbol) const { return Find(symbol) != nullptr; }
  std::string AskText(std::string_view symbol) const;
  std::string BidText(std::string_view symbol) const;
  std::string LastTrade(std::string_view symbol) const;
  std::string Description(std::string_view symbol) const;
  int TradingState(std::string_view symbol) const;
  char ListingCode(std::string_view symbol) const;
  bool IsValid(std::string_view symbol) const;
  // 25.0 for a firm id other than "HVPT", "HVPS" and "HVPE".
  double MarginFigure(std::string_view symbol, std::string_view firmId) const;
  int ContractFigure(std::string_view symbol) const;
  std::string StrikeText(std::string_view symbol) const;
  double StrikeValue(std::string_view symbol) const;
  std::string ExpiryText(std::string_view symbol) const;
  char PutCall(std::string_view symbol) const;
  std::string OptionRoot(std::string_view symbol) const;
  std::string ReferencePrice(std::string_view symbol) const;

  const QuoteRecord* Find(std::string_view symbol) const;
  std::size_t Size() const { return records_.size(); }

  // Starts loading what the messages will touch (their records), so that
  // the misses of a batch overlap instead of following one another. Changes
  // nothing.
  void Prefetch(std::span<const std::string_view> messages) const;

  struct NotInBookRule;

 private:
  QuoteRecord* FindRecord(std::string_view symbol);
  // The record a message is about: its symbol is read from fields. Null
  // when the symbol has no '|' or is not in the book; then the message is
  // counted by the rule, or without one logged as a late response.
  QuoteRecord* RecordOf(FieldReader& fields, std::string_view& symbol, const NotInBookRule* rule);
  bool UpdateNasdPrices(QuoteRecord& record, FieldReader& fields, std::int64_t size, bool zeroLeavesSide);
  void StoreLastTrade(std::string_view rest, const NotInBookRule& rule);
  void LogText(char level, std::string_view text);
  void LogFormatted(char level, const char* format, ...) __attribute__((format(printf, 3, 4)));

  QuoteBookEvents& events_;
  UpdateLimitCounters& counters_;
  // Ordered by symbol as byte strings; owns the records. The index finds
  // them on the hot path.
  std::map<std::string, QuoteRecord, std::less<>> records_;
  SymbolIndex<QuoteRecord> index_;
  QuoteRecord* Insert(std::string_view symbol);
};

}  // namespace links
