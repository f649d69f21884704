// The live order list keeps its entries by symbol beside the list itself;
// every way an entry comes or goes must leave both views alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/live_order_list.h"

namespace {

OrderRef Order(const char* symbol) {
  auto order = std::make_shared<CKXAutoTradingOrder>();
  order->SetSymbol(symbol);
  return order;
}

// Copies the symbol's entries in the order OfSymbol gives them, so that a test can compare them
// with a plain vector whatever container SymbolOrders is. Elements are compared as pointers, so
// two orders alike in content still differ.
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
  // A symbol under which nothing was added gives an empty sequence; asking for it is not an error.
  EXPECT_TRUE(live.OfSymbol("AAA").empty());
}

TEST(LiveOrderListTest, RemoveLastTakesTheLaterEntryFromBothViews) {
  LiveOrderList live;
  const OrderRef a = Order("IBM"), b = Order("IBM");
  live.Add(a);
  live.Add(b);
  live.Add(a);
  // The list holds a, b, a. Taking the later a leaves a, b; taking the earlier one would leave b,
  // a, so the two checks below tell the cases apart in each view.
  EXPECT_TRUE(live.RemoveLast(a.get()));
  EXPECT_EQ(std::vector<OrderRef>(live.begin(), live.end()), (std::vector<OrderRef>{a, b}));
  EXPECT_EQ(Bucket(live, "IBM"), (std::vector<OrderRef>{a, b}));
  // A fresh order with the same symbol is not found: entries are matched by object, not by symbol.
  EXPECT_FALSE(live.RemoveLast(Order("IBM").get()));
}

TEST(LiveOrderListTest, RemoveAllFindsEntriesAddedUnderAnEarlierSymbol) {
  LiveOrderList live;
  const OrderRef a = Order("IBM"), b = Order("MSFT");
  live.Add(a);
  live.Add(b);
  // The first entry for a was filed under IBM, and the next one goes under MSFT. The order now
  // names MSFT alone, so a removal that trusted its current symbol would leave a stale entry under
  // IBM.
  a->SetSymbol("MSFT");  // changed while live
  live.Add(a);
  EXPECT_EQ(live.RemoveAll(a.get()), a);
  EXPECT_EQ(std::vector<OrderRef>(live.begin(), live.end()), (std::vector<OrderRef>{b}));
  EXPECT_TRUE(live.OfSymbol("IBM").empty());
  EXPECT_EQ(Bucket(live, "MSFT"), (std::vector<OrderRef>{b}));
  // With no entry left, the answer is null instead of the reference to the removed order.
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

// A plain list of entries the live list must agree with after every step:
// the same entries in the same order, and each symbol's entries those of
// the list whose order was added under that symbol.
struct PlainList {
  // The symbol is copied when the entry is made, because the order's own symbol may change while
  // the entry stays.
  struct Entry {
    OrderRef order;
    std::string symbol;
  };
  std::deque<Entry> entries;

  void Add(const OrderRef& order) { entries.push_back({order, order ? order->GetSymbol() : ""}); }
  bool RemoveLast(const CKXAutoTradingOrder* order) {
    const auto found = std::find_if(entries.rbegin(), entries.rend(), [order](const Entry& e) { return e.order.get() == order; });
    if (found == entries.rend()) return false;
    // A reverse iterator's base() points one place past its element, so it is advanced first. For
    // a, b, a the match is the last a, and next(found).base() is end() - 1, that same entry.
    entries.erase(std::next(found).base());
    return true;
  }
  bool RemoveAll(const CKXAutoTradingOrder* order) {
    return std::erase_if(entries, [order](const Entry& e) { return e.order.get() == order; }) != 0;
  }
  std::vector<OrderRef> Orders() const {
    std::vector<OrderRef> orders;
    for (const Entry& e : entries) orders.push_back(e.order);
    return orders;
  }
  std::vector<OrderRef> OfSymbol(const std::string& symbol) const {
    std::vector<OrderRef> orders;
    for (const Entry& e : entries) {
      // A null entry is stored with an empty symbol, and the null test keeps it out of every
      // symbol's answer.
      if (e.order && e.symbol == symbol) orders.push_back(e.order);
    }
    return orders;
  }
};

// Drawn evenly by pick(5). The first two values share one branch, so two steps in five add an
// entry and two in five remove.
enum class Step { kAdd, kAddNull, kRemoveLast, kRemoveAll, kChangeSymbol };

struct RandomDay {
  unsigned seed;
  int pool;   // distinct orders to draw from: few give repeated entries
  int steps;
};

void PrintTo(const RandomDay& day, std::ostream* out) {
  *out << "seed " << day.seed << ", " << day.pool << " orders, " << day.steps << " steps";
}

class LiveOrderListDayTest : public ::testing::TestWithParam<RandomDay> {};

TEST_P(LiveOrderListDayTest, AgreesWithAPlainListAfterEveryStep) {
  constexpr const char* kSymbols[] = {"IBM", "MSFT", "AAA"};
  const RandomDay day = GetParam();
  std::mt19937 random(day.seed);
  // Both bounds of the distribution are inclusive, hence count - 1: pick(3) gives 0, 1 or 2.
  const auto pick = [&random](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
  std::vector<OrderRef> pool;
  for (int i = 0; i < day.pool; ++i) pool.push_back(Order(kSymbols[i % 3]));
  // Null sits at the last index, which pick(day.pool + 1) can reach, so removals and lookups are
  // also tried with a null order.
  pool.push_back(nullptr);
  LiveOrderList live;
  PlainList plain;
  for (int step = 0; step < day.steps; ++step) {
    const OrderRef& order = pool[static_cast<std::size_t>(pick(day.pool + 1))];
    switch (static_cast<Step>(pick(5))) {
      case Step::kAdd:
      case Step::kAddNull: {
        const OrderRef& added = pick(6) == 0 ? pool.back() : order;
        live.Add(added);
        plain.Add(added);
        break;
      }
      case Step::kRemoveLast:
        ASSERT_EQ(live.RemoveLast(order.get()), plain.RemoveLast(order.get())) << "step " << step;
        break;
      case Step::kRemoveAll: {
        // Worked out before either list changes. For a null order both outcomes expect null, so
        // the removal of null entries shows up in the comparisons after the switch.
        const bool had = std::any_of(plain.entries.begin(), plain.entries.end(),
                                     [&order](const PlainList::Entry& e) { return e.order == order; });
        ASSERT_EQ(live.RemoveAll(order.get()), had ? order : nullptr) << "step " << step;
        plain.RemoveAll(order.get());
        break;
      }
      case Step::kChangeSymbol:
        // Changes the order without touching either list: entries already made must stay under
        // their earlier symbol.
        if (order) order->SetSymbol(kSymbols[pick(3)]);
        break;
    }
    ASSERT_EQ(std::vector<OrderRef>(live.begin(), live.end()), plain.Orders()) << "step " << step;
    ASSERT_EQ(live.size(), plain.entries.size()) << "step " << step;
    for (const char* symbol : kSymbols) ASSERT_EQ(Bucket(live, symbol), plain.OfSymbol(symbol)) << symbol << " step " << step;
    const std::vector<OrderRef> entries = plain.Orders();
    for (const OrderRef& each : pool) {
      ASSERT_EQ(live.Contains(each.get()), std::count(entries.begin(), entries.end(), each) != 0) << "step " << step;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Days, LiveOrderListDayTest,
                         ::testing::Values(RandomDay{1, 3, 2000}, RandomDay{2, 12, 2000}, RandomDay{3, 40, 4000}));

}  // namespace
