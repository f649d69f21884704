// The desk window against the stand-in servers (the demo scenario, plus
// the symbols the load advises), in-process on loopback, under the
// offscreen platform. It prints:
//  - login: the time from pressing OK in the login dialog until the order
//    manager can send orders (and until the customer list is shown), for
//    several logins of one window; the stand-ins answer every request at
//    once and add no waits of their own;
//  - event loop lag of the UI thread: a 5 ms precise single-shot timer,
//    re-armed from its own expiry, and how late each expiry came (actual
//    minus expected), p50 / p99 / max, first idle and then under a burst
//    of level-1 updates from the stand-in quote server for the current
//    symbol and the others the order manager advised;
//  - what the UI thread handled meanwhile (window messages from the
//    engine), what one step of the 2.5 s quote panel timer costs, and how
//    long the quote link took to apply a marker quote written right after
//    the burst (the backlog it was left with).
//
// Options: --logins N (10), --rate MSG_PER_S (100000), --seconds S (10),
// --others N (5000), --option-others N (0; that many of the others are
// option symbols, whose quotes are "MA" messages), --idle-seconds S (3),
// --trace-login 1 (the last login's session log lines up to can-send-orders,
// with their offsets from OK).
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "backoffice/settings_table.h"
#include "controls/list_ctrl_ex.h"
#include "desk/qord_dlg.h"
#include "desk/window_messages.h"
#include "dialogs/login_dlg.h"
#include "engine/order_manager_impl.h"
#include "platform/tick_count.h"
#include "ui/combo_search.h"
#include "ui/window_message.h"
#include "sim/config_server.h"
#include "sim/executor_sim.h"
#include "sim/quote_server.h"
#include "sim/scenario.h"

#include "desk_bench_support.h"

namespace {

using namespace desk_bench;

using namespace std::chrono_literals;

constexpr const char* kLogin = "DEMO";
constexpr const char* kPassword = "demo1234";
constexpr const char* kCustomer = "C1001";
constexpr const char* kCurrentSymbol = "AAPL";

// ---------------------------------------------------------------------------
// Options

struct Options {
  int logins = 10;
  uint32_t rate = 100000;
  int seconds = 10;
  int others = 5000;
  int optionOthers = 0;
  int idleSeconds = 3;
  bool traceLogin = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const long value = std::strtol(argv[i + 1], nullptr, 10);
    if (value < 0) return false;
    if (name == "--logins") options.logins = static_cast<int>(value);
    else if (name == "--rate") options.rate = static_cast<uint32_t>(value);
    else if (name == "--seconds") options.seconds = static_cast<int>(value);
    else if (name == "--others") options.others = static_cast<int>(value);
    else if (name == "--option-others") options.optionOthers = static_cast<int>(value);
    else if (name == "--idle-seconds") options.idleSeconds = static_cast<int>(value);
    else if (name == "--trace-login") options.traceLogin = value != 0;
    else return false;
  }
  options.optionOthers = std::min(options.optionOthers, options.others);
  return argc % 2 == 1 && options.logins > 0 && options.seconds > 0;
}

// ---------------------------------------------------------------------------
// The stand-ins serve the demo scenario with the others to advise; no
// random-walk stream (the burst is the load).

std::string OtherSymbol(int index, bool option) {
  char name[32];
  if (option) std::snprintf(name, sizeof name, "!OPT%04d270115C100", index);
  else std::snprintf(name, sizeof name, "SYM%04d", index);
  return name;
}

std::vector<std::string> OtherSymbols(const Options& options) {
  std::vector<std::string> symbols;
  for (int i = 0; i < options.others; ++i) symbols.push_back(OtherSymbol(i, i < options.optionOthers));
  return symbols;
}

// The desk demo's scenario (broker DEMO with customers, positions and
// pending orders, equities and options) with the others added.
std::optional<std::string> ScenarioText(const std::vector<std::string>& others) {
  std::ifstream file(QORD_DEMO_SCENARIO);
  if (!file) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (const std::string& symbol : others) {
    text += "\n[symbol " + symbol + "]\nlast = 20.00\n";
    if (symbol.front() == '!') text += "root = AAPL\nstrike = 100.00\nexpiry = 20270115\n";
  }
  return text;
}

// Counts the window messages the window receives, and among them the
// quote notices (WM_USER+3112).
class WindowMessageCounter : public QObject {
 public:
  struct Counts {
    uint64_t all = 0;
    uint64_t quoteNotices = 0;
  };
  explicit WindowMessageCounter(QObject& window) { window.installEventFilter(this); }
  Counts Take() { return std::exchange(counts_, Counts{}); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != platform::ui::WindowMessageEvent::EventType()) return false;
    ++counts_.all;
    if (static_cast<platform::ui::WindowMessageEvent*>(event)->Message() == desk::wm::kQuoteSymbolError) {
      ++counts_.quoteNotices;
    }
    return false;
  }

 private:
  Counts counts_;
};

