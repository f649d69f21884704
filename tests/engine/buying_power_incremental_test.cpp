// The book's figures are kept by symbol and read again only for the
// symbols a change names. Random days of sends, fills, cancels, position
// changes and customer switches: after every step the open position
// exposure (both choices of accounts) and the live order exposure equal
// what a plain walk of the whole book and of the whole live list gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/access_key.h"
#include "engine/wash_test.h"
#include "tests/engine/sending_test_desk.h"

namespace {

using sending_test::OrderSpec;

constexpr const char* kSymbols[] = {"IBM", "MSFT", "AAA", "BBB", "CCC", "/ESH", "ZYSA"};
constexpr const char* kAccounts[] = {"C00001", "C00002"};
constexpr const char* kPrices[] = {"10.25", "99.5", "100.00", "7", "20.05"};

// The plain walks the kept figures must equal.
double WalkedOpenExposure(const OpenPositionsMap& book, bool allAccounts) {
  double sum = 0;
  for (const auto& [symbol, lots] : book) {
    if (symbol[0] == '/' || IsTestSymbol(symbol.c_str())) continue;
    for (const PositionLot& lot : lots) {
      if (lot.overnight != 0 || (!allAccounts && lot.cashAccount != 0)) continue;
      sum += static_cast<double>(std::llabs(lot.quantity)) * std::strtod(lot.price, nullptr);
    }
  }
  return sum;
}

// Live orders that reduce a position are not exposed as far as the
// symbol's net position, taken in live list order, covers them.
double WalkedLiveExposure(const OpenPositionsMap& book, const LiveOrderList& live) {
  std::map<std::string, std::int64_t> net;
  for (const auto& [symbol, lots] : book) {
    for (const PositionLot& lot : lots) net[symbol] += lot.quantity;
  }
  std::map<std::string, std::int64_t> covered;  // shares of the net already used, as a positive count
  double sum = 0;
  for (const OrderRef& order : live) {
    const std::int64_t remaining = order->GetRemaining();
    if (remaining == 0) continue;
    const bool buy = order->GetSide() == 'B';
    const std::int64_t position = net[order->GetSymbol()];
    const bool reduces = (buy && position < 0) || (!buy && position > 0);
    std::int64_t exposed = remaining;
    if (reduces) {
      std::int64_t& used = covered[order->GetSymbol()];
      const std::int64_t left = std::llabs(position) - used;
      const std::int64_t cover = std::min(left, remaining);
      used += cover;
      exposed = remaining - cover;
    }
    sum += static_cast<double>(exposed) * order->GetPriceNumber();
  }
  return sum;
}

// Remaining shares of the live long sales of a symbol, over the whole list.
std::int64_t WalkedPendingLongSales(const LiveOrderList& live, const char* symbol) {
  std::int64_t sum = 0;
  for (const OrderRef& order : live) {
    if (order->GetSide() == 'S' && std::strcmp(order->GetSymbol(), symbol) == 0) sum += order->GetRemaining();
  }
  return sum;
}

// The first live order, over the whole list, a new order would wash against.
OrderRef WalkedConflict(const CKXAutoTradingOrder& incoming, const LiveOrderList& live) {
  for (const OrderRef& order : live) {
    if (wash_trade::Conflicts(incoming, *order, 0)) return order;
  }
  return nullptr;
}

class IncrementalFiguresTest : public sending_test::SendingDesk, public ::testing::WithParamInterface<unsigned> {
 protected:
  void SetUp() override {
    SendingDesk::SetUp();
    for (const char* symbol : kSymbols) quotes_->Set(symbol, sending_test::Quote("10.00", "10.05", 'Q'));
    {
      platform::LockGuard map(impl_->OrderMapLock());
      impl_->customers_[kAccounts[1]] = CustomerRecord{1e9, 0, 0, "HVPT", 'A'};
    }
  }

  template <typename T, std::size_t N>
  const T& Pick(const T (&choices)[N]) {
    return choices[std::uniform_int_distribution<std::size_t>(0, N - 1)(random_)];
  }
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  void Send() {
    OrderSpec shape;
    shape.symbol = Pick(kSymbols);
    shape.side = Pick({'B', 'S', 's'});
    shape.price = Pick(kPrices);
    shape.quantity = static_cast<std::uint32_t>(100 * Between(1, 5));
    shape.account = impl_->GetCustomerAccount();
    CKXAutoTradingOrder* order = MakeOrder(shape);
    // Now and then the executor link refuses the request: the order went
    // live and comes off the end of the list again.
    executor_->SetAccept(Between(0, 9) != 0);
    // Broker mode, buying power accepted, pending sales not counted: most
    // orders go live.
    if (impl_->SendOrder(order, 1, 1, 1, 1) != 0) live_.push_back(order);
    executor_->SetAccept(true);
  }

  CKXAutoTradingOrder* AnyLive() { return live_.empty() ? nullptr : live_[Between(0, static_cast<int>(live_.size()) - 1)]; }

  void Fill() {
    CKXAutoTradingOrder* order = AnyLive();
    if (order == nullptr || order->GetRemaining() == 0) return;
    OrderEventInfo event = MakeEmptyEvent();
    event.eventCode = 'E';
    event.quantity = static_cast<std::uint32_t>(Between(1, static_cast<int>(order->GetRemaining())));
    SetEventPrice(event, Pick(kPrices));
    impl_->UpdateOrder(event, order);
  }

