// The back office's figures, printed: the replay of a day's trade log at
// login (the file read and parsed, and the same replay filling the
// execution blotter), and forwarding executions to a stand-in customer
// executor, each on a connection of its own.
//
//   backoffice_bench [lines] [executions] [runs]   (100000 10000 3)
//
// The day's shape: buys, sells, short sales and exempt short sales, equity
// and option symbols, orders filled in one to four executions, a broker
// assist fee on one order in twenty.
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "backoffice/customer_forwarding.h"
#include "backoffice/trade_log.h"
#include "controls/list_ctrl_ex.h"
#include "dialogs/execution_blotter_dlg.h"
#include "dialogs/execution_blotter_replay.h"
#include "engine/order.h"
#include "engine/order_event.h"
#include "sim/customer_executor_sim.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Indexed by order number modulo 4, and the symbols below modulo 8, so a given symbol comes with
// the same side each time.
constexpr char kSides[] = {'B', 'S', 's', 'E'};
const char* const kSymbols[] = {"AAPL", "MSFT", "IBM", "GE", "!AAPL 240621C00150000", "KO", "XOM", "!MSFT 240621P00400000"};

// Builds exactly the requested number of lines, or none for zero or less. Orders take one, two,
// three and four executions in turn, so twenty orders give 50 trade lines and one fee line, 51 in
// all.
std::string DayOfTrades(int lines) {
  std::string text;
  backoffice::TradeRecord trade;
  trade.customer = "C1001";
  trade.network = "ARCA";
  trade.contra = "ARCA";
  trade.accountType = 2;
  trade.solicited = 'Y';
  int order = 0;
  for (int written = 0; written < lines; ++order) {
    char seq[16];
    std::snprintf(seq, sizeof seq, "QA%08d", order);
    trade.execSeq = seq;
    trade.side = kSides[order % 4];
    trade.symbol = kSymbols[order % 8];
    trade.price = order % 3 == 0 ? "MKT" : "41.25";
    // The second condition can cut an order short so that the total is not exceeded. Lines are
    // counted here and orders in the outer loop.
    for (int fill = 0; fill <= order % 4 && written < lines; ++fill, ++written) {
      char time[16];
      std::snprintf(time, sizeof time, "%02d:%02d:%02d", 9 + written / 20000 % 7, written / 300 % 60, written % 60);
      trade.time = time;
      trade.quantity = 100 * (1 + fill);
      text += backoffice::TradeLine(trade);
    }
    // The fee follows its order's executions and carries the same sequence text; it takes one line
    // of the total, hence the second check.
    if (order % 20 == 0 && written < lines) {
      text += backoffice::FeeLine(seq, "25");
      ++written;
    }
  }
  return text;
}

// Does nothing but count, so the first timing is of opening, reading and parsing rather than of
// the reader's work.
struct CountingReader : backoffice::TradeLogReader {
  void OnTrade(const backoffice::TradeRecord&) override { ++trades; }
  void OnFee(std::string_view, std::string_view) override { ++fees; }
  void OnDamagedLine(int) override {}
  int trades = 0;
  int fees = 0;
};

// Writes the day's file once, then times two replays of it in each run.
void ReplayFigures(const std::string& root, int lines, int runs) {
  const std::string text = DayOfTrades(lines);
  platform::LocalTime day;
  day.year = 2024;
  day.month = 3;
  day.day = 7;
  // Built with the same functions that Open uses, so the log opens this prepared file instead of
  // creating an empty one.
  const std::string path = backoffice::TradeLogPath(root, "BENCH", backoffice::TradeLogDateText(day));
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    // Written in one piece, without TradeLogFile, so preparing the file does not take a lock and a
    // write for each line.
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  std::printf("trade log: %d lines, %.1f MB\n", lines, static_cast<double>(text.size()) / 1e6);
  for (int run = 1; run <= runs; ++run) {
    backoffice::TradeLogFile log;
    auto start = Clock::now();
    // Inside the timed span, so folder creation and the last-byte check count towards the first
    // figure.
    if (log.Open(root, "BENCH", day) != backoffice::TradeLogFile::OpenResult::kOpened) return;
    CountingReader counted;
    log.Replay(counted);
    const double readMs = MsSince(start);

    // A new blotter for each run, built before the clock restarts, keeps rows from piling up and
    // leaves its construction out of the figure.
    CExecutionBlotterDlg blotter;
    ExecutionBlotterReplay filling(&blotter, {});
    start = Clock::now();
    // Replay starts at the beginning of the file again, so this figure holds a second read and
    // parse as well as the filling.
    log.Replay(filling);
    const double blotterMs = MsSince(start);
    std::printf("  run %d: open+read+parse %.1f ms (%d trades, %d fees); the login's replay into the blotter %.1f ms (%d rows)\n",
                run, readMs, counted.trades, counted.fees, blotterMs, blotter.List()->GetItemCount());
  }
}

