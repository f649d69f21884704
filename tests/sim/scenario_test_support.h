#pragma once
// Test helpers for the stand-in servers: a raw loopback client that speaks
// the '@'-framed protocols byte by byte, and a scenario text to serve.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim/scenario.h"

namespace simtest {

inline constexpr std::chrono::milliseconds kWait{5000};

class RawClient {
 public:
  explicit RawClient(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return fd_ >= 0; }

  // Sends the bytes as they are (include the '@' yourself).
  bool SendRaw(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  bool Send(std::string_view message) { return SendRaw(std::string(message) + "@"); }

  // The next message without its '@'; none on time-out or when the server
  // closed the connection.
  std::optional<std::string> Read(std::chrono::milliseconds timeout = kWait) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const size_t end = held_.find('@');
      if (end != std::string::npos) {
        std::string message = held_.substr(0, end);
        held_.erase(0, end + 1);
        return message;
      }
      if (!Fill(deadline)) return std::nullopt;
    }
  }

  // Messages up to and including the first one equal to `last`.
  std::vector<std::string> ReadThrough(std::string_view last, std::chrono::milliseconds timeout = kWait) {
    std::vector<std::string> messages;
    while (auto message = Read(timeout)) {
      messages.push_back(*message);
      if (*message == last) break;
    }
    return messages;
  }

  // The first message starting with `prefix`, skipping others.
  std::optional<std::string> ReadStartingWith(std::string_view prefix, std::chrono::milliseconds timeout = kWait) {
    while (auto message = Read(timeout)) {
      if (std::string_view(*message).starts_with(prefix)) return message;
    }
    return std::nullopt;
  }

  // True when the server closes the connection within the time.
  bool WaitClosed(std::chrono::milliseconds timeout = kWait) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Fill(deadline)) held_.clear();
    return closed_;
  }

  // True when nothing arrives for `quiet`.
  bool Silent(std::chrono::milliseconds quiet) {
    return held_.find('@') == std::string::npos && !Fill(std::chrono::steady_clock::now() + quiet) &&
           !closed_;
  }

 private:
  bool Fill(std::chrono::steady_clock::time_point deadline) {
    if (fd_ < 0 || closed_) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    held_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string held_;
  bool closed_ = false;
};

// A small scenario: broker BROKER (password secret1) with customers
// ACC1 and ACC2, user PETE without customers, the refusal users, and a
// few symbols.
inline constexpr const char* kTestScenario = R"(
[server]
heartbeat_ms = 0
update_ms = 0
seed = 3
ecn_markets = ARCA ISLD GBEX OPEN

[settings]
DSK_Executor = 10.0.0.1:4000
QORD_MARKETS = ARCA|ISLD|NYSE
QORD_OTCBB_MARKETS = KXRX
DSK_MaxSharesPerOrder = 5000

[futures]
/ES = 5000 4000 50 0.25

[shortable]
symbols = AAPL IBM

[user BROKER]
password = secret1
max_shares = 2500
firm = HVPT
code = A
buying_power = 100000
futures_bp = 5000
closed_pl = 12.50
customers = ACC1 ACC2

[user PETE]
password = peterpw1
expires = 5

[user OLD]
password = oldpw12
expires = expired

[user FRESH]
password = fresh12
expires = must-change

[user BUSY]
password = busy123
refuse = already-logged-in

[user FAR]
password = far1234
refuse = remote

[user VERS]
password = vers123
refuse = version

[user LOCK]
password = lock123
refuse = locked

[customer ACC1]
buying_power = 25000.50
firm = HVPS
code = B
number = 7
figure = 1.5
account_type = MARGIN
overnight = AAPL 300 148.50 date=2024:05:01
today = IBM -200 221.40 time=10:15:00
pending = 77001 AAPL B 149.00 100 ARCA time=09:31:05 done=40

[customer ACC2]
buying_power = 1000
account_type = CASH

[customer OTHER]
buying_power = 5

[symbol AAPL]
description = APPLE INC
listing = Q
last = 150.25
spread = 0.02
reference = 149.80
margin = 30
volume = 1000

[symbol MSFT]
listing = Q
last = 411.30

[symbol IBM]
description = IBM
listing = N
last = 220.75
spread = 0.04
margin = 25:HVPT:30:HVPS

[symbol !AAPL270115C150]
description = AAPL CALL
last = 3.40
spread = 0.10
root = AAPL
strike = 150.00
expiry = 20270115
)";

inline sim::Scenario TestScenario() {
  sim::Scenario scenario;
  sim::ScenarioError error;
  if (!sim::ParseScenario(kTestScenario, scenario, error)) throw std::runtime_error(error.ToString());
  return scenario;
}

}  // namespace simtest
