/*
 * Applies quote server messages to per-symbol records and answers queries from them. A quote,
 * trade or option message gives its symbol first; RecordOf finds the record, and the fields are
 * stored in wire order. Price changes go through UpdateLevel, which keeps one sorted list of
 * market places per side. The map owns the records and the index points into it, so both must
 * change together. A symbol must be added before its quotes can be stored; quotes for other
 * symbols are logged or counted, and some counts end in a request to stop the updates.
 */
#include "links/quote_book.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace links {

namespace {

constexpr std::string_view kNasdMarket = "NASD";
// The fixed sizes of the NASD level-1 prices; they only matter for not being 0.
constexpr std::int64_t kRefreshSize = 6969;  // "1R" and "MA"
constexpr std::int64_t kUpdateSize = 6868;   // "1U" and "MB"
// Counted after the symbol: 1 description, 2 margin figures, 3 trading state, 4 last trade, then 9
// reference price, 10 listing code, 11 bid and 12 ask.
constexpr std::size_t kIgnoredRefreshFields = 4;  // fields 5 to 8
// MarginFigure answers this for a symbol without a record and for a firm code that MarginFirmOf
// does not know.
constexpr double kOtherFirmMargin = 25.0;

// ---------------------------------------------------------------------------
// Price lists.

constexpr std::size_t kMostMarkets = 0xFF;
using PriceList = InlineVector<std::uint8_t, 8>;

// An absent market gives markets.size(), which is also the place a push_back would give it;
// UpdateLevel relies on both meanings.
std::size_t FindMarket(const QuoteRecord& record, const MarketId& market) {
  for (std::size_t i = 0; i < record.markets.size(); ++i) {
    if (record.markets[i].market == market) return i;
  }
  return record.markets.size();
}

// Stops at the first hit because a market stands at most once in a list; the listed flags in
// UpdateLevel keep it so. A market that is not in the list changes nothing.
void RemoveMarketFromList(PriceList& list, std::size_t market) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == market) {
      list.erase(i);
      return;
    }
  }
}

// Bids run from the highest price down, asks from the lowest up; a new
// price goes ahead of equal ones.
void InsertInOrder(QuoteRecord& record, PriceList& list, std::size_t market, BookSide side) {
  const bool bidSide = side == BookSide::kBid;
  // The value comes from the record, so the caller must store the new bidValue or askValue before
  // inserting.
  const double value = bidSide ? record.markets[market].bidValue : record.markets[market].askValue;
  std::size_t place = 0;
  for (; place < list.size(); ++place) {
    const MarketPrices& other = record.markets[list[place]];
    // With bids 10.05, 10.03, 10.01 and a new 10.03, the search passes 10.05 and stops at the old
    // 10.03, so the new price takes place 1 and the equal one moves to 2.
    if (bidSide ? other.bidValue <= value : other.askValue >= value) break;
  }
  list.insert(place, static_cast<std::uint8_t>(market));
}

// The lists refer to markets by place: those after a removed one move up.
void ForgetMarketPlace(PriceList& list, std::size_t removed) {
  // With place 2 removed, a list of 4, 1, 3 becomes 3, 1, 2: the same markets in the same price
  // order. The removed place itself must already be out of the list.
  for (std::uint8_t& market : list) {
    if (market > removed) --market;
  }
}

// ---------------------------------------------------------------------------
// Field readings of the refresh.

void ReadTradingState(QuoteRecord& record, std::string_view field) {
  // An empty field or an unknown letter keeps the state stored before. A single blank is a value
  // of its own and reads like 'N', so the field must not be trimmed before it gets here.
  if (field.empty()) return;
  switch (field.front()) {
    case 'D': record.tradingState = 1; break;
    case 'U': record.tradingState = 2; break;
    case ' ':
    case 'N': record.tradingState = 3; break;
    default: break;
  }
}

// Folds several letters into one code: 'U' and 'u' become 'O', and 'S' becomes 'Q'. An empty field
// keeps the earlier code.
void ReadListingCode(QuoteRecord& record, std::string_view field) {
  if (field.empty()) return;
  switch (const char letter = field.front()) {
    case 'O':
    case 'U':
    case 'u': record.listingCode = 'O'; break;
    case 'Q':
    case 'S': record.listingCode = 'Q'; break;
    default: record.listingCode = letter; break;  // 'N' and any other letter as received
  }
}