// Prepares the messages once, outside the timing, and sends the same set in each run.
void ForwardingFigures(int executions, int runs) {
  std::vector<std::string> messages;
  messages.reserve(static_cast<std::size_t>(executions));
  for (int i = 0; i < executions; ++i) {
    CKXAutoTradingOrder order;
    char id[16];
    std::snprintf(id, sizeof id, "QA%08d", i);
    order.SetExecutorOrderId(id);
    order.SetOnBehalfOf("C1001");
    order.SetSymbol(kSymbols[i % 8]);
    order.SetSide(kSides[i % 4]);
    order.SetOpenClose(i % 2 == 0 ? 'O' : 'C');
    order.SetNetwork("ARCA");
    order.SetContra("ARCA");
    order.SetTimeInForce(99999);
    OrderEventInfo event = MakeEmptyEvent();
    event.eventCode = 'E';
    event.quantity = static_cast<std::uint32_t>(100 * (1 + i % 4));
    SetEventPrice(event, "41.25   ");
    messages.push_back(backoffice::ForwardingMessage(order, event));
  }
  for (int run = 1; run <= runs; ++run) {
    // New for each run, so its line count starts afresh and can be compared with the number
    // queued. It is declared before the forwarder, whose route refers to it, and so outlives it.
    sim::CustomerExecutorSim executor;
    if (!executor.Start()) return;
    backoffice::ForwardingOptions options;
    // The one-second wait before each close is left out here: with it the
    // line rate is one a second whatever the desk does.
    options.lingerAfterSend = std::chrono::milliseconds(0);
    options.route = [&executor](const std::string&) { return std::pair<std::string, std::uint16_t>{"127.0.0.1", executor.Port()}; };
    backoffice::CustomerExecutorForwarder forwarder(options, {});
    forwarder.Start();
    const auto start = Clock::now();
    for (const std::string& message : messages) forwarder.Queue("10.1.0.2", message);
    // Waits for lines received, not merely queued. The two-minute limit keeps a stalled run from
    // hanging; such a run prints fewer lines than were asked for.
    while (executor.LineCount() < messages.size() && MsSince(start) < 120000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Taken before Stop, so shutting the forwarder down is not measured.
    const double ms = MsSince(start);
    forwarder.Stop();
    std::printf("  run %d: %zu lines on %llu connections in %.1f ms: %.1f us a line (the 1 s wait before each close not counted)\n",
                run, executor.LineCount(), static_cast<unsigned long long>(executor.Connections()), ms,
                ms * 1000.0 / static_cast<double>(messages.size()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before QApplication is constructed, as Qt picks its platform plugin there;
  // offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int executions = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  // A writable array, because mkdtemp replaces the X characters in place; root then points into
  // it.
  char pattern[] = "/tmp/qord-backoffice-bench-XXXXXX";
  const char* root = mkdtemp(pattern);
  if (root == nullptr) return 1;
  ReplayFigures(root, lines, runs);
  std::printf("forwarding: %d executions, one connection each\n", executions);
  ForwardingFigures(executions, runs);
  std::filesystem::remove_all(root);
  return 0;
}
