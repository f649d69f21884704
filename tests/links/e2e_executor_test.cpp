// An order's whole road over loopback: the manager with the real link
// factory connects to the stand-in executor, sends through every check, and
// the executor's replies come back as order events that move the order's
// remaining, the positions, realized profit, buying power and the pending
// values, with the ES and ER lines in the session log.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "executor_test_desk.h"
#include "links/link_factory.h"
#include "sim/executor_sim.h"

namespace {

using executor_test::ExecutorDesk;
using executor_test::OrderSpec;
using executor_test::WaitFor;
using namespace std::chrono_literals;

class ExecutorEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { options_.fill_price = "10.00"; }

  void Connect() {
    sim_ = std::make_unique<sim::ExecutorSim>(options_);
    ASSERT_TRUE(sim_->Start());
    desk_ = std::make_unique<ExecutorDesk>(MakeRealLinkFactory());
    ASSERT_TRUE(desk_->Inited());
    desk_->Impl().SetExecutorAddress("127.0.0.1", sim_->Port());
    ASSERT_EQ(desk_->Impl().ConnectExecutor(false), 1);
    ASSERT_TRUE(desk_->Impl().CanSendOrders());
    ASSERT_TRUE(sim_->WaitForPackets(1, 10s));  // LOGON
  }

  CKXAutoTradingOrder* Send(const OrderSpec& shape) {
    CKXAutoTradingOrder* order = desk_->MakeOrder(shape);
    EXPECT_NE(desk_->Impl().SendOrder(order, 1), 0);
    return order;
  }

  // Waits for the order events of one client id until there are `count`.
  std::vector<testenv::RecordedCallback> EventsOf(const std::string& clientId, std::size_t count) {
    std::vector<testenv::RecordedCallback> found;
    WaitFor([&] {
      found.clear();
      for (const auto& call : desk_->OrderEvents()) {
        if (call.clientId == clientId) found.push_back(call);
      }
      return found.size() >= count;
    });
    return found;
  }

  // The session log's "ES" or "ER" order lines.
  std::vector<std::string> OrderLines(const std::string& tag) {
    std::vector<std::string> lines;
    for (const std::string& line : desk_->LogLinesWith("ms " + tag + "><")) {
      if (line.find(">Time='") != std::string::npos) lines.push_back(line);
    }
    return lines;
  }

  sim::ExecutorSimOptions options_;
  std::unique_ptr<sim::ExecutorSim> sim_;   // outlives the desk
  std::unique_ptr<ExecutorDesk> desk_;
};

TEST_F(ExecutorEndToEnd, SentTwoPartialFillsThenCancelOfTheRest) {
  Connect();
  desk_->SetBuyingPower(100000.0);
  OrderSpec buy;
  buy.price = "9.50";  // below the fill price: the order rests
  buy.accountType = 1;  // a cash account: buys lower the buying power
  CKXAutoTradingOrder* order = Send(buy);
  const std::string id = order->GetClientId();
  EXPECT_DOUBLE_EQ(desk_->PendingValue(id), 950.0);

  auto events = EventsOf(id, 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].info.eventCode, 'O');
  const std::string executorId = desk_->ExecutorOrderIdOf(order);
  EXPECT_EQ(executorId, "1000000001");
  EXPECT_TRUE(desk_->Impl().IsLive(order));

  ASSERT_TRUE(sim_->Execute(executorId, 30, "9.50"));
  ASSERT_TRUE(sim_->Execute(executorId, 20, "9.40"));
  events = EventsOf(id, 3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].info.eventCode, 'E');
  EXPECT_EQ(events[1].info.quantity, 30u);
  EXPECT_EQ(events[1].info.remaining, 70u);
  EXPECT_STREQ(events[1].info.price, "9.50");
  EXPECT_EQ(events[2].info.remaining, 50u);
  EXPECT_STREQ(events[2].info.price, "9.40");
  EXPECT_EQ(desk_->NetPosition("IBM"), 50);
  EXPECT_DOUBLE_EQ(desk_->PendingValue(id), 475.0);
  EXPECT_NEAR(desk_->BuyingPower(), 100000.0 - 30 * 9.50 - 20 * 9.40, 1e-6);

  ASSERT_NE(desk_->Impl().SendOrder(order, 2), 0);
  events = EventsOf(id, 4);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[3].info.eventCode, 'X');
  EXPECT_EQ(events[3].info.quantity, 50u);
  EXPECT_EQ(events[3].info.remaining, 0u);
  EXPECT_STREQ(events[3].info.text, "Canceled");
  EXPECT_FALSE(desk_->HasPendingValue(id));
  ASSERT_EQ(sim_->Cancels().size(), 1u);
  EXPECT_EQ(sim_->Cancels()[0].executor_order_id, executorId);

  // Selling the position at the fill price books the profit of both lots.
  OrderSpec sell;
  sell.side = 'S';
  sell.price = "MKT";
  sell.orderType = "";
  sell.quantity = 50;
  const std::string sellId = Send(sell)->GetClientId();
  events = EventsOf(sellId, 2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].info.eventCode, 'E');
  EXPECT_EQ(desk_->NetPosition("IBM"), 0);
  EXPECT_NEAR(desk_->RealizedProfit(), 30 * 0.50 + 20 * 0.60, 1e-6);

  EXPECT_EQ(OrderLines("ES").size(), 3u);  // the buy, its cancel, the sell
  EXPECT_EQ(OrderLines("ER").size(), 6u);
  EXPECT_EQ(desk_->LogLinesWith("'C',Order=('" + id + "','1000000001')").size(), 1u);
}

