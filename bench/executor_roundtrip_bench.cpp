// Loopback round trip of one order: SendOrder -> packet on the executor
// link -> executor peer -> "SENT" -> callback kind 1, beside the floor: a
// raw TCP ping-pong of the same byte counts (160 out, 134 back) between two
// threads on the same loopback, measured in the same run.
//
// Two peers answer the desk. The lean peer is a thread in this program that
// reads each new-order packet's client id and writes back a "SENT" line
// built beforehand for that order, as cheaply as the floor's server answers:
// its rows show the desk's own cost. The stand-in executor (sim/) parses
// every packet, keeps its book and records what it saw: its rows are the
// round trip against a peer that does real work per packet. The last row is
// the stand-in round trip over TLS, through the stand-ins' TLS front (one
// more loopback hop each way, and the front's own encryption).
//
//   executor_roundtrip_bench [ROUND_TRIPS] [--runs=N]
//
// Each run measures the floor, then the round trip against the lean peer
// and against the stand-in, each with the session log off and on, one after
// the other, and prints one line each after the load average; several runs
// alternate the five so that a machine whose speed drifts shows it. The TLS
// row follows the runs, once, beside a floor of its own. The
// program is not a Google Benchmark one: of that library's flags it takes
// only --benchmark_repetitions=N, as --runs=N; any other argument is
// refused with the usage line.
#include <arpa/inet.h>
#include <stdlib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/order_manager.h"
#include "engine/order_manager_impl.h"
#include "links/link_factory.h"
#include "platform/latency_probe.h"
#include "sim/executor_sim.h"
#include "sim/net_util.h"
#include "sim/tls_front.h"
#include "support/fake_links.h"
#include "support/test_certificates.h"

