// Buying power figures are shared between the desk's thread (sending) and
// the link threads (settings, executions): they must stay consistent when
// both run at once. Run under thread sanitizer to see the locking.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "sending_test_desk.h"

namespace {

using sending_test::OrderSpec;
using sending_test::SendingDesk;

TEST_F(SendingDesk, SendingWhileTheFiguresMove) {
  constexpr int kOrders = 200;
  AddTodayLot("MSFT", 100, "20.00");
  CKXAutoTradingOrder* probe = MakeOrder({.symbol = "MSFT", .side = 'S', .price = "20.00"});
  std::atomic<bool> sending{true};

  std::thread links([this, probe, &sending] {
    std::int32_t value = 0;
    int round = 0;
    while (sending.load() || round < 10) {
      ++round;
      impl_->SetFloatingBuyingPower(1e9 + round);
      impl_->DeductCashBuyRow("X|EX1|1|1.00|a|b|2024:01:02:09:30:00|MSFT|B|x|y|");
      impl_->CheckBuyingPower(probe, value);
      impl_->LiveOrderExposure();
      impl_->PositionRequirement(false);
      impl_->PendingRequirement();
      std::this_thread::yield();
    }
  });

  int queued = 0;
  for (int i = 0; i < kOrders; ++i) {
    CKXAutoTradingOrder* order = MakeOrder({.price = "100.00"});
    if (impl_->SendOrder(order, 1) != 0) ++queued;
    if (i % 2 == 0) impl_->LiveRemove(order);
  }
  sending = false;
  links.join();

  EXPECT_EQ(queued, kOrders);
  EXPECT_EQ(impl_->LiveOrderCount(), static_cast<std::size_t>(kOrders / 2));
  platform::LockGuard lock(impl_->PositionsLock());
  double sum = 0;
  for (const auto& [clientId, value] : impl_->pendingValues_) sum += value;
  EXPECT_EQ(impl_->pendingValues_.size(), static_cast<std::size_t>(kOrders));
  EXPECT_DOUBLE_EQ(impl_->pendingEquityValue_, sum);
  EXPECT_DOUBLE_EQ(sum, kOrders * 10000.0);
}

}  // namespace