// An executor that reads but never answers: each order without an
// acknowledgement is given once when its time is up, and logged; an order
// that was acknowledged, or whose time is not up, is not.
// The send thread may take an order while SendOrder's lines are still being
// written; its packet line, and the packet, still come after them.
TEST_F(ExecutorEndToEnd, EverySendsLinesPrecedeItsPacketLine) {
  options_.fill_market_orders = false;
  Connect();
  OrderSpec resting;
  resting.price = "1.00";  // never filled: only "SENT" comes back
  constexpr int kOrders = 50;
  std::vector<std::string> ids;
  for (int i = 0; i < kOrders; ++i) {
    ids.emplace_back(Send(resting)->GetClientId());
    EventsOf(ids.back(), 1);  // each sent on its own, as a broker does
  }
  ASSERT_TRUE(sim_->WaitForPackets(1 + kOrders, 10s));
  const std::string text = desk_->LogText();
  for (const std::string& id : ids) {
    const std::size_t sendLine = text.find("ms ES><", text.find(id + " Sending(4)"));
    const std::size_t packetLine = text.find(">  " + id + "  " + id);  // the packet starts with the client id
    ASSERT_NE(sendLine, std::string::npos) << id;
    ASSERT_NE(packetLine, std::string::npos) << id;
    EXPECT_NE(text.find("Order=('" + id + "'", sendLine), std::string::npos) << id;
    EXPECT_LT(sendLine, packetLine) << id;
  }
}