void PrintCounts(const WindowMessageCounter::Counts& counts) {
  std::printf("  window messages handled meanwhile: %llu (quote notices %llu)\n",
              static_cast<unsigned long long>(counts.all), static_cast<unsigned long long>(counts.quoteNotices));
}

// ---------------------------------------------------------------------------
// Login: OK pressed until can-send-orders (watched on a thread of its own,
// off the UI thread) and until the customer list is shown.

struct LoginFigures {
  bool ok = false;
  double canSendMs = 0;
  double customersMs = 0;
  std::uint32_t pressedTick = 0;  // the session log's clock when OK was pressed
};

class LoginClock {
 public:
  explicit LoginClock(CQORDDlg& window) : window_(window) {}

  // `start` opens the login dialog (OnInitDialog, or the Login command).
  LoginFigures Measure(const std::function<void()>& start) {
    answer_ = std::make_unique<QTimer>();
    answer_->setInterval(2);
    QObject::connect(answer_.get(), &QTimer::timeout, [this] { AnswerLoginDialog(); });
    answer_->start();
    QTimer::singleShot(0, &window_, start);
    const bool shown = RunUntil([this] {
      WatchManagerOnceItExists();
      // From StartSession on (the watcher runs), the list is the new session's.
      if (watcher_.joinable() && !customersAt_ && window_.ClientsState() == desk::kClientsLoaded) {
        customersAt_ = Clock::now();
      }
      return canSend_.load() && customersAt_.has_value();
    });
    stopWatch_ = true;
    if (watcher_.joinable()) watcher_.join();
    LoginFigures figures;
    figures.ok = shown && canSend_.load();
    figures.pressedTick = pressedTick_;
    if (figures.ok) {
      figures.canSendMs = Ms(canSendAt_ - pressedAt_);
      figures.customersMs = Ms(*customersAt_ - pressedAt_);
    }
    return figures;
  }

 private:
  void AnswerLoginDialog() {
    auto* dialog = qobject_cast<CLoginDlg*>(QApplication::activeModalWidget());
    if (dialog == nullptr || pressed_) return;
    answer_->stop();
    dialog->findChild<QLineEdit*>(QStringLiteral("loginIdEdit"))->setText(QString::fromLatin1(kLogin));
    dialog->findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(QString::fromLatin1(kPassword));
    pressed_ = true;
    pressedTick_ = platform::GetTickCount();
    pressedAt_ = Clock::now();
    dialog->accept();
  }

  // The session's manager exists from StartSession on (right after OK);
  // its flag is an atomic the watcher may read from its own thread.
  void WatchManagerOnceItExists() {
    if (!pressed_ || watcher_.joinable() || window_.Manager() == nullptr) return;
    CKXExecutorOrderManagerImpl* impl = window_.Manager()->Impl();
    watcher_ = std::thread([this, impl] {
      while (!stopWatch_.load()) {
        if (impl->CanSendOrders()) {
          canSendAt_ = Clock::now();
          canSend_ = true;
          return;
        }
        std::this_thread::sleep_for(20us);
      }
    });
  }

  CQORDDlg& window_;
  std::unique_ptr<QTimer> answer_;
  bool pressed_ = false;
  Clock::time_point pressedAt_;
  std::uint32_t pressedTick_ = 0;
  std::optional<Clock::time_point> customersAt_;
  std::thread watcher_;
  std::atomic<bool> stopWatch_{false};
  std::atomic<bool> canSend_{false};
  Clock::time_point canSendAt_;  // written before canSend_ is set
};

// ---------------------------------------------------------------------------
// The window's state for the load: the customer, the current symbol and
// the others advised through the order manager.

bool SelectCustomer(CQORDDlg& window) {
  QComboBox& combo = *window.CustomerCombo();
  const int index = platform::ui::FindExactNoCase(combo, QString::fromLatin1(kCustomer));
  if (index < 0) return false;
  combo.setCurrentIndex(index);
  window.OnCustomerSelChange();
  return RunUntil([&] { return window.PositionsList()->GetItemCount() > 0; });
}

bool EnterCurrentSymbol(CQORDDlg& window) {
  QLineEdit& edit = *window.SymbolEdit();
  if (!RunUntil([&] { return edit.isEnabled(); })) return false;
  edit.setFocus(Qt::OtherFocusReason);
  edit.setText(QString::fromLatin1(kCurrentSymbol));
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QApplication::sendEvent(&edit, &press);
  QApplication::sendEvent(&edit, &release);
  return RunUntil([&] { return window.CurrentSymbol() == QString::fromLatin1(kCurrentSymbol); });
}

