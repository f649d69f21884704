// The links under faults. Once the desk is logged in and its links are up,
// the stand-in servers drop and refuse connections at random (seeded)
// moments, while quotes, orders, cancels, desk requests and administrator
// messages keep coming. Afterwards the manager must be
// whole: the configuration server link logged in again by itself, the other
// links brought back by the server's "E", the send gate open, every order
// accounted for (its remaining agrees with its events, the ES and ER lines
// and the executor's book), and after the session no thread of the links
// left running and no descriptor left open.
//
// Nothing here depends on speed: the pauses only spread the actions, and
// every wait is a generous failure guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "links/config_connection.h"
#include "links/config_messages.h"
#include "links/config_server_socket.h"
#include "links/sequence_desk.h"
#include "links/stand_in_scenario.h"
#include "sim/config_server.h"
#include "sim/executor_sim.h"
#include "sim/quote_server.h"
#include "sim/scenario.h"

namespace {

using namespace sequence_test;
using stand_in_test::LoadScenario;
using stand_in_test::Loopback;

constexpr const char* kBroker = "BROKER";
constexpr const char* kPassword = "secret123";
constexpr const char* kCustomer = "C00001";
constexpr const char* kSymbols[] = {"IBM", "MSFT"};

constexpr const char* kScenario = R"(
[server]
market_open = yes

[settings]
DSK_MaxSharesPerOrder = 5000
QORD_MARKETS = ARCA|ISLD|NYSE
OddLotsTradingPermission = 1

[user BROKER]
password = secret123
buying_power = 5000000
customers = C00001

[customer C00001]
buying_power = 5000000
account_type = MARGIN

[symbol IBM]
listing = N
last = 120.00

[symbol MSFT]
last = 300.00
)";

// The three stand-in servers, in this process, on loopback.
struct Servers {
  Servers() {
    sim::ExecutorSimOptions executorOptions;
    executorOptions.fill_price = "10.00";
    executorOptions.slice_shares = 40;  // marketable orders fill in parts over time
    executorOptions.slice_interval_ms = 10;
    executorOptions.heartbeat_ms = 25;
    executor = std::make_unique<sim::ExecutorSim>(executorOptions);

    sim::QuoteServerOptions quoteOptions;
    quoteOptions.scenario = LoadScenario(kScenario);
    quoteOptions.update_interval = std::chrono::milliseconds(10);
    quotes = std::make_unique<sim::QuoteServerSim>(std::move(quoteOptions));

    sim::ConfigServerOptions configOptions;
    configOptions.scenario = LoadScenario(kScenario);
    configOptions.heartbeat_interval = std::chrono::milliseconds(40);
    config = std::make_unique<sim::ConfigServerSim>(std::move(configOptions));
  }
  bool Start() {
    if (!executor->Start() || !quotes->Start()) return false;
    config->SetAddresses(Loopback(executor->Port()), Loopback(quotes->Port()));
    return config->Start();
  }
  void Stop() {
    config->Stop();
    quotes->Stop();
    executor->Stop();
  }
  std::string ConfigAddress() const { return "127.0.0.1 " + std::to_string(config->Port()); }

  std::unique_ptr<sim::ExecutorSim> executor;
  std::unique_ptr<sim::QuoteServerSim> quotes;
  std::unique_ptr<sim::ConfigServerSim> config;
};

// The quote server answered the symbol's advise (the book keeps a record
// from the advise on, its prices only from the answer).
bool Quoted(CKXExecutorOrderManagerImpl& m, const char* symbol) { return !m.GetAskText(symbol).empty(); }

bool ExecutorAndQuotesUp(CKXExecutorOrderManagerImpl& m) {
  return m.IsExecutorConnected() && m.QuoteLink() && m.quoteLinkReady_ != 0;
}

// The server's "E" brings the executor and the quote server back, on the
// configuration server link's thread, as at the end of the initial
// download (one "E" may be taken as the reply to a request the desk had
// pending).
// The end of a download brings the executor and the quote server up; the
// desk runs it once per login, so a test that brings lost links back
// without a new login lets the manager take one more.
void EndAnotherDownload(CKXExecutorOrderManagerImpl& m, Servers& servers) {
  m.initialDownloadEnded_ = false;
  servers.config->SendToLoggedIn("E");
}

