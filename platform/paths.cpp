#include "platform/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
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

std::string LogRootFolder() {
  std::string root = Environment("QORD_LOG_ROOT");
  return root.empty() ? DesktopFolder() : root;
}

bool CreateFolder(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  if (mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat existing {};
  return stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode);
}

}  // namespace platform
