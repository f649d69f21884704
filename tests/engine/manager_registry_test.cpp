// The order registry: client ids, the order map, removal, the live list and
// the flush, and the lifetime of orders held by the manager.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/access_key.h"
#include "tests/engine/test_env.h"

namespace {

using testenv::Contains;

// Exercises how an order moves through the manager: created with a client id, entered in the order
// map by activation, perhaps put on the live list, then removed or flushed. Orders are shared
// objects, so the tests use weak pointers to see when the last owner lets go. The map, the live
// list, a snapshot chain and a held reference can each keep one alive. Every test starts from a
// fresh, initialized manager, so the first generated id is 00000001.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(manager_.inited, 1); }

  CKXExecutorOrderManagerImpl& impl() { return manager_.impl(); }
  CKXExecutorOrderManager& handle() { return manager_.handle; }

  // Makes and activates an order.
  CKXAutoTradingOrder* MakeActive() {
    // The expectations here do not stop the helper, so creation has to succeed for the returned
    // pointer to be usable.
    CKXAutoTradingOrder* order = handle().CreateOrderObject(nullptr);
    EXPECT_NE(order, nullptr);
    EXPECT_EQ(handle().ActivateOrder(order), 1);
    return order;
  }

  // Builds the order and record addresses in the form the log uses. Callers that go on to free the
  // order must take this text first, because it reads the object.
  static std::string Pointers(const CKXAutoTradingOrder* order) {
    char text[64];
    std::snprintf(text, sizeof text, "%p(%p)", static_cast<const void*>(order),
                  static_cast<const void*>(&order->Record()));
    return text;
  }

  testenv::InitedManager manager_;
};