TEST_F(ExecutorEndToEnd, OrdersWithoutAcknowledgementAreGivenOnceWhenTheirTimeIsUp) {
  options_.auto_reply = false;
  Connect();
  CKXAutoTradingOrder* silent = Send({});
  CKXAutoTradingOrder* answered = Send({});
  ASSERT_TRUE(sim_->WaitForPackets(3, 10s));
  ASSERT_TRUE(sim_->SendReply(sim::ReplyFieldsFor(sim_->Orders().at(1), "1000000078", "SENT")));
  ASSERT_TRUE(WaitFor([&] { return desk_->ExecutorOrderIdOf(answered) == "1000000078"; }));

  EXPECT_TRUE(desk_->Impl().TakeUnacknowledged(60'000).empty()) << "not overdue yet";
  std::vector<OrderRef> overdue;
  ASSERT_TRUE(WaitFor([&] {
    overdue = desk_->Impl().TakeUnacknowledged(200);
    return !overdue.empty();
  }));
  ASSERT_EQ(overdue.size(), 1u);
  EXPECT_EQ(overdue[0].get(), silent);
  EXPECT_TRUE(desk_->Impl().TakeUnacknowledged(0).empty()) << "given once";
  const std::string id = silent->GetClientId();
  EXPECT_EQ(desk_->LogLinesWith("No Executor Acknowledgement In 200 ms: " + id).size(), 1u);
}

TEST_F(ExecutorEndToEnd, CancelBeforeTheAcknowledgementIsRefused) {
  options_.auto_reply = false;
  Connect();
  CKXAutoTradingOrder* order = Send({});
  const std::string id = order->GetClientId();
  ASSERT_TRUE(sim_->WaitForPackets(2, 10s));

  EXPECT_EQ(desk_->Impl().SendOrder(order, 2), 0);
  auto events = EventsOf(id, 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].info.eventCode, 'R');
  EXPECT_STREQ(events[0].info.text, "Cancel Too Soon");
  EXPECT_TRUE(desk_->Impl().IsLive(order));
  EXPECT_TRUE(desk_->Logged("Cancel Too Soon " + id));

  // Once the executor acknowledges, the cancel goes out with its id.
  const sim::OrderPacket packet = sim_->Orders().at(0);
  ASSERT_TRUE(sim_->SendReply(sim::ReplyFieldsFor(packet, "1000000077", "SENT")));
  events = EventsOf(id, 2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_NE(desk_->Impl().SendOrder(order, 2), 0);
  ASSERT_TRUE(sim_->WaitForPackets(3, 10s));
  ASSERT_EQ(sim_->Cancels().size(), 1u);
  EXPECT_EQ(sim_->Cancels()[0].executor_order_id, "1000000077");
  EXPECT_EQ(sim_->Cancels()[0].network, "ARCA");
}

TEST_F(ExecutorEndToEnd, ExecutorDropsTheConnection) {
  const std::size_t threadsBefore = executor_test::ThreadCount();
  Connect();
  // The stand-in's listening and connection threads and the link's two.
  EXPECT_EQ(executor_test::ThreadCount(), threadsBefore + 4);
  sim_->DropClient();

  ASSERT_TRUE(WaitFor([&] { return !desk_->recorder_.OfKind(callback_kind::kLinkDropped).empty(); }));
  const auto drops = desk_->recorder_.OfKind(callback_kind::kLinkDropped);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].info.eventCode, 3);
  EXPECT_STREQ(drops[0].info.text, "Executor Socket Dropped.");
  EXPECT_FALSE(desk_->Impl().CanSendOrders());
  EXPECT_EQ(desk_->Impl().ExecutorLink(), nullptr);
  EXPECT_FALSE(desk_->Impl().IsExecutorConnected());
  // Nothing of the link is left running.
  EXPECT_TRUE(WaitFor([&] { return executor_test::ThreadCount() == threadsBefore + 1; }));

  CKXAutoTradingOrder* order = desk_->MakeOrder();
  EXPECT_EQ(desk_->Impl().SendOrder(order, 1), 0);
  const auto events = desk_->OrderEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_STREQ(events.back().info.text, "Failed: Executor not connected");

  // A new connection takes the dropped link down and works again.
  ASSERT_EQ(desk_->Impl().ConnectExecutor(false), 1);
  EXPECT_TRUE(desk_->Impl().CanSendOrders());
  desk_->DestroyManager();
  EXPECT_TRUE(WaitFor([&] { return executor_test::ThreadCount() == threadsBefore + 1; }));
}

TEST_F(ExecutorEndToEnd, ReplyForAnUnknownClientIdAdoptsAnOrder) {
  Connect();
  sim::ReplyFields fields;
  fields.executor_order_id = "5555555555";
  fields.client_id = "ZZ123";
  fields.symbol = "IBM";
  fields.shares = 100;
  fields.side = 'B';
  fields.price = "11.00";
  fields.network = "ARCA";
  fields.contra = "NITE";
  fields.status = "EXECUTED";
  fields.on_behalf_of = executor_test::kAccount;
  ASSERT_TRUE(sim_->SendReply(fields));

  const auto events = EventsOf("ZZ123", 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].info.eventCode, 'E');
  EXPECT_EQ(events[0].info.quantity, 100u);
  EXPECT_STREQ(events[0].info.price, "11.00");
  CKXAutoTradingOrder* adopted = desk_->Impl().FindOrder("ZZ123");
  ASSERT_NE(adopted, nullptr);
  EXPECT_EQ(desk_->RemainingOf(adopted), 0u);
  EXPECT_EQ(desk_->NetPosition("IBM"), 100);
  EXPECT_TRUE(desk_->Logged("(    ZZ123) Trim (ZZ123) Unknown to Manager. New Object Created"));
  EXPECT_EQ(OrderLines("ER").size(), 1u);
}

TEST_F(ExecutorEndToEnd, RejectedOrderGivesItsSharesBack) {
  Connect();
  OrderSpec shape;
  shape.network = "ZZZZ";  // a destination the executor does not know
  CKXAutoTradingOrder* order = Send(shape);
  const std::string id = order->GetClientId();
  const auto events = EventsOf(id, 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].info.eventCode, 'J');
  EXPECT_STREQ(events[0].info.text, "Unknown Network ZZZZ");
  EXPECT_EQ(events[0].info.remaining, 0u);
  EXPECT_FALSE(desk_->HasPendingValue(id));
}

}  // namespace