// The match is exact, including case. On false, firm is left unwritten, so callers must test the
// result before they use it.
bool MarginFirmOf(std::string_view firmId, MarginFirm& firm) {
  if (firmId == "HVPT") {
    firm = MarginFirm::kHvpt;
  } else if (firmId == "HVPS") {
    firm = MarginFirm::kHvps;
  } else if (firmId == "HVPE") {
    firm = MarginFirm::kHvpe;
  } else {
    return false;
  }
  return true;
}

// "value:firm:value:firm...": read only when the parts pair up.
void ReadMarginFigures(QuoteRecord& record, std::string_view field) {
  // Three colons make four parts, so "30:HVPT:40:HVPS" gives two pairs: 30 for HVPT, then 40 for
  // HVPS. An odd number of parts, as in "30:HVPT:40", drops the whole field.
  const auto parts = static_cast<std::size_t>(std::count(field.begin(), field.end(), ':')) + 1;
  if (parts < 2 || parts % 2 != 0) return;
  while (!field.empty()) {
    const std::size_t colon = field.find(':');
    const std::string_view value = field.substr(0, colon);
    // The even part count guarantees that a colon follows each value, so colon is never npos here.
    field.remove_prefix(colon + 1);
    const std::size_t next = field.find(':');
    const std::string_view code = field.substr(0, next);
    field = next == std::string_view::npos ? std::string_view() : field.substr(next + 1);
    MarginFirm firm;
    // A pair with an unknown firm code is skipped, and firms the field does not mention keep their
    // earlier figures.
    if (MarginFirmOf(code, firm)) record.margin[static_cast<std::size_t>(firm)] = ReadDecimal(value);
  }
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has. Only
  // the letters a to z are folded, whatever the locale.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
           return upper(x) == upper(y);
         });
}

// ---------------------------------------------------------------------------
// Update limits for symbols that are not in the book.

enum class LimitStep { kQuiet, kStillUpdating, kMaxHit };

// Rule A: counts to 100; the 100th reports the maximum and starts again.
LimitStep CountRuleA(std::atomic<std::int32_t>& counter) {
  // The stored value stays between 0 and 99: at 99 the next call computes 100, stores 0 and
  // reports the maximum, so the cycle repeats every 100 messages.
  std::int32_t now = counter.load(std::memory_order_relaxed);
  if (now < 100) ++now;
  if (now < 100) {
    counter.store(now, std::memory_order_relaxed);
    return LimitStep::kStillUpdating;
  }
  counter.store(0, std::memory_order_relaxed);
  return LimitStep::kMaxHit;
}

// Rule B: counts to 102 and stays there; 1 to 100 are reported, then the
// 101st as the maximum, then nothing.
LimitStep CountRuleB(std::atomic<std::int32_t>& counter) {
  // Stopping at 102 keeps the counter from overflowing and makes the quiet state permanent for as
  // long as nothing else resets the counter.
  std::int32_t now = counter.load(std::memory_order_relaxed);
  if (now < 102) counter.store(++now, std::memory_order_relaxed);
  if (now <= 100) return LimitStep::kStillUpdating;
  return now == 101 ? LimitStep::kMaxHit : LimitStep::kQuiet;
}

// The "%.*s" format takes its precision as an int, so the size is capped at 1048576 before the
// cast; that is far more than a log line holds.
int Length(std::string_view text) { return static_cast<int>(std::min<std::size_t>(text.size(), 1u << 20)); }

}  // namespace

// ---------------------------------------------------------------------------

