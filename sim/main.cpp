// qord-sim: stand-in servers for the desk (executor, configuration server,
// quote server, customer executor) on the loopback interface.
#include <cstdio>
#include <cstring>

#include "sim/modes.h"

namespace {

// Gives exit code 2, the code RunExecutorMode also returns for bad arguments, and writes to stderr
// so that stdout stays free of it.
int Usage() {
  std::fprintf(stderr,
               "usage: qord-sim MODE [options]\n"
               "modes:\n"
               "  executor   stand-in executor (order router)\n"
               "  config     stand-in configuration server\n"
               "  quotes     stand-in quote server\n"
               "  all        the three together with one scenario\n"
               "  customer   stand-in customer executor (records forwarded executions)\n"
               "run 'qord-sim MODE --help' for the options of a mode\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // argv[1] is read only after this check.
  if (argc < 2) return Usage();
  const char* mode = argv[1];
  // Dropping the program name makes the mode name argv[0]: for "qord-sim executor --port 0" the
  // mode gets argc 3 and finds "--port" at argv[1].
  if (std::strcmp(mode, "executor") == 0) return RunExecutorMode(argc - 1, argv + 1);
  if (std::strcmp(mode, "config") == 0) return RunConfigMode(argc - 1, argv + 1);
  if (std::strcmp(mode, "quotes") == 0) return RunQuotesMode(argc - 1, argv + 1);
  if (std::strcmp(mode, "all") == 0) return RunAllMode(argc - 1, argv + 1);
  if (std::strcmp(mode, "customer") == 0) return RunCustomerMode(argc - 1, argv + 1);
  // A "--help" without a mode also ends here.
  return Usage();
}
