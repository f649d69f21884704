// qord-sim all: the executor, configuration server and quote server
// together on 127.0.0.1, serving one scenario. The configuration server
// names the other two (DSK_Executor, DSK_QuoteServer) with the ports they
// got, and the quote server checks logins against the configuration
// server's current passwords.

#include <algorithm>
#include <cstdio>

#include "sim/config_control.h"
#include "sim/config_server.h"
#include "sim/executor_sim.h"
#include "sim/modes.h"
#include "sim/quote_control.h"
#include "sim/quote_server.h"
#include "sim/scenario_run.h"

namespace {

std::string LoopbackAddress(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// The executor accepts its usual networks and every destination the
// scenario offers the desk.
std::vector<std::string> ExecutorNetworks(const sim::Scenario& scenario, std::vector<std::string> networks) {
  // "A|B||A" adds A and B once each: the empty piece is skipped and the second A is already in the
  // list. Networks passed in keep their place at the front.
  for (const auto& [key, value] : scenario.settings) {
    if (key != "QORD_MARKETS" && key != "QORD_OTCBB_MARKETS") continue;
    for (std::string_view rest = value; !rest.empty();) {
      const size_t bar = rest.find('|');
      const std::string destination(rest.substr(0, bar));
      if (!destination.empty() && std::find(networks.begin(), networks.end(), destination) == networks.end()) {
        networks.push_back(destination);
      }
      // npos + 1 wraps to 0, so without this break the last piece would never be cut off and the
      // loop would not end.
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 1);
    }
  }
  return networks;
}

// What the executor fills a market order at: the quote server's ask for a
// buy, its bid for a sell; nullopt while the symbol has no such price.
std::optional<std::string> QuotedPrice(const sim::QuoteServerSim& quotes, std::string_view symbol, bool buy) {
  const auto quote = quotes.CurrentQuote(symbol);
  if (!quote) return std::nullopt;
  const int64_t cents = buy ? quote->second : quote->first;
  // A zero or negative side counts as no price, and ExecBook::MarketPrice then falls back to the
  // configured fill price.
  if (cents <= 0) return std::nullopt;
  return sim::FormatCents(cents);
}

// "config ...", "quotes ..." and "executor drop" go to their server.
std::string RunAllCommand(sim::ConfigServerSim& config, sim::QuoteServerSim& quotes,
                          sim::ExecutorSim& executor, std::string_view line) {
  const auto words = sim::CommandWords(line);
  // A blank line gives an empty target, which matches no branch and ends in the error answer.
  const std::string_view target = words.empty() ? std::string_view() : words[0];
  const std::string_view rest = sim::TextAfterWords(line, 1);
  if (target == "config") return sim::RunConfigCommand(config, rest);
  if (target == "quotes") return sim::RunQuoteCommand(quotes, rest);
  // Exactly two words are required; "executor" alone or with further words gets the error answer.
  if (target == "executor" && words.size() == 2 && words[1] == "drop") {
    executor.DropClient();
    return sim::Ok();
  }
  if (target == "help") {
    return std::string("config COMMAND | quotes COMMAND | executor drop | shutdown\n"
                       "(config help and quotes help list the commands)\n") + sim::Ok();
  }
  return sim::Error("commands start with config, quotes or executor (try help)");
}

}  // namespace