bool AdviseOthers(CQORDDlg& window, StandIns& servers, const std::vector<std::string>& others) {
  CKXExecutorOrderManagerImpl& impl = *window.Manager()->Impl();
  for (const std::string& symbol : others) {
    if (impl.ManualAdvise(symbol.c_str()) < 0) return false;
  }
  return RunUntil([&] { return servers.Quotes().Subscriptions().level1.size() >= others.size() + 1; });
}

// The time from a marker quote until the order manager's book shows it.
std::optional<double> MarkerQuoteMs(CQORDDlg& window, StandIns& servers) {
  const auto written = Clock::now();
  if (servers.Quotes().SetQuote(kCurrentSymbol, "1.11", "1.13") != 1) return std::nullopt;
  CKXExecutorOrderManagerImpl& impl = *window.Manager()->Impl();
  if (!RunUntil([&] { return impl.GetBidText(kCurrentSymbol) == "1.11"; })) return std::nullopt;
  return Ms(Clock::now() - written);
}

// The session log lines written from `pressedTick` on for `untilMs`, with
// their offsets from it (the log's clock counts milliseconds).
void PrintLoginTrace(std::uint32_t pressedTick, double untilMs) {
  struct Line {
    std::int32_t offset;
    std::string text;
  };
  std::vector<Line> lines;
  const char* root = std::getenv("QORD_LOG_ROOT");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root != nullptr ? root : ".")) {
    if (entry.path().extension() != ".log") continue;
    std::ifstream file(entry.path());
    for (std::string text; std::getline(file, text);) {
      if (text.size() < 2 || text[0] != '<') continue;
      const auto tick = static_cast<std::uint32_t>(std::strtoul(text.c_str() + 1, nullptr, 10));
      const auto offset = static_cast<std::int32_t>(tick - pressedTick);
      if (offset >= 0 && offset <= static_cast<std::int32_t>(untilMs) + 1) lines.push_back({offset, text});
    }
  }
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.offset < b.offset; });
  std::printf("the last login's session log from OK to can-send-orders:\n");
  for (const Line& line : lines) std::printf("  +%3d ms %s\n", line.offset, line.text.c_str());
}

// The median and the longest of `count` timed calls, in milliseconds.
Spread TimeCalls(int count, const std::function<void(int)>& call) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    call(i);
    times.push_back(Ms(Clock::now() - start));
  }
  return SpreadOf(std::move(times));
}

// What the UI thread's own steps cost: one expiry of the 2.5 s quote panel
// timer (the quote panel and the P&L column), and one log panel line
// (the panel at its line limit; the line is mirrored into the session log).
void PrintUiStepCosts(CQORDDlg& window) {
  const Spread timer = TimeCalls(20, [&](int) { window.OnTimer(desk::timer::kQuotePanel); });
  std::printf("quote panel timer step (%d positions rows): median %.3f ms, max %.3f ms\n",
              window.PositionsList()->GetItemCount(), timer.p50, timer.max);
  const Spread line = TimeCalls(50, [&](int i) {
    window.AddLogLine(QStringLiteral("Bench line %1").arg(i), desk::colour::kBlack);
  });
  const Spread logged = TimeCalls(50, [&](int i) {
    window.WriteSessionLog(QStringLiteral("Bench line %1").arg(i), 'D', 'D');
  });
  std::printf("log panel line: median %.3f ms, max %.3f ms (of which the session log line: median %.3f ms)\n",
              line.p50, line.max, logged.p50);
}

void PrintSpread(const char* what, const Spread& spread) {
  std::printf("%s: %zu expiries, lateness p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", what, spread.count, spread.p50,
              spread.p99, spread.max);
}

// ---------------------------------------------------------------------------

