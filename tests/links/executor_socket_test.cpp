// The executor link over loopback against the stand-in executor: connecting,
// LOGON and LOGOUT on the wire and in the session log, the logon response,
// heartbeats, lines of odd length, a packet that cannot be built, and the
// threads ending with the link.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "executor_test_desk.h"
#include "links/executor_socket.h"
#include "platform/loopback_listener.h"
#include "sim/executor_sim.h"

namespace {

using executor_test::ExecutorDesk;
using executor_test::FixedLine;
using executor_test::WaitFor;
using namespace std::chrono_literals;

constexpr const char* kPassword = "pw12345678";

class ExecutorSocketTest : public ::testing::Test {
 protected:
  void StartSim(sim::ExecutorSimOptions options = {}) {
    sim_ = std::make_unique<sim::ExecutorSim>(std::move(options));
    ASSERT_TRUE(sim_->Start());
  }
  std::string Address() const { return "127.0.0.1 " + std::to_string(sim_->Port()); }
  int Connect(const std::string& address) {
    return link_->Connect(address.c_str(), &desk_.Handle(), "BROKER", kPassword, "BO", "1.30.24");
  }
  void ConnectToSim(sim::ExecutorSimOptions options = {}) {
    StartSim(std::move(options));
    ASSERT_EQ(Connect(Address()), 1);
    ASSERT_TRUE(sim_->WaitForPackets(1, 10s));  // LOGON
  }

  std::unique_ptr<sim::ExecutorSim> sim_;  // outlives the link
  ExecutorDesk desk_;                      // the link's owner outlives it too
  std::shared_ptr<CExecutorSocket> link_ = std::make_shared<CExecutorSocket>();
};

TEST_F(ExecutorSocketTest, LogonOnTheWireAndMaskedInTheLog) {
  desk_.Impl().autoCancelAtLogoff_ = 1;
  ConnectToSim();
  EXPECT_TRUE(link_->IsConnected());
  EXPECT_TRUE(link_->ThreadsRunning());
  EXPECT_EQ(link_->Address(), "127.0.0.1");
  EXPECT_EQ(link_->Port(), sim_->Port());

  FixedLine logon(126);
  logon.Put(20, "BROKER").Put(50, kPassword).Put(72, "LOGON").Put(99, "Y").Put(100, "BO").Put(116, "1.30.24");
  const auto packets = sim_->Packets();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].bytes, logon.End().Bytes());

  ASSERT_TRUE(WaitFor([&] { return desk_.Logged("ms BS>"); }));
  const std::string log = desk_.LogText();
  EXPECT_EQ(log.find(kPassword), std::string::npos);
  std::string masked = logon.Bytes();
  masked.replace(50, 10, "*****     ");
  EXPECT_EQ(executor_test::LogTextsTagged(log, "BR").at(1) + "\n", masked);  // after "Connected to executor"
  EXPECT_EQ(executor_test::LogTextsTagged(log, "BS").at(0) + "\n", masked);
  EXPECT_TRUE(desk_.Logged("Connected to executor: 127.0.0.1"));
}

TEST_F(ExecutorSocketTest, LogonResponseRecordsTheExecutorId) {
  sim::ExecutorSimOptions options;
  options.executor_id = "EXEC77";
  ConnectToSim(options);
  ASSERT_TRUE(WaitFor([&] { return desk_.Impl().ExecutorId() == "EXEC77"; }));
}

TEST_F(ExecutorSocketTest, BlankLogonResponseIdRecordsMinusOne) {
  sim::ExecutorSimOptions options;
  options.answer_logon = false;
  ConnectToSim(options);
  ASSERT_TRUE(sim_->SendLogonResponse(""));
  ASSERT_TRUE(WaitFor([&] { return desk_.Impl().ExecutorId() == "-1"; }));
  EXPECT_TRUE(desk_.Logged("Executor ID is blank"));
}

