/*
 * Answers the help and version options as plain text and judges whether a display can be expected.
 * RunCommandLine walks the arguments and hands the first match to one of two printers, which share
 * the helpers for the settings path and the log folder. Those helpers put a readable text in place
 * of an unknown folder, so printing needs no error path. HasDisplay stands apart: it looks only at
 * the environment and the arguments and opens no display.
 */
#include "desk/command_line.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "backoffice/registry_ini.h"
#include "desk/qord_app.h"
#include "desk/qord_dlg.h"
#include "platform/paths.h"

namespace desk {
namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to an empty string counts as not set. The null test has to come first, because
  // getenv returns null for a missing variable.
  return value != nullptr && *value != '\0';
}

std::string SettingsFile() {
  const QString path = backoffice::registry_ini::SettingsFilePath();
  return path.isEmpty() ? std::string("(unknown: no home folder)") : path.toStdString();
}

std::string LogFolder() {
  const std::string root = platform::LogRootFolder();
  // The QORD folder name is added only to a known root; otherwise the result would look like a
  // folder at the top of the file system.
  return root.empty() ? std::string("(unknown: no desktop folder)") : root + "/QORD";
}

void PrintVersion(std::FILE* out) {
  std::fprintf(out, "%s (window version %s)\n", CQORDApp::kVersionString, CQORDDlg::kCaptionVersion);
  std::fprintf(out, "Settings file: %s\n", SettingsFile().c_str());
  std::fprintf(out, "Log folder:    %s\n", LogFolder().c_str());
}

void PrintHelp(std::FILE* out) {
  std::fprintf(out,
               "Usage: qord [--help | --version] [Qt options]\n"
               "\n"
               "The broker's order-entry desk. It opens with its login dialog; the\n"
               "configuration server's address is the \"CfgSvr IP\" setting.\n"
               "\n"
               "  -h, --help     print this help and exit\n"
               "  -v, --version  print the version, the settings file and the log\n"
               "                 folder, and exit\n"
               "\n"
               "Environment:\n"
               "  QORD_SETTINGS_FILE  the settings file to use instead of the user's own\n"
               "  QORD_LOG_ROOT       the folder that holds the QORD log folder instead\n"
               "                      of the desktop folder\n"
               "\n"
               "Settings file: %s\n"
               "Log folder:    %s\n",
               SettingsFile().c_str(), LogFolder().c_str());
}

}  // namespace

std::optional<int> RunCommandLine(int argc, char** argv, std::FILE* out) {
  // Starts at 1 to pass over the program's name. The first match wins, so "-v --help" prints the
  // version and never reaches the help.
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
      PrintHelp(out);
      return 0;
    }
    if (std::strcmp(argument, "--version") == 0 || std::strcmp(argument, "-v") == 0) {
      PrintVersion(out);
      return 0;
    }
  }
  return std::nullopt;
}

bool HasDisplay(int argc, char** argv) {
  // One of the three is enough, and the value itself is not tried out.
  if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM")) return true;
  for (int i = 1; i < argc; ++i) {
    // Only the presence of the option counts; the platform name after it is left to Qt.
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return true;
  }
  return false;
}

}  // namespace desk