void UpdateLevel(QuoteRecord& record, std::string_view market, std::string_view newPriceText, std::int64_t size,
                 BookSide side) {
  // A name beyond the capacity is ignored rather than cut, since a cut name could match another
  // market.
  if (market.size() > MarketId::kCapacity) return;
  const MarketId id(market);
  const PriceText newPrice(newPriceText);
  std::size_t place = FindMarket(record, id);
  if (place == record.markets.size()) {
    // Size 0 removes a price, so an unknown market with size 0 needs no entry. The lists hold
    // places in one byte: places 0 to 254 are used, and a further market is ignored once 255 are
    // held.
    if (size == 0 || place == kMostMarkets) return;
    MarketPrices fresh;
    fresh.market = id;
    record.markets.push_back(fresh);
  }
  const bool bidSide = side == BookSide::kBid;
  // Taken only after the possible push_back, which can move the elements to the heap and would
  // leave an earlier reference dangling.
  MarketPrices& prices = record.markets[place];
  PriceText& stored = bidSide ? prices.bid : prices.ask;
  bool& listed = bidSide ? prices.bidListed : prices.askListed;
  PriceList& list = bidSide ? record.bids : record.asks;

  // A price that already stands in the list is unchanged. So is an empty
  // price on a side that shows nothing: it never enters the list.
  if (size != 0 && stored == newPrice && (listed || newPrice.Empty())) return;
  // A changed price is taken out and inserted again instead of being edited in place, since its
  // position depends on its value and on going ahead of equal prices.
  if (listed) {
    RemoveMarketFromList(list, place);
    listed = false;
  }
  // The old price text stays stored although it is no longer listed. If the same price comes back
  // with a size, the listed flag, not the text, lets it enter the list again.
  if (size == 0) return;  // the market's price left this side
  stored = newPrice;
  (bidSide ? prices.bidValue : prices.askValue) = ReadDecimal(stored.View());
  // Must follow the update of the numeric value, by which the list is sorted.
  InsertInOrder(record, list, place, side);
  listed = true;
}

UpdateLimitCounters& UpdateLimitCounters::Process() {
  // One set of counters for the whole process, made on first use, so books that are given it count
  // towards the same limits.
  static UpdateLimitCounters counters;
  return counters;
}

QuoteBook::QuoteBook(QuoteBookEvents& events, UpdateLimitCounters& counters)
    : events_(events), counters_(counters) {}

const QuoteRecord* QuoteBook::Find(std::string_view symbol) const { return index_.Find(symbol); }

QuoteRecord* QuoteBook::FindRecord(std::string_view symbol) { return index_.Find(symbol); }

// Works in two passes so that the index slots of all messages are already on their way before the
// first one is read. It is only a hint: messages beyond the first 32 are still handled, just
// without a head start.
void QuoteBook::Prefetch(std::span<const std::string_view> messages) const {
  constexpr std::size_t kMost = 32;
  std::uint64_t hashes[kMost];
  const std::size_t count = std::min(messages.size(), kMost);
  for (std::size_t i = 0; i < count; ++i) {
    // The symbol: after the two type characters, up to its '|'.
    const std::string_view rest = messages[i].substr(std::min<std::size_t>(2, messages[i].size()));
    // Must hash exactly the text that the lookup will use. Without a '|' the whole rest counts as
    // the symbol, and a message shorter than two characters gives an empty one.
    hashes[i] = SymbolIndex<QuoteRecord>::Hash(rest.substr(0, rest.find('|')));
    index_.PrefetchSlot(hashes[i]);
  }
  for (std::size_t i = 0; i < count; ++i) {
    // A wrong guess does no harm, because a prefetch only loads cache lines and does not change
    // what is read later.
    if (const QuoteRecord* record = index_.ProbableRecord(hashes[i])) {
      // The symbol's text lies in the map node just before the record; the
      // stream reads the record's first two lines, a refresh the third.
      const auto at = reinterpret_cast<std::uintptr_t>(record);
      for (const std::uintptr_t line : {at - 64, at, at + 64, at + 128}) {
        __builtin_prefetch(reinterpret_cast<const void*>(line));
      }
    }
  }
}

QuoteRecord* QuoteBook::Insert(std::string_view symbol) {
  // An existing symbol keeps its record and its index entry; emplace then hands back the old
  // entry. The index holds the record's address, which therefore has to stay put while other
  // symbols come and go.
  const auto [entry, inserted] = records_.emplace(std::string(symbol), QuoteRecord{});
  if (inserted) index_.Insert(entry->first, &entry->second);
  return &entry->second;
}

void QuoteBook::Clear() {
  // The index goes first, so it never points at records that are already destroyed.
  index_.Clear();
  records_.clear();
}

// ---------------------------------------------------------------------------
// Subscriptions.

