// Loopback round trip of one order: SendOrder -> packet on the executor
// link -> stand-in executor -> "SENT" -> callback kind 1, beside the floor:
// a raw TCP ping-pong of the same byte counts (160 out, 134 back) between
// two threads on the same loopback, measured in the same run. The last row
// is the same round trip over TLS, through the stand-ins' TLS front (one
// more loopback hop each way, and the front's own encryption).
//
//   executor_roundtrip_bench [ROUND_TRIPS]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/order_manager.h"
#include "engine/order_manager_impl.h"
#include "links/link_factory.h"
#include "sim/executor_sim.h"
#include "sim/tls_front.h"
#include "support/fake_links.h"
#include "support/test_certificates.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Percentiles {
  double p50 = 0;
  double p99 = 0;
};

Percentiles Summarise(std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  auto at = [&micros](double q) { return micros[static_cast<std::size_t>(q * (micros.size() - 1))]; };
  return {at(0.50), at(0.99)};
}

// ---- the floor: raw ping-pong ----

bool ReadExactly(int fd, char* buffer, std::size_t length) {
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = recv(fd, buffer + got, length - got, 0);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const char* data, std::size_t length) {
  std::size_t sent = 0;
  while (sent < length) {
    const ssize_t n = send(fd, data + sent, length - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void NoDelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

std::vector<double> RawPingPong(int rounds) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 1);
  socklen_t size = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);

  std::thread server([listener, rounds] {
    const int fd = accept(listener, nullptr, nullptr);
    NoDelay(fd);
    char in[160];
    const std::string reply(134, 'R');
    for (int i = 0; i < rounds; ++i) {
      if (!ReadExactly(fd, in, sizeof in) || !WriteAll(fd, reply.data(), reply.size())) break;
    }
    close(fd);
  });

  const int client = socket(AF_INET, SOCK_STREAM, 0);
  connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
  NoDelay(client);
  const std::string packet(160, 'P');
  char in[134];
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(rounds));
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    WriteAll(client, packet.data(), packet.size());
    ReadExactly(client, in, sizeof in);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  close(client);
  server.join();
  close(listener);
  return micros;
}

// ---- the desk path ----

std::atomic<std::uint32_t> g_acks{0};

void CountAcks(std::uint32_t kind, void*, CKXExecutorOrderManager*, CKXAutoTradingOrder*, OrderEventInfo* info) {
  if (kind == callback_kind::kOrderEvent && info && info->eventCode == 'O') g_acks.fetch_add(1);
}

fakes::FakeQuote Quote(const char* bid, const char* ask) {
  fakes::FakeQuote quote;
  quote.bid = bid;
  quote.ask = ask;
  quote.listingCode = 'N';
  return quote;
}

// TLS: the certificates and the front before the executor.
struct TlsRoute {
  test_tls::Certificates certificates;
  std::unique_ptr<sim::TlsFront> front;
};

std::unique_ptr<TlsRoute> StartTlsRoute(std::uint16_t executorPort) {
  auto route = std::make_unique<TlsRoute>();
  sim::TlsFrontOptions options;
  options.cert_file = route->certificates.CertFile("server");
  options.key_file = route->certificates.KeyFile("server");
  options.inner_port = executorPort;
  route->front = std::make_unique<sim::TlsFront>(std::move(options));
  std::string error;
  if (!route->certificates.Valid() || !route->front->Start(&error)) {
    std::fprintf(stderr, "TLS front did not start: %s\n", error.c_str());
    std::exit(1);
  }
  return route;
}

std::vector<double> DeskRoundTrips(int rounds, bool logOn, bool tls = false) {
  sim::ExecutorSimOptions options;
  options.fill_market_orders = false;
  sim::ExecutorSim executor(options);
  if (!executor.Start()) {
    std::fprintf(stderr, "stand-in executor did not start\n");
    std::exit(1);
  }
  const std::unique_ptr<TlsRoute> route = tls ? StartTlsRoute(executor.Port()) : nullptr;

  CKXExecutorOrderManager manager(MakeRealLinkFactory());
  CKXExecutorOrderManagerImpl* impl = manager.Impl();
  impl->SetBrokerMode("QORD bench");
  impl->Init(CountAcks, nullptr, 0, 0, "RTRIP", 1, 0);
  if (!logOn) impl->Log().Close();
  auto quotes = std::make_shared<fakes::FakeQuoteSource>();
  quotes->Set("IBM", Quote("100.00", "100.05"));
  impl->InstallConfigServerLink(std::make_shared<fakes::FakeConfigServerLink>(1));
  impl->InstallQuoteLink(quotes, true);
  impl->SetLoginId("RTRIP");
  impl->customers_["C00001"] = CustomerRecord{1e12, 0, 0, "HVPT", 'A'};
  impl->SetCurrentCustomer("C00001");
  if (route) {
    platform::TlsClientOptions secured;
    secured.enabled = true;
    secured.caFile = route->certificates.CaFile();
    impl->SetLinkTls(CKXExecutorOrderManagerImpl::ServerLink::kExecutor, secured);
  }
  impl->SetExecutorAddress("127.0.0.1", route ? route->front->Port() : executor.Port());
  if (!impl->ConnectExecutor(false)) {
    std::fprintf(stderr, "executor link did not connect\n");
    std::exit(1);
  }
  impl->UpdateCanSendOrders();

  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(rounds));
  for (int i = 0; i < rounds; ++i) {
    CKXAutoTradingOrder* order = impl->CreateOrderObject(nullptr);
    order->SetSymbol("IBM");
    order->SetSide('B');
    order->SetPrice("1.00");  // never crosses the stand-in's fill price: only "SENT" comes back
    order->SetQuantity(100);
    order->SetNetwork("ARCA");
    order->SetContra("ARCA");
    order->SetOnBehalfOf("C00001");
    order->SetTimeInForce(99999);
    order->SetOrderType("LO");
    impl->ActivateOrder(order);
    const std::uint32_t before = g_acks.load();
    const auto start = Clock::now();
    if (!impl->SendOrder(order, 1)) {
      std::fprintf(stderr, "SendOrder refused the order\n");
      std::exit(1);
    }
    while (g_acks.load(std::memory_order_acquire) == before) {
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    impl->LiveRemove(order);
    impl->RemoveOrder(order);
  }
  impl->DisconnectExecutor();
  return micros;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 20000;
  char root[] = "/tmp/qord-rtrip-XXXXXX";
  setenv("QORD_LOG_ROOT", mkdtemp(root), 1);

  RawPingPong(1000);  // warm-up
  const Percentiles floor = Summarise(RawPingPong(rounds));
  std::printf("%-34s p50 %8.1f us   p99 %8.1f us\n", "raw TCP ping-pong (floor)", floor.p50, floor.p99);
  for (const bool logOn : {false, true}) {
    const Percentiles desk = Summarise(DeskRoundTrips(rounds, logOn));
    std::printf("%-34s p50 %8.1f us   p99 %8.1f us   ratio p50 %.2fx  p99 %.2fx\n",
                logOn ? "SendOrder -> SENT callback, log on" : "SendOrder -> SENT callback, log off", desk.p50,
                desk.p99, desk.p50 / floor.p50, desk.p99 / floor.p99);
  }
  const Percentiles secured = Summarise(DeskRoundTrips(rounds, false, true));
  std::printf("%-34s p50 %8.1f us   p99 %8.1f us   ratio p50 %.2fx  p99 %.2fx\n", "SendOrder -> SENT, log off, TLS",
              secured.p50, secured.p99, secured.p50 / floor.p50, secured.p99 / floor.p99);
  std::filesystem::remove_all(root);
  return 0;
}