// Everything the configuration server sent the desk before is handled: a
// notice sent now is read after it. An "E" sent to bring the links back
// that is still on its way when they are back would otherwise be taken as
// the reply to the desk's next request, before the records it asked for.
bool ConfigServerCaughtUp(Desk& desk, Servers& servers) {
  static int notices = 0;
  const std::string text = "Caught up " + std::to_string(++notices);
  if (servers.config->SendAdmin("SM", text) < 1) return false;
  return WaitUntil([&] { return desk.Recorder().CountText(callback_kind::kAdminText, text) >= 1; }, kLongWait);
}

bool BringBackExecutorAndQuotes(Desk& desk, Servers& servers) {
  CKXExecutorOrderManagerImpl& m = desk.Impl();
  for (int attempt = 0; attempt < 5 && !ExecutorAndQuotesUp(m); ++attempt) {
    EndAnotherDownload(m, servers);
    WaitUntil([&] { return ExecutorAndQuotesUp(m); }, 5s);
  }
  return ExecutorAndQuotesUp(m);
}

// One order the run made, and what the desk was told about sending it.
struct TrackedOrder {
  OrderRef order;
  std::string clientId;
  std::uint32_t quantity = 0;
  bool sent = false;             // SendOrder took the new order
  std::size_t cancelsTaken = 0;  // cancels of this run that SendOrder took
};

// A seeded run of actions and faults: a seed repeats the same draws (what
// they meet still depends on the timing of the links).
class FaultRun {
 public:
  static constexpr int kSteps = 150;
  static constexpr int kMaxRefusals = 2;  // each may cost the links a 2-second wait

  FaultRun(std::uint32_t seed, Desk& desk, Servers& servers) : random_(seed), desk_(desk), servers_(servers) {}

  void Run() {
    for (int step = 0; step < kSteps; ++step) {
      // Every run loses each connection at least once.
      if (step == 0) {
        DropConfig();
      } else if (step == kSteps / 3) {
        DropOnceUp(4, [this] { DropQuotes(); });
      } else if (step == 2 * kSteps / 3) {
        DropOnceUp(3, [this] { DropExecutor(); });
      } else {
        RandomAction();
      }
      if (refuseExecutorSteps_ > 0 && --refuseExecutorSteps_ == 0) servers_.executor->SetRefuseClients(false);
      std::this_thread::sleep_for(std::chrono::milliseconds(Uniform(1, 15)));
    }
    servers_.executor->SetRefuseClients(false);
  }

  std::vector<TrackedOrder>& Orders() { return orders_; }
  bool TradingSwitchedOff() const { return tradingSwitchedOff_; }

 private:
  int Uniform(int low, int high) { return low + static_cast<int>(random_() % static_cast<std::uint32_t>(high - low + 1)); }
  // The index of a weight, drawn in proportion to the weights.
  int Pick(std::initializer_list<int> weights) {
    int total = 0;
    for (int weight : weights) total += weight;
    int draw = Uniform(0, total - 1);
    int index = 0;
    for (int weight : weights) {
      if (draw < weight) return index;
      draw -= weight;
      ++index;
    }
    return index - 1;
  }
  const char* AnySymbol() { return kSymbols[Uniform(0, 1)]; }

  void RandomAction() {
    switch (Pick({30, 10, 10, 12, 4, 4, 3, 3, 14})) {
      case 0: NewOrder(); break;
      case 1: CancelOne(); break;
      case 2: AdminMessage(); break;
      case 3: QuoteTraffic(); break;
      case 4: DeskRequest(); break;
      case 5: Uniform(0, 2) == 0 ? RefuseThenDrop(*servers_.config) : DropConfig(); break;
      case 6: Uniform(0, 2) == 0 ? RefuseThenDrop(*servers_.quotes) : DropQuotes(); break;
      case 7: Uniform(0, 1) == 0 ? RefuseExecutorForAWhile() : DropExecutor(); break;
      default: Recover(); break;
    }
  }

  // ---- desk actions ----

