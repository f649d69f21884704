// The three server links over TLS, against the stand-in servers behind
// the stand-ins' TLS front on loopback, with certificates made for the
// test: a whole login over TLS, and the connects that must fail (a server
// certificate from another authority or for another address, a plain
// server) with their log lines.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/test_env.h"
#include "links/config_connection.h"
#include "links/config_messages.h"
#include "links/executor_test_desk.h"
#include "links/link_factory.h"
#include "links/quote_connection.h"
#include "links/stand_in_scenario.h"
#include "platform/tcp_socket.h"
#include "sim/config_server.h"
#include "sim/executor_sim.h"
#include "sim/quote_server.h"
#include "sim/tls_front.h"
#include "support/fake_links.h"
#include "support/test_certificates.h"

namespace {

using namespace std::chrono_literals;
using Link = CKXExecutorOrderManagerImpl::ServerLink;
using stand_in_test::LoadScenario;
using stand_in_test::Loopback;

constexpr const char* kScenario = R"(
[user BROKER]
password = secret123
buying_power = 250000
customers = C00001

[server]
heartbeat_ms = 0
update_ms = 0

[settings]
QORD_MARKETS = ARCA|ISLD|NYSE

[customer C00001]
buying_power = 50000

[symbol IBM]
last = 120.00
spread = 0.04
)";

const test_tls::Certificates& Certificates() {
  static const test_tls::Certificates certificates;
  return certificates;
}

platform::TlsClientOptions TrustingTestCa(int handshakeTimeoutMs = 10000) {
  platform::TlsClientOptions options;
  options.enabled = true;
  options.caFile = Certificates().CaFile();
  options.handshakeTimeoutMs = handshakeTimeoutMs;
  return options;
}

// A TLS front with the named certificate before the server on innerPort.
std::unique_ptr<sim::TlsFront> StartFront(const std::string& certificate, std::uint16_t innerPort) {
  sim::TlsFrontOptions options;
  options.cert_file = Certificates().CertFile(certificate);
  options.key_file = Certificates().KeyFile(certificate);
  options.inner_port = innerPort;
  auto front = std::make_unique<sim::TlsFront>(std::move(options));
  std::string error;
  EXPECT_TRUE(front->Start(&error)) << error;
  return front;
}

// The three stand-ins, each behind a front of its own; the configuration
// server names the executor's and the quote server's fronts.
class StandInsBehindTls {
 public:
  explicit StandInsBehindTls(const std::string& certificate) {
    EXPECT_TRUE(executor.Start());
    sim::QuoteServerOptions quoteOptions;
    quoteOptions.scenario = LoadScenario(kScenario);
    quotes = std::make_unique<sim::QuoteServerSim>(std::move(quoteOptions));
    EXPECT_TRUE(quotes->Start());
    executorFront = StartFront(certificate, executor.Port());
    quotesFront = StartFront(certificate, quotes->Port());
    sim::ConfigServerOptions configOptions;
    configOptions.scenario = LoadScenario(kScenario);
    configOptions.executor_address = Loopback(executorFront->Port());
    configOptions.quote_address = Loopback(quotesFront->Port());
    config = std::make_unique<sim::ConfigServerSim>(std::move(configOptions));
    EXPECT_TRUE(config->Start());
    configFront = StartFront(certificate, config->Port());
  }
  ~StandInsBehindTls() {
    configFront->Stop();
    quotesFront->Stop();
    executorFront->Stop();
    config->Stop();
    quotes->Stop();
    executor.Stop();
  }

  sim::ExecutorSim executor;
  std::unique_ptr<sim::QuoteServerSim> quotes;
  std::unique_ptr<sim::ConfigServerSim> config;
  std::unique_ptr<sim::TlsFront> executorFront;
  std::unique_ptr<sim::TlsFront> quotesFront;
  std::unique_ptr<sim::TlsFront> configFront;
};

