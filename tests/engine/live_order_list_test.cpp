// The live order list keeps its entries by symbol beside the list itself;
// every way an entry comes or goes must leave both views alike.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/live_order_list.h"

namespace {

// Checks that a list of live orders and its lookup by symbol stay in step when entries are added,
// removed or taken out together. The helpers make an order with a symbol and copy one symbol's
// entries into a vector, so both views can be compared as sequences. Entries are matched by object
// identity, and one order may be listed more than once.
OrderRef Order(const char* symbol) {
  auto order = std::make_shared<CKXAutoTradingOrder>();
  order->SetSymbol(symbol);
  return order;
}

std::vector<OrderRef> Bucket(const LiveOrderList& live, const char* symbol) {
  const LiveOrderList::SymbolOrders& orders = live.OfSymbol(symbol);
  return {orders.begin(), orders.end()};
}

TEST(LiveOrderListTest, SymbolEntriesKeepListOrder) {
  LiveOrderList live;
  const OrderRef a = Order("IBM"), b = Order("MSFT"), c = Order("IBM");
  live.Add(a);
  live.Add(b);
  live.Add(nullptr);  // the list keeps it; no symbol holds it
  live.Add(c);
  EXPECT_EQ(live.size(), 4u);
  EXPECT_EQ(Bucket(live, "IBM"), (std::vector<OrderRef>{a, c}));
  EXPECT_EQ(Bucket(live, "MSFT"), (std::vector<OrderRef>{b}));
  // A symbol without orders gives an empty sequence.
  EXPECT_TRUE(live.OfSymbol("AAA").empty());
}

TEST(LiveOrderListTest, RemoveLastTakesTheLaterEntryFromBothViews) {
  LiveOrderList live;
  const OrderRef a = Order("IBM"), b = Order("IBM");
  live.Add(a);
  live.Add(b);
  live.Add(a);
  // From a, b, a the third entry goes, leaving a, b; removing the first would leave b, a.
  EXPECT_TRUE(live.RemoveLast(a.get()));
  EXPECT_EQ(std::vector<OrderRef>(live.begin(), live.end()), (std::vector<OrderRef>{a, b}));
  EXPECT_EQ(Bucket(live, "IBM"), (std::vector<OrderRef>{a, b}));
  // A new order with the same symbol is not found, as the pointer decides.
  EXPECT_FALSE(live.RemoveLast(Order("IBM").get()));
}

TEST(LiveOrderListTest, RemoveAllFindsEntriesAddedUnderAnEarlierSymbol) {
  LiveOrderList live;
  const OrderRef a = Order("IBM"), b = Order("MSFT");
  live.Add(a);
  live.Add(b);
  a->SetSymbol("MSFT");  // changed while live
  live.Add(a);
  // The order sits under both IBM and MSFT, so looking up its present symbol alone would leave the
  // IBM entry behind.
  EXPECT_EQ(live.RemoveAll(a.get()), a);
  EXPECT_EQ(std::vector<OrderRef>(live.begin(), live.end()), (std::vector<OrderRef>{b}));
  EXPECT_TRUE(live.OfSymbol("IBM").empty());
  EXPECT_EQ(Bucket(live, "MSFT"), (std::vector<OrderRef>{b}));
  EXPECT_EQ(live.RemoveAll(a.get()), nullptr);
}

TEST(LiveOrderListTest, TakeAllEmptiesBothViews) {
  LiveOrderList live;
  const OrderRef a = Order("IBM");
  live.Add(a);
  EXPECT_EQ(live.TakeAll().size(), 1u);
  EXPECT_TRUE(live.empty());
  EXPECT_TRUE(live.OfSymbol("IBM").empty());
}

}  // namespace