  void NewOrder() {
    struct Kind {
      char side;
      const char* price;
    };
    // Resting, marketable in parts, market, and a market sale of what the
    // fills bought (refused while the position is short of it).
    static constexpr Kind kinds[] = {{'B', "9.50"}, {'B', "12.00"}, {'B', "MKT"}, {'S', "MKT"}};
    const Kind& kind = kinds[Uniform(0, 3)];
    const std::uint32_t quantity = 100 * static_cast<std::uint32_t>(Uniform(1, 4));
    const char* symbol = AnySymbol();
    // As the desk's quote panel does for the symbol the broker types.
    if (desk_.Impl().QuoteLink() && !Quoted(desk_.Impl(), symbol)) desk_.Impl().ManualAdvise(symbol);
    CKXAutoTradingOrder* order = desk_.MakeOrder(symbol, kind.side, kind.price, quantity, kCustomer);
    if (order == nullptr) return;
    TrackedOrder tracked{order->shared_from_this(), order->GetClientId(), quantity};
    tracked.sent = desk_.Impl().SendOrder(order, 1) != 0;
    orders_.push_back(std::move(tracked));
  }

  void CancelOne() {
    std::vector<TrackedOrder*> sent;
    for (TrackedOrder& tracked : orders_) {
      if (tracked.sent) sent.push_back(&tracked);
    }
    if (sent.empty()) return;
    TrackedOrder& target = *sent[static_cast<std::size_t>(Uniform(0, static_cast<int>(sent.size()) - 1))];
    if (desk_.Impl().SendOrder(target.order.get(), 2) != 0) ++target.cancelsTaken;
  }

  void DeskRequest() {
    if (Uniform(0, 1) == 0) {
      config_link::BrokerRequestMyClientsFromCfgSvr(desk_.Impl());
    } else {
      config_link::BrokerRequestClientPositions(desk_.Impl(), kBroker, kCustomer);
    }
  }

  // ---- the servers' traffic ----

  void AdminMessage() {
    sim::ConfigServerSim& config = *servers_.config;
    switch (Uniform(0, 7)) {
      case 0: config.SendAdmin("BP", std::to_string(Uniform(4000000, 6000000))); break;
      case 1: config.SendAdmin("FP", std::to_string(Uniform(1000, 90000))); break;
      case 2: config.SendAdmin("SM", "Desk office note " + std::to_string(Uniform(1, 999))); break;
      case 3: config.SendAdmin("CA"); break;
      case 4:
        config.SendAdmin("EX", "OFF");
        tradingSwitchedOff_ = true;
        break;
      case 5: config.SendAdmin("EX", "ON"); break;
      case 6: config.SendAdmin("LD", "1"); break;
      default: config.SendAdmin("AE"); break;
    }
  }

  void QuoteTraffic() {
    sim::QuoteServerSim& quotes = *servers_.quotes;
    const char* symbol = AnySymbol();
    const int cents = (symbol[0] == 'I' ? 12000 : 30000) + Uniform(-300, 300);
    auto price = [](int value) {
      char text[24];
      std::snprintf(text, sizeof text, "%d.%02d", value / 100, value % 100);
      return std::string(text);
    };
    switch (Uniform(0, 4)) {
      case 0: quotes.SetQuote(symbol, price(cents), price(cents + Uniform(1, 10))); break;
      case 1: quotes.Trade(symbol, price(cents)); break;
      case 2: quotes.SetMarketOpen(Uniform(0, 1) == 0); break;
      case 3: quotes.SendTestRequest("T" + std::to_string(Uniform(1, 99999))); break;
      default: quotes.StepMarket(); break;
    }
  }

  // ---- faults ----

  std::chrono::milliseconds RefusalTime() { return std::chrono::milliseconds(Uniform(100, 1500)); }

  void DropConfig() { servers_.config->DropConnections(); }
  void DropQuotes() { servers_.quotes->DropConnections(); }
  // The server goes down for a while (a bounded number of times per run),
  // and its connections with it.
  template <typename Server>
  void RefuseThenDrop(Server& server) {
    if (refusals_ < kMaxRefusals) {
      ++refusals_;
      server.RefuseConnectionsFor(RefusalTime());
    }
    server.DropConnections();
  }
  void DropExecutor() { servers_.executor->DropClient(); }
  void RefuseExecutorForAWhile() {
    servers_.executor->SetRefuseClients(true);
    refuseExecutorSteps_ = Uniform(2, 12);
    DropExecutor();
  }

