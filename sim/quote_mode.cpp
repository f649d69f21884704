// qord-sim quotes: the stand-in quote server on its own.

#include "sim/modes.h"
#include "sim/quote_control.h"
#include "sim/quote_server.h"
#include "sim/scenario_run.h"

int RunQuotesMode(int argc, char** argv) {
  sim::ProgramOptions program;
  if (const auto exit_code = sim::ParseProgramOptions(sim::ProgramMode::kQuotes, argc, argv, program)) {
    return *exit_code;
  }
  sim::QuoteServerOptions options;
  if (!sim::LoadProgramScenario(program, options.scenario)) return 1;
  sim::BlockStopSignals();
  options.port = program.tls.Enabled() ? 0 : program.port;
  if (program.update_ms) options.update_interval = std::chrono::milliseconds(*program.update_ms);
  options.seed = program.seed;
  options.event_log = sim::StderrEventLog(program.quiet);

  sim::QuoteServerSim server(std::move(options));
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "qord-sim quotes: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<sim::TlsFront> front;
  const auto event_log = sim::StderrEventLog(program.quiet);
  const uint16_t port = sim::StartProgramFront("quotes", program.tls, program.port, server.Port(), event_log, front);
  if (port == 0) return 1;
  sim::PrintPort("quotes", port);
  const int result = sim::ServeUntilStopped(
      program, [&server](std::string_view line) { return sim::RunQuoteCommand(server, line); });
  if (front) front->Stop();
  server.Stop();
  return result;
}