TEST_F(ExecutorSocketTest, LogoutOnceThenNothing) {
  ConnectToSim();
  ASSERT_TRUE(WaitFor([&] { return desk_.Impl().ExecutorId() == "QSIMEXEC01"; }));
  link_->Logout();
  ASSERT_TRUE(sim_->WaitForPackets(2, 10s));
  FixedLine logout(126);
  logout.Put(20, "BROKER").Put(72, "LOGOUT").Put(99, "N");
  EXPECT_EQ(sim_->Packets()[1].bytes, logout.End().Bytes());
  EXPECT_EQ(executor_test::LogTextsTagged(desk_.LogText(), "BR").back() + "\n", logout.Bytes());

  link_->Logout();  // the login id is gone: nothing more goes out
  link_.reset();
  EXPECT_EQ(sim_->Packets().size(), 2u);
}

TEST_F(ExecutorSocketTest, LinkThatNeverLoggedOnSendsNoLogout) {
  link_->Logout();
  EXPECT_EQ(link_->QueueOrder(nullptr, 1), 0);
  EXPECT_FALSE(link_->IsConnected());
  EXPECT_FALSE(desk_.Logged("LOGOUT"));
}

TEST_F(ExecutorSocketTest, QueueOrderNeedsAnOrderAndARunningLink) {
  CKXAutoTradingOrder* order = desk_.MakeOrder();
  EXPECT_EQ(link_->QueueOrder(order->shared_from_this(), 1), 0);  // not connected
  ConnectToSim();
  EXPECT_EQ(link_->QueueOrder(nullptr, 1), 0);
  EXPECT_NE(link_->QueueOrder(order->shared_from_this(), 1), 0);
  EXPECT_TRUE(sim_->WaitForPackets(2, 10s));
}

TEST_F(ExecutorSocketTest, ConnectFailures) {
  EXPECT_EQ(link_->Connect("127.0.0.1 1", nullptr, "BROKER", kPassword, "BO", "1.30.24"), 0);  // no owner

  auto byName = std::make_unique<CExecutorSocket>();
  EXPECT_EQ(byName->Connect("localhost 10000", &desk_.Handle(), "BROKER", kPassword, "BO", "1.30.24"), 0);
  EXPECT_EQ(byName->Address(), "");
  EXPECT_EQ(byName->Port(), 0u);
  EXPECT_FALSE(byName->ThreadsRunning());

  StartSim();
  const std::string closed = Address();
  sim_->Stop();
  auto refused = std::make_unique<CExecutorSocket>();
  EXPECT_EQ(refused->Connect(closed.c_str(), &desk_.Handle(), "BROKER", kPassword, "BO", "1.30.24"), 0);
  EXPECT_FALSE(refused->IsConnected());
  EXPECT_FALSE(desk_.Logged("Connected to executor"));
}

TEST_F(ExecutorSocketTest, HeartbeatsAreNotAnswered) {
  sim::ExecutorSimOptions options;
  options.heartbeat_ms = 5;
  ConnectToSim(options);
  ASSERT_TRUE(WaitFor([&] { return sim_->SentLines().size() >= 5; }));  // logon response and pings
  EXPECT_EQ(sim_->Packets().size(), 1u);
  EXPECT_TRUE(desk_.OrderEvents().empty());
  EXPECT_FALSE(desk_.Logged("Failed To Convert"));
  EXPECT_FALSE(desk_.Logged("Unknown to Manager"));
}

