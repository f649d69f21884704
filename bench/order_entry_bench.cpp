// Order entry and the closeout through the desk window against the
// stand-in servers, in-process on loopback, under the offscreen platform.
// It prints:
//  - send: the time from pressing "Send Order" (the confirmation card
//    answered at once, without being shown) until the order's packet is
//    read on the stand-in executor's socket, p50 / p99 / max, beside the
//    engine's own path (SendOrder of an order built in code, on the same
//    session and link), the two taken in turn; buys and short sales in
//    turn, every order filled by the executor at once, and the window
//    handling the fills between sends;
//  - closeout: a customer with N positions (longs and shorts, listed and
//    NASD symbols): the time from "Yes" in the closeout dialog until the
//    last closing order's packet is read, and the UI thread's lateness
//    meanwhile (a 5 ms precise timer), p50 / p99 / max.
//
// Options: --orders N (400 of each path), --positions N (200),
// --closeouts N (3 runs).
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "backoffice/settings_table.h"
#include "controls/list_ctrl_ex.h"
#include "desk/desk_ids.h"
#include "desk/qord_dlg.h"
#include "dialogs/closeout_confirm_dlg.h"
#include "dialogs/login_dlg.h"
#include "dialogs/order_confirm_dlg.h"
#include "engine/order_manager_impl.h"
#include "ui/combo_search.h"
#include "ui/message_box.h"

#include "desk_bench_support.h"

namespace {

using namespace desk_bench;

constexpr const char* kSymbol = "AAPL";

struct Options {
  int orders = 400;
  int positions = 200;
  int closeouts = 3;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const long value = std::strtol(argv[i + 1], nullptr, 10);
    if (value <= 0) return false;
    if (name == "--orders") options.orders = static_cast<int>(value);
    else if (name == "--positions") options.positions = static_cast<int>(value);
    else if (name == "--closeouts") options.closeouts = static_cast<int>(value);
    else return false;
  }
  return argc % 2 == 1;
}

// Broker DEMO with a trading customer and one customer per closeout run,
// each holding `positions` positions of today: longs and shorts in turn,
// every third symbol listed on NYSE.
std::string ScenarioText(const Options& options) {
  std::string customers;
  for (int run = 0; run < options.closeouts; ++run) customers += " C3" + std::to_string(100 + run);
  std::string text = R"(
[server]
heartbeat_ms = 0
update_ms = 0

[settings]
QORD_MARKETS = ARCA|ISLD|NYSE|SIZE
QORD_OTCBB_MARKETS = KXRX|CITI
DSK_ExemptShortSale = 1
DSK_BuyingPowerOverride = 0
DSK_MaxSharesPerOrder = 100000

[user DEMO]
password = demo1234
customers = C1001)" + customers + R"(

[customer C1001]
buying_power = 1000000000
account_type = MARGIN

[symbol AAPL]
description = APPLE INC
last = 150.25
)";
  for (int run = 0; run < options.closeouts; ++run) {
    text += "\n[customer C3" + std::to_string(100 + run) + "]\nbuying_power = 1000000000\naccount_type = MARGIN\n";
    for (int i = 0; i < options.positions; ++i) {
      const int shares = (i % 2 == 0 ? 1 : -1) * (100 * (1 + i % 5));
      text += "today = S" + std::to_string(1000 + i) + " " + std::to_string(shares) + " 20.00\n";
    }
  }
  for (int i = 0; i < options.positions; ++i) {
    text += "\n[symbol S" + std::to_string(1000 + i) + "]\nlast = 20.00\n";
    if (i % 3 == 0) text += "listing = N\n";
  }
  return text;
}