  // A drop of a link that is up, until the desk reports it (kind 9 with the
  // event code): the servers take the desk back first, and a server may not
  // have taken the new connection in yet when the first drop comes.
  template <typename Drop>
  void DropOnceUp(char eventCode, Drop&& drop) {
    servers_.executor->SetRefuseClients(false);
    refuseExecutorSteps_ = 0;
    EXPECT_TRUE(servers_.config->WaitForLoggedIn(1, kLongWait));
    EXPECT_TRUE(WaitUntil([&] { return !servers_.quotes->Refusing(); }, kLongWait));
    EXPECT_TRUE(BringBackExecutorAndQuotes(desk_, servers_));
    const std::size_t before = desk_.Recorder().Drops(eventCode);
    bool reported = false;
    for (int attempt = 0; attempt < 10 && !reported; ++attempt) {
      drop();
      reported = WaitUntil([&] { return desk_.Recorder().Drops(eventCode) > before; }, 2s);
    }
    EXPECT_TRUE(reported) << "no drop reported with event code " << static_cast<int>(eventCode);
  }

  // The end of a download brings the executor and the quote server back;
  // the desk advises its symbols again.
  void Recover() {
    CKXExecutorOrderManagerImpl& m = desk_.Impl();
    if (!m.IsExecutorConnected() || !m.QuoteLink()) EndAnotherDownload(m, servers_);
    for (const char* symbol : kSymbols) {
      if (m.QuoteLink() && !Quoted(m, symbol)) m.ManualAdvise(symbol);
    }
  }

  std::mt19937 random_;
  Desk& desk_;
  Servers& servers_;
  std::vector<TrackedOrder> orders_;
  int refusals_ = 0;
  int refuseExecutorSteps_ = 0;
  bool tradingSwitchedOff_ = false;
};

class LinkFaults : public ::testing::TestWithParam<std::uint32_t> {
 protected:
  void SetUp() override {
    // The thread sanitizer's runtime starts a thread of its own with the
    // first thread of the process: it is there before the count is taken.
    std::thread([] {}).join();
    threadsBefore_ = ThreadCount();
    descriptorsBefore_ = OpenDescriptorCount();
    servers_ = std::make_unique<Servers>();
    ASSERT_TRUE(servers_->Start());
    threadsWithServers_ = ThreadCount();
    desk_ = std::make_unique<Desk>("FAULTS");
    ASSERT_TRUE(desk_->Inited());
  }
  void TearDown() override {
    desk_.reset();
    StopServers();
  }
  void StopServers() {
    if (!servers_) return;
    servers_->Stop();
    servers_.reset();
  }

  CKXExecutorOrderManagerImpl& Impl() { return desk_->Impl(); }
  const DeskRecorder& Events() const { return desk_->Recorder(); }

  void LogIn() {
    ASSERT_EQ(config_link::ConnectConfigServer(desk_->Handle(), servers_->ConfigAddress().c_str(), kBroker, kPassword), 1);
    ASSERT_TRUE(Events().WaitForCount(callback_kind::kInitialDownloadDone, 1));
    ASSERT_TRUE(Events().WaitForCount(callback_kind::kQuoteLinkReady, 1));
    Impl().SetCurrentCustomer(kCustomer);
    AdviseSymbols();
  }
  // Advises the symbols until the quote server answered each.
  void AdviseSymbols() {
    for (const char* symbol : kSymbols) {
      for (int attempt = 0; attempt < 5 && !Quoted(Impl(), symbol); ++attempt) {
        Impl().ManualAdvise(symbol);
        WaitUntil([&] { return Quoted(Impl(), symbol); }, 2s);
      }
      ASSERT_TRUE(Quoted(Impl(), symbol)) << symbol;
    }
  }

  // Every lost configuration server connection was followed by a
  // reconnection and a re-login, and none is under way.
  bool ConfigLinkBackUp() {
    const std::size_t lost = Events().CountText(callback_kind::kLinkDropped, "CfgSvr Socket Drop.");
    const std::size_t back = Events().CountText(callback_kind::kCfgSvrReconnect, "CfgSvr Socket Reconnected.");
    const auto link = std::dynamic_pointer_cast<CKXConfigServerSocket>(Impl().ConfigServerLink());
    return lost >= 1 && back == lost && link && !link->IsReconnecting();
  }

