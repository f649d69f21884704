#pragma once
#include <string>

namespace platform {

// The user's desktop folder: $XDG_DESKTOP_DIR or the DESKTOP entry of
// $XDG_CONFIG_HOME/user-dirs.dirs, else $HOME/Desktop. Empty when unknown.
std::string DesktopFolder();

// The folder under which the session and trade logs are written: the
// QORD_LOG_ROOT environment variable when set (tests and demos point it
// elsewhere), else the desktop folder.
std::string LogRootFolder();

// Creates one folder with the given mode. Returns true when it was made or
// already exists as a folder.
bool CreateFolder(const std::string& path, unsigned mode = 0700);

}  // namespace platform
