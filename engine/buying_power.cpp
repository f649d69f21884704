// Buying power and exposure of the selected customer: what today's open
// positions and the live orders are worth, the value each open order carries
// in the pending value map, whether a new order fits inside the buying power
// (equities) or the futures buying power (futures), the buying power reject
// lines of the session log, and the requirement figures the desk shows.
//
// The buying power doubles are read and written under the positions lock.
// Figures may still change between two steps of one test when executions
// arrive meanwhile.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

#include "engine/live_walk.h"
#include "engine/order_manager_impl.h"
#include "platform/local_time.h"
#include "platform/text_line.h"
#include "platform/tick_count.h"

namespace {

// Result codes of CheckBuyingPower.
constexpr int kFits = 1;
constexpr int kWouldExceed = 2;
constexpr int kPositionsExceed = 3;
constexpr int kNoQuote = 4;
constexpr int kBlankPrice = 6;
constexpr int kNoFuturesMargin = 20;
constexpr int kNullOrder = 21;
constexpr int kWouldExceedFutures = 22;
constexpr int kPendingFuturesExceed = 24;

constexpr double kLargeOrderValue = 3000000;

bool IsFutures(const char* symbol) { return symbol[0] == '/'; }
bool IsOption(const char* symbol) { return symbol[0] == '!'; }
bool IsMarket(const char* price) { return std::strcmp(price, "MKT") == 0; }
bool IsEquity(const char* symbol) { return !IsFutures(symbol) && !IsOption(symbol) && !IsTestSymbol(symbol); }

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// A plain decimal text ("12", "12.50", "-0.5") of at most 15 digits, read
// exactly: the digits make an exact integer and the power of ten is exact,
// so their quotient is the correctly rounded value, as strtod gives it.
// Anything else (an exponent, more digits, "inf") is left to the full reader.
// Reads from `at` up to `end` (kBounded), or up to the text's NUL, which
// ends every rule below like any other character, so that a field is read
// without measuring it first.
template <bool kBounded>
std::optional<double> PlainDecimal(const char* at, const char* end) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const auto more = [&at, end] { return !kBounded || at != end; };
  const auto atDigit = [&at, &more] { return more() && *at >= '0' && *at <= '9'; };
  bool negative = false;
  if (more() && (*at == '-' || *at == '+')) negative = *at++ == '-';
  std::uint64_t digitsValue = 0;
  int digits = 0;
  for (; atDigit(); ++at) {
    if (++digits > 15) return std::nullopt;
    digitsValue = digitsValue * 10 + static_cast<std::uint64_t>(*at - '0');
  }
  int fractionDigits = 0;
  if (more() && *at == '.') {
    for (++at; atDigit(); ++at) {
      if (++digits > 15) return std::nullopt;
      digitsValue = digitsValue * 10 + static_cast<std::uint64_t>(*at - '0');
      ++fractionDigits;
    }
  }
  if (digits == 0) return std::nullopt;
  if (more() && (*at == 'e' || *at == 'E')) return std::nullopt;
  const double value = static_cast<double>(digitsValue) / kPowersOfTen[fractionDigits];
  return negative ? -value : value;
}

// What the full reader makes of a text that is not plain (blanks skipped).
double FullDecimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() ? value : 0.0;
}

// A decimal text read as a number, the way the C library reads it: leading
// blanks and a '+' are skipped, the longest numeric prefix counts, and a
// text without one reads 0.
double DecimalValue(std::string_view text) {
  text = SkipBlanks(text);
  if (const std::optional<double> plain = PlainDecimal<true>(text.data(), text.data() + text.size())) {
    return *plain;
  }
  return FullDecimal(text);
}
double DecimalValue(const char* text) {
  if (text == nullptr) return 0.0;
  while (*text == ' ' || *text == '\t') ++text;
  if (const std::optional<double> plain = PlainDecimal<false>(text, nullptr)) return *plain;
  return FullDecimal(text);
}

// A whole number read like atoi: blanks, a sign, then digits; 0 without any.
std::int64_t IntegerValue(std::string_view text) {
  text = SkipBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = std::min<std::int64_t>(value * 10 + (c - '0'), 1'000'000'000'000);
  }
  return negative ? -value : value;
}

// A whole number read as a 16-bit unsigned integer (it wraps like one).
std::uint16_t Unsigned16(std::string_view text) { return static_cast<std::uint16_t>(IntegerValue(text)); }

// PriceValue of an order's own price. A text with a decimal point reads
// as its number, which the record already holds.
double OrderPriceValue(const CKXAutoTradingOrder& order) {
  const char* price = order.GetPrice();
  return std::strchr(price, '.') != nullptr ? order.GetPriceNumber() : CKXExecutorOrderManagerImpl::PriceValue(price);
}

