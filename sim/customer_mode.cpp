// qord-sim customer: a stand-in customer executor that prints every line
// it receives, with the number of the connection it came on.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/customer_executor_sim.h"
#include "sim/modes.h"
#include "sim/scenario_run.h"

// Returns 2 for bad arguments, 1 when listening fails and 0 after a stop signal.
int RunCustomerMode(int argc, char** argv) {
  long port = 11150;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      port = std::strtol(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr,
                   "usage: qord-sim customer [--port N]\n"
                   "  listens on 127.0.0.1:N (default 11150, 0 any free port) and prints\n"
                   "  each line received as '<connection> <line>'\n");
      return 2;
    }
  }
  // Checked before the cast to 16 bits, where 65536 would wrap to 0.
  if (port < 0 || port > 65535) {
    std::fprintf(stderr, "qord-sim customer: bad port\n");
    return 2;
  }
  // sigwait needs these signals blocked, and new threads inherit the mask, so this comes before
  // Start.
  sim::BlockStopSignals();
  sim::CustomerExecutorSim server(static_cast<std::uint16_t>(port));
  // Set before Start, because the server thread reads on_line without a lock.
  server.on_line = [](const sim::CustomerExecutorLine& line) {
    std::printf("%llu %s\n", static_cast<unsigned long long>(line.connection), line.text.c_str());
    // Shows each line at once even when stdout is a pipe.
    std::fflush(stdout);
  };
  if (!server.Start()) {
    std::fprintf(stderr, "qord-sim customer: cannot listen on 127.0.0.1:%ld\n", port);
    return 1;
  }
  sim::PrintPort("customer", server.Port());
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  int signal = 0;
  sigwait(&stops, &signal);
  server.Stop();
  return 0;
}
