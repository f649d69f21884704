// The loopback listener and the waking reads the stand-in servers share.
#include "sim/net_util.h"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

class NetUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(listener_.Listen(0));
    ASSERT_NE(listener_.Port(), 0);
    // Connecting before Accept works on one thread because the kernel completes the handshake for
    // a listening socket, so ConnectLoopback need not wait for the accept below.
    client_ = sim::ConnectLoopback(listener_.Port());
    ASSERT_TRUE(client_.Valid());
    server_ = listener_.Accept(wake_);
    ASSERT_TRUE(server_.Valid());
  }

  sim::WakePipe wake_;
  sim::TcpListener listener_;
  sim::UniqueFd client_;
  sim::UniqueFd server_;
};

TEST_F(NetUtilTest, BytesArriveWhole) {
  const std::string message(100000, 'q');
  // Sending needs its own thread: 100000 bytes may not fit in the socket buffers, and SendAll
  // could then block until the loop below drains them.
  std::thread sender([&] { EXPECT_TRUE(sim::SendAll(client_.Get(), message)); });
  std::string received;
  char buffer[4096];
  // A stream read returns whatever has arrived, at most 4096 bytes here, so the message takes at
  // least 25 reads and must be put together.
  while (received.size() < message.size()) {
    const auto read = sim::ReadSome(server_.Get(), wake_, buffer, sizeof buffer, 10000);
    ASSERT_EQ(read.kind, sim::ReadOutcome::kData);
    received.append(buffer, read.size);
  }
  sender.join();
  EXPECT_EQ(received, message);
}

TEST_F(NetUtilTest, ReadTimesOutThenSeesTheClose) {
  char buffer[16];
  EXPECT_EQ(sim::ReadSome(server_.Get(), wake_, buffer, sizeof buffer, 20).kind,
            sim::ReadOutcome::kTimeout);
  client_.Reset();
  EXPECT_EQ(sim::ReadSome(server_.Get(), wake_, buffer, sizeof buffer, 10000).kind,
            sim::ReadOutcome::kClosed);
}

TEST_F(NetUtilTest, WakeEndsABlockedReadAndAccept) {
  // The wake may land before or during the read, and both must give kWoken.
  std::thread waker([&] { wake_.Wake(); });
  char buffer[16];
  EXPECT_EQ(sim::ReadSome(server_.Get(), wake_, buffer, sizeof buffer).kind,
            sim::ReadOutcome::kWoken);
  waker.join();
  EXPECT_FALSE(listener_.Accept(wake_).Valid());
  // It stays woken.
  EXPECT_EQ(sim::WaitReadable(server_.Get(), wake_, 10000), sim::WaitResult::kWoken);
}

TEST_F(NetUtilTest, SendToAClosedPeerFailsWithoutSignal) {
  server_.Reset();
  const std::string chunk(65536, 'x');
  bool failed = false;
  // The first sends after the close can still succeed, since the kernel buffers them until the
  // peer's reset arrives, hence up to 100 tries.
  for (int i = 0; i < 100 && !failed; ++i) failed = !sim::SendAll(client_.Get(), chunk);
  EXPECT_TRUE(failed);
}

TEST(NetUtil, ListenerRefusesATakenPort) {
  sim::TcpListener first;
  ASSERT_TRUE(first.Listen(0));
  sim::TcpListener second;
  EXPECT_FALSE(second.Listen(first.Port()));
}

TEST(NetUtil, UniqueFdMovesOwnership) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  sim::UniqueFd a(ends[0]);
  sim::UniqueFd b(ends[1]);
  sim::UniqueFd moved = std::move(a);
  EXPECT_FALSE(a.Valid());
  EXPECT_EQ(moved.Get(), ends[0]);
  // The target already owns ends[0], so this covers move assignment onto a descriptor in use.
  moved = std::move(b);
  EXPECT_EQ(moved.Get(), ends[1]);
}

}  // namespace
