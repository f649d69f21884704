// Order engine speed and memory:
//  - SendOrder type 1 through every pre-trade check up to a queue that
//    accepts, with N live orders and N position symbols, session log on/off:
//    a one-sided book (every live order a buy, every lot long, nothing
//    changing between sends), a mixed one (buys, long and short sales over
//    long and short positions), the mixed one with a fill applied before
//    each send, and the mixed one through the real executor link and its
//    send thread to a loopback reader;
//  - the reply path: one executor reply line through ConvertOrderFromExecutor
//    and UpdateOrder (partial executions on live orders), log on/off;
//  - bytes per live order and per position lot.
#include <benchmark/benchmark.h>
#include <malloc.h>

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

#include "bench/bench_support.h"
#include "engine/access_key.h"
#include "engine/order_manager.h"
#include "engine/order_manager_impl.h"
#include "links/executor_reply.h"
#include "links/executor_socket.h"
#include "platform/append_file.h"
#include "platform/loopback_listener.h"
#include "support/fake_links.h"

namespace {

using bench_support::IgnoreCallback;
using bench_support::LogRoot;

fakes::FakeQuote Quote(const char* bid, const char* ask) {
  fakes::FakeQuote quote;
  quote.bid = bid;
  quote.ask = ask;
  quote.listingCode = 'N';
  return quote;
}

std::string SymbolName(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "S%05d", i);
  return text;
}

// The book a desk holds while the benchmark sends.
//  kOneSided: every live order a buy, every lot long.
//  kMixed: symbol by symbol in turn, a long lot with a live long sale, a
//          short lot with a live covering buy, a long lot with a live buy, a
//          short lot with a live short sale.
enum class Book { kOneSided, kMixed };

// A manager with fake links, broker mode, a rich customer, N live orders on N
// symbols and one position lot on each of those symbols.
struct Desk {
  std::unique_ptr<CKXExecutorOrderManager> manager;
  CKXExecutorOrderManagerImpl* impl = nullptr;
  std::shared_ptr<fakes::FakeExecutorLink> executor;
  std::shared_ptr<fakes::FakeQuoteSource> quotes;
  std::vector<CKXAutoTradingOrder*> live;
  std::vector<CKXAutoTradingOrder*> closing;  // live orders that reduce their symbol's position

  Desk(int liveOrders, bool logOn, Book book = Book::kOneSided) {
    (void)LogRoot();
    manager = std::make_unique<CKXExecutorOrderManager>();
    impl = manager->Impl();
    impl->SetBrokerMode("QORD bench");
    const char* prefix = logOn ? "BENCH" : nullptr;
    impl->Init(IgnoreCallback, nullptr, 0, 0, prefix, 1, 0);
    if (!logOn) impl->Log().Close();
    executor = std::make_shared<fakes::FakeExecutorLink>();
    executor->SetKeepRequests(false);
    quotes = std::make_shared<fakes::FakeQuoteSource>();
    quotes->Set("IBM", Quote("100.00", "100.05"));
    impl->InstallExecutorLink(executor);
    impl->InstallConfigServerLink(std::make_shared<fakes::FakeConfigServerLink>(1));
    impl->InstallQuoteLink(quotes, true);
    impl->SetLoginId("BENCH");
    impl->customers_["C00001"] = CustomerRecord{1e12, 0, 0, "HVPT", 'A'};
    impl->SetCurrentCustomer("C00001");
    impl->UpdateCanSendOrders();
    LoadBook(liveOrders, book);
  }

  // The book first, then the orders: the book's figures are then read
  // once rather than for every order sent.
  void LoadBook(int liveOrders, Book book) {
    for (int i = 0; i < liveOrders; ++i) {
      const std::string symbol = SymbolName(i);
      quotes->Set(symbol, Quote("10.00", "10.01"));
      AddLot(symbol, book == Book::kMixed && i % 2 == 1 ? -100 : 100);
    }
    static constexpr char kMixedSides[] = {'S', 'B', 'B', 's'};
    for (int i = 0; i < liveOrders; ++i) {
      const char side = book == Book::kMixed ? kMixedSides[i % 4] : 'B';
      CKXAutoTradingOrder* order = NewOrder(SymbolName(i).c_str(), "10.00", side);
      if (impl->SendOrder(order, 1) == 0) continue;
      live.push_back(order);
      if (book == Book::kMixed && i % 4 < 2) closing.push_back(order);
    }
  }