TEST_F(RegistryTest, ClientIdsCountUpFromOne) {
  CKXAutoTradingOrder* first = handle().CreateOrderObject(nullptr);
  CKXAutoTradingOrder* second = handle().CreateOrderObject(nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Ids are padded with zeros to eight digits.
  EXPECT_STREQ(first->GetClientId(), "00000001");
  EXPECT_STREQ(second->GetClientId(), "00000002");
  EXPECT_EQ(first->LogOwner(), &impl());
  EXPECT_EQ(first->IsActivated(), 0u);
  // Not in the map until activated.
  EXPECT_EQ(impl().FindOrder("00000001"), nullptr);

  // Creation writes two lines, one from the manager and one under the order's own id, and both
  // carry the same addresses.
  const std::string log = manager_.LogText();
  EXPECT_TRUE(Contains(log, "CreateOrderObject new CKXAutoTradingOrder " + Pointers(first) + " 00000001\n"));
  EXPECT_TRUE(Contains(log, "00000001 Created CKXAutoTradingOrder " + Pointers(first) + "\n"));
}

// While the counter is running, a given id yields no order and uses up no number, so the next
// generated id is still 00000001.
TEST_F(RegistryTest, AGivenClientIdIsRefusedWhileTheCounterRuns) {
  EXPECT_EQ(handle().CreateOrderObject("ABC"), nullptr);
  CKXAutoTradingOrder* next = handle().CreateOrderObject(nullptr);
  ASSERT_NE(next, nullptr);
  EXPECT_STREQ(next->GetClientId(), "00000001");
}

TEST_F(RegistryTest, AnIdAlreadyInTheMapIsNotMadeAgain) {
  // With the counter at 0 a given id is used, unless the map holds it.
  CKXAutoTradingOrder* active = MakeActive();
  // Setting the counter to 0 directly switches creation to given ids, which the public calls in
  // this test do not do.
  impl().nextClientId_ = 0;
  EXPECT_EQ(handle().CreateOrderObject(active->GetClientId()), nullptr);
  // Surrounding spaces are removed, so the id becomes XY.
  CKXAutoTradingOrder* given = handle().CreateOrderObject("  XY ");
  ASSERT_NE(given, nullptr);
  EXPECT_STREQ(given->GetClientId(), "XY");
}

TEST_F(RegistryTest, ActivateAddsToTheMap) {
  CKXAutoTradingOrder* first = MakeActive();
  CKXAutoTradingOrder* second = MakeActive();
  EXPECT_EQ(first->IsActivated(), 1u);
  EXPECT_EQ(impl().FindOrder("00000001"), first);
  EXPECT_EQ(impl().FindOrder("00000002"), second);
  EXPECT_EQ(impl().FindOrder(""), nullptr);
  EXPECT_EQ(impl().FindOrder(nullptr), nullptr);
  const std::string log = manager_.LogText();
  // The total is the map's size before the insertion: 0 for the first order and 1 for the second.
  EXPECT_TRUE(Contains(log, "ActivateOrder 00000001 Added CKXAutoTradingOrder " + Pointers(first) +
                                " to mapOrder Total 0\n"));
  EXPECT_TRUE(Contains(log, "ActivateOrder 00000002 Added CKXAutoTradingOrder " + Pointers(second) +
                                " to mapOrder Total 1\n"));
}

TEST_F(RegistryTest, ActivateExistsKeepsTheSecondObjectAndFreesTheFirst) {
  CKXAutoTradingOrder* first = MakeActive();
  // A weak pointer watches the first order without owning it; a shared one would keep it alive and
  // the expired check would fail.
  std::weak_ptr<CKXAutoTradingOrder> firstAlive = first->weak_from_this();
  CKXAutoTradingOrder* second = handle().CreateOrderObject(nullptr);
  // Forces a clash: the second order gives up its generated id and takes the one already in the
  // map.
  ASSERT_EQ(second->SetClientId("00000001"), 1);
  const std::string secondPointers = Pointers(second);

  EXPECT_EQ(handle().ActivateOrder(second), 1);
  EXPECT_EQ(impl().FindOrder("00000001"), second);
  EXPECT_EQ(second->IsActivated(), 1u);
  EXPECT_TRUE(firstAlive.expired());
  EXPECT_TRUE(Contains(manager_.LogText(),
                       "ActivateOrder 00000001 Exists CKXAutoTradingOrder " + secondPointers + " in mapOrder Total 1\n"));
}

TEST_F(RegistryTest, ADisplacedOrderStillReferencedStaysAlive) {
  CKXAutoTradingOrder* first = MakeActive();
  // This reference is what keeps the first order alive once the second takes its place in the map.
  const OrderRef held = impl().FindOrderRef("00000001");
  CKXAutoTradingOrder* second = handle().CreateOrderObject(nullptr);
  second->SetClientId("00000001");
  handle().ActivateOrder(second);
  EXPECT_EQ(held.get(), first);
  EXPECT_STREQ(first->GetClientId(), "00000001");
  // Removing the displaced one leaves the map's order in place.
  EXPECT_EQ(handle().RemoveOrder(first), 0);
  // Both orders carry the same id, so removal has to compare the object as well; by id alone it
  // would have taken out the second order.
  EXPECT_EQ(impl().FindOrder("00000001"), second);
  EXPECT_TRUE(Contains(manager_.LogText(), "Remove Order 00000001 CKXAutoTradingOrder " + Pointers(first) +
                                               " from mapOrder Total 1 Not deleted (not found)\n"));
}

// An order built outside CreateOrderObject is refused even though it has a client id, and it does
// not enter the map.
TEST_F(RegistryTest, ActivateRefusesOrdersTheManagerDidNotMake) {
  CKXAutoTradingOrder outsider;
  outsider.SetClientId("OUT");
  EXPECT_EQ(handle().ActivateOrder(&outsider), 0);
  EXPECT_EQ(impl().FindOrder("OUT"), nullptr);
  EXPECT_EQ(handle().ActivateOrder(nullptr), 0);
}

// An order that was created but not activated is already owned by the manager, so RemoveOrder can
// release it without a map entry.
TEST_F(RegistryTest, RemoveAnUnactivatedOrderFreesIt) {
  CKXAutoTradingOrder* order = handle().CreateOrderObject(nullptr);
  std::weak_ptr<CKXAutoTradingOrder> alive = order->weak_from_this();
  const std::string pointers = Pointers(order);
  EXPECT_EQ(handle().RemoveOrder(order), 1);
  EXPECT_TRUE(alive.expired());
  const std::string log = manager_.LogText();
  EXPECT_TRUE(Contains(log, "Remove Order 00000001 CKXAutoTradingOrder " + pointers + ". Not activated\n"));
  EXPECT_TRUE(Contains(log, "~CKXAutoTradingOrder Order 00000001 " + pointers + "\n"));
}

TEST_F(RegistryTest, RemoveAnActivatedOrderTakesItOutAndFreesIt) {
  MakeActive();
  CKXAutoTradingOrder* order = MakeActive();
  std::weak_ptr<CKXAutoTradingOrder> alive = order->weak_from_this();
  const std::string pointers = Pointers(order);
  EXPECT_EQ(handle().RemoveOrder(order), 1);
  EXPECT_TRUE(alive.expired());
  EXPECT_EQ(impl().FindOrder("00000002"), nullptr);
  // The total in this line counts the map before the erase, so it reads 2 with two orders
  // activated.
  EXPECT_TRUE(Contains(manager_.LogText(),
                       "Remove Order 00000002 CKXAutoTradingOrder " + pointers + " from mapOrder Total 2 Deleted\n"));
}

TEST_F(RegistryTest, RemoveRefusesWithoutTheCounterOrAnOrder) {
  CKXAutoTradingOrder* order = MakeActive();
  EXPECT_EQ(handle().RemoveOrder(nullptr), 0);
  // With the counter at 0 RemoveOrder answers 0 even for an activated order, and the map keeps it.
  impl().nextClientId_ = 0;
  EXPECT_EQ(handle().RemoveOrder(order), 0);
  EXPECT_EQ(impl().FindOrder("00000001"), order);
}

TEST_F(RegistryTest, AnOrderOnTheLiveListOutlivesItsRemoval) {
  CKXAutoTradingOrder* order = MakeActive();
  // Puts the order straight on the live list, giving it a second owner besides the map.
  impl().liveOrders_.Add(impl().FindOrderRef("00000001"));
  std::weak_ptr<CKXAutoTradingOrder> alive = order->weak_from_this();
  EXPECT_EQ(handle().RemoveOrder(order), 1);
  EXPECT_FALSE(alive.expired());
  // Taking it off the live list drops the last owner, and the order is freed at that moment.
  impl().LiveRemove(order);
  EXPECT_TRUE(alive.expired());
}

TEST_F(RegistryTest, FindByExecutorIdIgnoresCaseAndFiltersQuantity) {
  CKXAutoTradingOrder* first = MakeActive();
  CKXAutoTradingOrder* second = MakeActive();
  // The ids are ten characters including the trailing spaces. The spaces count in the comparison,
  // so the unpadded ABC123 finds nothing below.
  first->SetExecutorOrderId("abc123    ");
  first->SetQuantity(100);
  second->SetExecutorOrderId("ABC123    ");
  second->SetQuantity(200);
  // Quantity 0 switches the quantity filter off; both orders match then, and the first one is
  // returned.
  EXPECT_EQ(impl().FindOrderByExecutorId("ABC123    ", 0), first);
  EXPECT_EQ(impl().FindOrderByExecutorId("Abc123    ", 200), second);
  EXPECT_EQ(impl().FindOrderByExecutorId("ABC123    ", 300), nullptr);
  EXPECT_EQ(impl().FindOrderByExecutorId("ABC123", 0), nullptr);
  EXPECT_EQ(impl().FindOrderByExecutorId(nullptr, 0), nullptr);
}

TEST_F(RegistryTest, AdoptedOrdersAreActivatedWithTheirAccount) {
  // Adoption takes an id and an account and does creation and activation in one step, so the order
  // is in the map when the call returns. The id is used as given, although the counter is running.
  const OrderRef adopted = impl().AdoptOrder("77", "ACC009");
  ASSERT_TRUE(adopted);
  EXPECT_EQ(adopted->IsActivated(), 1u);
  EXPECT_STREQ(adopted->GetOnBehalfOf(), "ACC009");
  EXPECT_EQ(adopted->LogOwner(), &impl());
  EXPECT_EQ(impl().FindOrder("77"), adopted.get());
  EXPECT_TRUE(Contains(manager_.LogText(),
                       "ConvertOrderFromExecutor new CKXAutoTradingOrder " + Pointers(adopted.get()) + " 77\n"));
}

TEST_F(RegistryTest, LiveSnapshotKeepsItsOrdersAlive) {
  CKXAutoTradingOrder* first = MakeActive();
  CKXAutoTradingOrder* second = MakeActive();
  impl().liveOrders_.Add(impl().FindOrderRef("00000001"));
  impl().liveOrders_.Add(impl().FindOrderRef("00000002"));
  std::weak_ptr<CKXAutoTradingOrder> alive = first->weak_from_this();

  // The chain follows the order of the live list and ends with a null next.
  LiveOrderNode* chain = handle().GetLiveOrders();
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->order, first);
  ASSERT_NE(chain->next, nullptr);
  EXPECT_EQ(chain->next->order, second);
  EXPECT_EQ(chain->next->next, nullptr);

  impl().LiveRemove(first);
  handle().RemoveOrder(first);
  EXPECT_FALSE(alive.expired());  // the snapshot still holds it
  EXPECT_STREQ(chain->order->GetClientId(), "00000001");
  // Freeing the chain releases its references. The first order has already left the live list and
  // the map, so this ends its life.
  handle().FreeLiveOrders(chain);
  EXPECT_TRUE(alive.expired());
  EXPECT_EQ(impl().LiveOrderCount(), 1u);
  EXPECT_TRUE(Contains(manager_.LogText(), "00000001 Live Remove\n"));
}