class TlsLinks : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Certificates().Valid()); }

  void MakeManager(const platform::TlsClientOptions& tls) {
    manager_ = std::make_unique<testenv::InitedManager>("E2ETLS", MakeRealLinkFactory());
    ASSERT_EQ(manager_->inited, 1);
    Impl().SetBrokerMode("QORD 4.1");
    for (const Link link : {Link::kConfigServer, Link::kExecutor, Link::kQuoteServer}) Impl().SetLinkTls(link, tls);
  }
  CKXExecutorOrderManagerImpl& Impl() { return manager_->impl(); }
  bool LogHas(const std::string& text) { return testenv::Contains(manager_->LogText(), text); }
  bool WaitForKind(std::uint32_t kind) {
    return executor_test::WaitFor([&] { return !manager_->recorder.OfKind(kind).empty(); });
  }

  // Logs in through the fronts and waits for the initial download; the
  // configuration server's "address port", empty when the login failed.
  std::string LogInOverTls() {
    servers_ = std::make_unique<StandInsBehindTls>("server");
    MakeManager(TrustingTestCa());
    const std::string address = "127.0.0.1 " + std::to_string(servers_->configFront->Port());
    if (config_link::ConnectConfigServer(manager_->handle, address.c_str(), "broker", "secret123") != 1) return "";
    return WaitForKind(callback_kind::kInitialDownloadDone) ? address : "";
  }

  // One link's connect on its own to 127.0.0.1:port, as the connection
  // sequence makes it; true when it connected.
  bool ConnectOne(Link link, std::uint16_t port) {
    switch (link) {
      case Link::kConfigServer: {
        const std::string address = "127.0.0.1 " + std::to_string(port);
        return config_link::ConnectConfigServer(manager_->handle, address.c_str(), "broker", "secret123") == 1;
      }
      case Link::kExecutor:
        Impl().SetLoginId("BROKER");
        Impl().SetExecutorAddress("127.0.0.1", port);
        return Impl().ConnectExecutor(false) == 1;
      case Link::kQuoteServer:
        Impl().InstallConfigServerLink(std::make_shared<fakes::FakeConfigServerLink>(1));
        Impl().SetLoginId("BROKER");
        Impl().SetExecutorLogonPassword("secret123");
        platform::CopyCut(Impl().quoteServerAddress_, "127.0.0.1");
        Impl().quoteServerPort_ = port;
        return links::ConnectQuotes(Impl()) == 1;
    }
    return false;
  }

  // The manager goes first: it joins every link thread.
  std::unique_ptr<StandInsBehindTls> servers_;
  std::unique_ptr<testenv::InitedManager> manager_;
};

TEST_F(TlsLinks, EveryLinkLogsInAndCarriesItsMessagesOverTls) {
  const std::string configAddress = LogInOverTls();
  ASSERT_FALSE(configAddress.empty());
  ASSERT_TRUE(WaitForKind(callback_kind::kQuoteLinkReady));
  EXPECT_TRUE(Impl().CanSendOrders());
  EXPECT_EQ(Impl().MarketsText(), "ARCA|ISLD|NYSE");
  EXPECT_TRUE(LogHas("CfgSvr TLS: " + configAddress + " certificate verified"));
  EXPECT_TRUE(LogHas("Executor TLS: 127.0.0.1 " + std::to_string(servers_->executorFront->Port()) +
                     " certificate verified"));
  EXPECT_TRUE(LogHas("QuoteSvr TLS: 127.0.0.1 " + std::to_string(servers_->quotesFront->Port()) +
                     " certificate verified"));

  // Configuration server: a request and its answer.
  ASSERT_EQ(config_link::BrokerRequestMyClientsFromCfgSvr(Impl()), 1);
  ASSERT_TRUE(WaitForKind(callback_kind::kCfgSvrRequestDone));
  {
    platform::LockGuard map(Impl().OrderMapLock());
    EXPECT_EQ(Impl().customers_.count("C00001"), 1u);
  }
  // Executor: the LOGON with the password reached it.
  ASSERT_TRUE(executor_test::WaitFor([&] { return !servers_->executor.Logons().empty(); }, 10s));
  // Quote server: an advise and its quote.
  EXPECT_TRUE(servers_->quotes->WaitForLoggedIn(1, 10s));
  EXPECT_EQ(Impl().ManualAdvise("IBM"), 1);
  EXPECT_TRUE(executor_test::WaitFor([&] { return Impl().GetBidText("IBM") == "119.98"; }));
}