int RunLogins(CQORDDlg& window, const Options& options) {
  std::vector<double> canSend, customers;
  LoginFigures last;
  double longest = 0;
  for (int i = 0; i < options.logins; ++i) {
    LoginClock clock(window);
    const bool first = i == 0;
    const LoginFigures figures = clock.Measure([&window, first] {
      if (first) {
        window.OnInitDialog();
        window.show();
      } else {
        window.ShowLoginDialog(false);
      }
    });
    if (!figures.ok) {
      std::printf("login %d failed\n", i + 1);
      return 1;
    }
    std::printf("login %2d: OK -> can-send-orders %.2f ms, OK -> customer list shown %.2f ms\n", i + 1,
                figures.canSendMs, figures.customersMs);
    last = figures;
    longest = std::max(longest, figures.canSendMs);
    if (!first) {
      canSend.push_back(figures.canSendMs);
      customers.push_back(figures.customersMs);
    }
    if (i + 1 < options.logins) {
      window.Logout(true);
      RunFor(100ms);
    }
  }
  if (!canSend.empty()) {
    const Spread send = SpreadOf(canSend);
    const Spread shown = SpreadOf(customers);
    std::printf("logins 2..%d: can-send-orders median %.2f ms, max %.2f ms; customer list median %.2f ms, max %.2f ms\n",
                options.logins, send.p50, send.max, shown.p50, shown.max);
  }
  std::printf("target: OK -> can-send-orders under 300 ms (the stand-ins add no waits): %s (longest %.2f ms)\n",
              longest < 300.0 ? "met" : "MISSED", longest);
  if (options.traceLogin) PrintLoginTrace(last.pressedTick, last.canSendMs);
  return 0;
}

int RunStream(CQORDDlg& window, StandIns& servers, const Options& options, const std::vector<std::string>& others) {
  if (!SelectCustomer(window) || !EnterCurrentSymbol(window)) {
    std::printf("customer or symbol not shown\n");
    return 1;
  }
  const auto adviseStart = Clock::now();
  if (!AdviseOthers(window, servers, others)) {
    std::printf("the other symbols were not advised\n");
    return 1;
  }
  std::printf("advised %s and %d others (%d options) in %.1f ms\n", kCurrentSymbol, options.others,
              options.optionOthers, Ms(Clock::now() - adviseStart));
  WindowMessageCounter messages(window);
  RunFor(1000ms);  // the advise answers' notices
  PrintUiStepCosts(window);
  messages.Take();

  LagProbe probe;
  probe.Start();
  RunFor(std::chrono::seconds(options.idleSeconds));
  PrintSpread("idle lag", SpreadOf(probe.Stop()));
  PrintCounts(messages.Take());

  const sim::BurstPlan plan{options.rate, std::chrono::seconds(options.seconds)};
  probe.Start();
  const auto burstStart = Clock::now();
  if (!servers.Quotes().StartBurst(plan)) {
    std::printf("burst refused\n");
    return 1;
  }
  RunUntil([&] { return !servers.Quotes().BurstRunning(); }, static_cast<int>(plan.duration.count()) + 5000, 50);
  const double burstMs = Ms(Clock::now() - burstStart);
  const std::optional<double> marker = MarkerQuoteMs(window, servers);
  const Spread streamLag = SpreadOf(probe.Stop());
  const uint64_t sent = servers.Quotes().BurstSent();
  std::printf("burst: asked %u msg/s for %d s; sent %llu level-1 updates in %.0f ms = %.0f msg/s\n", options.rate,
              options.seconds, static_cast<unsigned long long>(sent), burstMs,
              static_cast<double>(sent) * 1000.0 / burstMs);
  PrintSpread("lag under the burst", streamLag);
  PrintCounts(messages.Take());
  if (marker) std::printf("  marker quote after the burst reached the book in %.2f ms\n", *marker);
  else std::printf("  marker quote after the burst never reached the book\n");
  std::printf("target: lag p99 under 16 ms: %s\n", streamLag.p99 < 16.0 ? "met" : "MISSED");
  return marker ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: desk_bench [--logins N] [--rate MSG_PER_S] [--seconds S] [--others N] "
                 "[--option-others N] [--idle-seconds S] [--trace-login 1]\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const BenchProfile profile;
  QApplication app(argc, argv);
  std::printf("desk_bench: %u CPUs, load average %s\n", std::thread::hardware_concurrency(), LoadAverage().c_str());

  const std::vector<std::string> others = OtherSymbols(options);
  const std::optional<std::string> text = ScenarioText(others);
  sim::Scenario scenario;
  sim::ScenarioError error;
  if (!text || !sim::ParseScenario(*text, scenario, error)) {
    std::printf("scenario %s: %s\n", QORD_DEMO_SCENARIO, text ? error.ToString().c_str() : "cannot be read");
    return 1;
  }
  StandIns servers(scenario);
  if (!servers.Ok()) {
    std::printf("the stand-in servers did not start\n");
    return 1;
  }
  backoffice::SettingsKey::Root().Write(backoffice::setting::kCfgSvrIp, servers.ConfigAddress());

  int result = 0;
  {
    CQORDDlg window(QStringLiteral(" 2.1.28"));
    result = RunLogins(window, options);
    if (result == 0) result = RunStream(window, servers, options, others);
    window.Logout(true);
  }
  std::printf("desk_bench: load average at the end %s\n", LoadAverage().c_str());
  return result;
}