// The live list as a file-local helper sees it, under the order state lock
// the buying power test is called with.
struct LiveListView {
  const LiveOrderList& orders;
};

// The closing test: does an order of `quantity` shares that closes a
// position of `positionSize`, together with the live orders of the symbol on
// the same side, go past twice the position? (Orders of at most twice the
// position fit whatever the buying power.)
bool ClosingTestFindsExcess(const LiveListView& live, const char* symbol, std::int64_t positionSize, bool isBuy,
                            std::int64_t quantity) {
  const std::int64_t allowance = 2 * positionSize;
  if (quantity > allowance) return true;
  std::int64_t sameSide = 0;
  for (const OrderRef& other : live.orders.OfSymbol(symbol)) {
    if ((other->GetSide() == 'B') != isBuy || std::strcmp(other->GetSymbol(), symbol) != 0) continue;
    if (quantity + sameSide + other->GetQuantity() > allowance) return true;
    sameSide += other->GetQuantity();
  }
  return false;
}

// The position an order would close: the short one for a buy, else the
// long one. Returns whether it exists; `size` is its absolute net.
bool ClosingPosition(const CKXExecutorOrderManagerImpl& m, const CKXAutoTradingOrder& order, std::int32_t& size) {
  size = 0;
  return m.GetPosition(order.GetSymbol(), order.GetSide() == 'B' ? 0 : 1, size, nullptr) != 0;
}

int CheckFuturesBuyingPower(CKXExecutorOrderManagerImpl& m, const LiveListView& live,
                            const CKXAutoTradingOrder& order, std::int32_t& value) {
  value = static_cast<std::int32_t>(order.GetQuantity());
  const double margin = m.FuturesMargin(order.GetSymbol());
  if (margin == 0) return kNoFuturesMargin;
  double pendingFutures = 0;
  double futuresBuyingPower = 0;
  {
    platform::LockGuard lock(m.PositionsLock());
    pendingFutures = m.pendingFuturesValue_;
    futuresBuyingPower = m.futuresBuyingPower_;
  }
  const double quantity = order.GetQuantity();
  const double newValue = quantity * margin + pendingFutures;
  std::int32_t closing = 0;
  const bool closes = ClosingPosition(m, order, closing);
  if (newValue > futuresBuyingPower) {
    if (closes && !ClosingTestFindsExcess(live, order.GetSymbol(), closing, order.GetSide() == 'B',
                                          order.GetQuantity())) {
      return kFits;
    }
    return futuresBuyingPower > newValue - closing * margin ? kFits : kWouldExceedFutures;
  }
  if (pendingFutures > futuresBuyingPower && !closes) return kPendingFuturesExceed;
  return kFits;
}

// The figures that go into the "<> NewExpVal" line.
struct ExposureFigures {
  double newValue;
  double liveExposure;
  double buyingPower;
  double floatingBuyingPower;
  double adjustedFloating;
  double realizedProfit;
  float floatingMultiple;
};

void LogExposureFigures(CKXExecutorOrderManagerImpl& m, const ExposureFigures& f) {
  m.LogFormat('E', 'J',
              "<> NewExpVal=$%.2lf doubleExp(Float Exp)=$%.2lf BP=$%.2lf FP=$%.2lf AdjFP=$%.2lf "
              "ClosedPL=$%-10.2lf FloatMult=%.2f",
              f.newValue, f.liveExposure, f.buyingPower, f.floatingBuyingPower, f.adjustedFloating, f.realizedProfit,
              static_cast<double>(f.floatingMultiple));
}

