// The positions book: one list of lots per symbol, kept first-in first-out
// from executions, with realized profit, futures margins and cash-account
// bookings.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/fixed_text.h"
#include "engine/order_manager_impl.h"
#include "platform/text_line.h"

namespace {

using platform::CopyCut;

bool IsFutures(const char* symbol) { return symbol[0] == '/'; }

// The order's network field (five bytes, NUL-terminated) is exactly "ESSX".
static_assert(sizeof CKXAutoTradingOrderImpl::network == 5);
// Comparing five bytes takes in the terminating NUL, so a longer name that only starts with these
// letters does not match.
bool IsEssxNetwork(const CKXAutoTradingOrder& order) { return std::memcmp(order.GetNetwork(), "ESSX", 5) == 0; }
bool IsOption(const char* symbol) { return symbol[0] == '!'; }

// "%0.2f" into a 20-byte field. A figure too large for it is written in
// exponent form rather than cut.
void FormatAverage(char (&field)[20], double value) {
  const int length = std::snprintf(field, sizeof field, "%0.2f", value);
  // snprintf answers the length the full text needs, so 19 characters are the most that fit beside
  // the NUL. For example 1e16 needs 20 characters as "10000000000000000.00" and is written as
  // "1e+16" instead.
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof field) {
    std::snprintf(field, sizeof field, "%.10g", value);
  }
}

// Equal marks, or a mark that is neither letter, answer false, so UpdateOpenPos then adds a lot
// rather than closing one.
bool AreOppositeMarks(char a, char b) { return (a == 'O' && b == 'C') || (a == 'C' && b == 'O'); }

// A sum of lots as the 32-bit quantity the desk shows: held at the ends of
// the range instead of wrapping to the other side.
std::int32_t SaturatedShares(std::int64_t shares) {
  // The lower end is the negated maximum, not the type's minimum, so a caller can negate the
  // result without overflow.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(shares, -std::numeric_limits<std::int32_t>::max(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// A running average price over lots, safe when the quantity so far nets to 0.
struct AveragingSummary {
  std::int64_t quantity = 0;  // a sum of lots: more than 32 bits may be needed
  double average = 0;
  char lotCode[4] = "";

  // Weights each price by its signed quantity: 100 at 10 and then 100 at 12 average 11. When the
  // lots net to 0 the average restarts at 0 instead of dividing by zero, and the next lot's price
  // then becomes the average. The lot code kept is that of the last lot added.
  void Add(const PositionLot& lot) {
    const double price = CKXExecutorOrderManagerImpl::PriceValue(lot.price);
    const std::int64_t total = quantity + lot.quantity;
    average = total == 0 ? 0.0
                         : (average * static_cast<double>(quantity) + price * lot.quantity) / static_cast<double>(total);
    quantity = total;
    std::memcpy(lotCode, lot.lotCode, sizeof lotCode);
    lotCode[sizeof lotCode - 1] = '\0';
  }
};

// The caller owns the result. Its next pointer stays null until GetPositions links it into a
// chain, and FreePositions deletes it.
PositionSummary* MakeSummary(const std::string& symbol, const AveragingSummary& figures) {
  auto* summary = new PositionSummary;
  CopyCut(summary->symbol, symbol.c_str());
  summary->quantity = SaturatedShares(figures.quantity);
  FormatAverage(summary->averagePrice, figures.average);
  std::memcpy(summary->lotCode, figures.lotCode, sizeof summary->lotCode);
  return summary;
}

}  // namespace

// Text of three characters or fewer is never a test symbol, so "ZZT" alone answers false while
// "AZZT" answers true. The match is case-sensitive.
bool IsTestSymbol(const char* symbol) {
  if (symbol == nullptr) return false;
  const std::string_view text(symbol);
  if (text.size() <= 3) return false;
  return text.starts_with("ZYS") || text.starts_with("TEMP") || text.ends_with("ZZT") || text.ends_with("ZST") ||
         text.find("TEST") != std::string_view::npos;
}

// ---------------------------------------------------------------------------
// Applying executions.