  bool ExecutorAndQuotesBackUp() { return BringBackExecutorAndQuotes(*desk_, *servers_); }

  std::unique_ptr<Servers> servers_;
  std::unique_ptr<Desk> desk_;
  std::size_t threadsBefore_ = 0;
  std::size_t descriptorsBefore_ = 0;
  std::size_t threadsWithServers_ = 0;
};

// ---- the accounting of the orders ----

// What the desk saw of one order at one moment, taken under the order
// state lock (every event and order line is written under it too).
struct OrderSnapshot {
  std::uint32_t remaining = 0;
  bool live = false;
  std::string executorOrderId;
};

struct Accounting {
  std::map<std::string, OrderSnapshot> orders;
  std::string log;
  std::vector<DeskEvent> events;
};

Accounting TakeAccounting(Desk& desk, const std::vector<TrackedOrder>& orders) {
  Accounting taken;
  platform::LockGuard state(desk.Impl().OrderStateLock());
  for (const TrackedOrder& tracked : orders) {
    OrderSnapshot& snapshot = taken.orders[tracked.clientId];
    snapshot.remaining = tracked.order->GetRemaining();
    snapshot.live = desk.Impl().IsLive(tracked.order.get());
    snapshot.executorOrderId = tracked.order->GetExecutorOrderId();
  }
  taken.log = desk.LogText();
  taken.events = desk.Recorder().Events();
  return taken;
}

