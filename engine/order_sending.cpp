// SendOrder: the one road by which a new order, a cancel or a cancel/replace
// reaches the executor. The request runs through the pre-trade checks in a
// fixed order; the first check that fails raises a reject event through the
// client callback (kind 1) and ends the call with 0. A request that passes is
// written to the session log as an "ES" line, new and replacement orders go
// on the live list, and the order is queued on the executor link, whose send
// thread writes the packet.
//
// The road, step by step (OrderSendingSteps::Run):
//   send start      re-send test and, for new orders, the order validation
//                   (under the send lock)
//   send gate       every link up and trading approved
//   registry        the order is the manager's own object under its id
//   price markers   "AL" / "AN" left by a failed SetPrice
//   replace target  the order a cancel/replace names exists and its network
//                   supports cancel/replace
//   side rights     B, S, s, and E with the exempt short sale right
//   new orders      wash trade, maximum shares, display quantity
//   blank seat      a login id is known
//   new/replace     crossing the quote, buying power (new orders), pending
//                   value, the original order's executor id (replacements),
//                   live insert
//   cancels         acknowledged by the executor, something left to cancel,
//                   cancel time stamped
//   ES line, then the executor link's queue.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "engine/access_key.h"
#include "engine/order_manager_impl.h"
#include "engine/wash_test.h"
#include "platform/local_time.h"
#include "platform/text_line.h"
#include "platform/tick_count.h"

namespace {

constexpr int kNewOrder = 1;
constexpr int kCancel = 2;
constexpr int kCancelReplace = 3;

bool IsNewOrReplacement(int type) { return type == kNewOrder || type == kCancelReplace; }
bool IsMarketPrice(const char* price) { return std::strcmp(price, "MKT") == 0; }

// The message of a failed check, formatted into a fixed buffer.
class CheckText {
 public:
  // Formats the message and returns false, so a check can end with
  // `return text.Fail(...)`.
  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text_, sizeof text_, format, args);
    va_end(args);
    return false;
  }
  const char* c_str() const { return text_; }

 private:
  char text_[400] = "";
};

// Reads a decimal text as a whole number of ten-thousandths: "10.6" gives
// 106000, "10" gives 100000, "" gives 0. Digits past the fourth decimal are
// cut. Whole parts are capped at a trillion so that the crossing arithmetic
// below never overflows.
std::int64_t TenThousandths(std::string_view text) {
  constexpr std::int64_t kWholeCap = 1'000'000'000'000;
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  std::int64_t whole = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    whole = std::min(whole * 10 + (text[at] - '0'), kWholeCap);
  }
  std::int64_t fraction = 0;
  int digits = 0;
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && digits < 4 && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
      fraction = fraction * 10 + (text[at] - '0');
    }
  }
  for (; digits < 4; ++digits) fraction *= 10;
  const std::int64_t value = whole * 10000 + fraction;
  return negative ? -value : value;
}

// The crossing test in exact ten-thousandths. A buy passes when the ask is
// above its price, a sell when its price is above the bid; otherwise the
// percentage by which the price crosses the quote, truncated toward zero,
// must not be above the maximum. A zero quote passes (the percentage is not
// a finite number).
bool PassesCrossing(bool isBuy, std::int64_t price, std::int64_t quote, int maxCrossPercentage) {
  if (maxCrossPercentage == 0) return true;
  if (isBuy ? quote > price : price > quote) return true;
  if (quote == 0) return true;
  const std::int64_t crossed = isBuy ? price - quote : quote - price;
  const std::int64_t percentage = crossed * 100 / quote;
  return percentage <= maxCrossPercentage;
}

}  // namespace

// ---------------------------------------------------------------------------
// The wash trade rule.