QuoteBook::Subscription QuoteBook::AddSubscription(std::string_view symbol, std::uint32_t tick) {
  // A known symbol only gets a higher count. The second value returned tells whether the server
  // has answered already; a "not found" answer counts too, so IsValid has to be asked separately.
  if (QuoteRecord* record = FindRecord(symbol)) {
    ++record->adviseCount;
    return {record->adviseCount, record->awaitingResponse == 0};
  }
  QuoteRecord* record = Insert(symbol);
  // A tick of 0 would read as "answered"; the next millisecond stands in.
  record->awaitingResponse = tick != 0 ? tick : 1;
  return {record->adviseCount, false};
}

// Gives -1 for an unknown symbol, otherwise the subscriptions left. With a count of 2, the first
// call returns 1 and keeps the record; the second returns 0 and deletes it with all its prices.
std::int32_t QuoteBook::RemoveSubscription(std::string_view symbol) {
  const auto found = records_.find(symbol);
  if (found == records_.end()) return -1;
  const std::int32_t left = --found->second.adviseCount;
  if (left > 0) return left;
  // The index entry must go before the map entry, since found->first is the key text inside the
  // node that the next line destroys.
  index_.Erase(found->first);
  records_.erase(found);
  return 0;
}

void QuoteBook::AddOptionRecord(std::string_view symbol) {
  // A record that exists, subscribed or not, is left as it is, so its prices and its waiting state
  // survive.
  if (FindRecord(symbol) != nullptr) return;
  Insert(symbol)->awaitingResponse = QuoteRecord::kOptionRequestMark;
}

// ---------------------------------------------------------------------------
// Messages. Each is the symbol and its fields, each ended by '|'; reading
// stops at the first missing '|' and what was stored before stays.

// What a message for a symbol that is not in the book does: counted by
// rule A (every 100th unadvises again) or rule B (logged up to the 101st,
// then quiet); without a rule it is logged as a late response.
struct QuoteBook::NotInBookRule {
  // A pointer to member, so that the rules can be compile-time constants while the counters belong
  // to whichever set the book was given.
  std::atomic<std::int32_t> UpdateLimitCounters::*counter;
  bool ruleA;
  bool namesMarket;           // the first text names the market after the symbol
  const char* stillUpdating;  // follows the symbol (and the market)
  const char* maxHit;
};

namespace {

using Rule = QuoteBook::NotInBookRule;
// Each rule has its own counter, and that counter is shared by all symbols: 60 late messages for
// one symbol and 40 for another reach the limit of 100 together.
constexpr Rule kLevel1UpdateRule{&UpdateLimitCounters::level1Update, true, false, " Quotes Stopped, Still Updating.",
                                 "PQU Still Updating Max Hit - Re-unsubcribing..."};
constexpr Rule kTradeUpdateRule{&UpdateLimitCounters::tradeUpdate, true, false,
                                " Quotes Stopped, Still Updating Trades.",
                                "PTU Still Updating Max Hit - Re-unsubcribing..."};
constexpr Rule kBidAskUpdateRule{&UpdateLimitCounters::bidAskUpdate, false, false, " Quotes Stopped, Still Updating.",
                                 "PQU Still Updating Max Hit"};
constexpr Rule kTradeUpdateMRule{&UpdateLimitCounters::tradeUpdateM, false, false,
                                 " Quotes Stopped, Still Updating Trades.", "PTU Still Updating Max Hit"};
constexpr Rule kEcnUpdateRule{&UpdateLimitCounters::ecnUpdate, false, true, " Quotes(ECNTOB) Stopped, Still Updating.",
                              "ECN Still Updating Max Hit"};

}  // namespace