namespace {

// One execution as the book applies it: its figures worked out once, the
// price read once for every booking and realized profit it makes.
class ExecutionBooking {
 public:
  // Account types below 2 count as cash accounts. The event is held by reference and the symbol by
  // pointer, so the event and the order must outlive the booking.
  ExecutionBooking(CKXExecutorOrderManagerImpl& m, const OrderEventInfo& event, const CKXAutoTradingOrder& order)
      : m_(m), event_(event), symbol_(order.GetSymbol()), cashAccount_(order.GetAccountType() < 2),
        buy_(order.GetSide() == 'B') {
    CopyCut(price_, event.price);
    priceValue_ = CKXExecutorOrderManagerImpl::PriceValue(price_);
  }

  const char* Symbol() const { return symbol_; }

  // The quantity is signed, negative for a sale. The lot's own symbol stays empty and its
  // overnight flag 0; UpdateOpenPos looks at that symbol to choose its option rules, so those
  // apply only to lots that came with one.
  PositionLot MakeLot(std::int32_t quantity) const {
    PositionLot lot;
    lot.quantity = quantity;
    CopyCut(lot.price, price_);
    lot.cashAccount = cashAccount_ ? 1 : 0;
    std::memcpy(lot.lotCode, event_.lotCode, sizeof lot.lotCode);
    lot.lotCode[sizeof lot.lotCode - 1] = '\0';
    return lot;
  }

  // An opening of |quantity| shares: a cash-account buy spends its value of
  // the buying power base; a futures opening its margin.
  void BookOpening(std::int32_t quantity, bool withFutures) {
    // The conversion to double comes before the absolute value, so no 32-bit quantity can overflow
    // here, and a short opening is charged by its size.
    const double n = std::abs(static_cast<double>(quantity));
    if (cashAccount_ && buy_) {
      // Both figures change together under positionsLock_, which the caller holds: buying 100 at
      // 25 lowers the base by 2500, and the current buying power is then set equal to the base.
      m_.buyingPowerBase_ -= priceValue_ * n;
      m_.buyingPower_ = m_.buyingPowerBase_;
    }
    // FuturesMargin takes positionsLock_ again while UpdateOpenPos holds it, so that lock has to
    // be recursive.
    if (withFutures && IsFutures(symbol_)) m_.futuresBuyingPower_ -= m_.FuturesMargin(symbol_) * n;
  }

  // A closing of shares held at lotPrice, as RealizeProfit books it. A lot
  // opened at the execution's own price text has its value already.
  void RealizeProfit(std::int32_t closedQuantity, const char* lotPrice) {
    const double lotValue =
        std::strcmp(lotPrice, price_) == 0 ? priceValue_ : CKXExecutorOrderManagerImpl::PriceValue(lotPrice);
    m_.BookRealizedProfit(symbol_, closedQuantity, lotValue, priceValue_);
  }

 private:
  CKXExecutorOrderManagerImpl& m_;
  const OrderEventInfo& event_;
  const char* symbol_;
  bool cashAccount_;
  bool buy_;
  char price_[sizeof OrderEventInfo::price];
  double priceValue_ = 0;
};

}  // namespace