namespace {

using Clock = std::chrono::steady_clock;

// Both figures are in microseconds, the unit of the samples that RawPingPong and DeskRoundTrips
// return.
struct Percentiles {
  double p50 = 0;
  double p99 = 0;
};

// No figures read as zeros.
Percentiles Summarise(std::vector<double> micros) {
  if (micros.empty()) return {};
  std::sort(micros.begin(), micros.end());
  auto at = [&micros](double q) { return micros[static_cast<std::size_t>(q * (micros.size() - 1))]; };
  return {at(0.50), at(0.99)};
}

// ---- the floor: raw ping-pong ----

bool ReadExactly(int fd, char* buffer, std::size_t length) {
  std::size_t got = 0;
  while (got < length) {
    // TCP keeps no message boundaries, so a 134-byte reply may arrive as, say, 100 bytes and then
    // 34; each pass asks only for the rest. Zero means the peer closed, and a negative result is
    // an error.
    const ssize_t n = recv(fd, buffer + got, length - got, 0);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const char* data, std::size_t length) {
  std::size_t sent = 0;
  while (sent < length) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE would
    // by default end the whole process.
    const ssize_t n = send(fd, data + sent, length - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Switches off Nagle's algorithm, so a small packet leaves at once instead of waiting for earlier
// data to be acknowledged.
void NoDelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// The calling thread is the client and a second thread answers. Each sample runs from just before
// the 160-byte write until the last of the 134 reply bytes has been read.
std::vector<double> RawPingPong(int rounds) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 1);
  socklen_t size = sizeof address;
  // The bind asked for port 0, so the kernel chose a free one; this reads it back into the address
  // the client connects to.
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
  // Closed before the join, so a server thread still waiting in recv sees the end of the stream
  // and finishes.
  close(client);
  server.join();
  close(listener);
  return micros;
}

// ---- where the time goes (a build with -DQORD_LATENCY_PROBES=ON) ----

namespace probe = platform::latency_probe;

// The bench's own marks, beside the link's.
std::atomic<std::int64_t> g_peerRead{0};
std::atomic<std::int64_t> g_peerSent{0};
std::atomic<std::int64_t> g_callback{0};

void MarkNow(std::atomic<std::int64_t>& mark) {
  if constexpr (probe::kEnabled) {
    mark.store(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(),
               std::memory_order_release);
  }
}

// One round trip's marks, each as the time since SendOrder was called.
enum Mark : int {
  kOrderQueued, kSendOrderReturned, kRequestTaken, kStateLocked, kPacketLogged, kPacketSent,
  kPeerRead, kPeerSent, kReplyRead, kCallback, kLineHandled, kSeen, kMarkCount
};
constexpr const char* kMarkNames[kMarkCount] = {
    "request queued",          "SendOrder returned",    "send thread took it",  "send thread locked state",
    "packet logged",           "packet send() returned", "peer recv() returned", "peer send() returned",
    "desk recv() returned",    "callback raised",       "line handled",         "bench saw it"};

// The marks of every round trip, kept in arrays sized before the first one.
class MarkRecorder {
 public:
  MarkRecorder(int rounds, bool peerMarked) : peerMarked_(peerMarked) {
    for (auto& mark : marks_) mark.reserve(static_cast<std::size_t>(rounds));
    fromSpin_.reserve(static_cast<std::size_t>(rounds));
  }

  void Record(Clock::time_point start, Clock::time_point sendOrderReturned, Clock::time_point seen) {
    if constexpr (!probe::kEnabled) return;
    const std::int64_t at[kMarkCount] = {probe::Read(probe::kOrderQueued),
                                         Nanoseconds(sendOrderReturned),
                                         probe::Read(probe::kRequestTaken),
                                         probe::Read(probe::kStateLocked),
                                         probe::Read(probe::kPacketLogged),
                                         probe::Read(probe::kPacketSent),
                                         g_peerRead.load(std::memory_order_acquire),
                                         g_peerSent.load(std::memory_order_acquire),
                                         probe::Read(probe::kReplyRead),
                                         g_callback.load(std::memory_order_acquire),
                                         probe::Read(probe::kLineHandled),
                                         Nanoseconds(seen)};
    for (int mark = 0; mark < kMarkCount; ++mark) {
      marks_[mark].push_back(static_cast<double>(at[mark] - Nanoseconds(start)) / 1000.0);
    }
    fromSpin_.push_back(probe::Read(probe::kReplyFromSpin) != 0);
  }

  // Only the lean peer marks its reads and writes.
  void Print() const {
    if constexpr (!probe::kEnabled) return;
    if (marks_[0].empty()) return;
    for (int mark = 0; mark < kMarkCount; ++mark) {
      if (!peerMarked_ && (mark == kPeerRead || mark == kPeerSent)) continue;
      const Percentiles figures = Summarise(marks_[mark]);
      std::printf("    %-28s at p50 %7.2f us  p99 %7.2f us\n", kMarkNames[mark], figures.p50, figures.p99);
    }
    const auto spun = std::count(fromSpin_.begin(), fromSpin_.end(), true);
    std::printf("    replies read while spinning: %ld of %zu\n", static_cast<long>(spun), fromSpin_.size());
  }

 private:
  static std::int64_t Nanoseconds(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  }

  std::vector<double> marks_[kMarkCount];
  std::vector<bool> fromSpin_;
  bool peerMarked_;
};

// ---- the desk path ----

std::atomic<std::uint32_t> g_acks{0};

void CountAcks(std::uint32_t kind, void*, CKXExecutorOrderManager*, CKXAutoTradingOrder*, OrderEventInfo* info) {
  if (kind == callback_kind::kOrderEvent && info && info->eventCode == 'O') {
    MarkNow(g_callback);
    g_acks.fetch_add(1);
  }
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

// ---- the lean executor peer ----

constexpr std::size_t kNewOrderPacketBytes = 160;
constexpr std::size_t kReplyBytes = 134;

// The "SENT" reply for the order with client id "%08d" of orderNumber: the
// executor order id in 0-9, the client id in 11-19, the order's symbol,
// shares, side, price, network and contra, the status word in 72-75.
std::string SentReply(int orderNumber) {
  std::string line(kReplyBytes, ' ');
  const auto put = [&line](std::size_t at, std::string_view text) { std::memcpy(line.data() + at, text.data(), text.size()); };
  char field[24];
  std::snprintf(field, sizeof field, "%10d", 500000 + orderNumber);
  put(0, field);
  std::snprintf(field, sizeof field, " %08d", orderNumber);
  put(11, field);
  put(26, "IBM");
  put(32, "      100");
  put(41, "B");
  put(42, "        1.0000000000");
  put(62, "ARCAARCA");
  put(72, "SENT");
  put(kReplyBytes - 2, "\r\n");
  return line;
}

// The digits of a blank-padded client id field; 0 when there are none.
std::size_t OrderNumber(std::string_view clientIdField) {
  std::size_t number = 0;
  for (const char c : clientIdField) {
    if (c >= '0' && c <= '9') number = number * 10 + static_cast<std::size_t>(c - '0');
  }
  return number;
}

// Answers every new-order packet of one connection at once with its "SENT"
// line; every other line (the LOGON) is read and left unanswered.
class LeanExecutor {
 public:
  explicit LeanExecutor(int orders) {
    replies_.reserve(static_cast<std::size_t>(orders) + 1);
    for (int number = 0; number <= orders; ++number) replies_.push_back(SentReply(number));
    if (!listener_.Listen(0) || !wake_.Valid()) {
      std::fprintf(stderr, "lean executor did not start\n");
      std::exit(1);
    }
    thread_ = std::thread([this] { Serve(); });
  }
  ~LeanExecutor() {
    wake_.Wake();
    thread_.join();
  }
  LeanExecutor(const LeanExecutor&) = delete;
  LeanExecutor& operator=(const LeanExecutor&) = delete;

  std::uint16_t Port() const { return listener_.Port(); }

 private:
  // Ends when the desk closes the connection.
  void Serve() {
    const sim::UniqueFd connection = listener_.Accept(wake_);
    if (!connection) return;
    char buffer[4096];
    std::size_t held = 0;
    for (;;) {
      const ssize_t n = recv(connection.Get(), buffer + held, sizeof buffer - held, 0);
      if (n <= 0) return;
      MarkNow(g_peerRead);
      held += static_cast<std::size_t>(n);
      std::size_t start = 0;
      while (const void* end = std::memchr(buffer + start, '\n', held - start)) {
        const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(end) - (buffer + start)) + 1;
        if (!Answer(connection.Get(), std::string_view(buffer + start, length))) return;
        start += length;
      }
      held -= start;
      std::memmove(buffer, buffer + start, held);
      if (held == sizeof buffer) held = 0;  // a full buffer without a line end is dropped
    }
  }

  bool Answer(int fd, std::string_view line) const {
    if (line.size() != kNewOrderPacketBytes) return true;
    const std::size_t number = OrderNumber(line.substr(11, 9));
    if (number >= replies_.size()) return true;
    const bool written = WriteAll(fd, replies_[number].data(), replies_[number].size());
    MarkNow(g_peerSent);
    return written;
  }

  std::vector<std::string> replies_;  // by order number; built before the first packet
  sim::TcpListener listener_;
  sim::WakePipe wake_;
  std::thread thread_;
};

// ---- the round trips ----

// The round trips through a peer listening on port; over TLS when a route
// is given.
std::vector<double> OrdersThroughPort(int rounds, bool logOn, std::uint16_t port, MarkRecorder& marks,
                                      const TlsRoute* route = nullptr) {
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
  impl->SetExecutorAddress("127.0.0.1", port);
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
    const auto sendOrderReturned = Clock::now();
    while (g_acks.load(std::memory_order_acquire) == before) {
    }
    const auto seen = Clock::now();
    micros.push_back(std::chrono::duration<double, std::micro>(seen - start).count());
    marks.Record(start, sendOrderReturned, seen);
    impl->LiveRemove(order);
    impl->RemoveOrder(order);
  }
  impl->DisconnectExecutor();
  return micros;
}

enum class Peer { kLean, kStandIn };

std::unique_ptr<sim::ExecutorSim> StartStandIn() {
  sim::ExecutorSimOptions options;
  options.fill_market_orders = false;
  auto executor = std::make_unique<sim::ExecutorSim>(options);
  if (!executor->Start()) {
    std::fprintf(stderr, "stand-in executor did not start\n");
    std::exit(1);
  }
  return executor;
}

std::vector<double> DeskRoundTrips(int rounds, bool logOn, Peer peer, MarkRecorder& marks) {
  if (peer == Peer::kLean) {
    const LeanExecutor executor(rounds);
    return OrdersThroughPort(rounds, logOn, executor.Port(), marks);
  }
  const std::unique_ptr<sim::ExecutorSim> executor = StartStandIn();
  return OrdersThroughPort(rounds, logOn, executor->Port(), marks);
}

// The stand-in round trip with the log off, over TLS.
std::vector<double> TlsRoundTrips(int rounds) {
  const std::unique_ptr<sim::ExecutorSim> executor = StartStandIn();
  const std::unique_ptr<TlsRoute> route = StartTlsRoute(executor->Port());
  MarkRecorder marks(rounds, false);
  return OrdersThroughPort(rounds, false, route->front->Port(), marks, route.get());
}

// ---- the command line ----

struct Options {
  int roundTrips = 20000;
  int runs = 1;
};

constexpr int kMostRoundTrips = 10'000'000;
constexpr int kMostRuns = 100;
constexpr const char* kUsage =
    "usage: executor_roundtrip_bench [ROUND_TRIPS] [--runs=N]\n"
    "  ROUND_TRIPS  round trips per measurement, 1 to 10000000 (default 20000)\n"
    "  --runs=N     measure the floor and the four round trips N times in turn, 1 to 100\n"
    "               (default 1), then the TLS row once; --benchmark_repetitions=N is taken\n"
    "               the same way\n";

// A whole decimal number from 1 to most; nothing else.
std::optional<int> CountFrom(std::string_view text, int most) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > most) return std::nullopt;
  return value;
}