bool Logged(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

// Checks one order the run sent against its events, its order lines and
// the executor's book.
void CheckSentOrder(const TrackedOrder& tracked, const Accounting& taken, const sim::ExecutorSim& executor) {
  SCOPED_TRACE("order " + tracked.clientId);
  const OrderSnapshot& now = taken.orders.at(tracked.clientId);
  EXPECT_LE(now.remaining, tracked.quantity);

  std::vector<const DeskEvent*> events;
  for (const DeskEvent& event : taken.events) {
    if (event.kind == callback_kind::kOrderEvent && event.clientId == tracked.clientId) events.push_back(&event);
  }
  // Its remaining is the one its last event showed; only a cancel that could
  // not be queued closes it without one.
  const bool closedUnqueued = Logged(taken.log, tracked.clientId + " Live Err Remove");
  if (closedUnqueued) {
    EXPECT_EQ(now.remaining, 0u);
  } else if (events.empty()) {
    EXPECT_EQ(now.remaining, tracked.quantity);
  } else {
    EXPECT_EQ(now.remaining, events.back()->orderRemaining);
  }
  // Open orders are live; finished ones the desk takes off the list itself.
  if (now.remaining > 0) {
    EXPECT_TRUE(now.live);
  }

  // One ES line for the order, with all its shares open; one per cancel taken.
  std::size_t newLines = 0;
  std::size_t cancelLines = 0;
  for (const OrderLine& line : OrderLines(taken.log, "ES")) {
    if (line.clientId != tracked.clientId) continue;
    if (line.eventCode == 'O') {
      ++newLines;
      EXPECT_EQ(line.shares, static_cast<int>(tracked.quantity));
      EXPECT_EQ(line.remaining, static_cast<int>(tracked.quantity));
    }
    cancelLines += line.eventCode == 'C' ? 1 : 0;
  }
  EXPECT_EQ(newLines, 1u);
  EXPECT_GE(cancelLines, tracked.cancelsTaken);

  // The ER lines are the events that came through the order updates, in
  // order; executions never add up to more than the order.
  std::size_t nextEvent = 0;
  std::uint32_t executed = 0;
  std::string executorOrderId;
  for (const OrderLine& line : OrderLines(taken.log, "ER")) {
    if (line.clientId != tracked.clientId) continue;
    while (nextEvent < events.size() &&
           !(events[nextEvent]->info.eventCode == line.eventCode &&
             static_cast<int>(events[nextEvent]->info.quantity) == line.shares &&
             static_cast<int>(events[nextEvent]->info.remaining) == line.remaining)) {
      ++nextEvent;
    }
    EXPECT_LT(nextEvent, events.size()) << "an ER line without its event: '" << line.eventCode << "' " << line.shares
                                        << "," << line.remaining;
    ++nextEvent;
    if (line.eventCode == 'E') executed += static_cast<std::uint32_t>(line.shares);
    if (line.executorOrderId != "?") {
      if (executorOrderId.empty()) executorOrderId = line.executorOrderId;
      EXPECT_EQ(line.executorOrderId, executorOrderId);
    }
  }
  EXPECT_LE(executed, tracked.quantity);
  EXPECT_LE(now.remaining, tracked.quantity - std::min(executed, tracked.quantity));

  // The executor's book knows the order by the id the desk holds, and it
  // executed at least what the desk booked.
  if (now.executorOrderId != "?" && !now.executorOrderId.empty()) {
    EXPECT_EQ(executor.ExecutorOrderIdFor(tracked.clientId), now.executorOrderId);
    const std::optional<sim::WorkingOrder> working = executor.FindOrder(now.executorOrderId);
    ASSERT_TRUE(working.has_value());
    EXPECT_GE(working->filled, static_cast<std::int64_t>(executed));
  }
}

void CheckAccounting(const std::vector<TrackedOrder>& orders, const Accounting& taken, const sim::ExecutorSim& executor) {
  std::map<std::string, const TrackedOrder*> byId;
  for (const TrackedOrder& tracked : orders) byId[tracked.clientId] = &tracked;
  for (const TrackedOrder& tracked : orders) {
    if (tracked.sent) {
      CheckSentOrder(tracked, taken, executor);
    } else if (!Logged(taken.log, tracked.clientId + " Live Err Remove")) {
      // Refused before the executor: no order line at all.
      for (const OrderLine& line : OrderLines(taken.log, "ES")) EXPECT_NE(line.clientId, tracked.clientId);
    }
  }
  // Every reply belongs to an order the desk sent: none was adopted.
  for (const OrderLine& line : OrderLines(taken.log, "ER")) {
    const auto found = byId.find(line.clientId);
    ASSERT_NE(found, byId.end()) << "a reply for an order the desk never made: " << line.clientId;
    EXPECT_TRUE(found->second->sent) << line.clientId;
  }
}

// Why SendOrder refused an order: its reject events and the session log's
// lines that name it.
std::string RefusalOf(Desk& desk, const std::string& clientId) {
  std::string why;
  for (const DeskEvent& event : desk.Recorder().Events()) {
    if (event.kind == callback_kind::kOrderEvent && event.clientId == clientId) why += "event: " + event.Text() + "\n";
  }
  const std::string log = desk.LogText();
  for (std::size_t at = log.find(clientId); at != std::string::npos; at = log.find(clientId, at + 1)) {
    const std::size_t start = log.rfind('\n', at) + 1;
    why += "log: " + log.substr(start, log.find('\n', at) - start) + "\n";
    at = log.find('\n', at);
    if (at == std::string::npos) break;
  }
  return why;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// What the desk's book and the quote server show of a symbol: the book's
// prices, the server's last messages about it (with their connections)
// and the session log's quote lines.
std::string QuoteTrailOf(Desk& desk, const sim::QuoteServerSim& quotes, const std::string& symbol) {
  constexpr std::size_t kShown = 8;
  std::string trail = "book: bid '" + desk.Impl().GetBidText(symbol.c_str()) + "' ask '" +
                      desk.Impl().GetAskText(symbol.c_str()) + "'\n";
  std::vector<std::string> sent;
  for (const sim::WireMessage& message : quotes.Sent()) {
    if (message.text.find(symbol + "|") == 2) sent.push_back(std::to_string(message.connection) + " " + message.text);
  }
  for (std::size_t i = sent.size() > kShown ? sent.size() - kShown : 0; i < sent.size(); ++i) {
    trail += "server sent: " + sent[i] + "\n";
  }
  std::vector<std::string> quoteLines;
  for (const std::string& line : LinesOf(desk.LogText())) {
    if (line.find(" Q") != std::string::npos || line.find("Quote") != std::string::npos) quoteLines.push_back(line);
  }
  for (std::size_t i = quoteLines.size() > kShown ? quoteLines.size() - kShown : 0; i < quoteLines.size(); ++i) {
    trail += "log: " + quoteLines[i] + "\n";
  }
  return trail;
}

// The configuration server's side of the session log from a few lines
// before the last notice the test waited on, and the selected customer's
// record: what answered the desk's last customer-list request.
std::string ConfigTrailOf(Desk& desk, const std::string& account) {
  constexpr std::size_t kBefore = 12;
  std::vector<std::string> lines;
  std::size_t caughtUp = 0;
  for (const std::string& line : LinesOf(desk.LogText())) {
    // "<tick ms category level>": the configuration server link's lines.
    const std::size_t tag = line.find("ms ");
    if (tag == std::string::npos || line.size() <= tag + 3 || line[tag + 3] != 'C') continue;
    if (line.find("Caught up") != std::string::npos) caughtUp = lines.size();
    lines.push_back(line);
  }
  std::string trail;
  for (std::size_t i = caughtUp > kBefore ? caughtUp - kBefore : 0; i < lines.size(); ++i) {
    trail += "log: " + lines[i] + "\n";
  }
  platform::LockGuard map(desk.Impl().OrderMapLock());
  const auto customer = desk.Impl().customers_.find(account);
  if (customer == desk.Impl().customers_.end()) return trail + "customer " + account + ": no record\n";
  return trail + "customer " + account + ": buying power " + std::to_string(customer->second.buyingPower) + "\n";
}

// The desk asks for its customers again and the answer is in. A request
// the run left pending (the desk takes one at a time) ends first, and its
// done notice is no sign of this one's: the request is over once the
// desk holds none pending again, its records read before its "E".
bool CustomersListedAgain(Desk& desk, const std::string& account) {
  CKXExecutorOrderManagerImpl& m = desk.Impl();
  if (!WaitUntil([&] { return config_link::BrokerRequestMyClientsFromCfgSvr(m) == 1; })) return false;
  if (!WaitUntil([&] { return m.pendingRequest_.load() == 0; }, kLongWait)) return false;
  platform::LockGuard map(m.OrderMapLock());
  return m.customers_.count(account) == 1;
}

TEST_P(LinkFaults, ManagerStaysConsistentThroughDropsAndRefusals) {
  LogIn();
  FaultRun run(GetParam(), *desk_, *servers_);
  run.Run();

  // The configuration server link logged in again on its own.
  ASSERT_TRUE(WaitUntil([&] { return !servers_->config->Refusing() && !servers_->quotes->Refusing(); }, kLongWait));
  ASSERT_TRUE(WaitUntil([&] { return ConfigLinkBackUp(); }, kLongWait));
  ASSERT_TRUE(servers_->config->WaitForLoggedIn(1, kWait));
  const int loginState = Impl().ConfigServerLink()->LoginState();
  EXPECT_TRUE(loginState == 1 || loginState == 2) << loginState;
  EXPECT_TRUE(desk_->Logged("SOCKET RECONNECTED@"));
  EXPECT_TRUE(servers_->config->WaitForMessage("W|BROKER|", kWait).has_value());
  // Each lost executor and quote connection was reported once as such.
  EXPECT_GE(Events().Drops(3), 1u);
  EXPECT_GE(Events().Drops(4), 1u);

  // The desk's session goes on: trading on, links back, customers listed.
  if (run.TradingSwitchedOff()) {
    ASSERT_GE(servers_->config->SendAdmin("EX", "ON"), 1);
    ASSERT_TRUE(WaitUntil([&] { return Impl().tradingEnabled_ != 0; }));
  }
  ASSERT_TRUE(ExecutorAndQuotesBackUp());
  ASSERT_TRUE(ConfigServerCaughtUp(*desk_, *servers_));
  ASSERT_TRUE(CustomersListedAgain(*desk_, kCustomer)) << ConfigTrailOf(*desk_, kCustomer);
  Impl().SetCurrentCustomer(kCustomer);
  AdviseSymbols();
  ASSERT_TRUE(WaitUntil([&] { return Impl().CanSendOrders(); }));

  // A quote reaches the book and an order goes out and comes back. The
  // stream stops first (a step under way goes out before the stop
  // returns), so the quote set next is the symbol's last.
  servers_->quotes->SetUpdateInterval(0ms);
  ASSERT_GE(servers_->quotes->SetQuote("IBM", "118.10", "118.20"), 1);
  ASSERT_TRUE(WaitUntil([&] { return std::atof(Impl().GetBidText("IBM").c_str()) == 118.10; }))
      << QuoteTrailOf(*desk_, *servers_->quotes, "IBM");
  CKXAutoTradingOrder* last = desk_->MakeOrder("IBM", 'B', "9.50", 100, kCustomer);
  ASSERT_NE(last, nullptr);
  run.Orders().push_back({last->shared_from_this(), last->GetClientId(), 100, Impl().SendOrder(last, 1) != 0});
  ASSERT_TRUE(run.Orders().back().sent) << RefusalOf(*desk_, last->GetClientId())
                                        << ConfigTrailOf(*desk_, kCustomer);
  ASSERT_TRUE(Events().WaitForOrderEvent(last->GetClientId(), 'O'));

  // Every executor logon carried the user's password and login id.
  const std::vector<sim::LogonPacket> logons = servers_->executor->Logons();
  EXPECT_FALSE(logons.empty());
  for (const sim::LogonPacket& logon : logons) {
    EXPECT_EQ(logon.login_id, kBroker);
    EXPECT_EQ(logon.password, kPassword);
  }

  // Every order accounted for.
  const Accounting taken = TakeAccounting(*desk_, run.Orders());
  CheckAccounting(run.Orders(), taken, *servers_->executor);
  std::size_t sent = 0;
  for (const TrackedOrder& tracked : run.Orders()) sent += tracked.sent ? 1 : 0;
  EXPECT_GE(sent, 2u) << "the run sent almost nothing";
  std::printf("seed %u: %zu orders, %zu sent; lost connections: configuration server %zu, executor %zu, quotes %zu\n",
              GetParam(), run.Orders().size(), sent, Events().CountText(callback_kind::kLinkDropped, "CfgSvr Socket Drop."),
              Events().Drops(3), Events().Drops(4));

  // The session ends: no thread of the links stays, none had to be left.
  desk_->DestroyManager();
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threadsWithServers_; }))
      << ThreadCount() << " threads, " << threadsWithServers_ << " with the servers alone";
  const std::string log = desk_->LogText();
  EXPECT_FALSE(Logged(log, "did not end in 2000 ms"));
  StopServers();
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threadsBefore_; })) << ThreadCount() << " threads";
  EXPECT_TRUE(WaitUntil([&] { return OpenDescriptorCount() <= descriptorsBefore_; }))
      << OpenDescriptorCount() << " descriptors open, " << descriptorsBefore_ << " before";
}