int CheckEquityBuyingPower(CKXExecutorOrderManagerImpl& m, const LiveListView& live,
                           const CKXAutoTradingOrder& order, std::int32_t& value,
                           std::optional<double> knownLiveExposure) {
  const double liveExposure = knownLiveExposure ? *knownLiveExposure : m.LiveOrderExposureLocked();
  const char* symbol = order.GetSymbol();
  const char* price = order.GetPrice();
  if (price[0] == '\0') return kBlankPrice;
  double unitPrice = IsMarket(price) ? DecimalValue(m.GetAskText(symbol)) : OrderPriceValue(order);

  // A replacement is charged only for what its price adds to the original's.
  if (order.GetReplacedClientId()[0] != '\0') {
    if (const OrderRef original = m.FindOrderRef(order.GetReplacedClientId())) {
      const double originalPrice = CKXExecutorOrderManagerImpl::PriceValue(original->GetPrice());
      if (originalPrice >= unitPrice) return kFits;
      unitPrice -= originalPrice;
    }
  }

  const double bid = DecimalValue(m.GetBidText(symbol));
  if (bid == -1 || unitPrice == -1) {
    m.LogFormat('E', 'J', "No Quote %s", symbol);
    return kNoQuote;
  }
  if (order.GetSide() != 'B') unitPrice = std::max(bid, unitPrice);

  const double newValue = order.GetQuantity() * unitPrice;
  std::int32_t closing = 0;
  const bool closes = ClosingPosition(m, order, closing);
  const double openExposure = m.OpenPositionExposure(true);
  ExposureFigures f{newValue, liveExposure, 0, 0, 0, 0, 1.0f};
  {
    platform::LockGuard lock(m.PositionsLock());
    f.buyingPower = m.buyingPower_;
    f.floatingBuyingPower = m.floatingBuyingPower_;
    f.realizedProfit = m.realizedProfit_;
    f.floatingMultiple = m.floatingMultiple_;
  }
  f.adjustedFloating = std::max(0.0, (f.buyingPower - openExposure) * f.floatingMultiple);
  const double total = newValue + liveExposure;
  const double limit = f.realizedProfit * f.floatingMultiple + f.adjustedFloating;

  if (total > limit) {
    if (closes && !ClosingTestFindsExcess(live, symbol, closing, order.GetSide() == 'B', order.GetQuantity())) {
      return kFits;
    }
    if (limit > total - closing * unitPrice) return kFits;
    LogExposureFigures(m, f);
    return kWouldExceed;
  }
  if (openExposure >= f.realizedProfit + f.buyingPower && !closes) {
    value = static_cast<std::int32_t>(order.GetQuantity());
    LogExposureFigures(m, f);
    return kPositionsExceed;
  }
  return kFits;
}

// One order line of the buying power reject log; `withTime` adds the
// "<...>" time of day after the tick (the equity form).
int FormatRejectOrderLine(char* line, std::size_t size, bool withTime, const CKXAutoTradingOrder& order,
                          const OrderEventInfo& event, const char* message) {
  const auto tick = static_cast<unsigned long>(platform::GetTickCount());
  const CKXAutoTradingOrderImpl& r = order.Record();
  if (withTime) {
    const platform::TimeText now = platform::TimeOfDayText();
    return std::snprintf(line, size, "<%lums EJ><%s> %s %s %c %s %c %s %d %d %s %s\r\n", tick, now.data(), r.orderTime,
                         r.network, event.eventCode, r.clientId, r.side, r.symbol, static_cast<int>(r.quantity),
                         static_cast<int>(r.remaining), r.price, message);
  }
  return std::snprintf(line, size, "<%lums EJ> %s %s %c %s %c %s %d %d %s %s\r\n", tick, r.orderTime, r.network,
                       event.eventCode, r.clientId, r.side, r.symbol, static_cast<int>(r.quantity),
                       static_cast<int>(r.remaining), r.price, message);
}

void WriteLine(SessionLog& log, const char* line, int length, std::size_t size) {
  if (length > 0) log.WriteRaw({line, std::min<std::size_t>(static_cast<std::size_t>(length), size - 1)});
}

// Equity requirement multiplier: a MARGIN customer counts double and a DAY
// TRADING MARGIN customer four times on symbols whose margin figure is 100
// (the figure counts as 100 without a quote link).
double EquityMultiplier(const CKXExecutorOrderManagerImpl& m, const char* symbol) {
  const std::int32_t accountType = m.customerAccountType_;
  if (accountType != 2 && accountType != 3) return 1;
  const double marginFigure = m.QuoteLink() ? m.GetMarginFigure(symbol) : 100.0;
  if (marginFigure != 100.0) return 1;
  return accountType == 2 ? 2 : 4;
}

double AccountMultiplier(std::int32_t accountType) {
  return accountType == 2 ? 2 : accountType == 3 ? 4 : 1;
}

// The requirement of n option contracts at price x (before the 100 per
// contract): closing positions need nothing, bought openings their price,
// sold openings the larger of two uncovered-writing figures.
double OptionRequirement(const CKXExecutorOrderManagerImpl& m, const char* symbol, double contracts, double price,
                         bool bought, char openClose) {
  if (openClose == 'C') return 0;
  const double multiplier = AccountMultiplier(m.customerAccountType_) * m.GetContractFigure(symbol);
  if (bought) return multiplier * contracts * price;
  std::string root;
  if (const auto quotes = m.QuoteLink()) root = quotes->OptionRoot(symbol);
  const double underlying = DecimalValue(m.GetReferencePrice(root.c_str()));
  const double strike = m.GetStrikeValue(symbol);
  const double basic = (0.15 * underlying + price) * multiplier * contracts;
  const double outOfMoney = (0.30 * underlying + price - std::fabs(underlying - strike)) * multiplier * contracts;
  return std::max(basic, outOfMoney);
}

