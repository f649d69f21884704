#pragma once
// Running the scenario servers as the qord-sim program: the command-line
// options of the config, quotes and all modes, the control channel and
// console, and the wait for SIGINT, SIGTERM or the "shutdown" command.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "sim/scenario.h"
#include "sim/sim_socket_control.h"
#include "sim/tls_front.h"

namespace sim {

enum class ProgramMode { kConfig, kQuotes, kAll };

struct ProgramOptions {
  std::string scenario_path;
  uint16_t port = 0;  // config and quotes modes
  uint16_t config_port = 0, executor_port = 0, quotes_port = 0;  // all mode
  std::string control_path;
  bool console = false;
  bool quiet = false;
  std::optional<int> heartbeat_ms;
  std::optional<int> update_ms;
  std::optional<uint32_t> seed;
  std::string executor_address;  // config mode: "address:port"
  std::string quote_address;
  bool refuse_duplicate_logins = false;
  ProgramTls tls;  // --tls-cert and --tls-key: the servers take TLS clients only
};

// Fills `options` from argv (argv[0] is the mode name); an exit code when
// the program is to end at once (after --help or a bad option).
std::optional<int> ParseProgramOptions(ProgramMode mode, int argc, char** argv, ProgramOptions& options);

// Loads the scenario named by the options; prints the error and gives
// false when it cannot be read.
bool LoadProgramScenario(const ProgramOptions& options, Scenario& scenario);

// Blocks SIGINT and SIGTERM in this thread and every thread started after.
void BlockStopSignals();

// Serves the control socket and the console with `handler` (which also
// answers "shutdown") until a stop signal or "shutdown"; 0, or 1 when the
// control socket cannot be opened.
int ServeUntilStopped(const ProgramOptions& options, const CommandHandler& handler);

// An event log printing to stderr, or none when quiet.
std::function<void(std::string_view)> StderrEventLog(bool quiet);

void PrintPort(std::string_view name, uint16_t port);

}  // namespace sim
