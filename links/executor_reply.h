#pragma once
// Reading one executor reply line (134 bytes: 132 characters and CR LF)
// into the order it concerns and the order event it carries.
#include <cstddef>
#include <cstdint>

#include "engine/order.h"
#include "engine/order_event.h"

class CKXExecutorOrderManagerImpl;

namespace executor_reply {
inline constexpr std::size_t kLineSize = 134;
// What the log says of a line that does not read as a reply.
inline constexpr const char* kUnreadableLine = "Executor Reply Unreadable. Ignored";
}  // namespace executor_reply

// Finds the order the reply concerns (by client id, or by executor order id
// for an execution without one) or adopts a new order for a client id the
// manager does not know, restamps its order time and fills event (zeroed by
// the caller). Returns the order, or null for a wrong key (which also stops
// trading), when no order could be made, or when the line does not read as
// a reply (logged): an execution whose shares or price are not numbers, or,
// for a client id the manager does not know, a line without a status word
// of the table, a symbol, shares and a price. keepAlive, when given, receives a
// reference that keeps the order alive while the caller applies the event.
// The caller holds the manager's order state lock through this call and the
// UpdateOrder that follows.
CKXAutoTradingOrder* ConvertOrderFromExecutor(CKXExecutorOrderManagerImpl* manager, const char* line,
                                              OrderEventInfo& event, std::uint32_t key,
                                              OrderRef* keepAlive = nullptr);