// What a position lot or an open order needs for the requirement figures.
struct RequirementItem {
  std::string symbol;
  double quantity;  // open shares or contracts, unsigned
  double price;
  bool bought;
  char openClose;
};

void AddRequirement(const CKXExecutorOrderManagerImpl& m, const RequirementItem& item, RequirementFigures& out) {
  const char* symbol = item.symbol.c_str();
  if (IsOption(symbol)) {
    out.options += 100 * OptionRequirement(m, symbol, item.quantity, item.price, item.bought, item.openClose);
  } else if (IsEquity(symbol)) {
    out.equity += item.quantity * item.price * EquityMultiplier(m, symbol);
  }
}

// One symbol's figures of the positions book: its open position exposure
// (today's lots that count, each valued at its own price) for each choice
// of accounts, and its net position (the sum of its lots).
struct SymbolFigures {
  double exposure[2] = {0, 0};  // by allAccounts
  std::int64_t net = 0;
};

SymbolFigures FiguresOfSymbol(const std::string& symbol, const OpenPositionsMap::Lots& lots) {
  SymbolFigures figures;
  // The symbol is tested only when it has a lot that counts: most of a
  // book is overnight lots.
  std::optional<bool> excluded;
  for (const PositionLot& lot : lots) {
    figures.net += lot.quantity;
    if (lot.overnight != 0) continue;
    if (!excluded) excluded = IsFutures(symbol.c_str()) || IsTestSymbol(symbol.c_str());
    if (*excluded) continue;
    const double value = static_cast<double>(std::llabs(lot.quantity)) * DecimalValue(lot.price);
    figures.exposure[1] += value;
    if (lot.cashAccount == 0) figures.exposure[0] += value;
  }
  return figures;
}

using SymbolFiguresMap = std::map<std::string, SymbolFigures, std::less<>>;

// The covering rule of the live order exposure. Per symbol with net
// position N (the sum of its lots), `consumed` is how much of N earlier live
// orders of one walk already covered. Symbols whose lots net to 0 cover
// nothing.
//
// The nets sit in an open-addressed hash, so a walk costs at most one probe
// per live order that can reduce a position (a buy while some position is
// short, a sale while some is long), whatever the number of symbols. A net
// that changes is updated in place; a symbol that gains or loses its net
// makes the index be built again. The symbols are the keys of the figures
// by symbol, which stay until those are built again.
class NetPositionIndex {
 public:
  void Rebuild(const SymbolFiguresMap& symbols) {
    std::size_t withNet = 0;
    for (const auto& entry : symbols) withNet += entry.second.net != 0 ? 1 : 0;
    std::size_t capacity = kMinimumCapacity;
    while (capacity < 2 * withNet) capacity *= 2;
    slots_.assign(capacity, Entry{});
    mask_ = capacity - 1;
    shorts_ = longs_ = 0;
    for (const auto& [symbol, figures] : symbols) {
      if (figures.net == 0) continue;
      *Slot(symbol) = Entry{symbol, figures.net, 0, 0};
      ++(figures.net < 0 ? shorts_ : longs_);
    }
  }

  // A symbol's net is now `net`; false when the index must be built again
  // (the symbol gains or loses its net).
  bool Update(std::string_view symbol, std::int64_t net) {
    if (mask_ == 0) return false;
    Entry* entry = Slot(symbol);
    if (entry->symbol.data() == nullptr) return net == 0;
    if (net == 0) return false;
    --(entry->net < 0 ? shorts_ : longs_);
    ++(net < 0 ? shorts_ : longs_);
    entry->net = net;
    return true;
  }

  // A new walk of the live list: nothing is consumed yet.
  void BeginWalk() { ++walk_; }

  // Exposed shares of a live order of `signedShares` (positive for a buy).
  std::int64_t ExposedShares(const char* symbol, std::int64_t signedShares) {
    const std::int64_t shares = std::llabs(signedShares);
    if ((signedShares > 0 ? shorts_ : longs_) == 0) return shares;
    Entry* entry = Slot(symbol);
    if (entry->symbol.data() == nullptr) return shares;
    if (entry->walk != walk_) {
      entry->walk = walk_;
      entry->consumed = 0;
    }
    return ExposedSharesOf(entry->net, entry->consumed, signedShares);
  }

  // The same for a symbol of net position `net` of which earlier orders of
  // the walk already covered `consumed`.
  static std::int64_t ExposedSharesOf(std::int64_t net, std::int64_t& consumed, std::int64_t signedShares) {
    const std::int64_t shares = std::llabs(signedShares);
    const bool reduces = (signedShares > 0 && net < 0) || (signedShares < 0 && net > 0);
    if (!reduces) return shares;
    if (std::llabs(consumed) >= std::llabs(net)) return shares;
    const std::int64_t rest = signedShares - consumed;
    if (std::llabs(rest) <= std::llabs(net)) {
      consumed = -rest;  // fully covered
      return 0;
    }
    consumed = net;
    return std::llabs(net + rest);
  }

