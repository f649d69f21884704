// The configuration server's download through ProcessCfgSvrMsg: 1,000
// customer records ("J|") and 10,000 position rows ("G|", half of them
// executions of today booked through the positions book, half overnight
// lots), on a fresh broker-mode manager each time, session log on and off.
// Reported: the time of the whole download and messages per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/access_key.h"
#include "engine/order_manager.h"
#include "engine/order_manager_impl.h"
#include "links/config_messages.h"
#include "support/fake_links.h"

namespace {

constexpr int kCustomers = 1000;
constexpr int kPositionRows = 10000;
// With 10,000 rows each symbol gets 20. As 500 divides by 4, the rows of one symbol share the same
// day and the same sign.
constexpr int kSymbols = 500;

using bench_support::IgnoreCallback;

// tm counts years from 1900 and months from 0, hence the additions. The time is appended as given,
// for example 2024:03:07:09:30:00.
std::string DateOf(std::time_t when, const char* time) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[48];
  std::snprintf(text, sizeof text, "%04d:%02d:%02d:%s", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, time);
  return text;
}

// The download as the link hands it on: messages without their '@'.
std::vector<std::string> Download() {
  std::vector<std::string> messages;
  messages.reserve(kCustomers + kPositionRows);
  char text[160];
  for (int i = 0; i < kCustomers; ++i) {
    // Customer 7 becomes J|C00007|10007.50|HVPT|A|7|0|.
    std::snprintf(text, sizeof text, "J|C%05d|%d.50|HVPT|A|%d|0|", i, 10000 + i, i);
    messages.emplace_back(text);
  }
  // Dates are taken from the clock at run time, because fixed ones would stop being today's.
  const std::time_t now = std::time(nullptr);
  const std::string today = DateOf(now, "09:30:00");
  const std::string yesterday = DateOf(now - 24 * 3600, "16:00:00");
  for (int i = 0; i < kPositionRows; ++i) {
    const bool ofToday = i % 2 == 0;
    // The sign changes every two rows while the day changes every row, so both days get long and
    // short rows: +100 today, +101 yesterday, -102 today, -103 yesterday.
    const int quantity = (i % 4 < 2 ? 1 : -1) * (100 + i % 7);
    std::snprintf(text, sizeof text, "G|%s|S%04d|%d|%d.%02d|2|%s|", (ofToday ? today : yesterday).c_str(),
                  i % kSymbols, quantity, 10 + i % 90, i % 100, quantity > 0 ? "B" : "S");
    messages.emplace_back(text);
  }
  return messages;
}

// LogRoot is called first because it sets QORD_LOG_ROOT, which has to be in place before Init is
// given a log name. The caller owns the manager.
std::unique_ptr<CKXExecutorOrderManager> FreshDesk(bool logOn) {
  (void)bench_support::LogRoot();
  auto manager = std::make_unique<CKXExecutorOrderManager>();
  CKXExecutorOrderManagerImpl& impl = *manager->Impl();
  impl.SetBrokerMode("QORD bench");
  impl.Init(IgnoreCallback, nullptr, 0, 0, logOn ? "CFGBENCH" : nullptr, 1, 0);
  if (!logOn) impl.Log().Close();
  impl.InstallConfigServerLink(std::make_shared<fakes::FakeConfigServerLink>(1));
  impl.SetLoginId("BENCH");
  impl.SetCurrentCustomer("C00001");
  return manager;
}

void BM_ConfigDownload(benchmark::State& state) {
  const bool logOn = state.range(0) != 0;
  const std::vector<std::string> download = Download();
  const std::uint32_t key = InternalAccessKey();
  for (auto _ : state) {
    // Building a desk is left out of the time, and a new one is needed because a used manager
    // would already hold the customers and positions.
    state.PauseTiming();
    std::unique_ptr<CKXExecutorOrderManager> manager = FreshDesk(logOn);
    CKXExecutorOrderManagerImpl& impl = *manager->Impl();
    state.ResumeTiming();
    for (const std::string& message : download) config_link::ProcessCfgSvrMsg(impl, message.c_str(), key);
    state.PauseTiming();
    // Keeps a download that did not store its customers from being reported as a fast one.
    if (impl.customers_.size() != static_cast<std::size_t>(kCustomers)) state.SkipWithError("customers missing");
    // Destroyed while the clock is paused; left to the end of the scope, the teardown would be
    // timed.
    manager.reset();
    state.ResumeTiming();
  }
  const double messages = static_cast<double>(download.size());
  state.counters["messages"] = messages;
  // The rate divides all messages of all iterations by the elapsed time: 20 iterations of 11,000
  // messages in one second give 220,000.
  state.counters["messages_per_s"] =
      benchmark::Counter(messages * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(logOn ? "log on" : "log off");
}

// Argument 0 runs with the session log closed, 1 with it open. Real time is used so that waiting,
// such as for log writes, counts too.
BENCHMARK(BM_ConfigDownload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