  // A one-share execution of the `n`th closing order (in turn), booked as
  // the executor's reply would book it: the symbol's lot shrinks by a share
  // and profit is realized. Then the order and the lot get their share
  // back, so the live orders and the book keep their sizes from round to
  // round, while every round's send finds a book changed since the last.
  void FillOne(std::size_t n) {
    if (closing.empty()) return;
    CKXAutoTradingOrder* order = closing[n % closing.size()];
    platform::LockGuard state(impl->OrderStateLock());
    OrderEventInfo event = MakeEmptyEvent();
    event.eventCode = 'E';
    event.quantity = 1;
    SetEventPrice(event, "10.00");
    impl->UpdateOrder(event, order);
    order->SetRemaining(order->GetRemaining() + 1, InternalAccessKey());
    impl->UpdatePendingValue(order);
    platform::LockGuard positions(impl->PositionsLock());
    auto& lots = impl->openPositions_[order->GetSymbol()];
    if (!lots.empty()) lots.front().quantity += order->GetSide() == 'B' ? -1 : 1;
  }

  void AddLot(const std::string& symbol, std::int32_t quantity = 100) {
    PositionLot lot;
    lot.quantity = quantity;
    std::strcpy(lot.price, "9.50");
    lot.overnight = 1;
    impl->LoadOvernightLot(lot, symbol.c_str());
  }

  CKXAutoTradingOrder* NewOrder(const char* symbol, const char* price, char side = 'B',
                                std::uint32_t quantity = 100) {
    CKXAutoTradingOrder* order = impl->CreateOrderObject(nullptr);
    order->SetSymbol(symbol);
    order->SetSide(side);
    order->SetPrice(price);
    order->SetQuantity(quantity);
    order->SetNetwork("ARCA");
    order->SetContra("ARCA");
    order->SetOnBehalfOf("C00001");
    order->SetTimeInForce(99999);
    order->SetOrderType("LO");
    impl->ActivateOrder(order);
    return order;
  }
};

// The timed call, apart so that callgrind can count its instructions alone
// (--toggle-collect='*TimedSend*').
[[gnu::noinline]] int TimedSend(CKXExecutorOrderManagerImpl& impl, CKXAutoTradingOrder* order) {
  return impl.SendOrder(order, 1);
}

// Sends one new IBM buy per round, timing SendOrder alone; `beforeSend`
// runs untimed before each send.
template <typename BeforeSend>
void TimeSends(benchmark::State& state, Desk& desk, BeforeSend&& beforeSend) {
  std::size_t round = 0;
  for (auto _ : state) {
    beforeSend(round++);
    CKXAutoTradingOrder* order = desk.NewOrder("IBM", "100.00");
    const auto start = std::chrono::steady_clock::now();
    const int queued = TimedSend(*desk.impl, order);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(queued);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    // Keep the live list and the pending values at their sizes for the
    // next round: the order ends as a canceled one would.
    platform::LockGuard lock(desk.impl->OrderStateLock());
    desk.impl->LiveRemove(order);
    order->SetRemaining(0, InternalAccessKey());
    desk.impl->UpdatePendingValue(order);
    desk.impl->RemoveOrder(order);
  }
  state.counters["live_orders"] = static_cast<double>(desk.live.size());
}