TEST_F(ExecutorSocketTest, OverlongLineTailIsNeverReadAsAReply) {
  sim::ExecutorSimOptions options;
  options.auto_reply = false;
  ConnectToSim(options);
  CKXAutoTradingOrder* order = desk_.MakeOrder();
  executor_test::Reply reply;
  reply.clientId = order->GetClientId();
  reply.status = "CANCELED";
  // 1024 bytes without a line end, then a tail that reads like a reply.
  ASSERT_TRUE(sim_->SendRaw(std::string(1024, 'X') + reply.Line()));
  ASSERT_TRUE(sim_->SendRaw(std::string(40, 'S') + "\r\n"));  // too short
  reply.status = "SENT";
  ASSERT_TRUE(sim_->SendRaw(reply.Line()));
  ASSERT_TRUE(desk_.WaitForOrderEvents(1));
  const auto events = desk_.OrderEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].info.eventCode, 'O');
  const auto logged = executor_test::LogTextsTagged(desk_.LogText(), "Br");
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0], std::string(1023, 'X'));
  EXPECT_EQ(logged[1].substr(72, 8), "CANCELED");
  EXPECT_EQ(logged[2], std::string(40, 'S') + "\r");
}

// An executor that floods the same unreadable line: a few of them reach
// the log, with how many were left out; an execution in the middle of the
// flood is booked and logged whole.
TEST_F(ExecutorSocketTest, UnreadableFloodIsLimitedInTheLogButNotTheExecutionInIt) {
  sim::ExecutorSimOptions options;
  options.auto_reply = false;
  ConnectToSim(options);
  CKXAutoTradingOrder* order = desk_.MakeOrder();
  const std::string garbage = std::string(132, '9') + "\r\n";
  std::string burst;
  for (int i = 0; i < 1000; ++i) burst += garbage;
  executor_test::Reply execution;
  execution.clientId = order->GetClientId();
  execution.status = "EXECUTED";
  execution.shares = 100;
  ASSERT_TRUE(sim_->SendRaw(burst));
  ASSERT_TRUE(sim_->SendRaw(execution.Line()));
  ASSERT_TRUE(sim_->SendRaw(burst));
  ASSERT_TRUE(desk_.WaitForOrderEvents(1));
  // The count goes in with the next line let in: the flood goes on until then.
  std::string trickle;
  for (int i = 0; i < 10; ++i) trickle += garbage;
  const bool counted = WaitFor(
      [&] {
        if (desk_.Logged("Executor Replies Unreadable: ")) return true;
        sim_->SendRaw(trickle);
        return false;
      },
      60s);
  ASSERT_TRUE(counted);
  const std::string log = desk_.LogText();
  EXPECT_NE(log.find("Executor Replies Unreadable: "), std::string::npos);
  EXPECT_NE(log.find(" lines left out of the log"), std::string::npos);
  EXPECT_LT(desk_.LogLinesWith("Executor Reply Unreadable. Ignored").size(), 200u);
  EXPECT_LT(log.size(), 256u * 1024u) << "thousands of lines of 134 bytes would be megabytes";
  const auto events = desk_.OrderEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].info.eventCode, 'E');
  const std::string executionLine = execution.Line();
  EXPECT_NE(log.find(executionLine.substr(0, 132)), std::string::npos) << "the execution is logged whole";
}

TEST_F(ExecutorSocketTest, PacketThatCannotBeBuiltIsAConversionError) {
  ConnectToSim();
  desk_.Impl().SetFirmId("ABC");
  CKXAutoTradingOrder* order = desk_.MakeOrder();
  ASSERT_NE(link_->QueueOrder(order->shared_from_this(), 1), 0);
  ASSERT_TRUE(WaitFor([&] { return desk_.Logged("Conversion Error"); }));
  const auto lines = desk_.LogLinesWith("ms ES><");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("'J',Order=('" + std::string(order->GetClientId()) + "','?')"), std::string::npos);
  EXPECT_NE(lines[0].find("('Conversion Error')"), std::string::npos);
  EXPECT_TRUE(desk_.Logged("InitPacketFail Blank FirmID"));
  EXPECT_TRUE(desk_.OrderEvents().empty());
  EXPECT_EQ(sim_->Packets().size(), 1u);
}