namespace wash_trade {

bool StillCountsAfterCancel(std::uint32_t cancelTick, std::uint32_t nowTick) {
  return cancelTick == 0 || static_cast<std::uint32_t>(nowTick - cancelTick) < kCancelGraceMs;
}

bool SellMeetsBuy(const CKXAutoTradingOrder& sell, const CKXAutoTradingOrder& buy) {
  std::int32_t sellWhole = 0, sellFraction = 0, buyWhole = 0, buyFraction = 0;
  sell.GetPriceParts(sellWhole, sellFraction);
  buy.GetPriceParts(buyWhole, buyFraction);
  if (sellWhole == 0 && sellFraction == 0) return false;
  return sellWhole < buyWhole || (sellWhole == buyWhole && buyFraction >= sellFraction);
}

namespace {
char WashSide(char side) { return side == 's' || side == 'E' ? 'S' : side; }

// Conflicts for an incoming order that is not "MKT". The cheapest tests
// come first: the wash search runs it for every live order of the symbol.
bool LimitOrderConflicts(const CKXAutoTradingOrder& incoming, const CKXAutoTradingOrder& live,
                         std::uint32_t nowTick) {
  if (&incoming == &live) return false;
  if (WashSide(live.GetSide()) == WashSide(incoming.GetSide())) return false;
  if (std::strcmp(live.GetSymbol(), incoming.GetSymbol()) != 0) return false;
  if (std::strcmp(live.GetNetwork(), incoming.GetNetwork()) != 0) return false;
  if (std::strcmp(live.GetOnBehalfOf(), incoming.GetOnBehalfOf()) != 0) return false;
  if (!StillCountsAfterCancel(live.GetCancelTick(), nowTick)) return false;
  const bool incomingBuys = incoming.GetSide() == 'B';
  return incomingBuys ? SellMeetsBuy(live, incoming) : SellMeetsBuy(incoming, live);
}

}  // namespace

bool Conflicts(const CKXAutoTradingOrder& incoming, const CKXAutoTradingOrder& live, std::uint32_t nowTick) {
  return !IsMarketPrice(incoming.GetPrice()) && LimitOrderConflicts(incoming, live, nowTick);
}

OrderRef FindConflict(const CKXAutoTradingOrder& incoming, const LiveOrderList& liveOrders, std::uint32_t nowTick) {
  if (IsMarketPrice(incoming.GetPrice())) return nullptr;
  // Only an order of the same symbol can conflict, and the symbol's entries
  // keep their list order.
  for (const OrderRef& live : liveOrders.OfSymbol(incoming.GetSymbol())) {
    if (LimitOrderConflicts(incoming, *live, nowTick)) return live;
  }
  return nullptr;
}

}  // namespace wash_trade

// ---------------------------------------------------------------------------
// One SendOrder call. Lives for the call only; the caller holds the order
// state lock throughout.

class OrderSendingSteps {
 public:
  struct Flags {
    bool bypassMaxQuantity = false;
    bool userAcceptedBuyingPower = false;
    bool skipPendingSellCheck = false;
  };

  OrderSendingSteps(CKXExecutorOrderManagerImpl& manager, CKXAutoTradingOrder& order, int type, Flags flags)
      : m_(manager), order_(order), type_(type), flags_(flags), id_(order.GetClientId()) {}

  int Run() {
    LogStep(1);
    if (!PassSendStart()) return 0;
    LogStep(3);
    if (!PassSendGate()) return 0;
    LogStep(4);
    if (!PassRegistry() || !PassPriceMarkers() || !PassReplaceTarget() || !PassSideRights()) return 0;
    if (type_ == kNewOrder && (!PassWashTrade() || !PassQuantityLimits())) return 0;
    if (!PassBlankSeat()) return 0;
    if (IsNewOrReplacement(type_)) {
      if (!PassCrossing()) return 0;
      if (type_ == kNewOrder && !PassBuyingPower()) return 0;
      m_.UpdatePendingValueLocked(order_);
      if (type_ == kCancelReplace && !PassOriginalOrder()) return 0;
      InsertLive();
    } else if (type_ == kCancel) {
      if (!PassCancelChecks()) return 0;
    }
    WriteSendLine();
    return QueueOnExecutor();
  }

 private:
  // ---- the checks, in road order ----

  // The re-send test, then for a new order the validation; marks the order
  // as started. Under the send lock, released before any callback.
  bool PassSendStart() {
    platform::UniqueLock sendLock(m_.sendLock_);
    if (order_.GetSendStarted() != 0 && IsNewOrReplacement(type_)) {
      sendLock.unlock();
      Notify(RejectEvent("Order Send Reentrancy", 'J', order_.GetQuantity(), order_.GetRemaining()));
      return false;
    }
    LogStep(2);
    if (type_ == kNewOrder) {
      CheckText message;
      if (!ValidateNewOrder(message)) {
        sendLock.unlock();
        m_.LogFormat('E', 'J', "[%s %s %d %c] %s", id_, order_.GetSymbol(), static_cast<int>(order_.GetQuantity()),
                     order_.GetSide(), message.c_str());
        Notify(RejectEvent(message.c_str(), 'J', order_.GetQuantity(), 0));
        return false;
      }
    }
    if (IsNewOrReplacement(type_)) order_.SetSendStarted(1);
    return true;
  }

