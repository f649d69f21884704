#pragma once
// The wash trade rule for new orders: a new order must not trade against a
// live order of the same customer on the same symbol and destination. Kept
// apart from SendOrder so that the rule can be tried with any tick count.
#include <cstdint>
#include "engine/live_order_list.h"
#include "engine/order.h"

namespace wash_trade {

// A live order whose cancel was asked this long ago or longer no longer
// counts against a new order.
inline constexpr std::uint32_t kCancelGraceMs = 1000;

// True while a live order still counts: its cancel was never asked
// (cancelTick 0) or was asked less than kCancelGraceMs before nowTick
// (unsigned 32-bit difference, so the tick count may wrap).
bool StillCountsAfterCancel(std::uint32_t cancelTick, std::uint32_t nowTick);

// True when the sell side's price would trade against the buy side's: the
// sell's price parts are not both 0 and the sell's price is at or below the
// buy's. Prices are compared by their exact parts (whole, ten-thousandths).
bool SellMeetsBuy(const CKXAutoTradingOrder& sell, const CKXAutoTradingOrder& buy);

// True when `live` conflicts with the new order `incoming`: same symbol,
// network and account, opposite sides ('s' and 'E' count as 'S'), still
// counting after a cancel, and prices that meet. A "MKT" incoming order
// never conflicts.
bool Conflicts(const CKXAutoTradingOrder& incoming, const CKXAutoTradingOrder& live, std::uint32_t nowTick);

// The first live order, in list order, that conflicts with `incoming`, or
// null. The caller holds the order state lock.
OrderRef FindConflict(const CKXAutoTradingOrder& incoming, const LiveOrderList& liveOrders, std::uint32_t nowTick);

}  // namespace wash_trade
