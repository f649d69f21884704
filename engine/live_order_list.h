#pragma once
// The live order list: the orders working at the executor, in the order they
// went live, and beside it the same entries grouped by symbol, so that the
// tests that concern one symbol (the wash search, the pending long sales, the
// closing test) look only at that symbol's orders. Entries are added and
// taken off only through this class, so the two views never disagree.
// Changed only under the order state lock and the live list lock both, so
// that either lock keeps it still for a reader; the entries' fields and the
// figures kept by symbol are the order state lock's.
//
// The entries sit in slots linked in list order; each order knows its last
// entry's slot and each slot the order's entry before it and its symbol
// bucket, so an order comes off without a search of the list.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/order.h"

class LiveOrderList {
 public:
  using Orders = std::vector<OrderRef>;
  using SymbolOrders = std::vector<OrderRef>;
  class const_iterator;

  LiveOrderList() = default;
  // The slots remember their buckets: the list stays where it was made.
  LiveOrderList(const LiveOrderList&) = delete;
  LiveOrderList& operator=(const LiveOrderList&) = delete;

  // Adds an entry at the end (a null entry goes into the list only).
  void Add(OrderRef order);
  // Takes off the last entry of `order`; false when it has none.
  bool RemoveLast(const CKXAutoTradingOrder* order);
  // Takes off every entry of `order` and returns it (null when it had none).
  OrderRef RemoveAll(const CKXAutoTradingOrder* order);
  // Takes every entry off and returns them in list order.
  Orders TakeAll();
  void Clear() { TakeAll(); }

  // Whether `order` has an entry.
  bool Contains(const CKXAutoTradingOrder* order) const { return lastEntryOf_.count(order) != 0; }
  const_iterator begin() const;
  const_iterator end() const;
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The entries of the orders whose symbol was `symbol` when they went live,
  // in list order. A caller still tests each entry's symbol as it is now.
  const SymbolOrders& OfSymbol(std::string_view symbol) const;

  // The sum over the symbols of a figure of each symbol's entries, kept by
  // symbol: a symbol's figure is asked again only after an entry of it came
  // or went or was marked changed, or the symbol was marked. The total moves
  // by each symbol's change and is summed afresh now and then, so rounding
  // never builds up. `figure(symbol, entries)` gives nothing when it cannot
  // tell (an entry's symbol changed while live); the sum is then nothing.
  template <typename Figure>
  std::optional<double> SumBySymbol(Figure&& figure);
  // An entry's remaining changed (the entry is looked for under its symbol).
  void MarkChanged(const CKXAutoTradingOrder& order);
  // Something the figure reads besides the entries changed for `symbol`
  // (its position), or for every symbol.
  void MarkSymbolChanged(std::string_view symbol);
  void MarkAllChanged() { allChanged_ = true; }

 private:
  struct SymbolEntries {
    SymbolOrders orders;
    double figure = 0;    // its part of total_
    bool changed = false;  // on changed_, to be asked again
  };
  using Buckets = std::map<std::string, SymbolEntries, std::less<>>;
  using SlotIndex = std::uint32_t;
  static constexpr SlotIndex kNoSlot = UINT32_MAX;

  // One entry: its neighbours in list order, the entry of the same order
  // before it, and the bucket that holds it (none for a null entry).
  struct Slot {
    OrderRef order;
    SlotIndex previous = kNoSlot;
    SlotIndex next = kNoSlot;
    SlotIndex earlierOfOrder = kNoSlot;
    bool bucketed = false;
    Buckets::iterator bucket;
  };

  SlotIndex TakeFreeSlot();
  // Unlinks the slot from the list and its bucket and frees it.
  void Release(SlotIndex slot);
  void LeaveBucket(Slot& slot);
  void MarkBucket(Buckets::iterator bucket);
  // A bucket leaves: its figure leaves the total.
  void DropBucket(Buckets::iterator bucket);

  static constexpr std::size_t kUpdatesBetweenResums = 65536;

  std::vector<Slot> slots_;
  std::vector<SlotIndex> freeSlots_;
  SlotIndex first_ = kNoSlot;
  SlotIndex last_ = kNoSlot;
  std::size_t size_ = 0;
  std::unordered_map<const CKXAutoTradingOrder*, SlotIndex> lastEntryOf_;
  Buckets bySymbol_;
  std::vector<std::string> changed_;  // symbols whose figure is asked again
  bool allChanged_ = true;
  double total_ = 0;
  std::size_t updates_ = 0;
};

// The entries in list order.
class LiveOrderList::const_iterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = OrderRef;
  using difference_type = std::ptrdiff_t;
  using pointer = const OrderRef*;
  using reference = const OrderRef&;

  const_iterator() = default;
  reference operator*() const { return (*slots_)[at_].order; }
  pointer operator->() const { return &(*slots_)[at_].order; }
  const_iterator& operator++() {
    at_ = (*slots_)[at_].next;
    return *this;
  }
  const_iterator operator++(int) {
    const_iterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const const_iterator& other) const { return at_ == other.at_; }

 private:
  friend class LiveOrderList;
  const_iterator(const std::vector<Slot>* slots, SlotIndex at) : slots_(slots), at_(at) {}

  const std::vector<Slot>* slots_ = nullptr;
  SlotIndex at_ = kNoSlot;
};

inline LiveOrderList::const_iterator LiveOrderList::begin() const { return {&slots_, first_}; }
inline LiveOrderList::const_iterator LiveOrderList::end() const { return {&slots_, kNoSlot}; }

template <typename Figure>
std::optional<double> LiveOrderList::SumBySymbol(Figure&& figure) {
  if (allChanged_ || updates_ >= kUpdatesBetweenResums) {
    allChanged_ = true;
    total_ = 0;
    for (auto& [symbol, entries] : bySymbol_) {
      const std::optional<double> value = figure(std::string_view(symbol), entries.orders);
      if (!value) return std::nullopt;
      entries.figure = *value;
      entries.changed = false;
      total_ += *value;
    }
    allChanged_ = false;
    changed_.clear();
    updates_ = 0;
    return total_;
  }
  for (std::size_t i = 0; i < changed_.size(); ++i) {
    const auto bucket = bySymbol_.find(changed_[i]);
    if (bucket == bySymbol_.end() || !bucket->second.changed) continue;
    const std::optional<double> value = figure(std::string_view(bucket->first), bucket->second.orders);
    if (!value) {
      // Asked again in full next time, as it is now.
      changed_.erase(changed_.begin(), changed_.begin() + static_cast<std::ptrdiff_t>(i));
      allChanged_ = true;
      return std::nullopt;
    }
    total_ += *value - bucket->second.figure;
    bucket->second.figure = *value;
    bucket->second.changed = false;
    ++updates_;
  }
  changed_.clear();
  return total_;
}
