// qord-sim config: the stand-in configuration server on its own.

#include "sim/config_control.h"
#include "sim/config_server.h"
#include "sim/modes.h"
#include "sim/scenario_run.h"

int RunConfigMode(int argc, char** argv) {
  sim::ProgramOptions program;
  if (const auto exit_code = sim::ParseProgramOptions(sim::ProgramMode::kConfig, argc, argv, program)) {
    return *exit_code;
  }
  sim::ConfigServerOptions options;
  if (!sim::LoadProgramScenario(program, options.scenario)) return 1;
  sim::BlockStopSignals();
  // With TLS the front gets program.port, so the server itself takes any free port.
  options.port = program.tls.Enabled() ? 0 : program.port;
  options.executor_address = program.executor_address;
  options.quote_address = program.quote_address;
  if (program.heartbeat_ms) options.heartbeat_interval = std::chrono::milliseconds(*program.heartbeat_ms);
  options.refuse_duplicate_logins = program.refuse_duplicate_logins;
  options.event_log = sim::StderrEventLog(program.quiet);

  // The options are moved away here; what is needed later is read from program or asked of the
  // server, and the front gets an event log of its own.
  sim::ConfigServerSim server(std::move(options));
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "qord-sim config: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<sim::TlsFront> front;
  const auto event_log = sim::StderrEventLog(program.quiet);
  const uint16_t port = sim::StartProgramFront("config", program.tls, program.port, server.Port(), event_log, front);
  // 0 means the front could not be started, after the function has said nothing on the port line
  // yet.
  if (port == 0) return 1;
  sim::PrintPort("config", port);
  const int result = sim::ServeUntilStopped(
      program, [&server](std::string_view line) { return sim::RunConfigCommand(server, line); });
  // The front goes first, while the server behind it still runs; it is null when none was started.
  if (front) front->Stop();
  server.Stop();
  return result;
}