TEST_F(ExecutorSocketTest, PacketsAreLoggedAndSentInQueueOrder) {
  sim::ExecutorSimOptions options;
  options.auto_reply = false;
  ConnectToSim(options);
  CKXAutoTradingOrder* first = desk_.MakeOrder();
  CKXAutoTradingOrder* second = desk_.MakeOrder();
  first->SetExecutorOrderId("1000000001");
  ASSERT_NE(link_->QueueOrder(first->shared_from_this(), 1), 0);
  ASSERT_NE(link_->QueueOrder(second->shared_from_this(), 1), 0);
  ASSERT_NE(link_->QueueOrder(first->shared_from_this(), 2), 0);
  ASSERT_TRUE(sim_->WaitForPackets(4, 10s));
  const auto packets = sim_->Packets();
  EXPECT_EQ(packets[1].bytes.substr(0, 10), std::string("  ") + first->GetClientId());
  EXPECT_EQ(packets[2].bytes.substr(0, 10), std::string("  ") + second->GetClientId());
  EXPECT_EQ(packets[3].kind, sim::PacketKind::kCancel);
  const auto sentLog = executor_test::LogTextsTagged(desk_.LogText(), "BS");
  ASSERT_EQ(sentLog.size(), 4u);  // LOGON and the three packets
  EXPECT_EQ(sentLog[3] + "\n", packets[3].bytes);
}

TEST_F(ExecutorSocketTest, DestroyingTheLinkEndsItsThreads) {
  const std::size_t before = executor_test::ThreadCount();
  ConnectToSim();
  // The stand-in's listening and connection threads and the link's two.
  EXPECT_EQ(executor_test::ThreadCount(), before + 4);
  link_.reset();
  EXPECT_TRUE(WaitFor([&] { return executor_test::ThreadCount() == before + 1; }));
  EXPECT_TRUE(sim_->WaitForNoClient(10s));
}

// A receive thread held inside the manager (a callback that does not return)
// is detached after its grace period; the link's destructor then waits until
// it has left the manager, so it never runs on a manager that is gone.
TEST_F(ExecutorSocketTest, ThreadHeldInTheManagerIsWaitedOut) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
  } gate;
  auto blockingCallback = [](std::uint32_t kind, void* cookie, CKXExecutorOrderManager*, CKXAutoTradingOrder*,
                             OrderEventInfo*) {
    if (kind != callback_kind::kOrderEvent) return;
    auto* g = static_cast<Gate*>(cookie);
    std::unique_lock lock(g->mutex);
    g->entered = true;
    g->changed.notify_all();
    g->changed.wait(lock, [g] { return g->released; });
  };
  sim::ExecutorSimOptions options;
  options.auto_reply = false;
  ConnectToSim(options);
  desk_.Impl().callback_ = blockingCallback;
  desk_.Impl().cookie_ = &gate;
  CKXAutoTradingOrder* order = desk_.MakeOrder();
  executor_test::Reply reply;
  reply.clientId = order->GetClientId();
  ASSERT_TRUE(sim_->SendRaw(reply.Line()));
  {
    std::unique_lock lock(gate.mutex);
    ASSERT_TRUE(gate.changed.wait_for(lock, 10s, [&] { return gate.entered; }));
  }

  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    link_.reset();
    destroyed = true;
  });
  ASSERT_TRUE(WaitFor([&] { return desk_.Logged("Executor link thread did not end in 2000 ms: detached"); }));
  EXPECT_FALSE(destroyed);
  {
    std::lock_guard lock(gate.mutex);
    gate.released = true;
  }
  gate.changed.notify_all();
  destroyer.join();
  EXPECT_TRUE(destroyed);
}

