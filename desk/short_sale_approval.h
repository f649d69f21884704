#pragma once
// The short sale approval of order entry: how many shares of a symbol the
// customer may still sell short, from the customer's short position size
// limit, today's short positions and the short sales still working.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/manager_records.h"
#include "engine/positions.h"

namespace desk {

// A short sale of the desk still live at the executor.
struct LiveShortSale {
  std::string symbol;
  std::string executorOrderId;
  std::int64_t remaining = 0;
};

inline constexpr std::int64_t kNoShortLimit = -1;

// kNoShortLimit when the symbol has no limit; else the shares still
// approved (0 when none): the limit, less today's short position of the
// symbol, less the shares of every short sale still working on it, the
// configuration server's pending orders and the desk's live orders (a live
// order the server lists too counts once).
std::int64_t ApprovedShortShares(std::optional<std::int32_t> limit, std::string_view symbol,
                                 const PositionSummary* todaysPositions,
                                 const std::vector<PendingOrderRecord>& serverPending,
                                 const std::vector<LiveShortSale>& liveShortSales);

}  // namespace desk