// A lost connection reconnects as on the plain protocol, with a new
// handshake, and logs in again.
TEST_F(TlsLinks, TheConfigurationServerLinkReconnectsOverTls) {
  const std::string configAddress = LogInOverTls();
  ASSERT_FALSE(configAddress.empty());
  servers_->config->DropConnections();
  ASSERT_TRUE(executor_test::WaitFor([&] {
    for (const auto& call : manager_->recorder.OfKind(callback_kind::kCfgSvrReconnect)) {
      if (std::string(call.info.text) == "CfgSvr Socket Reconnected.") return true;
    }
    return false;
  }, 20s));
  EXPECT_TRUE(servers_->config->WaitForLoggedIn(1, 10s));
  EXPECT_EQ(Impl().ConfigServerLink()->LoginState(), 1);
  const std::string log = manager_->LogText();
  const std::string verified = "CfgSvr TLS: " + configAddress + " certificate verified";
  const std::size_t first = log.find(verified);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(log.find(verified, first + 1), std::string::npos) << "a second handshake";
}

TEST_F(TlsLinks, AnOrderGoesToTheExecutorAndItsFillComesBackOverTls) {
  sim::ExecutorSimOptions options;
  options.fill_price = "10.00";
  sim::ExecutorSim executor(options);
  ASSERT_TRUE(executor.Start());
  const std::unique_ptr<sim::TlsFront> front = StartFront("server", executor.Port());
  executor_test::ExecutorDesk desk(MakeRealLinkFactory());
  ASSERT_TRUE(desk.Inited());
  desk.Impl().SetLinkTls(Link::kExecutor, TrustingTestCa());
  desk.Impl().SetExecutorAddress("127.0.0.1", front->Port());
  ASSERT_EQ(desk.Impl().ConnectExecutor(false), 1);
  ASSERT_TRUE(desk.Impl().CanSendOrders());
  desk.SetBuyingPower(100000.0);
  executor_test::OrderSpec buy;
  buy.price = "10.50";  // above the fill price: filled at once
  CKXAutoTradingOrder* order = desk.MakeOrder(buy);
  ASSERT_NE(desk.Impl().SendOrder(order, 1), 0);
  const std::string id = order->GetClientId();
  ASSERT_TRUE(executor.WaitForPackets(2, 10s));  // LOGON and the order
  EXPECT_TRUE(executor_test::WaitFor([&] {
    platform::LockGuard state(desk.Impl().OrderStateLock());
    return order->GetRemaining() == 0;
  }));
  front->Stop();
}

// What makes a TLS connect fail, for each link.
struct RefusalCase {
  const char* name;
  Link link;
  const char* serverCertificate;  // nullptr: a plain server, no front
  const char* reason;             // in the link's log line
};

void PrintTo(const RefusalCase& refusal, std::ostream* out) { *out << refusal.name; }

std::string LinkLogName(Link link) {
  switch (link) {
    case Link::kConfigServer: return "CfgSvr";
    case Link::kExecutor: return "Executor";
    case Link::kQuoteServer: return "QuoteSvr";
  }
  return "";
}

constexpr const char* kOtherAuthority = "certificate verify failed: unable to get local issuer certificate";
constexpr const char* kOtherAddress = "certificate verify failed: IP address mismatch";
constexpr const char* kPlainServer = "";  // a timeout or OpenSSL's reason, whichever comes

const RefusalCase kRefusals[] = {
    {"ConfigServerOfAnotherAuthority", Link::kConfigServer, "stranger", kOtherAuthority},
    {"ConfigServerForAnotherAddress", Link::kConfigServer, "other-ip", kOtherAddress},
    {"PlainConfigServer", Link::kConfigServer, nullptr, kPlainServer},
    {"ExecutorOfAnotherAuthority", Link::kExecutor, "stranger", kOtherAuthority},
    {"ExecutorForAnotherAddress", Link::kExecutor, "other-ip", kOtherAddress},
    {"PlainExecutor", Link::kExecutor, nullptr, kPlainServer},
    {"QuoteServerOfAnotherAuthority", Link::kQuoteServer, "stranger", kOtherAuthority},
    {"QuoteServerForAnotherAddress", Link::kQuoteServer, "other-ip", kOtherAddress},
    {"PlainQuoteServer", Link::kQuoteServer, nullptr, kPlainServer},
};

