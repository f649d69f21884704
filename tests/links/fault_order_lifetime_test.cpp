// An order the manager has let go while someone else still holds it (a
// snapshot chain of the desk, a request still queued on a link, a test that
// keeps the orders it sent) may outlive the manager. Its destruction must
// then not log to the manager that is gone.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "engine/order_manager.h"
#include "engine/order_manager_impl.h"
#include "engine/test_env.h"

namespace {

struct ReleaseCase {
  const char* name;
  std::function<void(CKXExecutorOrderManagerImpl&, CKXAutoTradingOrder*)> release;
};

void PrintTo(const ReleaseCase& value, std::ostream* out) { *out << value.name; }

class OrderHeldPastTheManager : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(OrderHeldPastTheManager, NoLongerPointsToIt) {
  testenv::TempLogRoot root;
  testenv::CallbackRecorder recorder;
  auto manager = std::make_unique<CKXExecutorOrderManager>();
  ASSERT_EQ(manager->Init(&testenv::CallbackRecorder::Callback, &recorder, 0, 0, "HELDORDER", 1, 0), 1);
  CKXAutoTradingOrder* order = manager->CreateOrderObject(nullptr);
  ASSERT_NE(order, nullptr);
  ASSERT_EQ(manager->ActivateOrder(order), 1);
  OrderRef held = order->shared_from_this();

  GetParam().release(*manager->Impl(), order);
  EXPECT_EQ(manager->Impl()->FindOrder(held->GetClientId()), nullptr);

  manager.reset();
  EXPECT_EQ(held->LogOwner(), nullptr);
  held.reset();  // must not touch the manager that is gone
}

INSTANTIATE_TEST_SUITE_P(
    Releases, OrderHeldPastTheManager,
    ::testing::Values(
        // A customer list or positions request flushes the orders that are not live.
        ReleaseCase{"ListFlushKeepingLiveOrders",
                    [](CKXExecutorOrderManagerImpl& m, CKXAutoTradingOrder*) { m.FlushPositionAndOrderLists(true); }},
        ReleaseCase{"ListFlush",
                    [](CKXExecutorOrderManagerImpl& m, CKXAutoTradingOrder*) { m.FlushPositionAndOrderLists(false); }},
        ReleaseCase{"RemoveOrder",
                    [](CKXExecutorOrderManagerImpl& m, CKXAutoTradingOrder* order) { m.RemoveOrder(order); }}),
    [](const ::testing::TestParamInfo<ReleaseCase>& release) { return std::string(release.param.name); });

}  // namespace
