/*
 * Keeps the live orders in two views at once, one list in the order they went live and one bucket
 * per symbol, and notes which buckets need their figure asked again. Adding and removing change
 * both views and put the bucket's symbol on changed_, which SumBySymbol works off later. A bucket
 * that empties is erased and takes its figure out of the total at once. Nothing here takes a lock,
 * so the caller holds it across each call.
 */
#include "engine/live_order_list.h"

#include <algorithm>
#include <iterator>
#include <utility>

void LiveOrderList::Add(OrderRef order) {
  if (order) {
    const std::string_view symbol(order->GetSymbol());
    auto at = bySymbol_.find(symbol);
    if (at == bySymbol_.end()) at = bySymbol_.emplace(std::string(symbol), SymbolEntries{}).first;
    at->second.orders.push_back(order);
    MarkBucket(at);
  }
  orders_.push_back(std::move(order));
}

LiveOrderList::Buckets::iterator LiveOrderList::BucketOf(const CKXAutoTradingOrder* order) {
  const auto holds = [order](const SymbolEntries& bucket) {
    return std::any_of(bucket.orders.begin(), bucket.orders.end(),
                       [order](const OrderRef& ref) { return ref.get() == order; });
  };
  // An order added under AAA and since renamed BBB is not in bucket BBB, so the other buckets are
  // then searched one by one.
  const auto own = bySymbol_.find(std::string_view(order->GetSymbol()));
  if (own != bySymbol_.end() && holds(own->second)) return own;
  for (auto at = bySymbol_.begin(); at != bySymbol_.end(); ++at) {
    if (holds(at->second)) return at;
  }
  return bySymbol_.end();
}

bool LiveOrderList::RemoveLast(const CKXAutoTradingOrder* order) {
  const auto same = [order](const OrderRef& ref) { return ref.get() == order; };
  const auto found = std::find_if(orders_.rbegin(), orders_.rend(), same);
  if (found == orders_.rend()) return false;
  if (order != nullptr) {
    const auto bucket = BucketOf(order);
    if (bucket != bySymbol_.end()) {
      SymbolOrders& entries = bucket->second.orders;
      // Stepping the reverse iterator once before base() gives the forward position of the same
      // entry: for A, B, A the last A is at index 2, and the erase takes index 2.
      entries.erase(std::next(std::find_if(entries.rbegin(), entries.rend(), same)).base());
      MarkBucket(bucket);
      if (entries.empty()) DropBucket(bucket);
    }
  }
  orders_.erase(std::next(found).base());
  return true;
}

OrderRef LiveOrderList::RemoveAll(const CKXAutoTradingOrder* order) {
  const auto same = [order](const OrderRef& ref) { return ref.get() == order; };
  const auto first = std::find_if(orders_.begin(), orders_.end(), same);
  if (first == orders_.end()) return nullptr;
  // Holds the order through the bucket loop: BucketOf reads its symbol once more after the last
  // entry has gone.
  OrderRef leaving = *first;
  orders_.erase(std::remove_if(first, orders_.end(), same), orders_.end());
  if (order != nullptr) {
    // Entries of one order added under different symbols sit in different
    // buckets: take them from each until none is left.
    for (auto bucket = BucketOf(order); bucket != bySymbol_.end(); bucket = BucketOf(order)) {
      std::erase_if(bucket->second.orders, same);
      MarkBucket(bucket);
      if (bucket->second.orders.empty()) DropBucket(bucket);
    }
  }
  return leaving;
}

LiveOrderList::Orders LiveOrderList::TakeAll() {
  bySymbol_.clear();
  changed_.clear();
  // total_ still has the old sum; this mark makes the next sum start from 0.
  allChanged_ = true;
  return std::exchange(orders_, Orders{});
}

const LiveOrderList::SymbolOrders& LiveOrderList::OfSymbol(std::string_view symbol) const {
  static const SymbolOrders kNone;
  const auto at = bySymbol_.find(symbol);
  return at == bySymbol_.end() ? kNone : at->second.orders;
}

void LiveOrderList::MarkBucket(Buckets::iterator bucket) {
  if (bucket->second.changed) return;
  bucket->second.changed = true;
  changed_.push_back(bucket->first);
}

void LiveOrderList::DropBucket(Buckets::iterator bucket) {
  total_ -= bucket->second.figure;
  ++updates_;
  bySymbol_.erase(bucket);
}

void LiveOrderList::MarkChanged(const CKXAutoTradingOrder& order) { MarkSymbolChanged(order.GetSymbol()); }

void LiveOrderList::MarkSymbolChanged(std::string_view symbol) {
  const auto bucket = bySymbol_.find(symbol);
  if (bucket != bySymbol_.end()) MarkBucket(bucket);
}