class TlsRefusals : public TlsLinks, public ::testing::WithParamInterface<RefusalCase> {};

// The connect fails, within the handshake time-out, with a log line
// naming the server and the reason; the server behind the front never
// sees the client.
TEST_P(TlsRefusals, TheConnectFailsWithTheReasonLogged) {
  const RefusalCase& refusal = GetParam();
  servers_ = std::make_unique<StandInsBehindTls>(refusal.serverCertificate ? refusal.serverCertificate : "server");
  constexpr int kHandshakeTimeoutMs = 1500;
  MakeManager(TrustingTestCa(kHandshakeTimeoutMs));
  std::uint16_t port = 0;
  switch (refusal.link) {
    case Link::kConfigServer:
      port = refusal.serverCertificate ? servers_->configFront->Port() : servers_->config->Port();
      break;
    case Link::kExecutor:
      port = refusal.serverCertificate ? servers_->executorFront->Port() : servers_->executor.Port();
      break;
    case Link::kQuoteServer:
      port = refusal.serverCertificate ? servers_->quotesFront->Port() : servers_->quotes->Port();
      break;
  }
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ConnectOne(refusal.link, port));
  // No hang: a generous bound over the handshake's own time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kHandshakeTimeoutMs) + 8s);
  const std::string line =
      LinkLogName(refusal.link) + " TLS Failed: 127.0.0.1 " + std::to_string(port) + ": " + refusal.reason;
  EXPECT_TRUE(LogHas(line)) << line << "\n" << manager_->LogText();
  if (refusal.serverCertificate != nullptr && refusal.link == Link::kExecutor) {
    EXPECT_EQ(servers_->executor.ClientCount(), 0u);
  }
  if (refusal.serverCertificate != nullptr && refusal.link == Link::kConfigServer) {
    EXPECT_EQ(servers_->config->ConnectionsAccepted(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TlsRefusals, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& shown) { return shown.param.name; });

TEST_F(TlsLinks, EveryLinkIsPlainUnlessToldOtherwise) {
  MakeManager(platform::TlsClientOptions{});
  testenv::InitedManager fresh("E2EPLN", MakeRealLinkFactory());
  for (const Link link : {Link::kConfigServer, Link::kExecutor, Link::kQuoteServer}) {
    EXPECT_FALSE(fresh.impl().LinkTls(link).enabled);
    EXPECT_TRUE(fresh.impl().LinkTls(link).caFile.empty());
  }
}

// A server that closed: sending over TLS fails, and SIGPIPE (its default
// action ends the process) is never raised.
TEST_F(TlsLinks, SendingAfterTheServerClosedNeverRaisesSigpipe) {
  ASSERT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL);
  sim::TcpListener closed;
  ASSERT_TRUE(closed.Listen(0));
  const std::uint16_t nowhere = closed.Port();
  closed.Close();  // the front finds nobody behind it and closes the client
  const std::unique_ptr<sim::TlsFront> front = StartFront("server", nowhere);
  platform::TcpClientSocket socket;
  ASSERT_FALSE(socket.Connect("127.0.0.1", front->Port()));
  std::string failure;
  ASSERT_TRUE(socket.StartTls("127.0.0.1", TrustingTestCa(), failure)) << failure;
  const std::string block(16 * 1024, 'x');
  bool failed = false;
  for (int i = 0; i < 1000 && !failed; ++i) failed = !socket.SendAllWithin(block.data(), block.size(), 2s);
  EXPECT_TRUE(failed);
  char byte = 0;
  EXPECT_LE(socket.Receive(&byte, 1), 0);
}

}  // namespace