// A manager that goes away stops the threads of its executor link even
// while someone else still holds the link, so none of them writes to the
// manager's log or runs on the manager afterwards.
TEST_F(ExecutorSocketTest, ManagerGoingAwayStopsALinkOthersStillHold) {
  StartSim();
  auto held = std::make_shared<CExecutorSocket>();
  desk_.Impl().InstallExecutorLink(held);
  ASSERT_EQ(held->Connect(Address().c_str(), &desk_.Handle(), "BROKER", kPassword, "BO", "1.30.24"), 1);
  ASSERT_TRUE(sim_->WaitForPackets(1, 10s));  // LOGON
  ASSERT_TRUE(held->ThreadsRunning());
  desk_.DestroyManager();
  EXPECT_FALSE(held->ThreadsRunning());
  EXPECT_EQ(held->QueueOrder(std::make_shared<CKXAutoTradingOrder>(), 1), 0);
}

TEST_F(ExecutorSocketTest, DropEndsBothThreads) {
  desk_.Impl().InstallExecutorLink(link_);  // the manager's current link
  ConnectToSim();
  sim_->DropClient();
  ASSERT_TRUE(WaitFor([&] { return !link_->ThreadsRunning(); }));
  EXPECT_FALSE(link_->IsConnected());
  ASSERT_TRUE(WaitFor([&] { return !desk_.Impl().CanSendOrders(); }));
  const auto drops = desk_.recorder_.OfKind(callback_kind::kLinkDropped);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].info.eventCode, 3);
  EXPECT_STREQ(drops[0].info.text, "Executor Socket Dropped.");
  EXPECT_EQ(desk_.Impl().ExecutorLink(), nullptr);
}

// A link the manager has replaced reports its drop, and the manager leaves
// its current link alone.
TEST_F(ExecutorSocketTest, DropOfAReplacedLinkLeavesTheCurrentOne) {
  const auto current = std::make_shared<fakes::FakeExecutorLink>();
  desk_.Impl().InstallExecutorLink(current);
  ConnectToSim();
  sim_->DropClient();
  ASSERT_TRUE(WaitFor([&] { return !link_->ThreadsRunning(); }));
  ASSERT_TRUE(WaitFor([&] {
    return desk_.Logged("Executor Socket Dropped: Not The Current Link, Ignored");
  }));
  EXPECT_EQ(desk_.Impl().ExecutorLink(), current);
  EXPECT_TRUE(current->IsConnected());
  EXPECT_TRUE(desk_.recorder_.OfKind(callback_kind::kLinkDropped).empty());
}

// An executor that accepts and then never reads.
class UnreadExecutorTest : public ExecutorSocketTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(listener_.Valid());
    leftovers_.emplace(::testing::UnitTest::GetInstance()->current_test_info()->name());
    desk_.Impl().InstallExecutorLink(link_);  // its drop is the current link's
    ASSERT_EQ(Connect("127.0.0.1 " + std::to_string(listener_.Port())), 1);
    peer_ = listener_.Accept();
    ASSERT_TRUE(peer_.Valid());
    order_ = desk_.MakeOrder()->shared_from_this();
  }

  void ExpectDroppedOnce(const std::string& logged) {
    ASSERT_TRUE(WaitFor([&] { return !link_->ThreadsRunning(); }, 60s));
    EXPECT_EQ(link_->QueueOrder(order_, 1), 0);
    EXPECT_EQ(desk_.LogLinesWith(logged).size(), 1u);
    ASSERT_TRUE(WaitFor([&] { return !desk_.recorder_.OfKind(callback_kind::kLinkDropped).empty(); }));
    EXPECT_EQ(desk_.recorder_.OfKind(callback_kind::kLinkDropped).size(), 1u);
    // The manager keeps a dropped link until its next connection or its
    // logout; once the link is gone, nothing of the connection stays.
    desk_.Impl().DisconnectExecutor();
    link_.reset();
    peer_.Reset();
    leftovers_->Check(desk_.LogText().size());
  }

  platform_test::LoopbackListener listener_;
  platform_test::Descriptor peer_;
  OrderRef order_;
  std::optional<executor_test::Leftovers> leftovers_;
};

