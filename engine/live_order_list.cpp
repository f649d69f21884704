/*
 * Keeps live orders in a list threaded through slots by index, with a second grouping by symbol.
 * Adding links a slot at the tail, enters it in its symbol's bucket and chains it to the same
 * order's earlier entry. Both removals find the slot through that chain and undo these steps in
 * Release, leaving the chain's head to the caller. Bucket changes are marked so that the next sum
 * asks only those symbols again.
 */
#include "engine/live_order_list.h"

#include <algorithm>
#include <iterator>
#include <utility>

void LiveOrderList::Add(OrderRef order) {
  const SlotIndex index = TakeFreeSlot();
  Slot& slot = slots_[index];
  if (order) {
    const std::string_view symbol(order->GetSymbol());
    auto at = bySymbol_.find(symbol);
    if (at == bySymbol_.end()) at = bySymbol_.emplace(std::string(symbol), SymbolEntries{}).first;
    at->second.orders.push_back(order);
    MarkBucket(at);
    slot.bucketed = true;
    // Map iterators survive other insertions and erasures, so this one holds until its own bucket
    // is dropped.
    slot.bucket = at;
  }
  const auto [last, first] = lastEntryOf_.try_emplace(order.get(), index);
  // An order in slot 0 added again in slot 3 gets 3 as its last entry, and slot 3 points back to
  // 0.
  slot.earlierOfOrder = first ? kNoSlot : std::exchange(last->second, index);
  slot.order = std::move(order);
  slot.previous = last_;
  slot.next = kNoSlot;
  (last_ == kNoSlot ? first_ : slots_[last_].next) = index;
  last_ = index;
  ++size_;
}

// May grow slots_ and move every slot, so a Slot reference must be taken after this call.
LiveOrderList::SlotIndex LiveOrderList::TakeFreeSlot() {
  if (freeSlots_.empty()) {
    slots_.emplace_back();
    return static_cast<SlotIndex>(slots_.size() - 1);
  }
  const SlotIndex index = freeSlots_.back();
  freeSlots_.pop_back();
  return index;
}

bool LiveOrderList::RemoveLast(const CKXAutoTradingOrder* order) {
  const auto found = lastEntryOf_.find(order);
  if (found == lastEntryOf_.end()) return false;
  const SlotIndex slot = found->second;
  const SlotIndex earlier = slots_[slot].earlierOfOrder;
  if (earlier == kNoSlot) {
    lastEntryOf_.erase(found);
  } else {
    found->second = earlier;
  }
  Release(slot);
  return true;
}

OrderRef LiveOrderList::RemoveAll(const CKXAutoTradingOrder* order) {
  const auto found = lastEntryOf_.find(order);
  if (found == lastEntryOf_.end()) return nullptr;
  // This reference keeps the order alive while its slots are cleared.
  OrderRef leaving = slots_[found->second].order;
  for (SlotIndex slot = found->second; slot != kNoSlot;) {
    // Read first, because Release resets the slot.
    const SlotIndex earlier = slots_[slot].earlierOfOrder;
    Release(slot);
    slot = earlier;
  }
  lastEntryOf_.erase(found);
  return leaving;
}

void LiveOrderList::Release(SlotIndex index) {
  Slot& slot = slots_[index];
  LeaveBucket(slot);
  (slot.previous == kNoSlot ? first_ : slots_[slot.previous].next) = slot.next;
  (slot.next == kNoSlot ? last_ : slots_[slot.next].previous) = slot.previous;
  slot = Slot{};
  freeSlots_.push_back(index);
  --size_;
}

// The bucket's entries are in list order, so the slot's entry is the last
// one of its order there.
void LiveOrderList::LeaveBucket(Slot& slot) {
  if (!slot.bucketed) return;
  const auto bucket = slot.bucket;
  SymbolOrders& entries = bucket->second.orders;
  const auto same = [&slot](const OrderRef& ref) { return ref == slot.order; };
  // The base of a reverse iterator lies one past its element, hence the step: in A, B, A the match
  // at index 2 yields base 2.
  entries.erase(std::next(std::find_if(entries.rbegin(), entries.rend(), same)).base());
  MarkBucket(bucket);
  if (entries.empty()) DropBucket(bucket);
}

LiveOrderList::Orders LiveOrderList::TakeAll() {
  Orders taken;
  taken.reserve(size_);
  for (SlotIndex at = first_; at != kNoSlot; at = slots_[at].next) taken.push_back(std::move(slots_[at].order));
  slots_.clear();
  freeSlots_.clear();
  first_ = last_ = kNoSlot;
  size_ = 0;
  lastEntryOf_.clear();
  bySymbol_.clear();
  changed_.clear();
  // Forces a full sum next time, which also resets total_ and updates_.
  allChanged_ = true;
  return taken;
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

// The symbol may stay in changed_; the sum skips names without a marked bucket.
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
