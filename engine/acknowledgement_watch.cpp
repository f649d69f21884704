// Orders that the executor has not acknowledged: an executor that reads but
// never answers leaves them with executor order id "?" (so every cancel is
// refused "Cancel Too Soon"). The desk asks for them from time to time and
// marks them for the broker.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/order_manager_impl.h"
#include "platform/tick_count.h"

void CKXExecutorOrderManagerImpl::WatchAcknowledgement(const CKXAutoTradingOrder& order) {
  std::lock_guard watch(awaitingAcknowledgementMutex_);
  awaitingAcknowledgement_.insert_or_assign(std::string(order.GetClientId()), platform::GetTickCount());
}

// The watch's own lock is never held while the order map lock is taken
// (SendOrder takes them the other way round).
std::vector<OrderRef> CKXExecutorOrderManagerImpl::TakeUnacknowledged(std::uint32_t timeoutMs) {
  const std::uint32_t now = platform::GetTickCount();
  std::vector<std::pair<std::string, std::uint32_t>> watched;
  {
    std::lock_guard watch(awaitingAcknowledgementMutex_);
    watched.assign(awaitingAcknowledgement_.begin(), awaitingAcknowledgement_.end());
  }
  std::vector<OrderRef> overdue;
  std::vector<std::pair<std::string, std::uint32_t>> done;
  for (const auto& [clientId, sentTick] : watched) {
    const OrderRef order = FindOrderRef(clientId.c_str());
    const bool answered = !order || std::string_view(order->GetExecutorOrderId()) != "?" || order->GetRemaining() == 0;
    if (!answered && static_cast<std::uint32_t>(now - sentTick) < timeoutMs) continue;
    done.emplace_back(clientId, sentTick);
    if (answered) continue;
    LogFormat('E', 'J', "No Executor Acknowledgement In %u ms: %s", timeoutMs, clientId.c_str());
    overdue.push_back(order);
  }
  std::lock_guard watch(awaitingAcknowledgementMutex_);
  for (const auto& [clientId, sentTick] : done) {
    // A re-send since the copy was taken is watched afresh.
    const auto entry = awaitingAcknowledgement_.find(clientId);
    if (entry != awaitingAcknowledgement_.end() && entry->second == sentTick) awaitingAcknowledgement_.erase(entry);
  }
  return overdue;
}
