#pragma once
// The live order list: the orders working at the executor, in the order they
// went live, and beside it the same entries grouped by symbol, so that the
// tests that concern one symbol (the wash search, the pending long sales, the
// closing test) look only at that symbol's orders. Entries are added and
// taken off only through this class, so the two views never disagree.
// Guarded by the live list lock; the entries' fields by the order state lock.
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/order.h"

class LiveOrderList {
 public:
  using Orders = std::deque<OrderRef>;
  using SymbolOrders = std::vector<OrderRef>;

  // Adds an entry at the end (a null entry goes into the list only).
  void Add(OrderRef order);
  // Takes off the last entry of `order`; false when it has none.
  bool RemoveLast(const CKXAutoTradingOrder* order);
  // Takes off every entry of `order` and returns it (null when it had none).
  OrderRef RemoveAll(const CKXAutoTradingOrder* order);
  // Takes every entry off and returns them in list order.
  Orders TakeAll();
  void Clear() { TakeAll(); }

  const Orders& All() const { return orders_; }
  Orders::const_iterator begin() const { return orders_.begin(); }
  Orders::const_iterator end() const { return orders_.end(); }
  std::size_t size() const { return orders_.size(); }
  bool empty() const { return orders_.empty(); }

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
  // The symbol bucket holding `order`: the one of its symbol, else any
  // (its symbol changed while it was live); end when none holds it.
  struct SymbolEntries {
    SymbolOrders orders;
    double figure = 0;    // its part of total_
    bool changed = false;  // on changed_, to be asked again
  };
  using Buckets = std::map<std::string, SymbolEntries, std::less<>>;
  Buckets::iterator BucketOf(const CKXAutoTradingOrder* order);
  void MarkBucket(Buckets::iterator bucket);
  // A bucket leaves: its figure leaves the total.
  void DropBucket(Buckets::iterator bucket);

  static constexpr std::size_t kUpdatesBetweenResums = 65536;

  Orders orders_;
  Buckets bySymbol_;
  std::vector<std::string> changed_;  // symbols whose figure is asked again
  bool allChanged_ = true;
  double total_ = 0;
  std::size_t updates_ = 0;
};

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