  // The executor's cancel of the rest, and the desk taking the order off.
  void Cancel() {
    CKXAutoTradingOrder* order = AnyLive();
    if (order == nullptr) return;
    OrderEventInfo event = MakeEmptyEvent();
    event.eventCode = 'X';
    event.quantity = order->GetRemaining();
    impl_->UpdateOrder(event, order);
    impl_->LiveRemove(order);
    std::erase(live_, order);
  }

  void ChangePositions() {
    switch (Between(0, 3)) {
      case 0:
        AddTodayLot(Pick(kSymbols), Between(-300, 300), Pick(kPrices), static_cast<std::uint32_t>(Between(0, 1)));
        break;
      case 1: {
        PositionLot lot;
        lot.quantity = Between(-500, 500);
        std::snprintf(lot.price, sizeof lot.price, "%s", Pick(kPrices));
        lot.overnight = 1;
        impl_->LoadOvernightLot(lot, Pick(kSymbols));
        break;
      }
      case 2: {  // an edit in place
        platform::LockGuard positions(impl_->PositionsLock());
        const auto found = impl_->openPositions_.find(Pick(kSymbols));
        if (found != impl_->openPositions_.end() && !found->second.empty()) found->second.front().quantity += 50;
        break;
      }
      default: {  // a whole symbol gone
        platform::LockGuard positions(impl_->PositionsLock());
        const auto found = impl_->openPositions_.find(Pick(kSymbols));
        if (found != impl_->openPositions_.end()) found->second.clear();
        break;
      }
    }
  }

  // As the desk's positions request does: the book starts again empty.
  void SwitchCustomer() {
    impl_->SetCurrentCustomer(Pick(kAccounts));
    impl_->FlushPositionAndOrderLists(true);
  }

  void ExpectFiguresAsWalked(int step) {
    const double kept[] = {impl_->OpenPositionExposure(true), impl_->OpenPositionExposure(false),
                           impl_->LiveOrderExposure()};
    double walked[3];
    {
      platform::LockGuard state(impl_->OrderStateLock());
      platform::LockGuard positions(impl_->PositionsLock());
      walked[0] = WalkedOpenExposure(impl_->openPositions_, true);
      walked[1] = WalkedOpenExposure(impl_->openPositions_, false);
      walked[2] = WalkedLiveExposure(impl_->openPositions_, impl_->liveOrders_);
    }
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(kept[k], walked[k], 1e-9 * std::max(1.0, std::fabs(walked[k])))
          << "figure " << k << " after step " << step;
    }
    ExpectSymbolFiguresAsWalked(step);
    ExpectListInSendingOrder(step);
  }

  // Orders come off the live list from anywhere in it; the rest keep the
  // order they were sent in, each once.
  void ExpectListInSendingOrder(int step) {
    platform::LockGuard state(impl_->OrderStateLock());
    auto sent = live_.begin();
    for (const OrderRef& order : impl_->liveOrders_) {
      sent = std::find(sent, live_.end(), order.get());
      ASSERT_NE(sent, live_.end()) << order->GetClientId() << " out of order after step " << step;
      ++sent;
    }
  }

  // The figures taken from the live orders of one symbol: the pending long
  // sales and the wash search for a buy and a sale at each price.
  void ExpectSymbolFiguresAsWalked(int step) {
    platform::LockGuard state(impl_->OrderStateLock());
    const LiveOrderList& live = impl_->liveOrders_;
    for (const char* symbol : kSymbols) {
      EXPECT_EQ(impl_->PendingLongSaleShares(symbol), WalkedPendingLongSales(live, symbol))
          << symbol << " after step " << step;
      for (const char side : {'B', 'S', 'E'}) {
        for (const char* price : kPrices) {
          OrderSpec shape;
          shape.symbol = symbol;
          shape.side = side;
          shape.price = price;
          shape.account = impl_->GetCustomerAccount();
          const auto incoming = std::make_shared<CKXAutoTradingOrder>();
          SendingDesk::Fill(*incoming, shape);
          EXPECT_EQ(wash_trade::FindConflict(*incoming, impl_->liveOrders_, 0), WalkedConflict(*incoming, live))
              << side << " " << symbol << " " << price << " after step " << step;
        }
      }
    }
  }

  std::mt19937 random_{GetParam()};
  std::vector<CKXAutoTradingOrder*> live_;
};

TEST_P(IncrementalFiguresTest, EveryFigureEqualsAPlainWalkAfterEachStep) {
  constexpr int kSteps = 1500;
  bool sawLive = false;
  bool sawBook = false;
  for (int step = 0; step < kSteps && !HasFailure(); ++step) {
    const int what = Between(0, 99);
    if (what < 35) {
      Send();
    } else if (what < 60) {
      Fill();
    } else if (what < 75) {
      Cancel();
    } else if (what < 97) {
      ChangePositions();
    } else {
      SwitchCustomer();
    }
    ExpectFiguresAsWalked(step);
    sawLive = sawLive || impl_->LiveOrderExposure() > 0;
    sawBook = sawBook || impl_->OpenPositionExposure(true) > 0;
  }
  // The day had live orders and today's lots to cover them.
  EXPECT_TRUE(sawLive);
  EXPECT_TRUE(sawBook);
  EXPECT_GT(executor_->Count(), 100u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, IncrementalFiguresTest, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