void BM_SendOrderNew(benchmark::State& state) {
  const bool logOn = state.range(1) != 0;
  Desk desk(static_cast<int>(state.range(0)), logOn);
  TimeSends(state, desk, [](std::size_t) {});
  state.counters["log"] = logOn;
}
BENCHMARK(BM_SendOrderNew)
    ->ArgsProduct({{10, 100, 1000, 10000}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The mixed book, unchanged between sends.
void BM_SendOrderMixed(benchmark::State& state) {
  const bool logOn = state.range(1) != 0;
  Desk desk(static_cast<int>(state.range(0)), logOn, Book::kMixed);
  TimeSends(state, desk, [](std::size_t) {});
  state.counters["log"] = logOn;
}
BENCHMARK(BM_SendOrderMixed)
    ->ArgsProduct({{10, 100, 1000, 10000}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The mixed book with a one-share fill of a live order before each send,
// as a day goes: the positions book changes between sends.
void BM_SendOrderAfterFill(benchmark::State& state) {
  const bool logOn = state.range(1) != 0;
  Desk desk(static_cast<int>(state.range(0)), logOn, Book::kMixed);
  TimeSends(state, desk, [&desk](std::size_t round) { desk.FillOne(round); });
  state.counters["log"] = logOn;
}
BENCHMARK(BM_SendOrderAfterFill)
    ->ArgsProduct({{10, 1000, 10000}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A reader on loopback that takes whatever the executor link writes and
// answers nothing.
class DiscardingExecutor {
 public:
  DiscardingExecutor() : thread_([this] { Run(); }) {}
  ~DiscardingExecutor() {
    stop_ = true;
    thread_.join();
  }
  std::string Address() const { return "127.0.0.1 " + std::to_string(listener_.Port()); }

 private:
  void Run() {
    const platform_test::Descriptor peer = listener_.Accept();
    char buffer[65536];
    while (!stop_ && peer.Valid() && ::recv(peer.Get(), buffer, sizeof buffer, 0) > 0) {
    }
  }

  platform_test::LoopbackListener listener_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The mixed book with a fill before each send, through the real executor
// link: SendOrder queues on the link, whose send thread takes the order
// state lock to build the packet and writes it to the loopback reader.
void BM_SendOrderRealLink(benchmark::State& state) {
  const bool logOn = state.range(1) != 0;
  DiscardingExecutor reader;
  Desk desk(0, logOn, Book::kMixed);
  auto link = std::make_shared<CExecutorSocket>();
  desk.impl->InstallExecutorLink(link);
  if (!link->Connect(reader.Address().c_str(), desk.manager.get(), "BENCH", "bench1", "BO", "1.30.24")) {
    state.SkipWithError("the executor link did not connect");
    return;
  }
  desk.impl->UpdateCanSendOrders();
  desk.LoadBook(static_cast<int>(state.range(0)), Book::kMixed);
  TimeSends(state, desk, [&desk](std::size_t round) { desk.FillOne(round); });
  state.counters["log"] = logOn;
  desk.impl->InstallExecutorLink(nullptr);
  link->StopThreads();
}
BENCHMARK(BM_SendOrderRealLink)
    ->ArgsProduct({{10, 1000, 10000}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// One 134-byte reply line in the executor's layout.
std::string ReplyLine(const char* clientId, const char* status, std::uint32_t shares, const char* symbol,
                      char side, const char* price20) {
  std::string line(132, ' ');
  auto put = [&line](std::size_t at, const std::string& text) { line.replace(at, text.size(), text); };
  char field[32];
  std::snprintf(field, sizeof field, "%10s", "7000000001");
  put(0, field);
  std::snprintf(field, sizeof field, "%9s", clientId);
  put(11, field);
  put(26, symbol);
  std::snprintf(field, sizeof field, "%9u", shares);
  put(32, field);
  line[41] = side;
  put(42, price20);
  put(62, "ARCA");
  put(66, "ARCA");
  put(72, status);
  return line + "\r\n";
}

// A buy and a sell of IBM at 100.00 that execute one share at a time
// against each other, so the book stays small. The orders are of a size a
// desk sees every day: 20 000 shares at 100.00 stay under the large order
// value (3 000 000) that makes the manager log a warning, so each reply
// writes only the lines of an ordinary partial execution. Every
// kRefillEvery lines both orders get their shares back (outside the
// timing), so every line is a partial execution of a live order.
class ReplyRun {
 public:
  static constexpr std::uint32_t kOrderShares = 20000;
  static constexpr std::size_t kRefillEvery = 10000;

  explicit ReplyRun(bool logOn) : desk_(10, logOn) {
    orders_[0] = desk_.NewOrder("IBM", "100.00", 'B', kOrderShares);
    orders_[1] = desk_.NewOrder("IBM", "100.00", 'S', kOrderShares);
    const char* price = "      100.0000000000";
    lines_[0] = ReplyLine(orders_[0]->GetClientId(), "EXECUTED", 1, "IBM", 'B', price);
    lines_[1] = ReplyLine(orders_[1]->GetClientId(), "EXECUTED", 1, "IBM", 'S', price);
  }

  Desk& desk() { return desk_; }
  bool RefillDue() const { return sent_ % kRefillEvery == 0 && sent_ != 0; }

  // One reply line through the reader and UpdateOrder, as the executor
  // link's receive thread hands it on (callgrind: '*ReplyOnce*').
  [[gnu::noinline]] CKXAutoTradingOrder* ReplyOnce() {
    CKXExecutorOrderManagerImpl* impl = desk_.impl;
    OrderEventInfo event = MakeEmptyEvent();
    OrderRef keep;
    platform::LockGuard lock(impl->OrderStateLock());
    const SessionLog::Batch lines(impl->Log());  // as the receive thread's line handler
    CKXAutoTradingOrder* order =
        ConvertOrderFromExecutor(impl, lines_[sent_++ & 1].c_str(), event, InternalAccessKey(), &keep);
    impl->UpdateOrder(event, order);
    return order;
  }

  // Both orders back to their full size, their pending values with them.
  void Refill() {
    CKXExecutorOrderManagerImpl* impl = desk_.impl;
    platform::LockGuard lock(impl->OrderStateLock());
    for (CKXAutoTradingOrder* order : orders_) {
      order->SetRemaining(kOrderShares, InternalAccessKey());
      impl->UpdatePendingValue(order);
    }
  }

 private:
  Desk desk_;
  CKXAutoTradingOrder* orders_[2] = {};
  std::string lines_[2];
  std::size_t sent_ = 0;
};

void BM_ReplyPath(benchmark::State& state) {
  const bool logOn = state.range(0) != 0;
  ReplyRun run(logOn);
  for (auto _ : state) {
    if (run.RefillDue()) {
      state.PauseTiming();
      run.Refill();
      state.ResumeTiming();
    }
    CKXAutoTradingOrder* order = run.ReplyOnce();
    benchmark::DoNotOptimize(order);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["log"] = logOn;
}
BENCHMARK(BM_ReplyPath)->Arg(1)->Arg(0)->Unit(benchmark::kNanosecond);

// The session log lines `action` writes, taken from the file: each as it
// went to write(2).
template <typename Action>
std::vector<std::string> LinesWrittenBy(const std::string& path, Action&& action) {
  const auto before = std::filesystem::file_size(path);
  action();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  std::fseek(file, static_cast<long>(before), SEEK_SET);
  std::string bytes;
  char chunk[512];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, got);
  std::fclose(file);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find('\n', start);
    const std::size_t next = end == std::string::npos ? bytes.size() : end + 1;
    lines.push_back(bytes.substr(start, next - start));
    start = next;
  }
  return lines;
}

std::vector<std::string> LinesOfNextReply(ReplyRun& run) {
  return LinesWrittenBy(run.desk().impl->Log().FilePath(), [&run] { run.ReplyOnce(); });
}

// Times writing the lines of one round after another, each line with one
// write(2) through the session log's own file type, to a file of their own
// in `folder`: what the log lines alone cost. An iteration writes one round.
void TimeLineWrites(benchmark::State& state, const std::string& folder,
                    const std::vector<std::vector<std::string>>& rounds) {
  platform::AppendFile file;
  if (rounds.empty() || !file.Open(folder + "/write_floor.log")) {
    state.SkipWithError("cannot open the floor file");
    return;
  }
  std::size_t n = 0;
  for (auto _ : state) {
    for (const std::string& line : rounds[n++ % rounds.size()]) file.Write(line);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  std::size_t writes = 0;
  std::size_t bytes = 0;
  for (const auto& round : rounds) {
    writes += round.size();
    for (const std::string& line : round) bytes += line.size();
  }
  state.counters["writes_per_item"] = static_cast<double>(writes) / static_cast<double>(rounds.size());
  state.counters["bytes_per_item"] = static_cast<double>(bytes) / static_cast<double>(rounds.size());
}

// The floor under BM_SendOrderNew/10/1: the lines one send writes.
void BM_SendLogWriteFloor(benchmark::State& state) {
  Desk desk(10, true);
  CKXAutoTradingOrder* order = desk.NewOrder("IBM", "100.00");
  const auto lines =
      LinesWrittenBy(desk.impl->Log().FilePath(), [&desk, order] { desk.impl->SendOrder(order, 1); });
  TimeLineWrites(state, desk.impl->Log().FolderPath(), {lines});
}
BENCHMARK(BM_SendLogWriteFloor)->Unit(benchmark::kMicrosecond);

// The floor under BM_ReplyPath/1: the write(2) calls alone, as many per
// reply and of the same sizes as the session log lines of a buy and a sell
// reply, to a file of their own in the same log folder.
void BM_ReplyLogWriteFloor(benchmark::State& state) {
  ReplyRun run(true);
  for (int i = 0; i < 4; ++i) run.ReplyOnce();  // the book in its steady state
  TimeLineWrites(state, run.desk().impl->Log().FolderPath(), {LinesOfNextReply(run), LinesOfNextReply(run)});
}
BENCHMARK(BM_ReplyLogWriteFloor)->Unit(benchmark::kNanosecond);

std::size_t HeapInUse() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Bytes per live order (order object, map entry, live list entry, pending
// value entry) and per position lot.
void BM_Memory(benchmark::State& state) {
  constexpr int kOrders = 10000;
  for (auto _ : state) {
    Desk desk(0, false);
    const std::size_t before = HeapInUse();
    for (int i = 0; i < kOrders; ++i) {
      desk.quotes->Set(SymbolName(i), Quote("10.00", "10.01"));
    }
    const std::size_t afterQuotes = HeapInUse();
    for (int i = 0; i < kOrders; ++i) desk.impl->SendOrder(desk.NewOrder(SymbolName(i).c_str(), "10.00"), 1);
    const std::size_t afterOrders = HeapInUse();
    for (int i = 0; i < kOrders; ++i) desk.AddLot("LOTS");
    const std::size_t afterLots = HeapInUse();
    (void)before;
    state.counters["bytes_per_live_order"] = static_cast<double>(afterOrders - afterQuotes) / kOrders;
    state.counters["bytes_per_lot"] = static_cast<double>(afterLots - afterOrders) / kOrders;
  }
}
BENCHMARK(BM_Memory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
