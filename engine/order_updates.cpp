// Order events from the executor link: the order's open quantity, the ER
// line, executions into the positions book, the normal-client lists, the
// client callback and the buying-power-maxed cancel-all.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/access_key.h"
#include "engine/fixed_text.h"
#include "engine/order_manager_impl.h"
#include "platform/text_line.h"

namespace {

using platform::CopyCut;

bool ChangesRemaining(char eventCode) { return eventCode == 'E' || eventCode == 'J' || eventCode == 'X'; }

// The "ER" line: "<%lums ER><%s>Time='%s','%s','%c',Order=('%s','%s'),
// ('%c','%s',shares=(%d,%d),Price='%.19s') ('%.65s')" and CR LF, written
// for every order event, so put together without printf. Its prefix is
// the session log's own with category 'E' and level 'R'; the line already
// ends with a line feed, so none is added.
void WriteReplyLine(SessionLog& log, const OrderEventInfo& event, const CKXAutoTradingOrder& order) {
  platform::TextLine<512> line;
  line.Text("Time='").Text(order.GetOrderTime()).Text("','").Text(order.GetNetwork()).Text("','")
      .Char(event.eventCode).Text("',Order=('").Text(order.GetClientId()).Text("','").Text(order.GetExecutorOrderId())
      .Text("'),('").Char(order.GetSide()).Text("','").Text(order.GetSymbol()).Text("',shares=(")
      .Number(static_cast<int>(event.quantity)).Char(',').Number(static_cast<int>(event.remaining))
      .Text("),Price='").TextCut(event.price, 19).Text("') ('").TextCut(event.text, 65).Text("')\r\n");
  log.Write(line.CString(), 'E', 'R', static_cast<int>(line.Size()));
}

// "Callback With Order %s CKXAutoTradingOrder %p(%p)", and " Done" after
// the callback.
void LogCallbackLine(CKXExecutorOrderManagerImpl& m, const CKXAutoTradingOrder& order, bool done) {
  if (!m.IsLogOn()) return;
  platform::TextLine<160> line;
  line.Text("Callback With Order ").Text(order.GetClientId()).Text(" CKXAutoTradingOrder ").Pointer(&order).Char('(')
      .Pointer(&order.Record()).Char(')');
  if (done) line.Text(" Done");
  m.WriteLog(line.CString(), 'T', 'I', static_cast<int>(line.Size()));
}

}  // namespace

void CKXExecutorOrderManagerImpl::UpdateOrder(OrderEventInfo& event, CKXAutoTradingOrder* order) {
  if (order == nullptr || !order->HasRecord()) return;
  platform::LockGuard state(orderStateLock_);
  // Every line of the update goes to the file with one write.
  const SessionLog::Batch lines(log_);
  try {
    if (ChangesRemaining(event.eventCode)) {
      const std::uint32_t remaining = order->GetRemaining();
      SetRemaining(*order, remaining >= event.quantity ? remaining - event.quantity : 0);
      UpdatePendingValueLocked(*order);
    }
    event.remaining = order->GetRemaining();
  } catch (...) {
    WriteLog("UpdateOrder Error 1", 'P', 'I');
  }

  if (IsLogOn()) WriteReplyLine(log_, event, *order);

  if (event.eventCode == 'E') UpdateOpenPos(event, order);
  if (!thinClient_) RecordForNormalClient(event, *order);

  if (callback_ != nullptr) {
    LogCallbackLine(*this, *order, false);
    RaiseCallback(callback_kind::kOrderEvent, order, &event);
    LogCallbackLine(*this, *order, true);
  }

  if (!brokerMode_ && event.eventCode == 'E') {
    try {
      CancelAllWhenBuyingPowerMaxed();
    } catch (...) {
      WriteLog("UpdateOrder Error 5", 'P', 'I');
    }
  }
}

// Normal client mode keeps the orders the executor reported pending and
// every execution in arrival order.
void CKXExecutorOrderManagerImpl::RecordForNormalClient(const OrderEventInfo& event, const CKXAutoTradingOrder& order) {
  if (event.eventCode == 'N') {
    try {
      ExecutorPendingRecord record;
      CopyCut(record.clientId, order.GetClientId());
      CopyCut(record.executorOrderId, order.GetExecutorOrderId());
      CopyCut(record.network, order.GetNetwork());
      CopyCut(record.contra, order.GetContra());
      CopyCut(record.price, order.GetPrice());
      CopyCut(record.symbol, order.GetSymbol());
      CopyCut(record.orderTime, order.GetOrderTime());
      record.side = order.GetSide();
      record.quantity = order.GetQuantity();
      std::snprintf(record.quantityText, sizeof record.quantityText, "%d", static_cast<int>(order.GetQuantity()));
      platform::LockGuard lists(listsLock_);
      executorPending_[record.executorOrderId] = record;
    } catch (...) {
      WriteLog("UpdateOrder Error 3", 'P', 'I');
    }
  } else if (event.eventCode == 'E') {
    try {
      ExecutionRecord record;
      CopyCut(record.executorOrderId, order.GetExecutorOrderId());
      CopyCut(record.contra, order.GetContra());
      char price[sizeof event.price];
      std::memcpy(price, event.price, sizeof price);
      price[sizeof price - 1] = '\0';
      CopyCut(record.price, price);
      record.quantity = event.quantity;
      std::snprintf(record.quantityText, sizeof record.quantityText, "%d", static_cast<int>(event.quantity));
      char time[sizeof event.time];
      std::memcpy(time, event.time, sizeof time);
      time[sizeof time - 1] = '\0';
      CopyCut(record.time, time);
      CopyCut(record.symbol, order.GetSymbol());
      record.side = order.GetSide();
      platform::LockGuard lists(listsLock_);
      executions_.push_back(record);
    } catch (...) {
      WriteLog("UpdateOrder Error 4", 'P', 'I');
    }
  }
}

void CKXExecutorOrderManagerImpl::CancelAllWhenBuyingPowerMaxed() {
  const double exposure = OpenPositionExposure(true);
  double buyingPower = 0;
  {
    platform::LockGuard positions(positionsLock_);
    buyingPower = buyingPower_;
  }
  if (!(buyingPower < exposure)) return;
  if (callback_ != nullptr) {
    OrderEventInfo notice = MakeEmptyEvent();
    SetEventText(notice, "BP Maxed. CXL All IN Sent");
    RaiseCallback(callback_kind::kBuyingPowerMaxed, nullptr, &notice);
  }
  CancelAllLiveOrders(true);
}

// The open orders that carry value are those in the pending value map. With
// keepClosing, an order that only closes (part of) a position stays.
void CKXExecutorOrderManagerImpl::CancelAllLiveOrders(bool keepClosing) {
  WriteLog("Cancel All Live Orders\n", 'E', 'I');
  platform::LockGuard state(orderStateLock_);
  std::vector<std::string> clientIds;
  {
    platform::LockGuard positions(positionsLock_);
    clientIds.reserve(pendingValues_.size());
    for (const auto& entry : pendingValues_) clientIds.push_back(entry.first);
  }
  for (const std::string& clientId : clientIds) {
    const OrderRef order = FindOrderRef(clientId.c_str());
    if (!order) continue;
    if (keepClosing) {
      std::int32_t closable = 0;
      const int closeSide = order->GetSide() == 'B' ? 0 : 1;
      if (GetPosition(order->GetSymbol(), closeSide, closable, nullptr) &&
          static_cast<std::int64_t>(closable) >= static_cast<std::int64_t>(order->GetQuantity())) {
        continue;
      }
    }
    SendOrder(order.get(), 2);
  }
}
