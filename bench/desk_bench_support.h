#pragma once
// What the desk's benchmark programs share: a private profile, the stand-in
// servers on loopback, running the event loop until a condition holds, the
// spread of a sample, and the UI thread's lateness probe.
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/config_server.h"
#include "sim/executor_sim.h"
#include "sim/quote_server.h"
#include "sim/scenario.h"

namespace desk_bench {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline constexpr int kWaitMs = 15000;
inline constexpr auto kProbePeriod = 5ms;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// ---------------------------------------------------------------------------
// A private profile: runtime folder, settings file and log folder in a
// scratch folder that goes at the end. Set before the QApplication.

class BenchProfile {
 public:
  BenchProfile() {
    char pattern[] = "/tmp/qord-desk-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    root_ = pattern;
    const std::string runtime = root_ + "/runtime";
    ::mkdir(runtime.c_str(), 0700);
    const std::string logRoot = root_ + "/logs";
    ::mkdir(logRoot.c_str(), 0700);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_RUNTIME_DIR", runtime.c_str());
    qputenv("QORD_SETTINGS_FILE", (root_ + "/QORD.ini").c_str());
    qputenv("QORD_LOG_ROOT", logRoot.c_str());
  }
  ~BenchProfile() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  BenchProfile(const BenchProfile&) = delete;
  BenchProfile& operator=(const BenchProfile&) = delete;

 private:
  std::string root_;
};

// The stand-ins on free loopback ports; quotes only when asked for.
class StandIns {
 public:
  explicit StandIns(const sim::Scenario& scenario, sim::ExecutorSimOptions executorOptions = {})
      : executor_(std::move(executorOptions)) {
    ok_ = executor_.Start();
    sim::QuoteServerOptions quoteOptions;
    quoteOptions.scenario = scenario;
    quoteOptions.update_interval = 0ms;
    quoteOptions.check_login = [this](std::string_view login, std::string_view password) {
      return config_ && config_->CheckQuotePassword(login, password);
    };
    quotes_ = std::make_unique<sim::QuoteServerSim>(std::move(quoteOptions));
    ok_ = quotes_->Start() && ok_;
    sim::ConfigServerOptions configOptions;
    configOptions.scenario = scenario;
    configOptions.executor_address = "127.0.0.1:" + std::to_string(executor_.Port());
    configOptions.quote_address = "127.0.0.1:" + std::to_string(quotes_->Port());
    config_ = std::make_unique<sim::ConfigServerSim>(std::move(configOptions));
    ok_ = config_->Start() && ok_;
  }
  ~StandIns() {
    config_->Stop();
    quotes_->Stop();
    executor_.Stop();
  }
  StandIns(const StandIns&) = delete;
  StandIns& operator=(const StandIns&) = delete;

  bool Ok() const { return ok_; }
  QString ConfigAddress() const { return QStringLiteral("127.0.0.1 %1").arg(config_->Port()); }
  sim::QuoteServerSim& Quotes() { return *quotes_; }
  sim::ExecutorSim& Executor() { return executor_; }

 private:
  bool ok_ = false;
  sim::ExecutorSim executor_;
  std::unique_ptr<sim::QuoteServerSim> quotes_;
  std::unique_ptr<sim::ConfigServerSim> config_;
};

// ---------------------------------------------------------------------------
// Running the event loop: a real QEventLoop (never a sleep on the UI thread,
// which would count as lag), with the condition checked every millisecond.

inline bool RunUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs, int checkEveryMs = 1) {
  if (done()) return true;
  QEventLoop loop;
  QTimer check;
  check.setTimerType(Qt::PreciseTimer);
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  check.start(checkEveryMs);
  loop.exec();
  return done();
}

inline void RunFor(std::chrono::milliseconds duration) {
  QEventLoop loop;
  QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

// ---------------------------------------------------------------------------
// Figures

struct Spread {
  size_t count = 0;
  double p50 = 0, p99 = 0, max = 0;
};

inline Spread SpreadOf(std::vector<double> samples) {
  Spread spread;
  spread.count = samples.size();
  if (samples.empty()) return spread;
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double q) { return samples[static_cast<size_t>(q * static_cast<double>(samples.size() - 1))]; };
  spread.p50 = at(0.50);
  spread.p99 = at(0.99);
  spread.max = samples.back();
  return spread;
}

inline std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// ---------------------------------------------------------------------------
// The UI thread's lateness: a precise single-shot timer, re-armed at each
// expiry; lateness = actual expiry - (arming time + period).

class LagProbe {
 public:
  LagProbe() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Expired(); });
  }
  void Start() {
    samples_.clear();
    Arm();
  }
  std::vector<double> Stop() {
    timer_.stop();
    return std::move(samples_);
  }

 private:
  void Arm() {
    expected_ = Clock::now() + kProbePeriod;
    timer_.start(kProbePeriod);
  }
  void Expired() {
    samples_.push_back(Ms(Clock::now() - expected_));
    Arm();
  }

  QTimer timer_;
  Clock::time_point expected_;
  std::vector<double> samples_;
};

}  // namespace desk_bench