  // "Failed:" and every reason the send gate is closed.
  bool PassSendGate() {
    if (m_.CanSendOrders()) return true;
    std::string text = "Failed:";
    const auto executor = m_.ExecutorLink();
    if (!executor || !executor->IsConnected()) text += " Executor not connected";
    if (!m_.ConfigServerLink()) text += " CfgSrvr not connected";
    const bool quotesReady = m_.quoteLinkReady_.load() != 0;
    if (!m_.QuoteLink() || !quotesReady) {
      text += " QS not connected";
      if (!quotesReady) text += "A";
    }
    if (m_.autoTradingApproved_.load() == 0) text += " ATF";
    if (type_ != kCancel) return RejectAndClose(text.c_str(), order_.GetQuantity());
    return RefuseCancel(text.c_str(), order_.GetQuantity());
  }

  // The manager must hold this very object under the order's client id.
  bool PassRegistry() {
    const CKXAutoTradingOrder* registered = m_.FindOrder(id_);
    if (registered == &order_) return true;
    return RejectAndClose(registered != nullptr ? "Duplicate Client ID" : "Order Not In Mgr");
  }

  // "AL" and "AN" are left in the price by a SetPrice that failed.
  bool PassPriceMarkers() {
    const char* price = order_.GetPrice();
    if (price[0] != 'A') return true;
    const char* text = price[1] == 'L' ? "SetPrice Failed: Length"
                       : price[1] == 'N' ? "SetPrice Failed: Negative"
                                         : "SetPrice Failed: ?";
    LogReject(text);
    Notify(RejectEvent(text, 'J', 0, 0));
    return false;
  }

  bool PassReplaceTarget() {
    const char* replaced = order_.GetReplacedClientId();
    if (type_ != kCancelReplace || replaced[0] == '\0') return true;
    CheckText text;
    if (m_.FindOrder(replaced) == nullptr) {
      text.Fail("%s %s CxlRepl InvID Fail", id_, replaced);
      return RejectAndClose(text.c_str());
    }
    if (std::strcmp(order_.GetNetwork(), "BTRD") != 0) {
      text.Fail("%s Does Not Support Cxl/Repl", order_.GetNetwork());
      return RejectAndClose(text.c_str());
    }
    return true;
  }

  bool PassSideRights() {
    const char side = order_.GetSide();
    if (side == 'B' || side == 's' || side == 'S') return true;
    if (side == 'E' && m_.exemptShortSaleAllowed_.load() != 0) return true;
    CheckText text;
    text.Fail("%c Invalid Side: Not S s B SO BO SC BC", side);
    return type_ == kCancel ? RefuseCancel(text.c_str()) : RejectAndClose(text.c_str());
  }

  // The live order exposure the buying power test needs is taken here too.
  // The live list and the live orders' remaining change only under the
  // order state lock, which the whole send holds: it is read without the
  // live list lock, which its changes take as well.
  bool PassWashTrade() {
    const OrderRef live = wash_trade::FindConflict(order_, m_.liveOrders_, platform::GetTickCount());
    if (!live) {
      liveExposure_ = m_.LiveOrderExposureLocked();
      return true;
    }
    CheckText text;
    text.Fail("Wash Trade %s", live->GetClientId());
    CloseOrder();
    LogReject(text.c_str());
    m_.LogFormat('E', 'J', "Wash New %s %s %s %c", id_, order_.GetSymbol(), order_.GetPrice(), order_.GetSide());
    m_.LogFormat('E', 'J', "Wash Live %s %s %s %c", live->GetClientId(), live->GetSymbol(), live->GetPrice(),
                 live->GetSide());
    Notify(RejectEvent(text.c_str(), 'J', 0, 0));
    return false;
  }

  // Maximum shares per order (a broker may bypass it) and display quantity.
  bool PassQuantityLimits() {
    const std::int64_t quantity = order_.GetQuantity();
    const std::int32_t maxShares = m_.maxSharesPerOrder_.load();
    const bool bypass = m_.brokerMode_.load() != 0 && flags_.bypassMaxQuantity;
    CheckText text;
    if (!bypass && quantity > maxShares) {
      text.Fail("Qty Over Max: %d", maxShares);
      return RejectAndClose(text.c_str(), order_.GetQuantity());
    }
    if (order_.GetQuantity() < order_.GetDisplayQuantity()) {
      text.Fail("Bad D Qty: %d:%d", static_cast<int>(order_.GetQuantity()),
                static_cast<int>(order_.GetDisplayQuantity()));
      return RejectAndClose(text.c_str(), order_.GetQuantity());
    }
    return true;
  }

