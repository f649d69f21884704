// Administrator messages, read on the manager's operations: each type's
// handling is one function below.
#include "links/admin_messages.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "engine/order_manager_impl.h"
#include "links/config_fields.h"

namespace {

constexpr std::size_t kLongestAdminText = 4999;

// Callbacks carry no order and the text as far as the record holds it;
// raised only when a callback is set.
void Notice(CKXExecutorOrderManagerImpl& m, std::uint32_t kind, const char* text) {
  if (m.callback_ == nullptr) return;
  OrderEventInfo event = MakeEmptyEvent();
  SetEventText(event, text);
  m.RaiseCallback(kind, nullptr, &event);
}

double BuyingPowerOf(CKXExecutorOrderManagerImpl& m) {
  platform::LockGuard positions(m.PositionsLock());
  return m.buyingPower_;
}

// "Admn BP Adj: %.2lf": room for the widest finite double.
void BuyingPowerNotice(CKXExecutorOrderManagerImpl& m, bool logged) {
  char line[400];
  std::snprintf(line, sizeof line, "Admn BP Adj: %.2lf", BuyingPowerOf(m));
  if (logged) m.WriteLog(line, 'A', 'M');
  Notice(m, callback_kind::kAdminBuyingPower, line);
}

void AdjustBuyingPower(CKXExecutorOrderManagerImpl& m, std::string_view value) {
  const double x = config_link::LeadingDecimal(value);
  {
    platform::LockGuard positions(m.PositionsLock());
    m.floatingBuyingPower_ = x;
    m.buyingPower_ = x;
    m.buyingPowerBase_ = x;
  }
  m.SetFloatingBuyingPower(x);
  BuyingPowerNotice(m, true);
}

void AdjustFuturesBuyingPower(CKXExecutorOrderManagerImpl& m, std::string_view value) {
  const std::int32_t n = config_link::LeadingInt(value);
  {
    platform::LockGuard positions(m.PositionsLock());
    m.futuresBuyingPower_ = n;
  }
  m.LogFormat('A', 'M', "Remote Admin: FP Adjusted: %f", static_cast<double>(n));
  BuyingPowerNotice(m, false);
}

// The live list is copied first (each node keeps its order alive), and the
// cancels go out after its lock is released.
void CancelAll(CKXExecutorOrderManagerImpl& m) {
  m.WriteLog("Admn Cancel All Received", 'A', 'M');
  const std::unique_ptr<LiveOrderNode, void (*)(LiveOrderNode*)> live(m.GetLiveOrders(),
                                                                      &CKXExecutorOrderManagerImpl::FreeLiveOrders);
  for (const LiveOrderNode* node = live.get(); node != nullptr; node = node->next) m.SendOrder(node->order, 2);
  Notice(m, callback_kind::kAdminCancelAll, "Admn CXL All Sent");
}

void SwitchTrading(CKXExecutorOrderManagerImpl& m, std::string_view value) {
  m.WriteLog("Admn Executions Change Received", 'A', 'M');
  if (m.callback_ == nullptr) return;
  const bool on = value == "ON";
  if (!on && value != "OFF") return;
  m.tradingEnabled_ = on ? 1 : 0;
  m.UpdateCanSendOrders();
  Notice(m, on ? callback_kind::kAdminTradingEnabled : callback_kind::kAdminTradingDisabled,
         on ? "Admn Trading Enabled" : "Admn Trading Disabled");
}

// The configuration server link stops for good (no reconnect) and trading
// stays off until the desk logs in again.
void LogOff(CKXExecutorOrderManagerImpl& m) {
  m.WriteLog("Admn LogOff Received", 'A', 'M');
  if (const std::shared_ptr<IConfigServerLink> link = m.ConfigServerLink()) link->SetStopping();
  m.tradingEnabled_ = 0;
  m.UpdateCanSendOrders();
  Notice(m, callback_kind::kAdminLogoff, "Admn Logoff Sent");
}

}  // namespace

namespace config_link {

bool ProcessAdminSvrMsg(CKXExecutorOrderManagerImpl& m, const char* text) {
  if (text == nullptr) return false;
  const std::size_t length = strnlen(text, kLongestAdminText + 1);
  if (length > kLongestAdminText) {
    m.WriteLog("Line Too Big ProcessAdminSvrMsg", 'A', 'M');
    return false;
  }
  const std::string copy(text, length);
  const std::string_view message(copy);
  const std::string_view type = message.substr(0, 2);
  // The tail of the copy, so value.data() is terminated.
  const std::string_view value = message.size() > 3 ? message.substr(3) : message.substr(message.size());

  if (type == "AE") {
    m.WriteLog("End of Admn History", 'A', 'M');
    m.adminHistoryReceived_ = 1;
    m.UpdateCanSendOrders();
    Notice(m, callback_kind::kAdminText, "End Admin History");
  } else if (type == "BP") {
    AdjustBuyingPower(m, value);
  } else if (type == "FP") {
    AdjustFuturesBuyingPower(m, value);
  } else if (type == "CA") {
    CancelAll(m);
  } else if (type == "EX") {
    SwitchTrading(m, value);
  } else if (type == "LD") {
    m.WriteLog("Admn Login Enable/Disable Received", 'A', 'M');
  } else if (type == "LO") {
    LogOff(m);
  } else if (type == "SM") {
    m.WriteLog(value.data(), 'A', 'M', static_cast<int>(value.size()));
    Notice(m, callback_kind::kAdminText, value.data());
  } else if (type == "QC") {
    m.WriteLog("Admin Live Change Quote Server, not implemented", 'A', 'J');
  } else if (type == "XC") {
    m.WriteLog("Admin Live Change Executor, not implemented", 'A', 'J');
  } else {
    return false;
  }
  return true;
}

}  // namespace config_link