 private:
  struct Entry {
    std::string_view symbol;  // no data: a free slot
    std::int64_t net = 0;
    std::int64_t consumed = 0;
    std::uint64_t walk = 0;  // the walk `consumed` belongs to
  };
  static constexpr std::size_t kMinimumCapacity = 16;

  static std::size_t Hash(std::string_view symbol) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : symbol) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return static_cast<std::size_t>(hash ^ (hash >> 29));
  }

  // The symbol's slot, or the free slot where it would go. The table is
  // at most half full, so a free slot always ends the probe.
  Entry* Slot(std::string_view symbol) {
    for (std::size_t at = Hash(symbol) & mask_;; at = (at + 1) & mask_) {
      Entry& entry = slots_[at];
      if (entry.symbol.data() == nullptr || entry.symbol == symbol) return &entry;
    }
  }

  std::vector<Entry> slots_;
  std::size_t mask_ = 0;  // 0 until built
  std::size_t shorts_ = 0;
  std::size_t longs_ = 0;
  std::uint64_t walk_ = 0;
};

// The live order exposure of one symbol's live orders, in list order, with
// the symbol's net position; nothing when an entry's symbol is no longer it.
std::optional<double> SymbolLiveExposure(const SymbolFiguresMap& symbols, std::string_view symbol,
                                         const LiveOrderList::SymbolOrders& orders) {
  const auto figures = symbols.find(symbol);
  const std::int64_t net = figures == symbols.end() ? 0 : figures->second.net;
  std::int64_t consumed = 0;
  double sum = 0;
  for (const OrderRef& order : orders) {
    if (symbol != order->GetSymbol()) return std::nullopt;
    const std::int64_t remaining = order->GetRemaining();
    if (remaining == 0) continue;
    const std::int64_t exposed =
        NetPositionIndex::ExposedSharesOf(net, consumed, order->GetSide() == 'B' ? remaining : -remaining);
    sum += static_cast<double>(exposed) * order->GetPriceNumber();
  }
  return sum;
}

// The live order exposure by a walk of the whole live list.
double WalkedLiveExposure(const LiveOrderList& live, NetPositionIndex& covers) {
  covers.BeginWalk();
  double sum = 0;
  live_walk::Walk(live, [&covers, &sum](const OrderRef& order) {
    const std::int64_t remaining = order ? order->GetRemaining() : 0;
    if (remaining == 0) return true;
    const std::int64_t exposed =
        covers.ExposedShares(order->GetSymbol(), order->GetSide() == 'B' ? remaining : -remaining);
    sum += static_cast<double>(exposed) * order->GetPriceNumber();
    return true;
  });
  return sum;
}

}  // namespace

// ---------------------------------------------------------------------------

// Figures derived from the positions book alone, kept by symbol and read
// again only for the symbols the book names as changed: the open position
// exposure for each choice of accounts, and the net positions of the
// covering rule. The totals move by each symbol's change; they are summed
// afresh from the symbols now and then, so rounding never builds up.
struct CKXExecutorOrderManagerImpl::BookFigures {
  static constexpr std::size_t kUpdatesBetweenRebuilds = 65536;

  void Refresh(const OpenPositionsMap& book) {
    if (version == book.Version()) return;
    version = book.Version();
    book.TakeChanges(changes);
    if (changes.all || updates >= kUpdatesBetweenRebuilds) {
      Rebuild(book);
      return;
    }
    bool reindex = false;
    for (const std::string& symbol : changes.symbols) {
      const auto lots = book.find(symbol);
      const SymbolFigures now = lots == book.end() ? SymbolFigures{} : FiguresOfSymbol(symbol, lots->second);
      const auto entry = symbols.try_emplace(symbol).first;
      SymbolFigures& was = entry->second;
      for (int k = 0; k < 2; ++k) openExposure[k] += now.exposure[k] - was.exposure[k];
      const bool netMoved = now.net != was.net;
      was = now;
      if (netMoved) NoteNetMoved(entry->first);
      if (netMoved && !nets.Update(entry->first, now.net)) reindex = true;
      ++updates;
    }
    if (reindex) nets.Rebuild(symbols);
  }

