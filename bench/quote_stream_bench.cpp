// Quote link speed:
//  - the quote stream: a recorded mix of "1U", "TU", "JU" and "1R" messages
//    for 5,000 advised symbols, cut at '@' by the link's framing and given
//    to the dispatcher into the book, messages per second on one core:
//    in the receive thread's batches without an owner and with a manager
//    owner (its log on), and one message per ProcessQuoteMsg call; beside
//    the floor of merely cutting the same bytes at '@';
//  - end-to-end latency: a "1U" written by the stand-in quote server until
//    the book answers the new bid, over loopback (p50, p99 in microseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "bench/quote_mix.h"
#include "engine/fixed_text.h"
#include "engine/order_manager.h"
#include "engine/order_manager_impl.h"
#include "links/quote_framing.h"
#include "links/quote_server_socket.h"
#include "sim/quote_server.h"
#include "sim/scenario.h"

namespace {

using quote_mix::kSymbols;
using quote_mix::Price;
using quote_mix::RecordedStream;
using quote_mix::Stream;

using bench_support::IgnoreCallback;
using bench_support::LogRoot;

class DiscardingWire : public links::QuoteWire {
 public:
  bool SendAll(std::string_view, int&) override { return true; }
  void Shutdown() override {}
};

// The stream as the receive thread gives it: 16 KB reads into the frame
// buffer, the messages of each read to the dispatcher in batches.
// With batched clear, each message goes to ProcessQuoteMsg on its own.
std::size_t PushStream(CQuoteServerSocket& link, links::QuoteFrameBuffer& frames, std::string_view bytes,
                       bool batched = true) {
  std::size_t messages = 0;
  const auto dispatch = [&](std::span<const std::string_view> batch) {
    if (batched) {
      link.ProcessQuoteMsgs(batch);
    } else {
      for (const std::string_view message : batch) link.ProcessQuoteMsg(message);
    }
    messages += batch.size();
  };
  while (!bytes.empty()) {
    const auto space = frames.FreeSpace();
    const std::size_t count = std::min({std::size_t{16384}, space.size(), bytes.size()});
    std::memcpy(space.data(), bytes.data(), count);
    bytes.remove_prefix(count);
    frames.CommitInBatches<links::QuoteLinkCore::kReadBatch>(count, dispatch);
  }
  return messages;
}

void QuoteStream(benchmark::State& state, bool withOwner, bool batched = true) {
  LogRoot();
  const RecordedStream& stream = Stream(static_cast<int>(state.range(0)));
  CKXExecutorOrderManager manager;
  manager.Impl()->Init(&IgnoreCallback, nullptr, 0, 0, "QBENCH", 1, 0);
  auto link = std::make_shared<CQuoteServerSocket>();
  link->AttachWire(std::make_shared<DiscardingWire>());
  if (withOwner) {
    link->SetOwner(&manager);
    manager.Impl()->InstallQuoteLink(link, true);
  }
  for (const std::string& symbol : stream.symbols) link->Advise(symbol, true);
  links::QuoteFrameBuffer frames;
  PushStream(*link, frames, stream.bytes);  // every record answered and warm
  std::size_t messages = 0;
  for (auto _ : state) messages += PushStream(*link, frames, stream.bytes, batched);
  state.SetItemsProcessed(static_cast<std::int64_t>(messages));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.bytes.size()));
  benchmark::DoNotOptimize(link->BidText(stream.symbols.front()));
  manager.Impl()->InstallQuoteLink(nullptr, false);
}

void BM_QuoteStreamIntoBook(benchmark::State& state) { QuoteStream(state, false); }
void BM_QuoteStreamIntoBookWithManager(benchmark::State& state) { QuoteStream(state, true); }
void BM_QuoteStreamOneByOne(benchmark::State& state) { QuoteStream(state, false, false); }

// The floor: the same bytes cut at '@', each message only counted.
void BM_CutAtAtFloor(benchmark::State& state) {
  const RecordedStream& stream = Stream();
  std::size_t messages = 0;
  for (auto _ : state) {
    std::string_view bytes = stream.bytes;
    std::size_t found = 0;
    for (const char* at; (at = static_cast<const char*>(std::memchr(bytes.data(), '@', bytes.size()))) != nullptr;) {
      ++found;
      benchmark::DoNotOptimize(at);
      bytes.remove_prefix(static_cast<std::size_t>(at - bytes.data()) + 1);
    }
    messages += found;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(messages));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.bytes.size()));
}

// 5,000 advised symbols, and 500 whose records all stay in the caches.
BENCHMARK(BM_QuoteStreamIntoBook)->Arg(kSymbols)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuoteStreamIntoBookWithManager)->Arg(kSymbols)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuoteStreamOneByOne)->Arg(kSymbols)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutAtAtFloor)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// End-to-end latency over loopback.

constexpr const char* kLatencyScenario = R"(
[server]
heartbeat_ms = 0
update_ms = 0
seed = 1

[user BROKER]
password = secret1

[symbol IBM]
description = IBM
listing = N
last = 100.00
spread = 0.02
)";

void BM_QuoteLatencyStandInToBook(benchmark::State& state) {
  LogRoot();
  sim::QuoteServerOptions options;
  sim::ScenarioError error;
  if (!sim::ParseScenario(kLatencyScenario, options.scenario, error)) {
    state.SkipWithError(error.ToString().c_str());
    return;
  }
  options.update_interval = std::chrono::milliseconds(0);
  sim::QuoteServerSim server(std::move(options));
  if (!server.Start()) {
    state.SkipWithError("the stand-in quote server did not start");
    return;
  }
  CQuoteServerSocket link;
  if (!link.Connect("BROKER", "secret1", "BO", "1.30.24", "127.0.0.1", server.Port()) ||
      !server.WaitForLoggedIn(1, std::chrono::seconds(5))) {
    state.SkipWithError("no quote link");
    return;
  }
  link.Advise("IBM", false);
  const auto answered = [&](const std::string& bid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (link.BidText("IBM") != bid) {
      if (std::chrono::steady_clock::now() > deadline) return false;
    }
    return true;
  };
  if (!answered("99.99")) {
    state.SkipWithError("no refresh");
    return;
  }

  std::vector<double> micros;
  long cents = 9000;
  for (auto _ : state) {
    cents = cents == 9000 ? 9001 : 9000;
    const std::string bid = Price(cents);
    const std::string ask = Price(cents + 2);
    const auto start = std::chrono::steady_clock::now();
    server.SetQuote("IBM", bid, ask);
    if (!answered(bid)) {
      state.SkipWithError("an update did not arrive");
      return;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
}

BENCHMARK(BM_QuoteLatencyStandInToBook)->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