  // A cancel refused here leaves its order as it was (see RefuseCancel).
  bool PassBlankSeat() {
    if (m_.GetLoginId()[0] != '\0') return true;
    if (type_ != kCancel) CloseOrder();
    Notify(RejectEvent("Blank Seat", 'J', 0, order_.GetRemaining()));
    LogReject("Blank Seat");
    return false;
  }

  // Crossing the quote by more than the maximum cross percentage. Market
  // orders are not tested.
  bool PassCrossing() {
    const int maxCross = m_.maxCrossPercentage_.load();
    const char* price = order_.GetPrice();
    if (maxCross == 0 || IsMarketPrice(price)) return true;
    const bool isBuy = order_.GetSide() == 'B';
    const std::string quote = isBuy ? m_.GetAskText(order_.GetSymbol()) : m_.GetBidText(order_.GetSymbol());
    if (PassesCrossing(isBuy, TenThousandths(price), TenThousandths(quote), maxCross)) return true;
    CheckText text;
    if (isBuy) {
      text.Fail("CRej: Ask=%s Pr=%s MP=%d", quote.c_str(), price, maxCross);
    } else {
      text.Fail("CRej: Bid=%s Pr=%s MP=%d", quote.c_str(), price, maxCross);
    }
    return RejectAndClose(text.c_str());
  }

  // A broker who confirmed the buying power warning skips the test.
  bool PassBuyingPower() {
    if (m_.brokerMode_.load() != 0 && flags_.userAcceptedBuyingPower) return true;
    std::int32_t value = 0;
    const int code = m_.CheckBuyingPower(&order_, value, liveExposure_);
    if (code == 1) return true;
    double buyingPower = 0;
    double floatingBuyingPower = 0;
    {
      platform::LockGuard lock(m_.positionsLock_);
      buyingPower = m_.buyingPower_;
      floatingBuyingPower = m_.floatingBuyingPower_;
    }
    CheckText text;
    text.Fail("BPRej:RC=%dRV=%dB=$%.2lfF=$%.2lf", code, value, buyingPower, floatingBuyingPower);
    CloseOrder();
    const OrderEventInfo event = RejectEvent(text.c_str(), 'J', 0, 0);
    m_.LogBuyingPowerReject(&order_, event, text.c_str());
    Notify(event);
    return false;
  }

  // A replacement takes over the executor order id of the order it replaces.
  bool PassOriginalOrder() {
    OrderRef original;
    {
      platform::LockGuard lock(m_.orderMapLock_);
      const auto found = m_.mapOrder_.find(std::string_view(order_.GetReplacedClientId()));
      if (found != m_.mapOrder_.end()) original = found->second;
    }
    if (original) {
      order_.SetReplacedExecutorOrderId(original->GetExecutorOrderId());
      return true;
    }
    CloseOrderAndDropValue();
    Notify(RejectEvent("Orig Order Not Found", 'J', 0, 0));
    LogReject("Orig Order Not Found");
    return false;
  }

  // A cancel needs the executor's acknowledgement and something left.
  bool PassCancelChecks() {
    if (std::strcmp(order_.GetExecutorOrderId(), "?") == 0) {
      Notify(RejectEvent("Cancel Too Soon", 'R', 0, order_.GetQuantity()));
      m_.LogFormat('E', 'J', "Cancel Too Soon %s", id_);
      return false;
    }
    if (order_.GetRemaining() == 0) {
      Notify(RejectEvent("Rej Cancel of 0 Rem Order", 'R', 0, 0));
      LogReject("Rej Cancel of 0 Rem Order");
      return false;
    }
    order_.StampCancelTime(InternalAccessKey());
    return true;
  }