// Requests pile up behind the blocked write until the queue's bound.
TEST_F(UnreadExecutorTest, FullSendQueueDropsTheConnection) {
  constexpr int kEnough = 10'000'000;
  int queued = 0;
  while (queued < kEnough && link_->QueueOrder(order_, 1) != 0) ++queued;
  ASSERT_LT(queued, kEnough);
  ExpectDroppedOnce("Executor Send Queue Full: 65536 Requests Waiting. Connection Dropped");
}

// Fewer requests than the bound, more bytes than the sockets' buffers: the
// write that cannot go on times out (on loopback the kernel lets a few more
// bytes through now and then, so this takes one or two stall periods).
TEST_F(UnreadExecutorTest, StalledWriteDropsTheConnection) {
  for (int i = 0; i < 60'000; ++i) {
    ASSERT_NE(link_->QueueOrder(order_, 1), 0) << i;
    if (i % 1000 == 999) std::this_thread::sleep_for(1ms);  // lets the queue drain into the sockets
  }
  ExpectDroppedOnce("Executor Not Reading For 10 s. Connection Dropped");
}

// The write that fails ("Socket Send Error") closes the order it carried,
// with the order's quantity as the event's: its remaining and pending value
// go, so it leaves the exposure. It stays on the manager's live list for
// the desk to take off, as every finished order does.
TEST_F(UnreadExecutorTest, SocketSendErrorClosesTheOrderAndTakesItOutOfTheExposure) {
  ASSERT_TRUE(desk_.Impl().CanSendOrders());
  CKXAutoTradingOrder* order = desk_.MakeOrder();
  ASSERT_NE(desk_.Impl().SendOrder(order, 1), 0);
  ASSERT_GT(desk_.Impl().LiveOrderExposure(), 0.0);
  // The same order fills the sockets' buffers behind the first request, so
  // whichever write fails carries it.
  const OrderRef same = order->shared_from_this();
  for (int i = 0; i < 60'000; ++i) {
    ASSERT_NE(link_->QueueOrder(same, 1), 0) << i;
    if (i % 1000 == 999) std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(WaitFor([&] { return !desk_.OrderEvents().empty(); }, 60s));
  const testenv::RecordedCallback first = desk_.OrderEvents().front();
  EXPECT_EQ(first.order, order);
  EXPECT_EQ(first.info.eventCode, 'J');
  EXPECT_STREQ(first.info.text, "Socket Send Error");
  EXPECT_EQ(first.info.remaining, 0u);
  {
    // The send thread may still be applying later failed writes.
    platform::LockGuard state(desk_.Impl().OrderStateLock());
    EXPECT_EQ(first.info.quantity, order->GetQuantity());
    EXPECT_EQ(order->GetRemaining(), 0u);
  }
  EXPECT_DOUBLE_EQ(desk_.Impl().LiveOrderExposure(), 0.0);
  {
    platform::LockGuard positions(desk_.Impl().PositionsLock());
    EXPECT_EQ(desk_.Impl().pendingValues_.count(order->GetClientId()), 0u);
  }
  EXPECT_TRUE(desk_.Impl().IsLive(order));
  ExpectDroppedOnce("Executor Not Reading For 10 s. Connection Dropped");
}

// A healthy executor takes a burst of requests without any drop.
TEST_F(ExecutorSocketTest, BurstToAReadingExecutorIsSentWhole) {
  sim::ExecutorSimOptions options;
  options.auto_reply = false;
  ConnectToSim(options);
  const OrderRef order = desk_.MakeOrder()->shared_from_this();
  constexpr std::size_t kBurst = 5000;
  for (std::size_t i = 0; i < kBurst; ++i) ASSERT_NE(link_->QueueOrder(order, 1), 0);
  ASSERT_TRUE(sim_->WaitForPackets(kBurst + 1, 60s));
  EXPECT_TRUE(link_->IsConnected());
  EXPECT_FALSE(desk_.Logged("Connection Dropped"));
}

}  // namespace