// Matches an execution against the symbol's lots from the oldest on. It closes lots of the
// opposite direction, books profit and margin for each, and opens a new lot with whatever is left.
// orderStateLock_ is taken before positionsLock_, the same order as in CancelAllLiveOrders;
// reversing it in one place could deadlock.
void CKXExecutorOrderManagerImpl::UpdateOpenPos(const OrderEventInfo& event, CKXAutoTradingOrder* order) {
  WriteLog("UpdateOpenPos", 'T', 'I');
  if (event.eventCode != 'E' || order == nullptr || !order->HasRecord() || event.quantity == 0) {
    WriteLog("UpdateOpenPos ret 0", 'T', 'J');
    return;
  }
  // This has to come before the cast to a signed 32-bit count below: within the limit, the cast,
  // the negation for a sale and the sums with a lot of opposite sign all stay in range.
  if (!IsBookableShareCount(event.quantity)) {
    LogFormat('T', 'J', "UpdateOpenPos ret 3: %u Shares Out Of Range", event.quantity);
    return;
  }
  platform::LockGuard state(orderStateLock_);
  // In broker mode only executions for the selected account reach the book.
  if (brokerMode_ && std::strcmp(order->GetOnBehalfOf(), selectedAccount_) != 0) {
    if (IsLogOn()) {
      platform::TextLine<96> line;
      line.Text("UpdateOpenPos ret 1: InternalID=").Text(order->GetOnBehalfOf()).Text(" ControlID=")
          .Text(selectedAccount_);
      WriteLog(line.CString(), 'T', 'J', static_cast<int>(line.Size()));
    }
    return;
  }
  if (IsEssxNetwork(*order)) {
    WriteLog("UpdateOpenPos ret 2(ESSX)", 'T', 'J');
    return;
  }

  ExecutionBooking booking(*this, event, *order);
  const char* symbol = booking.Symbol();
  const auto shares = static_cast<std::int32_t>(event.quantity);
  const std::int32_t signedShares = order->GetSide() == 'B' ? shares : -shares;

  const char* result = nullptr;
  {
    // One hold covers the whole match, so other threads that take this lock do not see a lot
    // already closed whose profit or margin is not yet booked.
    platform::LockGuard positions(positionsLock_);
    auto entry = openPositions_.find(symbol);
    if (entry == openPositions_.end()) {
      openPositions_[symbol].push_back(booking.MakeLot(signedShares));
      booking.BookOpening(signedShares, true);
      result = "UpdateOpenPos Done A";
    } else {
      std::list<PositionLot>& lots = entry->second;
      std::int32_t rest = signedShares;
      // Each pass either sets the result or removes the oldest lot, so the loop ends. With lots of
      // 100 at 10 and 200 at 11, selling 250 at 12 first closes the 100 for a profit of 200 and
      // leaves -150; the second pass cuts the other lot to 50 and books 150 more.
      while (result == nullptr) {
        // A symbol whose lots were all closed keeps its empty list in the map, so this is met on
        // the first pass only; later passes handle an emptied list at their end.
        if (lots.empty()) {
          lots.push_back(booking.MakeLot(rest));
          booking.BookOpening(rest, true);
          result = "UpdateOpenPos Done F(dropout new)";
          break;
        }
        PositionLot& oldest = lots.front();
        const bool optionCase = IsOption(symbol) && IsOption(oldest.symbol);
        // For options the open and close marks decide, not the signs of the quantities: unless one
        // is 'O' and the other 'C', the execution is added as another lot.
        if (optionCase && !AreOppositeMarks(oldest.lotCode[1], order->GetOpenClose())) {
          lots.push_back(booking.MakeLot(rest));
          booking.BookOpening(rest, false);
          result = "UpdateOpenPos Done A";
          break;
        }
        // An oldest lot of zero shares fails both tests and goes on to the full close below, which
        // drops it with no profit and leaves the rest unchanged.
        if (!optionCase && ((oldest.quantity > 0 && rest > 0) || (oldest.quantity < 0 && rest < 0))) {
          lots.push_back(booking.MakeLot(rest));
          booking.BookOpening(rest, true);
          result = "UpdateOpenPos Done B";
          break;
        }
        const bool futures = !optionCase && IsFutures(symbol);
        // The comparison is strict, so an execution that exactly matches the lot takes the full
        // close and no lot of zero shares is left behind.
        if (std::abs(static_cast<std::int64_t>(rest)) < std::abs(static_cast<std::int64_t>(oldest.quantity))) {
          oldest.quantity += rest;
          if (futures) futuresBuyingPower_ += FuturesMargin(symbol) * std::abs(static_cast<double>(rest));
          // The negated rest carries the sign of the lot, which BookRealizedProfit expects:
          // selling 40 of a long lot passes 40, and buying back 40 of a short lot passes -40.
          booking.RealizeProfit(-rest, oldest.price);
          result = optionCase ? "UpdateOpenPos OPTION Done C" : "UpdateOpenPos Done C";
          break;
        }
        if (futures) futuresBuyingPower_ += FuturesMargin(symbol) * std::abs(static_cast<double>(oldest.quantity));
        // Margin and profit are booked before pop_front, because the lot's quantity and price are
        // read through a reference that the removal ends.
        booking.RealizeProfit(oldest.quantity, oldest.price);
        // The signs are opposite, so the sum is what remains to match: a sale of 150 against a lot
        // of 100 leaves -50, which opens a short lot if no other lot follows.
        rest += oldest.quantity;
        lots.pop_front();
        if (rest == 0) {
          result = "UpdateOpenPos Done D";
        } else if (lots.empty()) {
          lots.push_back(booking.MakeLot(rest));
          booking.BookOpening(rest, true);
          result = "UpdateOpenPos Done E";
        }
      }
    }
  }
  // Each way out of the block above has set the result, so it is not null here. The line is logged
  // after positionsLock_ is released.
  WriteLog(result, 'T', 'I');
}

