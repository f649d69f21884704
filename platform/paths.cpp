#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>

namespace platform {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

bool Consume(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// The text between the quotes of a user-dirs.dirs value, shell escapes
// undone. Nothing when the closing quote is missing.
std::optional<std::string> UnquoteValue(std::string_view text) {
  std::string value;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') return value;
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    value += text[i];
  }
  return std::nullopt;
}

// One line XDG_DESKTOP_DIR="$HOME/Desktop" or XDG_DESKTOP_DIR="/abs/path".
// The entry names a folder relative to $HOME or an absolute one; anything
// else is ignored.
std::optional<std::string> DesktopEntry(std::string_view line, const std::string& home) {
  line = SkipBlanks(line);
  if (!Consume(line, "XDG_DESKTOP_DIR")) return std::nullopt;
  line = SkipBlanks(line);
  if (!Consume(line, "=")) return std::nullopt;
  line = SkipBlanks(line);
  if (!Consume(line, "\"")) return std::nullopt;
  std::optional<std::string> value = UnquoteValue(line);
  if (!value) return std::nullopt;

  std::string_view path = *value;
  std::string folder;
  if (Consume(path, "$HOME")) {
    if (home.empty() || (!path.empty() && path.front() != '/')) return std::nullopt;
    folder = home + std::string(path);
  } else if (!path.empty() && path.front() == '/') {
    folder = std::string(path);
  } else {
    return std::nullopt;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string ConfigFolder(const std::string& home) {
  std::string config = Environment("XDG_CONFIG_HOME");
  // Only an absolute XDG_CONFIG_HOME counts; a relative one is ignored.
  if (!config.empty() && config.front() == '/') return config;
  return home.empty() ? std::string() : home + "/.config";
}

// The desktop entry of user-dirs.dirs; the last one in the file wins, as
// when the shell reads it.
std::optional<std::string> DesktopFromUserDirs(const std::string& home) {
  const std::string config = ConfigFolder(home);
  if (config.empty()) return std::nullopt;
  std::ifstream file(config + "/user-dirs.dirs");
  std::optional<std::string> folder;
  std::string line;
  while (std::getline(file, line)) {
    if (auto entry = DesktopEntry(line, home)) folder = std::move(entry);
  }
  return folder;
}

}  // namespace

std::string DesktopFolder() {
  std::string fromEnvironment = Environment("XDG_DESKTOP_DIR");
  if (!fromEnvironment.empty()) return fromEnvironment;
  const std::string home = Environment("HOME");
  if (auto fromUserDirs = DesktopFromUserDirs(home)) return *fromUserDirs;
  return home.empty() ? std::string() : home + "/Desktop";
}

std::string StateFolder() {
  std::string state = Environment("XDG_STATE_HOME");
  // As XDG_CONFIG_HOME: only an absolute path counts.
  if (!state.empty() && state.front() == '/') return state;
  const std::string home = Environment("HOME");
  return home.empty() ? std::string() : home + "/.local/state";
}

std::string LogRootFolder() {
  std::string root = Environment("QORD_LOG_ROOT");
  if (!root.empty()) return root;
  std::string desktop = DesktopFolder();
  struct stat info {};
  if (!desktop.empty() && stat(desktop.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return desktop;
  // A machine without a desktop: the user's state folder, made when missing.
  const std::string state = StateFolder();
  if (!state.empty()) CreateFolders(state);
  return state;
}

namespace {

void Refuse(const std::string& path, const char* why, std::string* problem) {
  std::fprintf(stderr, "QORD: folder %s refused: %s\n", path.c_str(), why);
  if (problem != nullptr) *problem = "Folder " + path + " refused: " + why;
}

void CannotMake(const std::string& path, int error, std::string* problem) {
  if (problem != nullptr) *problem = "Folder " + path + " cannot be made: " + std::strerror(error);
}

// An existing folder of ours: a real folder (not a symbolic link), owned by
// this user, its mode no wider than asked (a wider one is tightened).
bool CheckExistingFolder(const std::string& path, unsigned mode, std::string* problem) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP || error == ENOTDIR) {
      Refuse(path, "not a folder (a file or a symbolic link)", problem);
    } else {
      CannotMake(path, error, problem);
    }
    return false;
  }
  struct stat info {};
  bool usable = fstat(fd, &info) == 0;
  if (usable && info.st_uid != geteuid()) {
    Refuse(path, "owned by another user", problem);
    usable = false;
  }
  const mode_t wanted = info.st_mode & static_cast<mode_t>(mode) & 07777;
  if (usable && (info.st_mode & 07777) != wanted && fchmod(fd, wanted) != 0) {
    Refuse(path, "its permissions cannot be narrowed to its owner", problem);
    usable = false;
  }
  close(fd);
  return usable;
}

}  // namespace

bool CreateFolder(const std::string& path, unsigned mode, std::string* problem) {
  if (path.empty()) return false;
  if (mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return true;
  if (errno != EEXIST) {
    CannotMake(path, errno, problem);
    return false;
  }
  return CheckExistingFolder(path, mode, problem);
}

bool CreateFolders(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string parent = path.substr(0, slash);
    if (mkdir(parent.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
  }
  return CreateFolder(path, mode);
}

}  // namespace platform