// The value of "--name=value" when argument is that flag.
std::optional<std::string_view> FlagValue(std::string_view argument, std::string_view name) {
  if (!argument.starts_with(name) || argument.size() <= name.size() || argument[name.size()] != '=') {
    return std::nullopt;
  }
  return argument.substr(name.size() + 1);
}

// Why the arguments were refused, or nothing when options took them all.
std::optional<std::string> ReadArguments(int argc, char** argv, Options& options) {
  bool roundTripsGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    std::optional<std::string_view> runs = FlagValue(argument, "--runs");
    if (!runs) runs = FlagValue(argument, "--benchmark_repetitions");
    if (runs) {
      const std::optional<int> value = CountFrom(*runs, kMostRuns);
      if (!value) return "bad run count: " + std::string(argument);
      options.runs = *value;
    } else if (!argument.starts_with('-') && !roundTripsGiven) {
      const std::optional<int> value = CountFrom(argument, kMostRoundTrips);
      if (!value) return "bad round trip count: " + std::string(argument);
      options.roundTrips = *value;
      roundTripsGiven = true;
    } else {
      return "unknown argument: " + std::string(argument);
    }
  }
  return std::nullopt;
}

void PrintLine(const char* what, Percentiles figures, const Percentiles* floor) {
  std::printf("%-34s p50 %8.1f us   p99 %8.1f us", what, figures.p50, figures.p99);
  if (floor != nullptr) {
    std::printf("   ratio p50 %.2fx  p99 %.2fx", figures.p50 / floor->p50, figures.p99 / floor->p99);
  }
  std::printf("\n");
}