// When the stand-in executor read each order packet.
class PacketClock {
 public:
  void OnLine(std::string_view line) {
    if (line.substr(0, 11) != "recv ORDER ") return;
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    times_.push_back(now);
  }
  std::size_t Count() const {
    std::lock_guard lock(mutex_);
    return times_.size();
  }
  Clock::time_point At(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return times_.at(index);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Clock::time_point> times_;
};

// The desk's modal dialogs, answered at once: the login with DEMO, the
// card and the closeout dialog with yes (noting when).
class Answers {
 public:
  Answers()
      : runner_([this](QDialog& dialog) {
          if (auto* login = qobject_cast<CLoginDlg*>(&dialog)) {
            login->findChild<QLineEdit*>(QStringLiteral("loginIdEdit"))->setText(QStringLiteral("DEMO"));
            login->findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(QStringLiteral("demo1234"));
            login->accept();  // takes the texts in
            return platform::ui::kIdOk;
          }
          if (qobject_cast<CloseoutConfirmDlg*>(&dialog) != nullptr) {
            yesAt = Clock::now();
            if (onYes) onYes();
          }
          return platform::ui::kIdOk;
        }),
        boxes_([](const platform::ui::MessageBoxRequest&) { return platform::ui::kIdYes; }) {}

  Clock::time_point yesAt;
  std::function<void()> onYes;

