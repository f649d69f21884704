/*
 * Finds the login file and reads the user id and password from it. DatabaseLoginFilePath chooses
 * the path from the environment; LoadDatabaseLogin opens it, checks owner and mode on the open
 * descriptor, reads a limited amount and picks out the two lines. The caller's login is replaced
 * only when everything succeeded; otherwise it keeps its old values and problem says why.
 */
#include "backoffice/database_login.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace backoffice {

namespace {

constexpr std::size_t kLongestLoginFile = 4096;

std::string Environment(const char* name) {
  // An unset variable and an empty one look the same to the callers, so both lead to the next
  // choice.
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::string DatabaseLoginFilePath() {
  if (std::string path = Environment("QORD_DATABASE_LOGIN_FILE"); !path.empty()) return path;
  std::string config = Environment("XDG_CONFIG_HOME");
  if (config.empty()) {
    const std::string home = Environment("HOME");
    if (home.empty()) return {};
    config = home + "/.config";
  }
  return config + "/Halvane Trading/QORD-database.login";
}

bool LoadDatabaseLogin(const std::string& path, DatabaseLogin& login, std::string& problem) {
  // O_NOFOLLOW refuses a path whose last part is a symbolic link, and O_CLOEXEC keeps the
  // descriptor out of programs started later.
  const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    problem = "No database login: " + (path.empty() ? std::string("no configuration folder") : path) +
              " cannot be read";
    return false;
  }
  struct stat info {};
  std::string text;
  const bool statted = fstat(fd, &info) == 0;
  // The checks use the descriptor, so they apply to the very file that is read, even if the path
  // is changed meanwhile. Mode 0640 leaves the group's read bit after the mask and is refused;
  // 0600 and 0400 pass.
  if (statted && S_ISREG(info.st_mode) && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0 && info.st_uid == geteuid()) {
    char buffer[kLongestLoginFile];
    ssize_t got;
    // Of a 5000-byte file the first read takes 4096; the second read's 904 bytes are dropped
    // because the limit is reached.
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < kLongestLoginFile) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
  } else {
    ::close(fd);
    problem = "Database login refused: " + path + " must belong to you and be readable by you only (chmod 600)";
    return false;
  }
  ::close(fd);

  DatabaseLogin read;
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = WithoutLineEnd(rest.substr(0, end));
    // A last line without a newline gives npos, and the whole rest is consumed, so the loop ends.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    // The key must start the line exactly, and blanks in the value are kept. A repeated key takes
    // the later line.
    if (line.substr(0, 4) == "UID=") read.userId = line.substr(4);
    if (line.substr(0, 4) == "PWD=") read.password = line.substr(4);
  }
  std::fill(text.begin(), text.end(), '\0');  // it held the password
  if (read.userId.empty()) {
    problem = "No database login: " + path + " has no UID= line";
    return false;
  }
  login = std::move(read);
  return true;
}

}  // namespace backoffice