void PrintLoadAverage() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}

// One line for the floor, then one per peer and log setting.
void MeasureOnce(int roundTrips) {
  PrintLoadAverage();
  const Percentiles floor = Summarise(RawPingPong(roundTrips));
  PrintLine("raw TCP ping-pong (floor)", floor, nullptr);
  struct Row {
    const char* what;
    Peer peer;
    bool logOn;
  };
  constexpr Row kRows[] = {
      {"lean peer, log off", Peer::kLean, false},
      {"lean peer, log on", Peer::kLean, true},
      {"stand-in executor, log off", Peer::kStandIn, false},
      {"stand-in executor, log on", Peer::kStandIn, true},
  };
  for (const Row& row : kRows) {
    MarkRecorder marks(roundTrips, row.peer == Peer::kLean);
    PrintLine(row.what, Summarise(DeskRoundTrips(roundTrips, row.logOn, row.peer, marks)), &floor);
    marks.Print();
  }
  std::fflush(stdout);
}

// The TLS row against a floor of its own, measured just before it.
void MeasureTls(int roundTrips) {
  const Percentiles floor = Summarise(RawPingPong(roundTrips));
  PrintLine("raw TCP ping-pong (floor)", floor, nullptr);
  PrintLine("stand-in executor, log off, TLS", Summarise(TlsRoundTrips(roundTrips)), &floor);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view first = argc > 1 ? std::string_view(argv[1]) : std::string_view();
  if (first == "--help" || first == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Options options;
  if (const std::optional<std::string> problem = ReadArguments(argc, argv, options)) {
    std::fprintf(stderr, "executor_roundtrip_bench: %s\n%s", problem->c_str(), kUsage);
    return 2;
  }
  char root[] = "/tmp/qord-rtrip-XXXXXX";
  if (mkdtemp(root) == nullptr) {
    std::perror("executor_roundtrip_bench: no temporary log folder");
    return 1;
  }
  setenv("QORD_LOG_ROOT", root, 1);

  RawPingPong(1000);  // warm-up
  for (int run = 1; run <= options.runs; ++run) {
    if (options.runs > 1) std::printf("run %d of %d\n", run, options.runs);
    MeasureOnce(options.roundTrips);
  }
  MeasureTls(options.roundTrips);
  std::filesystem::remove_all(root);
  return 0;
}