  void Rebuild(const OpenPositionsMap& book) {
    symbols.clear();
    openExposure[0] = openExposure[1] = 0;
    for (const auto& [symbol, lots] : book) {
      const SymbolFigures figures = FiguresOfSymbol(symbol, lots);
      for (int k = 0; k < 2; ++k) openExposure[k] += figures.exposure[k];
      symbols.emplace(symbol, figures);
    }
    nets.Rebuild(symbols);
    updates = 0;
    allNetsMoved = true;
  }

  // The live order figures by symbol read the nets: they learn which moved.
  void NoteNetMoved(const std::string& symbol) {
    if (allNetsMoved) return;
    if (netsMoved.size() >= kMovedNetsKept) {
      allNetsMoved = true;
      netsMoved.clear();
      return;
    }
    netsMoved.push_back(symbol);
  }
  static constexpr std::size_t kMovedNetsKept = 4096;

  std::uint64_t version = 0;  // book versions start at 1
  double openExposure[2] = {0, 0};  // by allAccounts
  SymbolFiguresMap symbols;
  NetPositionIndex nets;
  std::size_t updates = 0;  // symbols read again since the last rebuild
  OpenPositionsMap::Changes changes;  // kept for its room
  std::vector<std::string> netsMoved;  // since the live order figures last read them
  bool allNetsMoved = true;
};

namespace {
// The figures of a manager's book, made on first use (positions lock).
CKXExecutorOrderManagerImpl::BookFigures& FiguresOf(const CKXExecutorOrderManagerImpl& m) {
  if (!m.bookFigures_) m.bookFigures_ = std::make_shared<CKXExecutorOrderManagerImpl::BookFigures>();
  return *m.bookFigures_;
}
}  // namespace

double CKXExecutorOrderManagerImpl::PriceValue(const char* text) {
  if (text == nullptr || IsMarket(text)) return 0;
  if (std::strchr(text, '.') != nullptr) return DecimalValue(text);
  const std::string_view whole(text);
  const std::size_t blank = whole.find(' ');
  if (blank == std::string_view::npos) return 0;
  const std::string_view fraction = whole.substr(blank + 1);
  const std::size_t slash = fraction.find('/');
  const double wholePart = Unsigned16(whole.substr(0, blank));
  if (slash == std::string_view::npos) return wholePart;
  const std::uint16_t numerator = Unsigned16(fraction.substr(0, slash));
  const std::uint16_t denominator = Unsigned16(fraction.substr(slash + 1));
  // A zero denominator would make the price infinite; it counts as no fraction.
  if (denominator == 0) return wholePart;
  return wholePart + static_cast<double>(numerator) / denominator;
}

double CKXExecutorOrderManagerImpl::OpenPositionExposure(bool allAccounts) {
  platform::LockGuard lock(positionsLock_);
  buyingPower_ = buyingPowerBase_;
  floatingBuyingPower_ = floatingBuyingPowerBase_;
  BookFigures& figures = FiguresOf(*this);
  figures.Refresh(openPositions_);
  return figures.openExposure[allAccounts ? 1 : 0];
}

double CKXExecutorOrderManagerImpl::LiveOrderExposure() const {
  platform::LockGuard orderState(orderStateLock_);
  return LiveOrderExposureLocked();
}

// Orders that reduce a position are not exposed as far as the position
// covers them. Net positions are read under the positions lock; the live
// list, its entries' remaining and the figures it keeps by symbol change
// only under the order state lock, which the caller holds.
double CKXExecutorOrderManagerImpl::LiveOrderExposureLocked() const {
  platform::LockGuard positions(positionsLock_);
  if (liveOrders_.empty()) return 0;
  BookFigures& figures = FiguresOf(*this);
  figures.Refresh(openPositions_);
  if (figures.allNetsMoved) {
    liveOrders_.MarkAllChanged();
  } else {
    for (const std::string& symbol : figures.netsMoved) liveOrders_.MarkSymbolChanged(symbol);
  }
  figures.netsMoved.clear();
  figures.allNetsMoved = false;
  if (const std::optional<double> bySymbol = liveOrders_.SumBySymbol(
          [&figures](std::string_view symbol, const LiveOrderList::SymbolOrders& orders) {
            return SymbolLiveExposure(figures.symbols, symbol, orders);
          })) {
    return *bySymbol;
  }
  return WalkedLiveExposure(liveOrders_, figures.nets);
}

std::int64_t CKXExecutorOrderManagerImpl::PendingLongSaleShares(const char* symbol) const {
  std::int64_t sum = 0;
  for (const OrderRef& order : liveOrders_.OfSymbol(symbol)) {
    if (order->GetSide() == 'S' && std::strcmp(order->GetSymbol(), symbol) == 0) sum += order->GetRemaining();
  }
  return sum;
}

void CKXExecutorOrderManagerImpl::UpdatePendingValue(CKXAutoTradingOrder* order) {
  if (order == nullptr) return;
  platform::LockGuard orderState(orderStateLock_);
  UpdatePendingValueLocked(*order);
}

