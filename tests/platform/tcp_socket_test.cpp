/*
 * Checks the platform's dotted-address parser, TCP client socket and wake pipe against real
 * loopback connections. ConnectedPair connects a client to a LoopbackListener and keeps the
 * accepted end, so a test plays the server with plain recv and send while the class under test
 * works the other end. Calls expected to block until another thread acts run in std::async, and
 * the test waits for their result for a bounded time. When that time runs out the test unblocks
 * the call itself, because the future's destructor would otherwise wait for it without end.
 */
#include "platform/tcp_socket.h"

#include <gtest/gtest.h>

#include <ostream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <string_view>
#include <thread>

#include "loopback_listener.h"
#include "support/param_names.h"

namespace {

using platform::TcpClientSocket;
using platform::WakePipe;
using platform_test::Descriptor;
using platform_test::LoopbackListener;
using namespace std::chrono_literals;

// A limit for failures, not a delay: a wait ends as soon as its result is there.
constexpr auto kGuard = 10s;
// The same limit for WaitReadable, which takes milliseconds: 10000 ms is 10 s.
constexpr int kGuardMs = 10000;

// ---- ParseDottedIPv4 ----

struct AddressCase {
  std::string_view text;
  bool valid;
  // Compared only when valid is true; refused rows carry 0 as filler.
  std::uint32_t hostOrder;
};

// The case as a failure and the case's name show it.
void PrintTo(const AddressCase& c, std::ostream* out) {
  std::ostream& os = *out;
  os << "'" << c.text << "'";
}

class ParseDottedIPv4Test : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ParseDottedIPv4Test, AcceptsOnlyFourDecimalParts) {
  const AddressCase& c = GetParam();
  std::uint32_t address = 0xDEADBEEF;
  ASSERT_EQ(platform::ParseDottedIPv4(c.text, address), c.valid) << '"' << c.text << '"';
  if (c.valid) {
    EXPECT_EQ(ntohl(address), c.hostOrder);
  } else {
    EXPECT_EQ(address, 0xDEADBEEF) << "a refused text leaves the output alone";
  }
}

using namespace std::string_view_literals;

INSTANTIATE_TEST_SUITE_P(
    Table, ParseDottedIPv4Test,
    ::testing::Values(
        AddressCase{"127.0.0.1", true, 0x7F000001}, AddressCase{"0.0.0.0", true, 0},
        AddressCase{"255.255.255.255", true, 0xFFFFFFFF}, AddressCase{"10.1.22.133", true, 0x0A011685},
        // host names are never resolved
        AddressCase{"localhost", false, 0}, AddressCase{"executor.example.com", false, 0},
        AddressCase{"host1", false, 0},
        // partial or over-long forms the old resolvers took
        AddressCase{"1.2.3", false, 0}, AddressCase{"127.1", false, 0}, AddressCase{"2130706433", false, 0},
        AddressCase{"1.2.3.4.5", false, 0}, AddressCase{"1.2.3.", false, 0}, AddressCase{".1.2.3", false, 0},
        AddressCase{"1..2.3", false, 0}, AddressCase{"0x7f.0.0.1", false, 0},
        // blanks and stray bytes
        AddressCase{" 127.0.0.1", false, 0}, AddressCase{"127.0.0.1 ", false, 0},
        AddressCase{"127.0. 0.1", false, 0}, AddressCase{"127.0.0.1\n", false, 0},
        AddressCase{"127.0.0.1\0garbage"sv, false, 0}, AddressCase{"", false, 0},
        AddressCase{"0127.0.0.1", false, 0}, AddressCase{"127.0.0.1:80", false, 0},
        // parts out of range
        AddressCase{"256.0.0.1", false, 0}, AddressCase{"1.2.3.256", false, 0},
        AddressCase{"1.2.3.-1", false, 0}, AddressCase{"1.2.3.99999999999999999", false, 0}),
                         testenv::PrintedName());

TEST(ParseDottedIPv4, ReadsOnlyTheViewsBytes) {
  const std::string text = "127.0.0.12";
  std::uint32_t address = 0;
  ASSERT_TRUE(platform::ParseDottedIPv4(std::string_view(text).substr(0, 9), address));
  EXPECT_EQ(ntohl(address), 0x7F000001u);
}

// ---- TcpClientSocket ----

