// qord-sim executor: runs the stand-in executor until SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/executor_sim.h"
#include "sim/modes.h"
#include "sim/tls_front.h"

namespace {

// The defaults named in this text are typed by hand and repeat those of ExecutorSimOptions, so a
// changed default has to be changed in both places.
constexpr const char* kHelp =
    "usage: qord-sim executor [options]\n"
    "  --port N               listen on 127.0.0.1:N (default 0: any free port)\n"
    "  --heartbeat-ms N       send a PING line every N ms (default 0: none)\n"
    "  --fill-price P         price of every execution (default 10.00)\n"
    "  --slice N              shares per execution (default 0: all at once)\n"
    "  --slice-interval-ms N  pause before each execution (default 0)\n"
    "  --executor-id ID       id sent in the logon response (default QSIMEXEC01)\n"
    "  --networks A,B,...     accepted networks (default ARCA,NYSE,ISLD,BTRD,ESSX,SIZE,CAES,NSDQ)\n"
    "  --no-market-fills      leave market orders working\n"
    "  --no-logon-reply       do not answer LOGON\n"
    "  --manual               record only; answer no order or cancel\n"
    "  --tls-cert FILE        with --tls-key: accept TLS clients only, with this PEM certificate\n"
    "  --tls-key FILE         the certificate's PEM private key\n"
    "  --quiet                do not log traffic on stderr\n"
    "  --help                 this text\n"
    "Prints \"executor port N\" on stdout once listening; stops on SIGINT or SIGTERM.\n";

// Reads the whole text as one number or gives nullopt. A leading blank, a '+' or trailing
// characters fail, so "12x" is refused rather than read as 12, and so is a value that overflows
// Number, such as "70000" for a 16-bit port.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Sets target from a non-negative decimal text; false leaves it alone.
template <typename Number>
bool SetNumber(std::string_view text, Number& target) {
  const auto value = ParseNumber<Number>(text);
  // For a signed target "-1" parses and is refused here; for the unsigned port it already fails in
  // ParseNumber, because from_chars takes no minus sign for unsigned types.
  if (!value || *value < 0) return false;
  target = *value;
  return true;
}

// Empty items are skipped: "ARCA,,NYSE," gives ARCA and NYSE, and an empty text gives an empty
// list.
std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> items;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    if (comma != 0) items.emplace_back(text.substr(0, comma));
    // The last item has no comma after it. Without this break, npos + 1 would wrap to 0, nothing
    // would be removed and the loop would not end.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return items;
}

// Fills options from argv; returns an exit code when the program is to end.
std::optional<int> ParseArguments(int argc, char** argv, sim::ExecutorSimOptions& options,
                                  sim::ProgramTls& tls, bool& quiet) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (flag == "--no-market-fills") { options.fill_market_orders = false; continue; }
    if (flag == "--no-logon-reply") { options.answer_logon = false; continue; }
    if (flag == "--manual") { options.auto_reply = false; continue; }
    if (flag == "--quiet") { quiet = true; continue; }
    // Flags that stand alone were handled above, so whatever gets here takes the next argument as
    // its value, even one that looks like a flag: "--port --quiet" fails as a bad port. For a last
    // argument the two causes are not told apart, hence the wording of the message.
    if (i + 1 >= argc) {
      std::fprintf(stderr, "qord-sim executor: %s needs a value or is unknown\n", argv[i]);
      return 2;
    }
    // From here on argv[i - 1] is the flag and argv[i] its value, which the messages below rely
    // on.
    const std::string_view value = argv[++i];
    bool ok = true;
    if (flag == "--port") {
      ok = SetNumber(value, options.port);
    } else if (flag == "--heartbeat-ms") {
      ok = SetNumber(value, options.heartbeat_ms);
    } else if (flag == "--slice") {
      ok = SetNumber(value, options.slice_shares);
    } else if (flag == "--slice-interval-ms") {
      ok = SetNumber(value, options.slice_interval_ms);
    } else if (flag == "--fill-price") {
      // ParseDecimal only checks the price; the text is kept as typed. Storing it before ok is
      // looked at does no harm, since a false ok ends the program.
      ok = sim::ParseDecimal(value).has_value();
      options.fill_price = value;
    } else if (flag == "--executor-id") {
      options.executor_id = value;
    } else if (flag == "--networks") {
      options.networks = SplitList(value);
    } else if (flag == "--tls-cert") {
      tls.cert_file = value;
      ok = !value.empty();
    } else if (flag == "--tls-key") {
      tls.key_file = value;
      ok = !value.empty();
    } else {
      std::fprintf(stderr, "qord-sim executor: unknown option %s\n", argv[i - 1]);
      return 2;
    }
    if (!ok) {
      std::fprintf(stderr, "qord-sim executor: bad value for %s: %s\n", argv[i - 1], argv[i]);
      return 2;
    }
  }
  // Checked after the loop so that the two options may come in either order.
  if (tls.cert_file.empty() != tls.key_file.empty()) {
    std::fprintf(stderr, "qord-sim executor: --tls-cert and --tls-key go together\n");
    return 2;
  }
  return std::nullopt;
}

}  // namespace

// Returns the exit code: 0 after --help or a stop signal, 1 when a port cannot be had, 2 for bad
// arguments.
int RunExecutorMode(int argc, char** argv) {
  sim::ExecutorSimOptions options;
  bool quiet = false;
  sim::ProgramTls tls;
  if (const auto exit_code = ParseArguments(argc, argv, options, tls, quiet)) return *exit_code;
  // Kept before options.port is cleared below: with TLS the executor listens on any free port, and
  // StartProgramFront gets both this port and the one the executor really took.
  const uint16_t public_port = options.port;
  if (tls.Enabled()) options.port = 0;  // the front takes the public port
  if (!quiet) {
    options.log = [](std::string_view line) {
      // The log is called from several threads at once; the lock is static so that all copies of
      // this callback share it.
      static std::mutex mutex;
      std::lock_guard lock(mutex);
      std::fprintf(stderr, "executor: %.*s\n", static_cast<int>(line.size()), line.data());
    };
  }

  // Block the stop signals before any thread starts, so that only the
  // sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // New threads inherit this mask, so it has to be set before Start. A signal that arrives during
  // startup stays pending and makes sigwait return at once.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  sim::ExecutorSim executor(options);
  if (!executor.Start()) {
    std::fprintf(stderr, "qord-sim executor: cannot listen on port %u\n",
                 static_cast<unsigned>(options.port));
    return 1;
  }
  std::unique_ptr<sim::TlsFront> front;
  const uint16_t port = sim::StartProgramFront("executor", tls, public_port, executor.Port(), options.log, front);
  if (port == 0) return 1;
  std::printf("executor port %u\n", static_cast<unsigned>(port));
  // Stdout is fully buffered when it is a pipe; without the flush a parent process waiting for the
  // port line would not see it while this thread sits in sigwait.
  std::fflush(stdout);

  int received = 0;
  sigwait(&stop_signals, &received);
  // The front was given the executor's port, so it is stopped while the executor is still running.
  if (front) front->Stop();
  executor.Stop();
  return 0;
}