void CKXExecutorOrderManagerImpl::UpdatePendingValueLocked(CKXAutoTradingOrder& order) {
  const char* symbol = order.GetSymbol();
  const char* price = order.GetPrice();
  const bool futures = IsFutures(symbol);
  const bool atMarket = price[0] == '\0' || IsMarket(price);
  const double remaining = order.GetRemaining();
  double value = 0;
  double ask = 0;
  if (futures) {
    value = FuturesMargin(symbol) * remaining;
  } else {
    double unit = 0;
    if (atMarket) {
      ask = DecimalValue(GetAskText(symbol));
      unit = ask;
    } else {
      unit = OrderPriceValue(order);
    }
    if (unit == 0.01) unit = 100;  // a placeholder ask of one cent is valued high
    value = remaining * unit;
  }
  // The ask is looked up for the warning line only.
  if (value > kLargeOrderValue && IsLogOn()) {
    if (!atMarket || futures) ask = DecimalValue(GetAskText(symbol));
    // "Warning: Price=%10.5f Qty=%d Val=%10.5f"; room for the widest figures.
    platform::TextLine<768> line;
    line.Text("Warning: Price=").Fixed(ask, 5, 10).Text(" Qty=").Number(static_cast<int>(order.GetQuantity()))
        .Text(" Val=").Fixed(value, 5, 10);
    WriteLog(line.CString(), 'E', 'W', static_cast<int>(line.Size()));
  }
  if (std::strcmp(order.GetNetwork(), "ESSX") == 0) return;

  // The order's old entry leaves its sum; a value above 0 takes its place.
  platform::LockGuard lock(positionsLock_);
  double& pendingSum = futures ? pendingFuturesValue_ : pendingEquityValue_;
  const std::string_view key(order.GetClientId());
  const auto at = pendingValues_.lower_bound(key);
  if (at != pendingValues_.end() && at->first == key) {
    pendingSum -= at->second;
    if (value > 0) {
      at->second = value;
    } else {
      pendingValues_.erase(at);
    }
  } else if (value > 0) {
    pendingValues_.emplace_hint(at, std::string(key), value);
  }
  if (value > 0) pendingSum += value;
}

int CKXExecutorOrderManagerImpl::CheckBuyingPower(CKXAutoTradingOrder* order, std::int32_t& value) {
  platform::LockGuard orderState(orderStateLock_);
  return CheckBuyingPower(order, value, std::nullopt);
}

int CKXExecutorOrderManagerImpl::CheckBuyingPower(CKXAutoTradingOrder* order, std::int32_t& value,
                                                  std::optional<double> liveExposure) {
  value = 0;
  if (order == nullptr) return kNullOrder;
  const LiveListView live{liveOrders_};
  return IsFutures(order->GetSymbol()) ? CheckFuturesBuyingPower(*this, live, *order, value)
                                       : CheckEquityBuyingPower(*this, live, *order, value, liveExposure);
}

void CKXExecutorOrderManagerImpl::SetFloatingBuyingPower(double x) {
  platform::LockGuard lock(positionsLock_);
  const double value = floatingMultiple_ == 1.0f ? x : floatingMultiple_ * buyingPowerBase_;
  floatingBuyingPower_ = value;
  floatingBuyingPowerBase_ = value;
}

// An "X|" execution row of the day: a cash or IRA customer's buy lowers the
// floating buying power base by price times shares. Fields, from 0: "X",
// executor order id, quantity (signed), price, ..., side at 8.
void CKXExecutorOrderManagerImpl::DeductCashBuyRow(const char* row) {
  constexpr std::size_t kFieldsNeeded = 11;
  if (row == nullptr) return;
  const std::string_view text(row);
  std::string_view fields[kFieldsNeeded];
  std::size_t start = 0;
  for (std::string_view& field : fields) {
    const std::size_t end = text.find('|', start);
    if (end == std::string_view::npos) return;
    field = text.substr(start, end - start);
    start = end + 1;
  }
  if (customerAccountType_ >= 2) return;
  const std::string_view side = fields[8];
  if (side.empty() || side.front() != 'B') return;
  const double shares = static_cast<double>(std::llabs(IntegerValue(fields[2])));
  const double price = DecimalValue(fields[3]);
  platform::LockGuard lock(positionsLock_);
  floatingBuyingPowerBase_ -= price * shares;
}