TEST_F(RegistryTest, EmptyLiveListGivesNoChain) { EXPECT_EQ(handle().GetLiveOrders(), nullptr); }

// Passing true drops the idle orders along with positions and pending orders; passing false
// empties the order map as well.
TEST_F(RegistryTest, FlushKeepingLiveKeepsExactlyTheLiveOrders) {
  MakeActive();
  CKXAutoTradingOrder* live = MakeActive();
  CKXAutoTradingOrder* idle = MakeActive();
  std::weak_ptr<CKXAutoTradingOrder> idleAlive = idle->weak_from_this();
  impl().liveOrders_.Add(impl().FindOrderRef("00000002"));
  impl().openPositions_["MSFT"].push_back(PositionLot{});
  impl().pendingOrders_["X1"] = PendingOrderRecord{};

  impl().FlushPositionAndOrderLists(true);
  EXPECT_EQ(impl().mapOrder_.size(), 1u);
  EXPECT_EQ(impl().FindOrder("00000002"), live);
  EXPECT_TRUE(idleAlive.expired());
  EXPECT_TRUE(impl().openPositions_.empty());
  EXPECT_TRUE(impl().pendingOrders_.empty());

  impl().FlushPositionAndOrderLists(false);
  EXPECT_TRUE(impl().mapOrder_.empty());
  // The live list still holds the order that is live at the executor.
  EXPECT_STREQ(live->GetClientId(), "00000002");
}

