#include "sim/scenario_run.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <mutex>

namespace sim {

namespace {

const char* ModeName(ProgramMode mode) {
  switch (mode) {
    case ProgramMode::kConfig: return "config";
    case ProgramMode::kQuotes: return "quotes";
    case ProgramMode::kAll: return "all";
  }
  return "";
}

void PrintHelp(ProgramMode mode) {
  std::printf("usage: qord-sim %s --scenario FILE [options]\n", ModeName(mode));
  if (mode == ProgramMode::kAll) {
    std::puts("  --config-port N --executor-port N --quotes-port N\n"
              "                         ports on 127.0.0.1 (default 0: any free port)");
  } else {
    std::puts("  --port N               listen on 127.0.0.1:N (default 0: any free port)");
  }
  if (mode != ProgramMode::kQuotes) {
    std::puts("  --heartbeat-ms N       heartbeat request period (default: the scenario's)\n"
              "  --refuse-duplicate-logins  answer \"D|M|\" to a second login of a logged-in user");
  }
  if (mode == ProgramMode::kConfig) {
    std::puts("  --executor ADDR:PORT   executor sent as DSK_Executor (default: the scenario's)\n"
              "  --quotes ADDR:PORT     quote server sent as DSK_QuoteServer (default: the scenario's)");
  }
  if (mode != ProgramMode::kConfig) {
    std::puts("  --update-ms N          quote stream period (default: the scenario's)\n"
              "  --seed N               random walk seed (default: the scenario's)");
  }
  std::puts("  --tls-cert FILE --tls-key FILE\n"
            "                         accept TLS clients only, with this PEM certificate and key");
  std::puts("  --control PATH         answer commands on a Unix socket at PATH (owner only)\n"
            "  --console              also read commands from standard input\n"
            "  --quiet                no event lines on stderr\n"
            "  --help                 this text\n"
            "Prints the ports on stdout once listening; stops on SIGINT, SIGTERM or the\n"
            "command \"shutdown\". See sim/SCENARIO.md for the scenario format and commands.");
}

// Accepts the text only when from_chars consumes all of it: "80x" stops at the x and fails, and
// 70000 does not fit a uint16_t and gives an error code. The sign test matters for the signed
// fields, where "-5" parses without error.
template <typename Number>
bool ReadNumber(std::string_view text, Number& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

bool ReadAddress(std::string_view text, std::string& address) {
  const size_t colon = text.rfind(':');
  uint16_t port = 0;
  if (colon == std::string_view::npos || colon == 0 || !ReadNumber(text.substr(colon + 1), port)) return false;
  for (const char c : text.substr(0, colon)) {
    if (c != '.' && (c < '0' || c > '9')) return false;  // dotted IPv4 only
  }
  address = std::string(text);
  return true;
}

// Applies one option with a value; false when it is unknown here or bad.
bool ApplyValueOption(ProgramMode mode, std::string_view flag, std::string_view value,
                      ProgramOptions& options) {
  const bool all = mode == ProgramMode::kAll;
  if (flag == "--scenario") {
    options.scenario_path = std::string(value);
    return !value.empty();
  }
  if (flag == "--control") {
    options.control_path = std::string(value);
    return !value.empty();
  }
  if (flag == "--tls-cert") {
    options.tls.cert_file = std::string(value);
    return !value.empty();
  }
  if (flag == "--tls-key") {
    options.tls.key_file = std::string(value);
    return !value.empty();
  }
  if (flag == "--port" && !all) return ReadNumber(value, options.port);
  if (flag == "--config-port" && all) return ReadNumber(value, options.config_port);
  if (flag == "--executor-port" && all) return ReadNumber(value, options.executor_port);
  if (flag == "--quotes-port" && all) return ReadNumber(value, options.quotes_port);
  if (flag == "--heartbeat-ms" && mode != ProgramMode::kQuotes) {
    return ReadNumber(value, options.heartbeat_ms.emplace());
  }
  if (flag == "--update-ms" && mode != ProgramMode::kConfig) return ReadNumber(value, options.update_ms.emplace());
  if (flag == "--seed" && mode != ProgramMode::kConfig) return ReadNumber(value, options.seed.emplace());
  if (flag == "--executor" && mode == ProgramMode::kConfig) return ReadAddress(value, options.executor_address);
  if (flag == "--quotes" && mode == ProgramMode::kConfig) return ReadAddress(value, options.quote_address);
  return false;
}

}  // namespace

std::optional<int> ParseProgramOptions(ProgramMode mode, int argc, char** argv, ProgramOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--help") {
      PrintHelp(mode);
      return 0;
    }
    if (flag == "--console") {
      options.console = true;
      continue;
    }
    if (flag == "--quiet") {
      options.quiet = true;
      continue;
    }
    if (flag == "--refuse-duplicate-logins" && mode != ProgramMode::kQuotes) {
      options.refuse_duplicate_logins = true;
      continue;
    }
    if (i + 1 >= argc || !ApplyValueOption(mode, flag, argv[i + 1], options)) {
      std::fprintf(stderr, "qord-sim %s: unknown option, missing or bad value: %s\n", ModeName(mode), argv[i]);
      return 2;
    }
    ++i;
  }
  if (options.scenario_path.empty()) {
    std::fprintf(stderr, "qord-sim %s: --scenario FILE is required\n", ModeName(mode));
    return 2;
  }
  if (options.tls.cert_file.empty() != options.tls.key_file.empty()) {
    std::fprintf(stderr, "qord-sim %s: --tls-cert and --tls-key go together\n", ModeName(mode));
    return 2;
  }
  return std::nullopt;
}