// Returns null both when the symbol field is incomplete and when the book lacks the symbol; only
// the second case is logged or counted. On success the reader stands at the first field after the
// symbol.
QuoteRecord* QuoteBook::RecordOf(FieldReader& fields, std::string_view& symbol, const NotInBookRule* rule) {
  if (!fields.Next(symbol)) return nullptr;
  if (QuoteRecord* record = FindRecord(symbol)) return record;
  if (rule == nullptr) {
    LogFormatted('W', "%.*s Quotes Stopped, Got Response. Timing.", Length(symbol), symbol.data());
    return nullptr;
  }
  std::atomic<std::int32_t>& counter = counters_.*(rule->counter);
  // The count advances even when no log is wanted, because reaching the limit also decides whether
  // StopUpdates is called.
  switch (rule->ruleA ? CountRuleA(counter) : CountRuleB(counter)) {
    case LimitStep::kStillUpdating:
      if (rule->namesMarket) {
        // Peeks at up to four characters without taking the field from the reader.
        const std::string_view market = fields.Rest().substr(0, 4);
        LogFormatted('W', "%.*s %.*s%s", Length(symbol), symbol.data(), Length(market), market.data(),
                     rule->stillUpdating);
      } else {
        LogFormatted('W', "%.*s%s", Length(symbol), symbol.data(), rule->stillUpdating);
      }
      break;
    case LimitStep::kMaxHit:
      LogText('J', rule->maxHit);
      // Names only the symbol whose message hit the limit. Other symbols that added to the count
      // wait until a later hundredth message is theirs.
      if (rule->ruleA) events_.StopUpdates(symbol);
      break;
    case LimitStep::kQuiet: break;
  }
  return nullptr;
}

// The NASD bid and then ask. A refresh or an option quote leaves a side
// alone whose price is exactly "0"; an update takes "0" as a price.
bool QuoteBook::UpdateNasdPrices(QuoteRecord& record, FieldReader& fields, std::int64_t size, bool zeroLeavesSide) {
  std::string_view price;
  for (const BookSide side : {BookSide::kBid, BookSide::kAsk}) {
    if (!fields.Next(price)) return false;
    // The bid is applied before the ask is read, so a message cut off after the bid still changes
    // the bid. The comparison is by text: "0.00" is not left out.
    if (!(zeroLeavesSide && price == "0")) UpdateLevel(record, kNasdMarket, price, size, side);
  }
  return true;
}

void QuoteBook::StoreLastTrade(std::string_view rest, const NotInBookRule& rule) {
  FieldReader fields(rest);
  std::string_view symbol, price;
  QuoteRecord* record = RecordOf(fields, symbol, &rule);
  // Without a complete price field the earlier last trade stays.
  if (record != nullptr && fields.Next(price)) record->lastTrade.Assign(price);
}

void QuoteBook::OnLevel1Refresh(std::string_view rest) {
  FieldReader fields(rest);
  std::string_view symbol;
  QuoteRecord* record = RecordOf(fields, symbol, nullptr);
  if (record == nullptr) return;
  // Cleared before the other fields are read, so even a truncated refresh counts as the server's
  // answer.
  record->awaitingResponse = 0;
  std::string_view field;
  if (!fields.Next(field)) return;
  record->description.Assign(field);
  if (!fields.Next(field)) return;
  ReadMarginFigures(*record, field);
  if (!fields.Next(field)) return;
  ReadTradingState(*record, field);
  if (!fields.Next(field)) return;
  record->lastTrade.Assign(field);
  for (std::size_t i = 0; i < kIgnoredRefreshFields; ++i) {
    if (!fields.Next(field)) return;
  }
  if (!fields.Next(field)) return;
  record->referencePrice.Assign(field);
  if (!fields.Next(field)) return;
  ReadListingCode(*record, field);
  // SymbolQuoted is sent only after a complete message, when both sides are already in the book. A
  // side left alone because of "0" still counts as read.
  if (UpdateNasdPrices(*record, fields, kRefreshSize, true)) events_.SymbolQuoted(symbol);
}

void QuoteBook::OnLevel1Update(std::string_view rest) {
  FieldReader fields(rest);
  std::string_view symbol, state;
  QuoteRecord* record = RecordOf(fields, symbol, &kLevel1UpdateRule);
  // Unlike a refresh, an update does not clear awaitingResponse, so it does not count as the
  // answer to a subscription.
  if (record == nullptr || !fields.Next(state)) return;
  ReadTradingState(*record, state);
  UpdateNasdPrices(*record, fields, kUpdateSize, false);
}

void QuoteBook::OnTradeUpdate(std::string_view rest) { StoreLastTrade(rest, kTradeUpdateRule); }

void QuoteBook::OnBidAskUpdate(std::string_view rest) {
  FieldReader fields(rest);
  std::string_view symbol;
  QuoteRecord* record = RecordOf(fields, symbol, &kBidAskUpdateRule);
  if (record != nullptr) UpdateNasdPrices(*record, fields, kUpdateSize, false);
}

void QuoteBook::OnTradeUpdateM(std::string_view rest) { StoreLastTrade(rest, kTradeUpdateMRule); }