void CKXExecutorOrderManagerImpl::RealizeProfit(const char* symbol, std::int32_t closedQuantity, const char* lotPrice,
                                                const char* executionPrice) {
  BookRealizedProfit(symbol, closedQuantity, PriceValue(lotPrice), PriceValue(executionPrice));
}

// The closed quantity has the sign of the lot, so one formula serves both directions: 100 long
// from 10 to 12 gives 200, and -100 from 10 to 9 gives 100. Futures are multiplied by the contract
// size, which is 0 for a contract not in the table, so such a closing adds nothing.
void CKXExecutorOrderManagerImpl::BookRealizedProfit(const char* symbol, std::int32_t closedQuantity, double lotValue,
                                                     double executionValue) {
  if (symbol == nullptr || IsTestSymbol(symbol)) return;
  double profit = static_cast<double>(closedQuantity) * (executionValue - lotValue);
  if (IsFutures(symbol)) profit *= FuturesSize(symbol);
  platform::LockGuard positions(positionsLock_);
  realizedProfit_ += profit;
}

// ---------------------------------------------------------------------------
// Queries.

int CKXExecutorOrderManagerImpl::GetPosition(const char* symbol, int which, std::int32_t& quantity, char* side) const {
  // The quantity is cleared first, so a caller that finds nothing reads 0, while side is written
  // only on success. For which, 0 asks for a short position, 1 for a long one and 2 for either. A
  // net of -300 asked with 0 answers 1, quantity 300 and side 'S'.
  quantity = 0;
  if (symbol == nullptr) return 0;
  std::int64_t net = 0;
  {
    platform::LockGuard positions(positionsLock_);
    auto entry = openPositions_.find(symbol);
    if (entry == openPositions_.end()) return 0;
    for (const PositionLot& lot : entry->second) net += lot.quantity;
  }
  const bool found = (which == 0 && net < 0) || (which == 1 && net > 0) || (which == 2 && net != 0);
  if (!found) return 0;
  quantity = SaturatedShares(net < 0 ? -net : net);
  if (side != nullptr) *side = net > 0 ? 'B' : 'S';
  return 1;
}

// Builds one summary per symbol, or per lot code for options; with allLots zero, overnight lots
// are left out. The caller gets a chain to release with FreePositions, or null when there is
// nothing to show.
PositionSummary* CKXExecutorOrderManagerImpl::GetPositions(int allLots) {
  WriteLog("GetPositions Called Begin", 'P', 'I');
  platform::LockGuard positions(positionsLock_);
  if (openPositions_.empty()) {
    WriteLog("GetPositions Called End Empty", 'P', 'I');
    return nullptr;
  }
  PositionSummary* first = nullptr;
  // The link is the address of the pointer to fill next, so appending needs no special case for
  // the first summary and keeps the order of the walk.
  PositionSummary** link = &first;
  auto keep = [&link](PositionSummary* summary) {
    *link = summary;
    link = &summary->next;
  };
  for (const auto& [symbol, lots] : std::as_const(openPositions_)) {
    if (lots.empty()) continue;
    // Option lots are summed per lot code, in the order the codes appear.
    std::vector<AveragingSummary> groups;
    for (const PositionLot& lot : lots) {
      if (!allLots && lot.overnight != 0) continue;
      // Looked up afresh for every lot, since adding a group can move the vector's elements and
      // leave an older pointer dangling.
      AveragingSummary* group = nullptr;
      if (!IsOption(symbol.c_str())) {
        if (groups.empty()) groups.emplace_back();
        group = &groups.front();
      } else {
        for (AveragingSummary& candidate : groups) {
          if (std::strncmp(candidate.lotCode, lot.lotCode, sizeof lot.lotCode) == 0) group = &candidate;
        }
        if (group == nullptr) group = &groups.emplace_back();
      }
      group->Add(lot);
    }
    for (const AveragingSummary& group : groups) {
      // Lots that cancel out, such as 100 and -100, yield no summary.
      if (group.quantity != 0) keep(MakeSummary(symbol, group));
    }
  }
  WriteLog("GetPositions Called End", 'P', 'I');
  return first;
}

