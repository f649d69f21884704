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

 private:
  // The symbol bucket holding `order`: the one of its symbol, else any
  // (its symbol changed while it was live); end when none holds it.
  using Buckets = std::map<std::string, SymbolOrders, std::less<>>;
  Buckets::iterator BucketOf(const CKXAutoTradingOrder* order);

  Orders orders_;
  Buckets bySymbol_;
};
