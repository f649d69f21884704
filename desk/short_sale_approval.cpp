/*
 * Starts from the limit and takes off short positions, then server orders, then desk orders; the
 * server pass must run first because it collects the ids the desk pass skips.
 */
#include "desk/short_sale_approval.h"

#include <cstring>
#include <set>

namespace desk {
namespace {

template <std::size_t N>
std::string_view FieldView(const char (&field)[N]) {
  // A field filled to its last byte has no terminator, so the scan is bounded by N.
  return std::string_view(field, strnlen(field, N));
}

bool IsShortSide(char side) { return side == 's' || side == 'T'; }

}  // namespace

std::int64_t ApprovedShortShares(std::optional<std::int32_t> limit, std::string_view symbol,
                                 const PositionSummary* todaysPositions,
                                 const std::vector<PendingOrderRecord>& serverPending,
                                 const std::vector<LiveShortSale>& liveShortSales) {
  if (!limit) return kNoShortLimit;
  std::int64_t shares = *limit;
  if (shares > 0) {
    for (const PositionSummary* position = todaysPositions; position != nullptr; position = position->next) {
      // Short quantities are negative, so adding reduces: limit 500 with position -200 leaves 300.
      if (FieldView(position->symbol) == symbol && position->quantity < 0) shares += position->quantity;
    }
  }
  if (shares > 0) {
    std::set<std::string_view> listed;
    for (const PendingOrderRecord& record : serverPending) {
      const char side = record.side != 0 ? record.side : record.firstSide;
      if (FieldView(record.symbol) != symbol || !IsShortSide(side)) continue;
      shares -= record.quantity;
      listed.insert(FieldView(record.executorOrderId));
    }
    for (const LiveShortSale& sale : liveShortSales) {
      if (sale.symbol == symbol && !listed.contains(sale.executorOrderId)) shares -= sale.remaining;
    }
  }
  // Without the clamp, overshooting by one share would return -1, which callers read as
  // kNoShortLimit.
  return shares > 0 ? shares : 0;
}

}  // namespace desk
