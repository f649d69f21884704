#pragma once
// A walk of the live list in list order. With thousands of live orders the
// walk would wait on each order's record in turn; it asks the memory system
// for the records a few orders ahead instead, so that the waits overlap.
#include <cstddef>

#include "engine/order.h"

namespace live_walk {

inline constexpr std::size_t kLookAhead = 24;

// The leading fields of the record, which the walks read.
inline void Prefetch(const OrderRef& order) {
  if (order) __builtin_prefetch(&order->Record());
}

// Calls visit(order) for each entry of the live list (null entries too) in
// list order, until visit returns false. Returns false when a visit stopped
// the walk.
template <typename Entries, typename Visit>
bool Walk(const Entries& live, Visit&& visit) {
  auto ahead = live.begin();
  for (std::size_t i = 0; i < kLookAhead && ahead != live.end(); ++i, ++ahead) Prefetch(*ahead);
  for (const OrderRef& order : live) {
    if (ahead != live.end()) Prefetch(*ahead++);
    if (!visit(order)) return false;
  }
  return true;
}

}  // namespace live_walk