  // V1 to V14 for a new order; fills `message` when it fails.
  bool ValidateNewOrder(CheckText& message) const {
    const CKXAutoTradingOrderImpl& r = order_.Record();
    if (m_.brokerMode_.load() != 0 && m_.customerAccountType_ >= 5) {
      return message.Fail("CUSTOMER HAS INVALID ACCOUNT TYPE");
    }
    if (r.clientId[0] == '\0') return message.Fail("Blank Client ID");
    if (r.contra[0] == '\0') return message.Fail("Blank Contra");
    if (r.network[0] == '\0') return message.Fail("Blank Network");
    if (r.quantity < r.displayQuantity) return message.Fail("Disp Qty > Qty");
    if (r.price[0] == '\0') return message.Fail("Blank Price");
    if (r.quantity == 0) return message.Fail("Qty <= 0");
    if (r.symbol[0] == '\0') return message.Fail("Blank Symbol");
    if (r.side == 0) return message.Fail("Blank Side");
    if (r.symbol[0] == '/' || r.symbol[0] == '!') return true;
    if (!m_.IsSymbolKnown(r.symbol)) return message.Fail("Symbol Not Quoting");
    if (!LeavesRoundLot()) return message.Fail("Odd Lots Not Allowed");
    return ValidateLongSale(message);
  }

  // With odd lots not permitted, an odd-lot order passes only when it
  // leaves the symbol's position a round lot.
  bool LeavesRoundLot() const {
    const std::int64_t quantity = order_.GetQuantity();
    if (m_.oddLotsPermitted_.load() != 0 || quantity % 100 == 0) return true;
    std::int32_t position = 0;
    char positionSide = 0;
    std::int64_t net = order_.GetSide() == 'B' ? quantity : -quantity;
    if (m_.GetPosition(order_.GetSymbol(), 2, position, &positionSide) != 0) {
      net += positionSide == 'B' ? position : -static_cast<std::int64_t>(position);
    }
    return net % 100 == 0;
  }

  // A long sale must be covered by the long position, also counting the
  // live long sales of the symbol unless the caller skips that.
  bool ValidateLongSale(CheckText& message) const {
    if (order_.GetSide() != 'S' || m_.exemptLongSaleAllowed_.load() != 0) return true;
    std::int32_t longShares = 0;
    m_.GetPosition(order_.GetSymbol(), 1, longShares, nullptr);
    const std::int64_t quantity = order_.GetQuantity();
    if (longShares < quantity) return message.Fail("Illegal Sale. Long %d Shares.", longShares);
    if (flags_.skipPendingSellCheck) return true;
    const std::int64_t pending = m_.PendingLongSaleShares(order_.GetSymbol());
    if (longShares < pending + quantity) {
      message.Fail("Illegal Sale. Long %d. Pending %d.", longShares, static_cast<int>(pending));
      m_.LogOpenOrders(order_.GetSymbol());
      return false;
    }
    return true;
  }

  // ---- the live list and the executor ----

  void InsertLive() {
    if (m_.IsLogOn()) {
      platform::TextLine<64> line;
      line.Text(id_).Text(" Live Insert");
      m_.WriteLog(line.CString(), 'E', 'I', static_cast<int>(line.Size()));
    }
    const OrderRef self = order_.weak_from_this().lock();
    if (!self) return;  // not a managed order; the queue below refuses it
    platform::LockGuard lock(m_.liveListLock_);
    m_.liveOrders_.Add(self);
  }

  void RemoveFromLive() {
    platform::LockGuard lock(m_.liveListLock_);
    m_.liveOrders_.RemoveLast(&order_);
  }

  void WriteSendLine() { m_.WriteSendLine(order_, type_ == kCancel ? 'C' : 'O', ""); }

  // Hands the request to the executor link. When it cannot be queued the
  // order leaves the live list, its remaining becomes 0 and its pending
  // value is removed, so it no longer counts in exposure; no callback.
  int QueueOnExecutor() {
    const auto link = m_.ExecutorLink();
    const OrderRef self = order_.weak_from_this().lock();
    if (link && self) {
      const int queued = link->QueueOrder(self, type_);
      if (queued != 0 && IsNewOrReplacement(type_)) m_.WatchAcknowledgement(order_);
      if (queued != 0) return queued;
    }
    m_.LogFormat('E', 'I', "%s Live Err Remove", id_);
    RemoveFromLive();
    CloseOrderAndDropValue();
    return 0;
  }

  // ---- rejects ----

  static OrderEventInfo RejectEvent(const char* text, char code, std::uint32_t quantity, std::uint32_t remaining) {
    OrderEventInfo event = MakeEmptyEvent();
    event.eventCode = code;
    SetEventText(event, text);
    event.quantity = quantity;
    event.remaining = remaining;
    return event;
  }

  void CloseOrder() { m_.SetRemaining(order_, 0); }

  void CloseOrderAndDropValue() {
    CloseOrder();
    m_.UpdatePendingValueLocked(order_);
  }

