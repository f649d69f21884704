// The covering rule of the live order exposure over a book of many symbols:
// every symbol keeps its own net position and its own covered shares, also
// when many symbols share the exposure walk, and when the same thread walks
// a smaller book afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sending_test_desk.h"

namespace {

using sending_test::OrderSpec;
using sending_test::SendingDesk;

class CoverManySymbols : public SendingDesk {
 protected:
  void AddLive(const char* symbol, char side, std::uint32_t remaining, const char* price) {
    CKXAutoTradingOrder* order = MakeOrder({.symbol = symbol, .side = side, .price = price, .quantity = 1000});
    order->SetRemaining(remaining, InternalAccessKey());
    impl_->liveOrders_.Add(order->shared_from_this());
  }

  static std::string Symbol(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "SY%03d", i);
    return text;
  }
};

// Per symbol i of n: a long position of 100, a covered sale of 60, then a
// sale of 60 of which 20 is exposed; symbols with a short position of 100
// get a covered buy of 100 and an exposed one of 10; a symbol whose lots net
// to zero gets nothing covered.
TEST_F(CoverManySymbols, EachSymbolIsCoveredByItsOwnPosition) {
  constexpr int kSymbols = 300;
  std::vector<std::string> symbols;
  for (int i = 0; i < kSymbols; ++i) symbols.push_back(Symbol(i));
  double expected = 0;
  for (int i = 0; i < kSymbols; ++i) {
    const char* symbol = symbols[i].c_str();
    if (i % 3 == 0) {
      AddTodayLot(symbol, 100, "10.00");
    } else if (i % 3 == 1) {
      AddTodayLot(symbol, -100, "10.00");
    } else {
      AddTodayLot(symbol, 100, "10.00");
      AddTodayLot(symbol, -100, "10.00");
    }
  }
  // Interleaved, so that the covered shares of one symbol carry over other
  // symbols' orders.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kSymbols; ++i) {
      const char* symbol = symbols[i].c_str();
      if (i % 3 == 0) {
        AddLive(symbol, 'S', 60, "10.00");
        expected += round == 0 ? 0 : 20 * 10.0;
      } else if (i % 3 == 1) {
        AddLive(symbol, 'B', round == 0 ? 100 : 10, "2.00");
        expected += round == 0 ? 0 : 10 * 2.0;
      } else {
        AddLive(symbol, 'S', 50, "1.00");
        expected += 50 * 1.0;
      }
    }
  }
  AddLive("NOPOS", 'S', 7, "3.00");  // a symbol without a position
  expected += 21.0;
  EXPECT_DOUBLE_EQ(impl_->LiveOrderExposure(), expected);
  // The walk leaves nothing behind: a second walk gives the same figure.
  EXPECT_DOUBLE_EQ(impl_->LiveOrderExposure(), expected);

  // A smaller book on the same thread afterwards.
  impl_->liveOrders_.Clear();
  {
    platform::LockGuard lock(impl_->PositionsLock());
    impl_->openPositions_.clear();
  }
  AddTodayLot("SY000", 100, "10.00");
  AddLive("SY000", 'S', 100, "10.00");
  AddLive("SY001", 'S', 10, "10.00");
  EXPECT_DOUBLE_EQ(impl_->LiveOrderExposure(), 100.0);
}

}  // namespace
