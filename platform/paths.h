#pragma once
#include <string>

namespace platform {

// The user's desktop folder: $XDG_DESKTOP_DIR or the DESKTOP entry of
// $XDG_CONFIG_HOME/user-dirs.dirs, else $HOME/Desktop. Empty when unknown.
std::string DesktopFolder();

// The user's state folder: $XDG_STATE_HOME when absolute, else
// $HOME/.local/state. Empty when unknown.
std::string StateFolder();

// The folder under which the session and trade logs are written: the
// QORD_LOG_ROOT environment variable when set (tests and demos point it
// elsewhere), else the desktop folder when it exists, else the state
// folder (made when missing).
std::string LogRootFolder();

// Creates one folder with the given mode. Returns true when it was made or
// already exists as a folder of this user; an existing folder with a wider
// mode is narrowed to the given one. A symbolic link, a file or another
// user's folder is refused (said on stderr). On failure, problem (when
// given) receives a line saying which folder and why.
bool CreateFolder(const std::string& path, unsigned mode = 0700, std::string* problem = nullptr);
// As CreateFolder, making the missing folders above it too (their mode is
// only checked for the last one).
bool CreateFolders(const std::string& path, unsigned mode = 0700);

}  // namespace platform