void CKXExecutorOrderManagerImpl::LogBuyingPowerReject(CKXAutoTradingOrder* order, const OrderEventInfo& event,
                                                      const char* message) {
  if (order == nullptr || !IsLogOn()) return;
  if (message == nullptr) message = "";
  platform::LockGuard orderState(orderStateLock_);
  const char* symbol = order->GetSymbol();
  const bool futures = IsFutures(symbol);
  const double quantity = order->GetQuantity();
  // Figures first: the log lock is the innermost.
  double first = 0, second = 0, tryValue = 0;
  if (futures) {
    platform::LockGuard lock(positionsLock_);
    first = pendingFuturesValue_;
    second = futuresBuyingPower_;
    tryValue = quantity * FuturesMargin(symbol);
  } else {
    first = LiveOrderExposureLocked();
    second = OpenPositionExposure(true);
    tryValue = DecimalValue(GetAskText(symbol)) * quantity;
  }
  {
    platform::LockGuard logLock(log_.Lock());
    char line[1024];
    WriteLine(log_, line, FormatRejectOrderLine(line, sizeof line, !futures, *order, event, message), sizeof line);
    const auto tick = static_cast<unsigned long>(platform::GetTickCount());
    const int length =
        futures ? std::snprintf(line, sizeof line,
                                "<%lums EJ> Futures BPRej FuturesFloatExp=$%-10.2lf FuturesBP=$%-10.2lf "
                                "FloatTry=$%-10.2lf\r\n",
                                tick, first, second, tryValue)
                : std::snprintf(line, sizeof line,
                                "<%lums EJ> Equity BPRej FloatPosExp=$%-10.2lf OpenPosExp=$%-10.2lf "
                                "FloatTry=$%-10.2lf\r\n",
                                tick, first, second, tryValue);
    WriteLine(log_, line, length, sizeof line);
  }
  LogOpenOrders(nullptr);
  LogOpenPositions();
}

RequirementFigures CKXExecutorOrderManagerImpl::PositionRequirement(bool allLots) const {
  // Copy what is needed under the positions lock; the quote link is asked
  // after it is released.
  std::vector<RequirementItem> items;
  {
    platform::LockGuard lock(positionsLock_);
    for (const auto& [symbol, lots] : openPositions_) {
      const bool option = IsOption(symbol.c_str());
      if (!option && !IsEquity(symbol.c_str())) continue;
      for (const PositionLot& lot : lots) {
        if (!option && !allLots && lot.overnight != 0) continue;
        items.push_back({symbol, static_cast<double>(std::llabs(lot.quantity)), DecimalValue(lot.price),
                         lot.quantity > 0, lot.lotCode[1]});
      }
    }
  }
  RequirementFigures out;
  for (const RequirementItem& item : items) AddRequirement(*this, item, out);
  return out;
}

RequirementFigures CKXExecutorOrderManagerImpl::PendingRequirement() const {
  platform::LockGuard orderState(orderStateLock_);
  std::vector<RequirementItem> items;

  // The configuration server's pending orders. In a symbol the customer is
  // short, equity orders first use up today's short shares.
  std::vector<PendingOrderRecord> records;
  GetPendingOrders(records);
  std::unordered_map<std::string, std::int64_t> shortLeft;
  {
    platform::LockGuard lock(positionsLock_);
    for (const PendingOrderRecord& record : records) {
      const auto [entry, added] = shortLeft.try_emplace(record.symbol, 0);
      if (!added) continue;
      const auto lots = openPositions_.find(entry->first);
      if (lots == openPositions_.end()) continue;
      for (const PositionLot& lot : lots->second) {
        if (lot.overnight == 0 && lot.quantity < 0) entry->second -= lot.quantity;
      }
    }
  }
  for (const PendingOrderRecord& record : records) {
    const char side = record.side != 0 ? record.side : record.firstSide;
    const char* symbol = record.symbol;
    std::int64_t open = record.quantity - IntegerValue(record.doneShares1);
    if (open <= 0) continue;
    if (!IsOption(symbol)) {
      if (side == 'S') continue;
      std::int64_t& shortShares = shortLeft[symbol];
      const std::int64_t used = std::min(shortShares, open);
      shortShares -= used;
      open -= used;
    }
    items.push_back({symbol, static_cast<double>(open), PriceValue(record.price), side == 'B', '\0'});
  }

  // The live orders.
  {
    platform::LockGuard lock(liveListLock_);
    for (const OrderRef& order : liveOrders_) {
      if (!order || order->GetRemaining() == 0) continue;
      if (!IsOption(order->GetSymbol()) && order->GetSide() == 'S') continue;
      items.push_back({order->GetSymbol(), static_cast<double>(order->GetRemaining()), PriceValue(order->GetPrice()),
                       order->GetSide() == 'B', order->GetOpenClose()});
    }
  }

  RequirementFigures out;
  for (const RequirementItem& item : items) AddRequirement(*this, item, out);
  return out;
}