void CKXExecutorOrderManagerImpl::FreePositions(PositionSummary* chain) {
  while (chain != nullptr) {
    // The next pointer is read before the delete, as the node is gone afterwards.
    PositionSummary* next = chain->next;
    delete chain;
    chain = next;
  }
}

// Appends the lot behind those already there, so the loading order is the order in which
// executions close them. Neither buying power nor futures margin is charged here.
void CKXExecutorOrderManagerImpl::LoadOvernightLot(const PositionLot& lot, const char* symbol) {
  if (symbol == nullptr || !IsBookableShareCount(lot.quantity)) return;
  PositionLot overnight = lot;
  overnight.overnight = 1;
  platform::LockGuard positions(positionsLock_);
  openPositions_[symbol].push_back(overnight);
}

// ---------------------------------------------------------------------------
// Futures table.

void CKXExecutorOrderManagerImpl::AddFuturesEntry(const char* line) {
  if (line == nullptr) return;
  std::vector<std::string> fields;
  std::string_view rest(line);
  // Splits at most five fields, in the order symbol, initial margin, maintenance, size, tick. Text
  // after a fifth bar is ignored, and a line with fewer fields is dropped whole.
  while (fields.size() < 5) {
    const std::size_t bar = rest.find('|');
    fields.emplace_back(rest.substr(0, bar));
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  if (fields.size() < 5) return;
  FuturesEntry entry;
  // strtof answers 0 for text that is not a number, so such a field is stored as 0 rather than
  // refused.
  entry.initialMargin = std::strtof(fields[1].c_str(), nullptr);
  entry.maintenanceRequirement = std::strtof(fields[2].c_str(), nullptr);
  entry.size = std::strtof(fields[3].c_str(), nullptr);
  entry.tick = std::strtof(fields[4].c_str(), nullptr);
  {
    platform::LockGuard positions(positionsLock_);
    // A later line for the same symbol replaces the earlier entry.
    futuresTable_[fields[0]] = entry;
  }
  LogFormat('E', 'I', "FutSymbol=%s InitMaint=%f MaintReq=%f Size=%f Tick=%f", fields[0].c_str(),
            static_cast<double>(entry.initialMargin), static_cast<double>(entry.maintenanceRequirement),
            static_cast<double>(entry.size), static_cast<double>(entry.tick));
}

namespace {

// A futures symbol's entry is found by the symbol without its last character.
const FuturesEntry* FindFuturesEntry(const std::map<std::string, FuturesEntry>& table, const char* symbol) {
  // The symbol "/ABC" is looked up as "/AB". The pointer returned leads into the table, so the
  // caller must hold positionsLock_ for as long as it uses it.
  if (symbol == nullptr) return nullptr;
  const std::size_t length = std::strlen(symbol);
  if (length < 2) return nullptr;
  auto entry = table.find(std::string(symbol, length - 1));
  return entry == table.end() ? nullptr : &entry->second;
}

}  // namespace

// Copies the figure out under the lock. A symbol without an entry answers 0, so its openings and
// closings leave the futures buying power unchanged.
double CKXExecutorOrderManagerImpl::FuturesMargin(const char* symbol) const {
  platform::LockGuard positions(positionsLock_);
  const FuturesEntry* entry = FindFuturesEntry(futuresTable_, symbol);
  return entry ? static_cast<double>(entry->initialMargin) : 0.0;
}

double CKXExecutorOrderManagerImpl::FuturesSize(const char* symbol) const {
  platform::LockGuard positions(positionsLock_);
  const FuturesEntry* entry = FindFuturesEntry(futuresTable_, symbol);
  return entry ? static_cast<double>(entry->size) : 0.0;
}
