// qord: the broker's desk.
#include <QApplication>

#include <cstdio>
#include <optional>

#include "desk/command_line.h"
#include "desk/qord_app.h"

// Lets RunCommandLine answer the command line first and returns its code if it gives one. The
// display is checked before QApplication is built, because QApplication ends the process itself
// when it cannot open one.
int main(int argc, char** argv) {
  if (const std::optional<int> done = desk::RunCommandLine(argc, argv, stdout)) return *done;
  if (!desk::HasDisplay(argc, argv)) {
    std::fprintf(stderr,
                 "qord: no display. Start it from a desktop session, or name one with DISPLAY\n"
                 "(X11) or WAYLAND_DISPLAY; QT_QPA_PLATFORM=offscreen runs it without one.\n");
    return 1;
  }
  QApplication application(argc, argv);
  CQORDApp program;
  program.InitInstance();
  return program.ExitCode();
}