int RunAllMode(int argc, char** argv) {
  sim::ProgramOptions program;
  // A value here means the program ends now with that exit code; only nullopt lets it go on.
  if (const auto exit_code = sim::ParseProgramOptions(sim::ProgramMode::kAll, argc, argv, program)) {
    return *exit_code;
  }
  sim::Scenario scenario;
  if (!sim::LoadProgramScenario(program, scenario)) return 1;
  // New threads inherit the signal mask of the thread that creates them, so this comes before any
  // server is started.
  sim::BlockStopSignals();
  const auto event_log = sim::StderrEventLog(program.quiet);

  sim::ConfigServerOptions config_options;
  const bool tls = program.tls.Enabled();
  // With TLS the configured port is left for the front, and the server behind it takes any free
  // one. The other two servers do the same.
  config_options.port = tls ? 0 : program.config_port;
  config_options.scenario = scenario;
  if (program.heartbeat_ms) config_options.heartbeat_interval = std::chrono::milliseconds(*program.heartbeat_ms);
  config_options.refuse_duplicate_logins = program.refuse_duplicate_logins;
  config_options.event_log = event_log;
  sim::ConfigServerSim config(std::move(config_options));

  sim::QuoteServerOptions quote_options;
  quote_options.port = tls ? 0 : program.quotes_port;
  quote_options.scenario = scenario;  // the executor reads its destinations below
  if (program.update_ms) quote_options.update_interval = std::chrono::milliseconds(*program.update_ms);
  quote_options.seed = program.seed;
  // Holds a reference to config, which is declared before quotes and so destroyed after it. The
  // executor's use of quotes below relies on the same order.
  quote_options.check_login = [&config](std::string_view login, std::string_view password) {
    return config.CheckQuotePassword(login, password);
  };
  quote_options.event_log = event_log;
  sim::QuoteServerSim quotes(std::move(quote_options));

  sim::ExecutorSimOptions executor_options;
  executor_options.port = tls ? 0 : program.executor_port;
  executor_options.networks = ExecutorNetworks(scenario, executor_options.networks);
  // An empty log is not wrapped: the lambda would count as a set callback and fail when called.
  if (event_log) {
    executor_options.log = [event_log](std::string_view text) { event_log("executor: " + std::string(text)); };
  }
  executor_options.market_price = [&quotes](std::string_view symbol, bool buy) {
    return QuotedPrice(quotes, symbol, buy);
  };
  sim::ExecutorSim executor(executor_options);

  std::string error;
  // The executor and quote server start first because their ports must be known before the
  // configuration server can name them.
  if (!executor.Start()) {
    std::fprintf(stderr, "qord-sim all: the executor cannot listen on port %u\n",
                 static_cast<unsigned>(program.executor_port));
    return 1;
  }
  if (!quotes.Start(&error)) {
    std::fprintf(stderr, "qord-sim all: quotes: %s\n", error.c_str());
    return 1;
  }
  // With TLS each server sits behind a front of its own, and the
  // configuration server names the fronts.
  std::unique_ptr<sim::TlsFront> executor_front;
  // Declared after the servers, so an early return destroys the fronts before the servers behind
  // them.
  std::unique_ptr<sim::TlsFront> quotes_front;
  std::unique_ptr<sim::TlsFront> config_front;
  const uint16_t executor_port =
      sim::StartProgramFront("all", program.tls, program.executor_port, executor.Port(), event_log, executor_front);
  // A failed executor front yields 0 here as well, so the single check below covers both fronts.
  const uint16_t quotes_port =
      executor_port == 0
          ? 0
          : sim::StartProgramFront("all", program.tls, program.quotes_port, quotes.Port(), event_log, quotes_front);
  if (quotes_port == 0) return 1;
  // Set before Start, so that even the first desk to log in downloads the final addresses.
  config.SetAddresses(LoopbackAddress(executor_port), LoopbackAddress(quotes_port));
  if (!config.Start(&error)) {
    std::fprintf(stderr, "qord-sim all: config: %s\n", error.c_str());
    return 1;
  }
  const uint16_t config_port =
      sim::StartProgramFront("all", program.tls, program.config_port, config.Port(), event_log, config_front);
  if (config_port == 0) return 1;
  // Ports are printed once every server and front is up, so whoever reads them can connect at
  // once.
  sim::PrintPort("config", config_port);
  sim::PrintPort("executor", executor_port);
  sim::PrintPort("quotes", quotes_port);

  const int result = sim::ServeUntilStopped(program, [&](std::string_view line) {
    return RunAllCommand(config, quotes, executor, line);
  });
  // Fronts stop before the servers they pass traffic to. The list holds pointers because a
  // unique_ptr cannot be copied into it, and without TLS the fronts may be null.
  for (const auto* front : {&config_front, &quotes_front, &executor_front}) {
    if (*front) (*front)->Stop();
  }
  config.Stop();
  quotes.Stop();
  executor.Stop();
  return result;
}