INSTANTIATE_TEST_SUITE_P(Seeds, LinkFaults, ::testing::Values(1u, 7u, 2024u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& seed) {
                           return "Seed" + std::to_string(seed.param);
                         });

// The configuration server goes away right after answering the first login,
// while its initial download may still be under way. The link logs in again
// on its own; the server then names the executor and the quote server again
// and ends with "E", and the desk comes up.
TEST_F(LinkFaults, DropRightAfterTheFirstLoginReply) {
  ASSERT_EQ(config_link::ConnectConfigServer(desk_->Handle(), servers_->ConfigAddress().c_str(), kBroker, kPassword), 1);
  servers_->config->RefuseConnectionsFor(300ms);
  servers_->config->DropConnections();
  // The dropped session is gone and its messages are recorded: what comes
  // from here on is the new connection's.
  const std::size_t receivedBeforeTheDrop = servers_->config->ReceivedCount();
  ASSERT_TRUE(WaitUntil([&] { return ConfigLinkBackUp(); }, kLongWait));
  ASSERT_TRUE(servers_->config->WaitForMessage("W|BROKER|", kLongWait, receivedBeforeTheDrop).has_value());
  ASSERT_TRUE(servers_->config->WaitForLoggedIn(1, kWait));
  EXPECT_EQ(Impl().ConfigServerLink()->LoginState(), 1);
  EXPECT_TRUE(desk_->Logged("SOCKET RECONNECTED@"));

  ASSERT_GE(servers_->config->SendToLoggedIn("U|0|DSK_Executor|" + Loopback(servers_->executor->Port())), 1);
  ASSERT_GE(servers_->config->SendToLoggedIn("U|0|DSK_QuoteServer|" + Loopback(servers_->quotes->Port())), 1);
  ASSERT_TRUE(ExecutorAndQuotesBackUp());
  ASSERT_TRUE(WaitUntil([&] { return Impl().CanSendOrders(); }));

  desk_->DestroyManager();
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threadsWithServers_; })) << ThreadCount() << " threads";
}

}  // namespace