bool LoadProgramScenario(const ProgramOptions& options, Scenario& scenario) {
  ScenarioError error;
  if (LoadScenarioFile(options.scenario_path, scenario, error)) return true;
  std::fprintf(stderr, "qord-sim: %s: %s\n", options.scenario_path.c_str(), error.ToString().c_str());
  return false;
}

// A new thread inherits the signal mask of the thread that starts it, so call this before starting
// any other. In a thread that left them unblocked, SIGINT or SIGTERM would by default end the
// process without the cleanup in ServeUntilStopped.
void BlockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

int ServeUntilStopped(const ProgramOptions& options, const CommandHandler& handler) {
  // Holds handler by reference, which works because both channels that copy this wrapper are
  // stopped and destroyed before the function returns.
  const CommandHandler with_shutdown = [&handler](std::string_view line) -> std::string {
    const auto words = CommandWords(line);
    if (words.size() == 1 && words[0] == "shutdown") {
      // Delivered to the sigwait below like an outside SIGTERM.
      ::kill(::getpid(), SIGTERM);
      return Ok();
    }
    return handler(line);
  };
  ControlChannel control(with_shutdown);
  if (!options.control_path.empty()) {
    std::string error;
    if (!control.Listen(options.control_path, &error)) {
      std::fprintf(stderr, "qord-sim: %s\n", error.c_str());
      return 1;
    }
    std::printf("control %s\n", options.control_path.c_str());
    std::fflush(stdout);
  }
  ConsoleReader console(with_shutdown);
  if (options.console) console.Start();

  // The set has to match the one in BlockStopSignals. A blocked signal stays pending, so one that
  // arrives during the setup above is still picked up by sigwait.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  int received = 0;
  sigwait(&signals, &received);
  // Both calls join their threads, so no command from these channels is still running in the
  // caller's handler once this returns 0.
  console.Stop();
  control.Stop();
  return 0;
}

std::function<void(std::string_view)> StderrEventLog(bool quiet) {
  // Gives an empty function, which throws std::bad_function_call when called, so users of the log
  // have to test it first.
  if (quiet) return {};
  return [](std::string_view line) {
    // Static, so all copies of the function share one lock and lines from different threads stay
    // whole.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  };
}

void PrintPort(std::string_view name, uint16_t port) {
  std::printf("%.*s port %u\n", static_cast<int>(name.size()), name.data(), static_cast<unsigned>(port));
  std::fflush(stdout);
}

}  // namespace sim