TEST_F(RegistryTest, PendingOrdersAreCopiedInKeyOrder) {
  PendingOrderRecord record{};
  std::snprintf(record.symbol, sizeof record.symbol, "%s", "IBM");
  impl().pendingOrders_["B2"] = record;
  std::snprintf(record.symbol, sizeof record.symbol, "%s", "MSFT");
  impl().pendingOrders_["A1"] = record;
  // Room for three is offered and the vector is shrunk to the two records found.
  std::vector<PendingOrderRecord> list(3);
  EXPECT_EQ(impl().GetPendingOrders(list), 2);
  ASSERT_EQ(list.size(), 2u);
  // A1 was stored second but sorts before B2, so its MSFT record comes first.
  EXPECT_STREQ(list[0].symbol, "MSFT");
  EXPECT_STREQ(list[1].symbol, "IBM");
}

// Takes a manager down while a reference and a snapshot chain still hold one of its orders. It is
// built by hand instead of through the fixture so that the test can choose when it goes.
TEST(RegistryTeardown, OrdersHeldPastTheManagerNoLongerLogToIt) {
  testenv::TempLogRoot root;
  testenv::CallbackRecorder recorder;
  auto manager = std::make_unique<CKXExecutorOrderManager>();
  ASSERT_EQ(manager->Init(&testenv::CallbackRecorder::Callback, &recorder, 0, 0, "TEARDOWN", 1, 0), 1);
  CKXAutoTradingOrder* order = manager->CreateOrderObject(nullptr);
  manager->ActivateOrder(order);
  OrderRef held = manager->Impl()->FindOrderRef("00000001");
  LiveOrderNode* chain = nullptr;
  manager->Impl()->liveOrders_.Add(held);
  chain = manager->GetLiveOrders();
  CKXAutoTradingOrder* unactivated = manager->CreateOrderObject(nullptr);
  std::weak_ptr<CKXAutoTradingOrder> unactivatedAlive = unactivated->weak_from_this();

  manager.reset();
  // An order that was created but not activated has no owner besides the manager, so it goes with
  // it.
  EXPECT_TRUE(unactivatedAlive.expired());
  ASSERT_TRUE(held);
  // Teardown clears the log owner of orders that live on; otherwise their destructor would write
  // through a pointer to the deleted manager.
  EXPECT_EQ(held->LogOwner(), nullptr);
  // The static form is used because no manager object is left to call it on.
  CKXExecutorOrderManagerImpl::FreeLiveOrders(chain);
  held.reset();  // destroyed without touching the deleted manager
}

}  // namespace
