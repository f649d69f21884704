// Each server link gives up a connect that nobody answers: a server address
// that silently drops packets must not hold the connecting thread (the
// window's own, for the configuration server) until the kernel gives up,
// which takes minutes. The stalled listener plays that address on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include "engine/test_env.h"
#include "links/config_server_socket.h"
#include "links/connect_bound.h"
#include "links/executor_socket.h"
#include "links/executor_test_desk.h"
#include "links/quote_server_socket.h"
#include "support/silent_server.h"

namespace {

using namespace std::chrono_literals;

// Well past the links' own bound, and well short of the kernel's two
// minutes of SYN retries.
constexpr auto kGrace = std::chrono::milliseconds(links::kServerConnectTimeoutMs) + 20s;

// Runs a connect on its own thread: true when it returned within the grace.
// A connect still hanging after it is waited for (the future's end), so the
// case fails without leaving a thread on the stack behind it.
bool ReturnsInTime(const std::function<int()>& connect, int& result) {
  std::future<int> done = std::async(std::launch::async, connect);
  if (done.wait_for(kGrace) != std::future_status::ready) return false;
  result = done.get();
  return true;
}

TEST(ServerConnectBound, ExecutorLinkGivesUpAnUnansweredConnect) {
  test_support::StalledListener stalled;
  ASSERT_NE(stalled.Port(), 0);
  executor_test::ExecutorDesk desk;
  CExecutorSocket link;
  const std::string address = "127.0.0.1 " + std::to_string(stalled.Port());
  int result = -1;
  ASSERT_TRUE(ReturnsInTime(
      [&] { return link.Connect(address.c_str(), &desk.Handle(), "BROKER", "pw12345678", "BO", "1.30.24"); },
      result));
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(link.IsConnected());
  EXPECT_FALSE(link.ThreadsRunning());
}

TEST(ServerConnectBound, ConfigServerLinkGivesUpAnUnansweredConnect) {
  test_support::StalledListener stalled;
  ASSERT_NE(stalled.Port(), 0);
  testenv::InitedManager manager;
  auto link = CKXConfigServerSocket::Create();
  const std::string address = "127.0.0.1 " + std::to_string(stalled.Port());
  int result = -1;
  ASSERT_TRUE(ReturnsInTime([&] { return link->Connect(address.c_str(), &manager.handle); }, result));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(link->LoginState(), 8);  // the state of any failed connect
  link->Shutdown();
}

TEST(ServerConnectBound, QuoteLinkGivesUpAnUnansweredConnect) {
  test_support::StalledListener stalled;
  ASSERT_NE(stalled.Port(), 0);
  CQuoteServerSocket link;
  int result = -1;
  ASSERT_TRUE(
      ReturnsInTime([&] { return link.Connect("BROKER", "secret1", "BO", "1.30.24", "127.0.0.1", stalled.Port()); },
                    result));
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(link.IsConnected());
  EXPECT_FALSE(link.ReceiveThreadRunning());
}

}  // namespace
