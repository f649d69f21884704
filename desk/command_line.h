#pragma once
// The qord program's own command line: --help and --version print what a
// user asks for and end the program before any window starts; every other
// argument is left to Qt.
#include <cstdio>
#include <optional>

namespace desk {

// The exit code when the command line asked for help or the version
// (printed on out), or nothing when the window is to start.
std::optional<int> RunCommandLine(int argc, char** argv, std::FILE* out);

// Whether the window has a display to show on: an X11 or Wayland display,
// or a Qt platform named by QT_QPA_PLATFORM or -platform.
bool HasDisplay(int argc, char** argv);

}  // namespace desk