 private:
  platform::ui::ScopedModalResponder runner_;
  platform::ui::ScopedMessageBoxResponder boxes_;
};

template <class Widget>
Widget* Control(CQORDDlg& window, int id) {
  return window.findChild<Widget*>(desk::ControlName(id));
}

bool ChooseCustomer(CQORDDlg& window, const QString& customer, int positions) {
  QComboBox& combo = *window.CustomerCombo();
  const int index = platform::ui::FindExactNoCase(combo, customer);
  if (index < 0) return false;
  combo.setCurrentIndex(index);
  window.OnCustomerSelChange();
  return RunUntil([&] { return combo.isEnabled() && window.PositionsList()->GetItemCount() == positions; });
}

bool EnterSymbol(CQORDDlg& window) {
  QLineEdit& edit = *window.SymbolEdit();
  edit.setFocus(Qt::OtherFocusReason);
  edit.setText(QString::fromLatin1(kSymbol));
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QApplication::sendEvent(&edit, &press);
  CKXExecutorOrderManagerImpl& impl = *window.Manager()->Impl();
  return RunUntil([&] { return impl.GetListingCode(kSymbol) != 0 && !impl.GetAskText(kSymbol).empty(); });
}

void SetForm(CQORDDlg& window, bool buy) {
  auto* type = Control<QComboBox>(window, desk::idc::kOrderType);
  type->setCurrentIndex(type->findText(QStringLiteral("Limit")));
  window.OnOrderTypeChanged();
  Control<QLineEdit>(window, desk::idc::kPrice)->setText(buy ? QStringLiteral("150.00") : QStringLiteral("151.00"));
  auto* side = Control<QComboBox>(window, desk::idc::kSide);
  side->setCurrentIndex(side->findText(buy ? QStringLiteral("Buy") : QStringLiteral("Short Sell")));
  Control<QComboBox>(window, desk::idc::kQuantity)->setEditText(QStringLiteral("100"));
}

// The same order built in code and sent through the manager.
bool EngineSend(CKXExecutorOrderManager& manager, bool buy) {
  CKXAutoTradingOrder* order = manager.CreateOrderObject(nullptr);
  if (order == nullptr) return false;
  order->SetSymbol(kSymbol);
  order->SetSide(buy ? 'B' : 's');
  order->SetPrice(buy ? "150.00" : "151.00");
  order->SetQuantity(100);
  order->SetOrderType("LO");
  order->SetNetwork("ARCA");
  order->SetContra("ARCA");
  order->SetOnBehalfOf("C1001");
  order->SetTimeInForce(99999);
  order->SetAccountType(2);
  manager.ActivateOrder(order);
  return manager.Impl()->SendOrder(order, 1) != 0;
}

void PrintSpread(const char* what, const Spread& spread) {
  std::printf("  %-34s n=%zu p50=%.3f ms p99=%.3f ms max=%.3f ms\n", what, spread.count, spread.p50, spread.p99,
              spread.max);
}

int RunSends(CQORDDlg& window, const PacketClock& packets, const Options& options) {
  if (!ChooseCustomer(window, QStringLiteral("C1001"), 0) || !EnterSymbol(window)) {
    std::printf("send: the customer or the symbol did not come\n");
    return 1;
  }
  auto* sendButton = Control<QPushButton>(window, desk::idc::kSendOrder);
  std::vector<double> desk, engine;
  for (int i = 0; i < 2 * options.orders; ++i) {
    const bool buy = (i / 2) % 2 == 0;
    const bool fromDesk = i % 2 == 0;
    const std::size_t before = packets.Count();
    if (fromDesk) SetForm(window, buy);
    const auto pressed = Clock::now();
    const bool sent = fromDesk ? (sendButton->click(), true) : EngineSend(*window.Manager(), buy);
    if (!sent || !RunUntil([&] { return packets.Count() > before; }, kWaitMs, 0)) {
      std::printf("send %d: no packet came\n", i);
      return 1;
    }
    (fromDesk ? desk : engine).push_back(Ms(packets.At(before) - pressed));
    // The fill and the window's handling of it come before the next send.
    RunFor(2ms);
  }
  std::printf("send (card answered at once; buys and short sales in turn, each filled at once):\n");
  PrintSpread("Send Order -> packet on the socket", SpreadOf(desk));
  PrintSpread("engine SendOrder -> packet", SpreadOf(engine));
  return 0;
}

int RunCloseouts(CQORDDlg& window, Answers& answers, const PacketClock& packets, const Options& options) {
  for (int run = 0; run < options.closeouts; ++run) {
    const QString customer = QStringLiteral("C3%1").arg(100 + run);
    if (!ChooseCustomer(window, customer, options.positions)) {
      std::printf("closeout %d: the positions did not come\n", run);
      return 1;
    }
    // Every position's listing code is in before the form is filled from it.
    CKXExecutorOrderManagerImpl& impl = *window.Manager()->Impl();
    if (!RunUntil([&] {
          for (int i = 0; i < options.positions; ++i) {
            if (impl.GetListingCode(("S" + std::to_string(1000 + i)).c_str()) == 0) return false;
          }
          return true;
        })) {
      std::printf("closeout %d: the quotes did not come\n", run);
      return 1;
    }
    const std::size_t before = packets.Count();
    LagProbe probe;
    answers.onYes = [&probe] { probe.Start(); };
    window.OnCloseoutPositions();
    const std::size_t wanted = before + static_cast<std::size_t>(options.positions);
    if (!RunUntil([&] { return packets.Count() >= wanted && !window.CloseoutRunning(); }, 60000)) {
      std::printf("closeout %d: %zu of %d orders came\n", run, packets.Count() - before, options.positions);
      return 1;
    }
    const std::vector<double> lag = probe.Stop();
    answers.onYes = nullptr;
    std::printf("closeout %d of %d positions: Yes -> last packet %.1f ms\n", run + 1, options.positions,
                Ms(packets.At(wanted - 1) - answers.yesAt));
    PrintSpread("UI thread lateness meanwhile", SpreadOf(lag));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: order_entry_bench [--orders N] [--positions N] [--closeouts N]\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const BenchProfile profile;
  QApplication app(argc, argv);
  std::printf("order_entry_bench: %u CPUs, load average %s\n", std::thread::hardware_concurrency(),
              LoadAverage().c_str());

  sim::Scenario scenario;
  sim::ScenarioError error;
  if (!sim::ParseScenario(ScenarioText(options), scenario, error)) {
    std::printf("scenario: %s\n", error.ToString().c_str());
    return 1;
  }
  PacketClock packets;
  sim::ExecutorSimOptions executor;
  executor.fill_price = "150.50";
  executor.log = [&packets](std::string_view line) { packets.OnLine(line); };
  StandIns servers(scenario, std::move(executor));
  if (!servers.Ok()) {
    std::printf("the stand-in servers did not start\n");
    return 1;
  }
  backoffice::SettingsKey::Root().Write(backoffice::setting::kCfgSvrIp, servers.ConfigAddress());

  int result = 0;
  {
    Answers answers;
    CQORDDlg window(QStringLiteral(" 2.1.28"));
    window.OnInitDialog();
    window.show();
    if (!RunUntil([&] { return window.ClientsState() == desk::kClientsLoaded && window.Manager() != nullptr &&
                               window.Manager()->Impl()->CanSendOrders(); })) {
      std::printf("the login did not complete\n");
      return 1;
    }
    result = RunSends(window, packets, options);
    if (result == 0) result = RunCloseouts(window, answers, packets, options);
    window.Logout(true);
  }
  std::printf("order_entry_bench: load average at the end %s\n", LoadAverage().c_str());
  return result;
}