  void Notify(OrderEventInfo event) { m_.RaiseCallback(callback_kind::kOrderEvent, &order_, &event); }
  void LogReject(const char* text) { m_.WriteLog(text, 'E', 'J'); }
  // "%s Sending(%d) %d", written four times for every request.
  void LogStep(int step) {
    if (!m_.IsLogOn()) return;
    platform::TextLine<64> line;
    line.Text(id_).Text(" Sending(").Number(step).Text(") ").Number(type_);
    m_.WriteLog(line.CString(), 'E', 'S', static_cast<int>(line.Size()));
  }

  // A refused cancel: the order it names is still working at the executor
  // and stays as it was, in the exposure and the buying power.
  bool RefuseCancel(const char* text, std::uint32_t eventQuantity = 0) {
    LogReject(text);
    Notify(RejectEvent(text, 'J', eventQuantity, order_.GetRemaining()));
    return false;
  }

  // The usual reject after the send has started: the order's remaining
  // becomes 0, the text is logged, then the client is called back.
  bool RejectAndClose(const char* text, std::uint32_t eventQuantity = 0) {
    CloseOrder();
    LogReject(text);
    Notify(RejectEvent(text, 'J', eventQuantity, 0));
    return false;
  }

  CKXExecutorOrderManagerImpl& m_;
  CKXAutoTradingOrder& order_;
  const int type_;
  const Flags flags_;
  const char* const id_;
  std::optional<double> liveExposure_;  // taken with the wash test
};

int CKXExecutorOrderManagerImpl::SendOrder(CKXAutoTradingOrder* order, int type, int bypassMaxQuantity,
                                           int userAcceptedBuyingPower, int skipPendingSellCheck) {
  platform::UniqueLock orderState(orderStateLock_);
  // Every line of the send goes to the file with one write, during which
  // the send thread may already take the order: its lines come after these.
  const SessionLog::Batch lines(log_, orderState);
  WriteLog("CKXExecutorOrderManagerImpl::SendOrder called.", 'E', 'S');
  // A null order ("NULL Order Ptr") or one without its record ("NULL Order
  // Impl Ptr") is refused without a callback: there is no order to report.
  if (order == nullptr || !order->HasRecord()) return 0;
  const OrderSendingSteps::Flags flags{bypassMaxQuantity != 0, userAcceptedBuyingPower != 0,
                                       skipPendingSellCheck != 0};
  return OrderSendingSteps(*this, *order, type, flags).Run();
}

void CKXExecutorOrderManagerImpl::WriteSendLine(const CKXAutoTradingOrder& order, char eventCode, const char* text) {
  if (!IsLogOn()) {
    // Computing the exposure for the line would bring the figures back to
    // their bases; do that without the line.
    platform::LockGuard lock(positionsLock_);
    buyingPower_ = buyingPowerBase_;
    floatingBuyingPower_ = floatingBuyingPowerBase_;
    return;
  }
  const double exposure = OpenPositionExposure(true);
  double buyingPower = 0;
  {
    platform::LockGuard lock(positionsLock_);
    buyingPower = buyingPower_;
  }
  const CKXAutoTradingOrderImpl& r = order.Record();
  platform::LockGuard logLock(log_.Lock());
  const platform::TimeText now = platform::TimeOfDayText();
  // "<%lums ES><%s>Time='%s','%s','%c',Order=('%s','%s'),('%c','%s',shares=(%d,%d),Price='%s','%s','%s')
  //  ('%s') $%.2lf $%-10.2lf" and CR LF, in a buffer of 1280.
  platform::TextLine<1280> line;
  line.Char('<').Number(static_cast<unsigned long>(platform::GetTickCount())).Text("ms ES><").Text(now.data())
      .Text(">Time='").Text(r.orderTime).Text("','").Text(r.network).Text("','").Char(eventCode).Text("',Order=('")
      .Text(r.clientId).Text("','").Text(r.executorOrderId).Text("'),('").Char(r.side).Text("','").Text(r.symbol)
      .Text("',shares=(").Number(static_cast<int>(r.quantity)).Char(',').Number(static_cast<int>(r.remaining))
      .Text("),Price='").Text(r.price).Text("','").Text(r.replacedClientId).Text("','").Text(r.contra).Text("') ('")
      .Text(text != nullptr ? text : "").Text("') $").Fixed(buyingPower, 2).Text(" $").Fixed(exposure, 2, 10, true)
      .Text("\r\n");
  log_.WriteRaw(line.View());
}
