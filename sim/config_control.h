#pragma once
// The text commands of the configuration server's control channel.

#include <string>
#include <string_view>

#include "sim/config_server.h"

namespace sim {

// Runs one command line and returns its answer (data lines, then "OK ..."
// or "ERR ..."). The commands are listed by "help" and in sim/SCENARIO.md.
std::string RunConfigCommand(ConfigServerSim& server, std::string_view line);

extern const char* const kConfigCommandHelp;

}  // namespace sim