void QuoteBook::OnOptionQuote(std::string_view rest) {
  FieldReader fields(rest);
  std::string_view symbol;
  QuoteRecord* record = RecordOf(fields, symbol, nullptr);
  if (record == nullptr) return;
  record->awaitingResponse = 0;
  if (!UpdateNasdPrices(*record, fields, kRefreshSize, true)) return;
  // Set only when both prices were complete; until then the record keeps its earlier listing code.
  record->listingCode = 'C';
  events_.SymbolQuoted(symbol);
}

// An empty field between two '|' reads as one blank.
void QuoteBook::OnOptionInformation(std::string_view rest) {
  FieldReader fields(rest);
  std::string_view symbol;
  QuoteRecord* record = RecordOf(fields, symbol, nullptr);
  if (record == nullptr) return;
  std::string_view field;
  std::size_t stored = 0;
  while (stored < OptionTexts::kCount && fields.Next(field)) {
    // The texts are allocated when the first field arrives, so records without option information
    // do not carry them.
    if (!record->option) record->option = std::make_unique<OptionTexts>();
    record->option->field[stored++].Assign(field.empty() ? std::string_view(" ") : field);
  }
  // A short message overwrites the leading texts, keeps the older ones behind them and raises no
  // event.
  if (stored == OptionTexts::kCount) events_.OptionInfo(symbol, record->OptionText(1));
}

void QuoteBook::OnEcnTopOfBook(std::string_view rest) {
  FieldReader fields(rest);
  std::string_view symbol, market, sideLetter, price, size;
  QuoteRecord* record = RecordOf(fields, symbol, &kEcnUpdateRule);
  // All four fields must be complete before anything changes, so a cut message cannot move a
  // price.
  if (record == nullptr || !fields.Next(market) || !fields.Next(sideLetter) || !fields.Next(price) ||
      !fields.Next(size)) {
    return;
  }
  // Any side other than one starting with 'B', an empty one included, is taken as the ask. Size 0
  // then removes the market's price from that side.
  const BookSide side = !sideLetter.empty() && sideLetter.front() == 'B' ? BookSide::kBid : BookSide::kAsk;
  UpdateLevel(*record, market, price, ReadWholeNumber(size), side);
}

void QuoteBook::OnEcnMarketDropped(std::string_view market) {
  LogFormatted('W', "ECN Drop = %.*s", Length(market), market.data());
  if (market.size() > MarketId::kCapacity) return;
  const MarketId id(market);
  // Visits every record in the book, so the cost grows with the number of symbols.
  for (auto& [symbol, record] : records_) {
    const std::size_t place = FindMarket(record, id);
    if (place == record.markets.size()) continue;
    // Both removals must come before the renumbering. With place 2 dropped, a list of 3, 2 would
    // otherwise become 2, 2, and the wrong entry could be taken out.
    RemoveMarketFromList(record.bids, place);
    RemoveMarketFromList(record.asks, place);
    record.markets.erase(place);
    ForgetMarketPlace(record.bids, place);
    ForgetMarketPlace(record.asks, place);
  }
}

void QuoteBook::OnSymbolError(std::string_view rest) {
  LogText('J', rest);
  FieldReader fields(rest);
  std::string_view symbol, text;
  if (!fields.Next(symbol) || !fields.Next(text)) return;
  // The first text must match as a whole but in any case; the second may stand anywhere in the
  // message but only in capitals.
  const bool notFound =
      EqualsIgnoringCase(text, "SYMBOL NOT FOUND") || text.find("UNKNOWN REQUEST") != std::string_view::npos;
  if (!notFound) {
    // Other errors are passed on each time, whether or not the book has the symbol.
    events_.SymbolError(symbol, text);
    return;
  }
  QuoteRecord* record = FindRecord(symbol);
  // A "not found" is reported once per record: repeats and symbols that are not in the book end
  // here.
  if (record == nullptr || record->invalid) return;
  record->invalid = true;
  record->awaitingResponse = 0;
  events_.SymbolError(symbol, text);
}

// ---------------------------------------------------------------------------
// Logging and the update limits.

void QuoteBook::LogText(char level, std::string_view text) {
  if (events_.LogWanted()) events_.Log(level, text);
}

