// The manager entered from several threads at once, as the executor's
// receive thread, the configuration server's thread and the desk do. These
// tests find their faults under the thread and address sanitizers.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_links.h"
#include "tests/engine/test_env.h"

namespace {

constexpr int kOrders = 20;
constexpr int kRounds = 300;

class ManagerThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(manager_.inited, 1);
    impl().buyingPowerBase_ = 1e12;
    for (int i = 0; i < kOrders; ++i) {
      CKXAutoTradingOrder* order = manager_.handle.CreateOrderObject(nullptr);
      order->SetSymbol(i % 2 ? "MSFT" : "IBM");
      order->SetSide('B');
      order->SetQuantity(kRounds);
      order->SetPrice("10.00");
      order->SetNetwork("ARCA");
      manager_.handle.ActivateOrder(order);
      clientIds_.push_back(order->GetClientId());
      platform::LockGuard state(impl().OrderStateLock());
      impl().liveOrders_.Add(impl().FindOrderRef(order->GetClientId()));
    }
  }
  CKXExecutorOrderManagerImpl& impl() { return manager_.impl(); }

  // As the executor's receive thread: find the order, then update it, in one
  // hold of the order state lock.
  void ReceiveExecutions() {
    for (int round = 0; round < kRounds; ++round) {
      for (const std::string& id : clientIds_) {
        platform::LockGuard state(impl().OrderStateLock());
        const OrderRef order = impl().FindOrderRef(id.c_str());
        if (!order) continue;
        OrderEventInfo event = MakeEmptyEvent();
        event.eventCode = 'E';
        event.quantity = 1;
        SetEventPrice(event, "10.00");
        order->StampOrderTime();
        impl().UpdateOrder(event, order.get());
      }
    }
  }

  testenv::InitedManager manager_;
  std::vector<std::string> clientIds_;
};

TEST_F(ManagerThreadsTest, DeskCopiesAndFlushesWhileExecutionsArrive) {
  std::atomic<bool> done{false};
  std::thread receiver([this, &done] {
    ReceiveExecutions();
    done = true;
  });
  std::size_t copies = 0;
  while (!done) {
    // The desk copies the live orders (under the order state lock, as it
    // does inside its callback) and drops orders while they are in use.
    LiveOrderNode* chain = manager_.handle.GetLiveOrders();
    for (LiveOrderNode* node = chain; node != nullptr; node = node->next) {
      platform::LockGuard state(impl().OrderStateLock());
      const CKXAutoTradingOrder copy(*node->order);
      copies += copy.GetQuantity() > 0 ? 1 : 0;
    }
    if (chain != nullptr && chain->next != nullptr) {
      impl().LiveRemove(chain->order);
      manager_.handle.RemoveOrder(chain->order);
    }
    manager_.handle.FreeLiveOrders(chain);
    impl().FlushPositionAndOrderLists(true);
    PositionSummary* positions = manager_.handle.GetPositions(1);
    manager_.handle.FreePositions(positions);
  }
  receiver.join();
  EXPECT_GT(copies, 0u);
  LiveOrderNode* chain = manager_.handle.GetLiveOrders();
  for (LiveOrderNode* node = chain; node != nullptr; node = node->next) {
    EXPECT_LE(node->order->GetRemaining(), static_cast<std::uint32_t>(kRounds));
  }
  manager_.handle.FreeLiveOrders(chain);
}

TEST_F(ManagerThreadsTest, CustomerChangesWhileQuotesAndGateAreRead) {
  auto quotes = std::make_shared<fakes::FakeQuoteSource>();
  impl().InstallQuoteLink(quotes, true);
  impl().customers_["ACC001"] = CustomerRecord{1000, 0, 0, "FRMA", 'A'};
  impl().customers_["ACC002"] = CustomerRecord{2000, 0, 0, "FRMB", 'B'};
  std::atomic<bool> done{false};
  std::thread configThread([this, &done] {
    for (int i = 0; i < 500; ++i) {
      impl().SetCurrentCustomer(i % 2 ? "ACC001" : "ACC002");
      impl().UpdateCanSendOrders();
    }
    done = true;
  });
  double margins = 0;
  do {  // at least one read, however fast the other thread is
    margins += impl().GetMarginFigure("MSFT");
    impl().SetQuoteLinkReady(true);
    (void)impl().CanSendOrders();
  } while (!done);
  configThread.join();
  EXPECT_GT(margins, 0);
}

}  // namespace