// A client socket connected to a loopback listener, with the server side.
class ConnectedPair : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(listener_.Valid());
    // Connect returns an error code, so false means success. It can finish before Accept is called
    // because the kernel completes the handshake and queues the connection, which lets one thread
    // do both steps in this order.
    ASSERT_FALSE(client_.Connect("127.0.0.1", listener_.Port())) << "connect failed";
    peer_ = listener_.Accept();
    ASSERT_TRUE(peer_.Valid());
  }

  // Collects until at least count bytes have come, since one recv may return any part of the
  // stream. The result can be longer than count, and is shorter when the client closes or recv
  // fails, so callers compare it.
  std::string ReadPeer(std::size_t count) {
    std::string got;
    char buffer[256];
    while (got.size() < count) {
      const ssize_t n = ::recv(peer_.Get(), buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  LoopbackListener listener_;
  TcpClientSocket client_;
  Descriptor peer_;
};

TEST_F(ConnectedPair, SendsAndReceives) {
  ASSERT_TRUE(client_.SendAll("L|broker|*****@"));
  EXPECT_EQ(ReadPeer(15), "L|broker|*****@");

  const std::string_view reply = "OK|1@";
  ASSERT_EQ(::send(peer_.Get(), reply.data(), reply.size(), 0), static_cast<ssize_t>(reply.size()));
  std::string got;
  char buffer[64];
  // TCP keeps no message boundaries, so the five bytes may arrive in several pieces.
  while (got.size() < reply.size()) {
    const long n = client_.Receive(buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    got.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, reply);

  peer_.Reset();
  EXPECT_EQ(client_.Receive(buffer, sizeof buffer), 0) << "peer close reads as 0";
}

TEST_F(ConnectedPair, SendAllPushesALargeBufferWhole) {
  const std::string big(1 << 20, 'x');
  // The peer has to read while SendAll runs: 1048576 bytes can fill the socket buffers and block
  // the sender, and reading afterwards on this thread could then deadlock.
  auto reader = std::async(std::launch::async, [&] { return ReadPeer(big.size()); });
  EXPECT_TRUE(client_.SendAll(big.data(), big.size()));
  ASSERT_EQ(reader.wait_for(kGuard), std::future_status::ready);
  EXPECT_EQ(reader.get().size(), big.size());
}

TEST_F(ConnectedPair, DescriptorIsCloseOnExecWithNoDelay) {
  const int flags = ::fcntl(client_.Descriptor(), F_GETFD);
  ASSERT_GE(flags, 0);
  EXPECT_NE(flags & FD_CLOEXEC, 0);
  int noDelay = 0;
  socklen_t length = sizeof noDelay;
  ASSERT_EQ(::getsockopt(client_.Descriptor(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
  EXPECT_NE(noDelay, 0);
}

TEST_F(ConnectedPair, ShutdownFromAnotherThreadWakesABlockedReceive) {
  auto reader = std::async(std::launch::async, [&] {
    char buffer[16];
    return client_.Receive(buffer, sizeof buffer);
  });
  std::this_thread::sleep_for(50ms);  // let it block; the outcome is the same either way
  client_.ShutdownBoth();
  const bool woke = reader.wait_for(kGuard) == std::future_status::ready;
  if (!woke) peer_.Reset();  // unblock the reader so the test can end
  ASSERT_TRUE(woke);
  // End of stream and an error both count as woken; what matters is that the call came back
  // without data.
  EXPECT_LE(reader.get(), 0);
  // Shutdown ends the traffic but keeps the descriptor, so its number can't be reused for another
  // file while the reader still holds it. Close is what gives it up.
  EXPECT_TRUE(client_.IsOpen());
  client_.Close();
  EXPECT_FALSE(client_.IsOpen());
}

// ReceiveSpinningFirst: bytes that are waiting, that come while it looks,
// or that come only after it gave up looking and blocked, all read the same.
struct SpinningReceiveCase {
  const char* name;
  // Together with sendAfter this picks the path: 2 s of looking and a send after 20 ms meet during
  // the spin, while 1 us and 50 ms leave the reader blocked before the bytes come.
  std::chrono::microseconds spin;
  std::chrono::milliseconds sendAfter;  // negative: sent before the call
};

void PrintTo(const SpinningReceiveCase& c, std::ostream* out) { *out << c.name; }

// ConnectedPair already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class SpinningReceive : public ConnectedPair, public ::testing::WithParamInterface<SpinningReceiveCase> {};

TEST_P(SpinningReceive, ReadsThePeersBytesWhenEverTheyCome) {
  const SpinningReceiveCase& c = GetParam();
  const std::string_view reply = "OK|1@";
  auto sendReply = [&] { return ::send(peer_.Get(), reply.data(), reply.size(), 0); };
  if (c.sendAfter < 0ms) {
    ASSERT_EQ(sendReply(), static_cast<ssize_t>(reply.size()));
  }
  auto reader = std::async(std::launch::async, [&] {
    std::string got;
    char buffer[64];
    while (got.size() < reply.size()) {
      const long n = client_.ReceiveSpinningFirst(buffer, sizeof buffer, c.spin);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  });
  if (c.sendAfter >= 0ms) {
    std::this_thread::sleep_for(c.sendAfter);
    ASSERT_EQ(sendReply(), static_cast<ssize_t>(reply.size()));
  }
  const bool read = reader.wait_for(kGuard) == std::future_status::ready;
  // The shutdown makes n zero or negative, which ends the reader's loop.
  if (!read) client_.ShutdownBoth();  // unblock the reader so the test can end
  ASSERT_TRUE(read);
  EXPECT_EQ(reader.get(), reply);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpinningReceive,
                         ::testing::Values(SpinningReceiveCase{"AlreadyWaiting", 250us, -1ms},
                                           SpinningReceiveCase{"WhileLooking", 2'000'000us, 20ms},
                                           SpinningReceiveCase{"AfterBlocking", 1us, 50ms},
                                           SpinningReceiveCase{"NoLookingAtAll", 0us, 20ms}),
                         testenv::PrintedName());

TEST_F(ConnectedPair, SpinningReceiveSeesPeerCloseAndShutdown) {
  peer_.Reset();
  char buffer[16];
  EXPECT_EQ(client_.ReceiveSpinningFirst(buffer, sizeof buffer, 250us), 0) << "peer close reads as 0";

  // client_ has lost its peer and would return at once, so the shutdown half needs a fresh
  // connection.
  TcpClientSocket other;
  LoopbackListener listener;
  ASSERT_FALSE(other.Connect("127.0.0.1", listener.Port()));
  Descriptor accepted = listener.Accept();
  auto reader = std::async(std::launch::async, [&] { return other.ReceiveSpinningFirst(buffer, sizeof buffer, 1us); });
  std::this_thread::sleep_for(50ms);  // past its looking, blocked
  other.ShutdownBoth();
  const bool woke = reader.wait_for(kGuard) == std::future_status::ready;
  if (!woke) accepted.Reset();
  ASSERT_TRUE(woke);
  EXPECT_LE(reader.get(), 0);
}

TEST_F(ConnectedPair, SendToAClosedPeerFailsWithoutSigpipe) {
  // Hold SIGPIPE back on this thread so one raised by send would show as
  // pending instead of ending the test program.
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigset_t previous;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous), 0);

  peer_.Reset();
  bool failed = false;
  int error = 0;
  // The first send after the peer's close can still succeed, as the kernel merely queues the
  // bytes; the reset that comes back makes a later one fail. Hence up to 200 tries, 5 ms apart,
  // about one second in all.
  for (int i = 0; i < 200 && !failed; ++i) {
    if (!client_.SendAll("ping\r\n")) {
      failed = true;
      // Taken at once, before another call can change errno.
      error = errno;
    } else {
      std::this_thread::sleep_for(5ms);
    }
  }
  EXPECT_TRUE(failed);
  EXPECT_TRUE(error == EPIPE || error == ECONNRESET) << error;

  sigset_t pending;
  sigemptyset(&pending);
  ASSERT_EQ(sigpending(&pending), 0);
  const bool raised = sigismember(&pending, SIGPIPE) == 1;
  if (raised) {
    int taken = 0;
    // The pending signal has to be consumed before the old mask returns; unblocking SIGPIPE would
    // otherwise deliver it, and its default action ends the program.
    sigwait(&pipeOnly, &taken);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  EXPECT_FALSE(raised) << "send raised SIGPIPE";
}

TEST_F(ConnectedPair, MovingHandsTheDescriptorOver) {
  const int fd = client_.Descriptor();
  TcpClientSocket moved(std::move(client_));
  EXPECT_FALSE(client_.IsOpen());
  EXPECT_EQ(moved.Descriptor(), fd);
  TcpClientSocket assigned;
  assigned = std::move(moved);
  EXPECT_FALSE(moved.IsOpen());
  EXPECT_EQ(assigned.Descriptor(), fd);
  // Equal numbers don't show that the descriptor is still open, so a byte sent through it checks
  // that neither move closed it on the way.
  EXPECT_TRUE(assigned.SendAll("x"));
  EXPECT_EQ(ReadPeer(1), "x");
}

TEST(TcpClientSocket, HostNameFailsBeforeAnySocketIsMade) {
  // The lowest free descriptor shows whether a socket was opened and leaked.
  const int probeBefore = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(probeBefore, 0);
  ::close(probeBefore);

  TcpClientSocket socket;
  for (std::string_view name : {"localhost", "127.0.0.1.", "1.2.3", " 127.0.0.1", ""}) {
    EXPECT_EQ(socket.Connect(name, 80), std::errc::invalid_argument) << '"' << name << '"';
    EXPECT_FALSE(socket.IsOpen());
  }

  const int probeAfter = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(probeAfter);
  // open returns the lowest free number, so both probes should get the same one. Had 5 been free
  // and a refused Connect left a socket on it, the second probe would get 6 or more.
  EXPECT_EQ(probeAfter, probeBefore);
}

TEST(TcpClientSocket, RefusedConnectionIsReportedAndLeavesItClosed) {
  // Keeping the port bound stops others from taking it, so the refusal doesn't rest on guessing an
  // unused port.
  LoopbackListener boundOnly(/*listening=*/false);
  ASSERT_TRUE(boundOnly.Valid());
  TcpClientSocket socket;
  const std::error_code error = socket.Connect("127.0.0.1", boundOnly.Port());
  EXPECT_EQ(error, std::errc::connection_refused) << error.message();
  EXPECT_FALSE(socket.IsOpen());
}

TEST(TcpClientSocket, ConnectAgainReplacesTheOldConnection) {
  LoopbackListener first;
  LoopbackListener second;
  ASSERT_TRUE(first.Valid() && second.Valid());
  TcpClientSocket socket;
  ASSERT_FALSE(socket.Connect("127.0.0.1", first.Port()));
  Descriptor firstPeer = first.Accept();
  // The first connection is still open here. Connecting again has to close it, which the first
  // peer sees as recv returning 0; without the close that recv would block.
  ASSERT_FALSE(socket.Connect("127.0.0.1", second.Port()));
  Descriptor secondPeer = second.Accept();
  char byte = 0;
  EXPECT_EQ(::recv(firstPeer.Get(), &byte, 1, 0), 0) << "the first connection was closed";
  EXPECT_TRUE(socket.SendAll("y"));
  ASSERT_EQ(::recv(secondPeer.Get(), &byte, 1, 0), 1);
  EXPECT_EQ(byte, 'y');
}

TEST(TcpClientSocket, ClosedSocketOperationsFail) {
  TcpClientSocket socket;
  char buffer[4];
  EXPECT_EQ(socket.SendSome("a", 1), -1);
  EXPECT_FALSE(socket.SendAll("a"));
  EXPECT_EQ(socket.Receive(buffer, sizeof buffer), -1);
  EXPECT_EQ(socket.ReceiveSpinningFirst(buffer, sizeof buffer, 10us), -1);
  EXPECT_EQ(socket.WaitReadable(-1, 0), -1);
  socket.ShutdownBoth();
  socket.Close();
  EXPECT_FALSE(socket.IsOpen());
}

// ---- WaitReadable and WakePipe ----

TEST(WakePipe, DescriptorsAreNonBlockingAndCloseOnExec) {
  WakePipe pipe;
  const int fd = pipe.ReadDescriptor();
  ASSERT_GE(fd, 0);
  EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  pipe.Drain();  // nothing to read: returns at once
}

TEST(WakePipe, ManyWakesNeverBlockAndOneDrainClearsThem) {
  WakePipe pipe;
  // One unread byte is enough to signal, so a wake that finds the pipe full can be dropped without
  // losing anything.
  for (int i = 0; i < 200000; ++i) pipe.Wake();  // far more than a pipe holds
  pipe.Drain();
  char byte;
  // EAGAIN from the non-blocking read end means empty but still open; a closed write end would
  // read as 0.
  EXPECT_EQ(::read(pipe.ReadDescriptor(), &byte, 1), -1);
  EXPECT_EQ(errno, EAGAIN);
}

// A timeout of 0 looks once and returns, and -1 in place of the descriptor waits without a wake
// pipe. Running out of time gives 0 in each case.
TEST_F(ConnectedPair, WaitReadableTimesOutWithNothingToRead) {
  WakePipe pipe;
  EXPECT_EQ(client_.WaitReadable(pipe.ReadDescriptor(), 0), 0);
  EXPECT_EQ(client_.WaitReadable(pipe.ReadDescriptor(), 20), 0);
  EXPECT_EQ(client_.WaitReadable(-1, 20), 0);
}

TEST_F(ConnectedPair, WaitReadableSeesData) {
  ASSERT_EQ(::send(peer_.Get(), "Q", 1, 0), 1);
  WakePipe pipe;
  EXPECT_EQ(client_.WaitReadable(pipe.ReadDescriptor(), kGuardMs), 1);
  EXPECT_EQ(client_.WaitReadable(-1, kGuardMs), 1);
}

TEST_F(ConnectedPair, WaitReadableSeesPeerClose) {
  peer_.Reset();
  // A closed peer counts as readable, because the next receive returns at once.
  EXPECT_EQ(client_.WaitReadable(-1, kGuardMs), 1);
  char buffer[4];
  EXPECT_EQ(client_.Receive(buffer, sizeof buffer), 0);
}

TEST_F(ConnectedPair, WakeFromAnotherThreadEndsAForeverWait) {
  WakePipe pipe;
  auto waiter = std::async(std::launch::async, [&] { return client_.WaitReadable(pipe.ReadDescriptor(), -1); });
  std::this_thread::sleep_for(50ms);
  pipe.Wake();
  const bool woke = waiter.wait_for(kGuard) == std::future_status::ready;
  if (!woke) ::send(peer_.Get(), "!", 1, 0);  // unblock the waiter so the test can end
  ASSERT_TRUE(woke);
  // A wake gives 0, the same as a timeout, and leaves the pipe signalled. The caller has to drain
  // it, or later waits on it return at once.
  EXPECT_EQ(waiter.get(), 0);

  // Still signalled until drained; then the wait times out again.
  EXPECT_EQ(client_.WaitReadable(pipe.ReadDescriptor(), 0), 0);
  pipe.Drain();
  EXPECT_EQ(client_.WaitReadable(pipe.ReadDescriptor(), 20), 0);
}

TEST_F(ConnectedPair, WakeTakesPrecedenceOverPendingData) {
  ASSERT_EQ(::send(peer_.Get(), "Q", 1, 0), 1);
  WakePipe pipe;
  ASSERT_EQ(client_.WaitReadable(pipe.ReadDescriptor(), kGuardMs), 1);
  pipe.Wake();
  // Both are ready now and the wake wins. The waiting byte isn't lost: after the drain the same
  // call gives 1 again.
  EXPECT_EQ(client_.WaitReadable(pipe.ReadDescriptor(), kGuardMs), 0)
      << "a stream of data must not hold off a stop";
  pipe.Drain();
  EXPECT_EQ(client_.WaitReadable(pipe.ReadDescriptor(), kGuardMs), 1);
}

TEST_F(ConnectedPair, ShutdownFromAnotherThreadEndsAForeverWait) {
  WakePipe pipe;
  auto waiter = std::async(std::launch::async, [&] { return client_.WaitReadable(pipe.ReadDescriptor(), -1); });
  std::this_thread::sleep_for(50ms);
  client_.ShutdownBoth();
  const bool woke = waiter.wait_for(kGuard) == std::future_status::ready;
  // The pipe serves as the way out here, should the shutdown not end the wait.
  if (!woke) pipe.Wake();
  ASSERT_TRUE(woke);
  EXPECT_EQ(waiter.get(), 1) << "the shut-down socket reads as readable";
  char buffer[4];
  EXPECT_LE(client_.Receive(buffer, sizeof buffer), 0);
}

}  // namespace