void QuoteBook::LogFormatted(char level, const char* format, ...) {
  // Tested before formatting, so a switched-off log costs no formatting work.
  if (!events_.LogWanted()) return;
  char line[512];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length < 0) return;
  // vsnprintf returns the length the full text would have had. For 700 characters the buffer holds
  // 511 and the closing NUL, so the view is limited to 511.
  events_.Log(level, std::string_view(line, std::min(static_cast<std::size_t>(length), sizeof line - 1)));
}

// ---------------------------------------------------------------------------
// Queries.

std::string QuoteBook::AskText(std::string_view symbol) const {
  // The text queries return copies, which stay valid when the record changes or goes; an unknown
  // symbol gives an empty text.
  const QuoteRecord* record = Find(symbol);
  return record ? std::string(record->BestAsk()) : std::string();
}

std::string QuoteBook::BidText(std::string_view symbol) const {
  const QuoteRecord* record = Find(symbol);
  return record ? std::string(record->BestBid()) : std::string();
}

std::string QuoteBook::LastTrade(std::string_view symbol) const {
  const QuoteRecord* record = Find(symbol);
  return record ? record->lastTrade.ToString() : std::string();
}

std::string QuoteBook::Description(std::string_view symbol) const {
  const QuoteRecord* record = Find(symbol);
  return record ? record->description.ToString() : std::string();
}

int QuoteBook::TradingState(std::string_view symbol) const {
  const QuoteRecord* record = Find(symbol);
  // 0 means that the symbol has no record; ReadTradingState itself only stores 1, 2 or 3.
  return record ? record->tradingState : 0;
}

char QuoteBook::ListingCode(std::string_view symbol) const {
  const QuoteRecord* record = Find(symbol);
  return record ? record->listingCode : '\0';
}

bool QuoteBook::IsValid(std::string_view symbol) const {
  const QuoteRecord* record = Find(symbol);
  // False for an unknown symbol as well as for one reported as not found, while a symbol still
  // waiting for its answer counts as valid.
  return record != nullptr && !record->invalid;
}

double QuoteBook::MarginFigure(std::string_view symbol, std::string_view firmId) const {
  const QuoteRecord* record = Find(symbol);
  MarginFirm firm;
  if (record == nullptr || !MarginFirmOf(firmId, firm)) return kOtherFirmMargin;
  return record->margin[static_cast<std::size_t>(firm)];
}

int QuoteBook::ContractFigure(std::string_view symbol) const {
  const QuoteRecord* record = Find(symbol);
  const std::string_view text = record ? record->OptionText(5) : std::string_view();
  // Without a record or a text the figure is 1, a neutral value for a caller that multiplies by
  // it.
  if (text.empty()) return 1;
  const std::int64_t value = ReadWholeNumber(text);
  // Clamped so that a number outside the int range gives the nearest limit instead of a wrapped
  // value.
  return static_cast<int>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

std::string QuoteBook::StrikeText(std::string_view symbol) const {
  const QuoteRecord* record = Find(symbol);
  return record ? std::string(record->OptionText(4)) : std::string();
}

double QuoteBook::StrikeValue(std::string_view symbol) const {
  const QuoteRecord* record = Find(symbol);
  const std::string_view text = record ? record->OptionText(4) : std::string_view();
  // 0.0 stands for no strike text; StrikeText lets a caller tell that from a strike that reads as
  // zero.
  return text.empty() ? 0.0 : ReadDecimal(text);
}

std::string QuoteBook::ExpiryText(std::string_view symbol) const {
  const QuoteRecord* record = Find(symbol);
  return record ? std::string(record->OptionText(8)) : std::string();
}

char QuoteBook::PutCall(std::string_view symbol) const {
  const QuoteRecord* record = Find(symbol);
  const std::string_view text = record ? record->OptionText(3) : std::string_view();
  // Only the first character is used, and NUL tells the caller that there is no text.
  return text.empty() ? '\0' : text.front();
}

std::string QuoteBook::OptionRoot(std::string_view symbol) const {
  const QuoteRecord* record = Find(symbol);
  return record ? std::string(record->OptionText(1)) : std::string();
}

std::string QuoteBook::ReferencePrice(std::string_view symbol) const {
  const QuoteRecord* record = Find(symbol);
  return record ? record->referencePrice.ToString() : std::string();
}

}  // namespace links
