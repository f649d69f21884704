#pragma once
// The text control channel of the qord-sim program: one command per line,
// answered by zero or more data lines and a last line "OK ..." or
// "ERR ...". Commands come from a Unix socket (owner-only) and, with
// --console, from standard input, whose end stops the reading only.

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/net_util.h"
#include "sim/sim_socket_log.h"

namespace sim {

using CommandHandler = std::function<std::string(std::string_view line)>;

class ControlChannel {
 public:
  explicit ControlChannel(CommandHandler handler) : handler_(std::move(handler)) {}
  ~ControlChannel() { Stop(); }
  ControlChannel(const ControlChannel&) = delete;
  ControlChannel& operator=(const ControlChannel&) = delete;

  // Listens on a Unix socket at `path` (mode 0600); an old socket file
  // there is replaced.
  bool Listen(const std::string& path, std::string* error);
  void Stop();

 private:
  void AcceptLoop();
  void Serve(int fd);

  CommandHandler handler_;
  UniqueFd listener_;
  std::string path_;
  WakePipe stop_;
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::pair<std::shared_ptr<UniqueFd>, std::thread>> clients_;
};

class ConsoleReader {
 public:
  explicit ConsoleReader(CommandHandler handler, int input_fd = 0, std::FILE* output = stdout)
      : handler_(std::move(handler)), input_fd_(input_fd), output_(output) {}
  ~ConsoleReader() { Stop(); }
  ConsoleReader(const ConsoleReader&) = delete;
  ConsoleReader& operator=(const ConsoleReader&) = delete;

  void Start();
  void Stop();

 private:
  void ReadLoop();

  CommandHandler handler_;
  int input_fd_;
  std::FILE* output_;
  WakePipe stop_;
  std::thread reader_;
};

// Splits a command line into words at blanks.
std::vector<std::string_view> CommandWords(std::string_view line);
// The text after the first `count` words, leading blanks removed.
std::string_view TextAfterWords(std::string_view line, size_t count);

std::string Ok(std::string_view detail = {});
std::string Error(std::string_view reason);

// The commands every stand-in server answers alike: drop, refuse MS,
// received [N], sent [N], wait PREFIX [MS]. None when `words` is not one
// of them.
template <typename Server, typename Mask>
std::optional<std::string> CommonServerCommand(Server& server, const std::vector<std::string_view>& words,
                                               Mask&& mask);

// --- implementation of the template ----------------------------------------

std::optional<long> CommandNumber(std::string_view word);
std::string ListMessages(const std::vector<WireMessage>& messages, size_t last_count,
                         const std::function<std::string(std::string_view)>& mask);

template <typename Server, typename Mask>
std::optional<std::string> CommonServerCommand(Server& server, const std::vector<std::string_view>& words,
                                               Mask&& mask) {
  const std::string_view command = words.empty() ? std::string_view() : words[0];
  if (command == "drop") {
    server.DropConnections();
    return Ok();
  }
  if (command == "refuse") {
    const auto ms = words.size() == 2 ? CommandNumber(words[1]) : std::nullopt;
    if (!ms) return Error("usage: refuse MILLISECONDS");
    server.RefuseConnectionsFor(std::chrono::milliseconds(*ms));
    return Ok();
  }
  if (command == "received" || command == "sent") {
    const auto count = words.size() == 2 ? CommandNumber(words[1]) : std::optional<long>(1000000);
    if (!count) return Error("usage: received|sent [COUNT]");
    return ListMessages(command == "sent" ? server.Sent() : server.Received(),
                        static_cast<size_t>(*count), mask);
  }
  if (command == "wait") {
    const auto ms = words.size() == 3 ? CommandNumber(words[2]) : std::optional<long>(5000);
    if (words.size() < 2 || !ms) return Error("usage: wait PREFIX [MILLISECONDS]");
    const auto found = server.WaitForMessage(words[1], std::chrono::milliseconds(*ms));
    if (!found) return Error("timeout");
    return mask(found->text) + "\n" + Ok();
  }
  return std::nullopt;
}

}  // namespace sim
