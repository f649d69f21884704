#pragma once
// The qord-sim program as a child process: "qord-sim all" with a scenario,
// any free ports and a control socket. It prints its ports on standard
// output; commands go to its control socket; SIGTERM ends it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; Spawn hands it on so that the child gets the
// test's environment.
extern char** environ;

namespace sequence_test {

// The program given by the build (ctest sets QORD_SIM), or empty.
inline std::string SimProgramPath() {
  const char* path = std::getenv("QORD_SIM");
  return path != nullptr ? std::string(path) : std::string();
}

// The scenario files that ship with the stand-in servers.
inline std::string ScenarioPath(const char* name) {
  // Goes up from this header's own folder, so "demo.scn" becomes
  // tests/links/../../sim/scenarios/demo.scn under the source path the compiler was given.
  return (std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "sim" / "scenarios" / name).string();
}

// Owns the child, the read end of its output pipe and a temporary folder; a copy would kill and
// delete them a second time, hence the deleted copy operations.
class SimProgram {
 public:
  SimProgram() {
    // mkdtemp overwrites the six X in place, so it needs a writable string. On failure folder_
    // stays empty and StartAll refuses to run.
    std::string folder = (std::filesystem::temp_directory_path() / "qord-sim-XXXXXX").string();
    if (mkdtemp(folder.data()) != nullptr) folder_ = folder;
  }
  ~SimProgram() {
    // The child goes first, as its control socket lives in the folder removed below. The
    // error_code overload keeps a failed removal from throwing out of the destructor.
    Kill();
    if (out_ >= 0) ::close(out_);
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  SimProgram(const SimProgram&) = delete;
  SimProgram& operator=(const SimProgram&) = delete;

  // Starts "qord-sim all" and reads its ports and control socket; false
  // (with the reason in `error`) when it does not come up.
  bool StartAll(const std::string& scenario, const std::vector<std::string>& extra, std::string& error) {
    const std::string program = SimProgramPath();
    if (program.empty() || folder_.empty()) {
      error = "no program (QORD_SIM) or no temporary folder";
      return false;
    }
    controlPath_ = folder_ + "/control";
    std::vector<std::string> args = {program,         "all",        "--scenario",       scenario,
                                     "--config-port", "0",          "--executor-port",  "0",
                                     "--quotes-port", "0",          "--control",        controlPath_,
                                     "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    if (!Spawn(args)) {
      error = "cannot start " + program;
      return false;
    }
    // The lines may come in any order. "config port 7100" has " port " at 6, so the key is
    // "config" and the number starts at 6 + 6 = 12. The wait limit applies to one line, not to the
    // whole start.
    while (ports_.size() < 3 || !controlReady_) {
      const std::optional<std::string> line = Line();
      if (!line) {
        // A child that was spawned but stayed silent is left running here; the destructor kills
        // it.
        error = "the program printed no ports (did it start?)";
        return false;
      }
      const std::size_t at = line->find(" port ");
      if (at != std::string::npos) ports_[line->substr(0, at)] = std::stoi(line->substr(at + 6));
      if (line->starts_with("control ")) controlReady_ = true;
    }
    return true;
  }

  std::uint16_t Port(const std::string& name) const {
    const auto found = ports_.find(name);
    // A name that was not printed gives 0.
    return found == ports_.end() ? 0 : static_cast<std::uint16_t>(found->second);
  }

  // One command on the control socket; the answer up to and including its
  // last line ("OK ..." or "ERR ...").
  std::string Command(const std::string& command) const {
    // Every command gets its own connection, so nothing is carried over from one answer to the
    // next.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "ERR socket";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", controlPath_.c_str());
    std::string answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      const std::string line = command + "\n";
      ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
      char buffer[1024];
      while (!EndsWithResult(answer)) {
        pollfd ready{fd, POLLIN, 0};
        // Ten seconds without new data end the wait; the limit starts afresh with each chunk. What
        // came so far is returned, and without a last line starting with "OK" it fails IsOk.
        if (::poll(&ready, 1, 10000) <= 0) break;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(got));
      }
    } else {
      answer = "ERR connect";
    }
    ::close(fd);
    return answer;
  }
  static bool IsOk(const std::string& answer) { return LastLine(answer).starts_with("OK"); }

  // SIGTERM and the wait for the end; the exit status, or -1 when it did
  // not end in time (it is then killed).
  int Terminate(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // WNOHANG gives 0 while the child still runs. Once it is reaped, pid_ must be cleared, or
      // the destructor could signal a process that has since been given the same number.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        // Death by a signal is reported the way shells do: SIGTERM, 15, gives 143, so it can't be
        // mistaken for a clean 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      ::usleep(10000);
    }
    Kill();
    return -1;
  }

 private:
  // The answer's last line, without its line feed.
  static std::string LastLine(std::string answer) {
    // For "a\nOK 2\n" this leaves "a\nOK 2", and the part after the last line feed is "OK 2".
    if (!answer.empty() && answer.back() == '\n') answer.pop_back();
    const std::size_t last = answer.rfind('\n');
    return last == std::string::npos ? answer : answer.substr(last + 1);
  }
  static bool EndsWithResult(const std::string& answer) {
    // Without the closing line feed the last line may be cut in half by the socket, so reading
    // goes on.
    if (answer.empty() || answer.back() != '\n') return false;
    const std::string last = LastLine(answer);
    return last.starts_with("OK") || last.starts_with("ERR");
  }

  bool Spawn(const std::vector<std::string>& args) {
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes as descriptor
    // 1 doesn't inherit the flag and survives.
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    // The pointers refer to the strings in `args`, which outlive the call; posix_spawn wants the
    // list to end with a null.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent's write end is closed next: while it is open, reading would never see end of file
    // after the child's death.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
      // A failed spawn leaves the pid unspecified, and Kill must not act on it.
      pid_ = -1;
      ::close(out[0]);
      return false;
    }
    out_ = out[0];
    return true;
  }

  // Returns one line without its line feed, or nothing on timeout, error or end of file. A read
  // may bring several lines or half of one, so the rest waits in held_ for the next call. The
  // deadline is fixed at entry and partial reads don't extend it.
  std::optional<std::string> Line(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const std::size_t end = held_.find('\n');
      if (end != std::string::npos) {
        std::string line = held_.substr(0, end);
        held_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char buffer[512];
      const ssize_t got = ::read(out_, buffer, sizeof buffer);
      if (got <= 0) return std::nullopt;
      held_.append(buffer, static_cast<std::size_t>(got));
    }
  }

  void Kill() {
    // The guard matters: kill with -1 would signal every process the user may signal. The blocking
    // wait afterwards leaves no zombie.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  std::string folder_;
  std::string controlPath_;
  pid_t pid_ = -1;
  int out_ = -1;
  std::string held_;
  std::map<std::string, int> ports_;
  bool controlReady_ = false;
};

}  // namespace sequence_test
