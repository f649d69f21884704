#pragma once
// Stand-in configuration server. It serves a scenario on 127.0.0.1: logins
// ("L|", "W|") with their "D|" replies, the initial download after
// "R|login|999999", customer lists ("J|") and positions ("I|"), password
// changes ("P|"), heartbeat requests ("1|") whose "0|" answers it checks,
// and administrator messages ("AH|") on demand. Tests use it in-process;
// the qord-sim program drives it through a control socket.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/config_users.h"
#include "sim/scenario.h"
#include "sim/sim_socket_log.h"

namespace sim {

struct ConfigServerOptions {
  uint16_t port = 0;  // 0 takes any free port
  Scenario scenario;
  // "address:port" sent as DSK_Executor and DSK_QuoteServer; empty keeps
  // the scenario's settings.
  std::string executor_address;
  std::string quote_address;
  // Heartbeat requests to every logged-in connection; 0 sends none. Unset
  // takes the scenario's heartbeat_ms.
  std::optional<std::chrono::milliseconds> heartbeat_interval;
  // Refuse "L|" with "D|M|" while another connection is logged in as the
  // same user ("W|" re-logins always take over).
  bool refuse_duplicate_logins = false;
  // One line per event (logins, requests, drops), passwords masked; called
  // on the server's threads.
  std::function<void(std::string_view)> event_log;
};

struct HeartbeatStats {
  uint64_t sent = 0;           // requests sent
  uint64_t answered_ok = 0;    // answers equal to an outstanding request's time
  uint64_t answered_wrong = 0; // answers matching no outstanding request
  uint64_t outstanding = 0;    // requests that expect an answer not yet given
};

struct ConfigConnectionInfo {
  uint64_t connection = 0;
  std::string login;  // empty until logged in
};

class ConfigServerSim {
 public:
  explicit ConfigServerSim(ConfigServerOptions options);
  ~ConfigServerSim();
  ConfigServerSim(const ConfigServerSim&) = delete;
  ConfigServerSim& operator=(const ConfigServerSim&) = delete;

  // Listens and starts serving; false (with a reason) when the port cannot
  // be had or the server was started before.
  bool Start(std::string* error = nullptr);
  uint16_t Port() const;
  // Drops every connection and joins every thread; idempotent.
  void Stop();

  // Control. Each returns the number of logged-in connections reached, or
  // -1 when the message cannot be sent (type or text refused).
  int SendAdmin(std::string_view type, std::string_view value = {});
  int SendToLoggedIn(std::string_view message);
  int SendHeartbeatNow();
  int SendHeartbeatText(std::string_view date_time);  // "1|" + the text
  void SetHeartbeatInterval(std::chrono::milliseconds interval);
  void SetAddresses(std::string executor_address, std::string quote_address);
  void DropConnections();
  void RefuseConnectionsFor(std::chrono::milliseconds duration);
  bool Refusing() const;
  void SetUserPolicy(std::string_view login, const UserPolicy& policy);
  std::optional<UserPolicy> GetUserPolicy(std::string_view login) const;
  void SetPasswordRules(const PasswordRules& rules);
  // For a quote server sharing the users: the first 10 characters of the
  // user's current password.
  bool CheckQuotePassword(std::string_view login, std::string_view password) const;

  // Observation: messages without their '@', in order. A received message is
  // recorded once handled: after WaitForMessage its effect (and reply) is done.
  std::vector<WireMessage> Received() const;
  std::vector<WireMessage> Sent() const;
  size_t ReceivedCount() const;
  std::optional<WireMessage> WaitForMessage(std::string_view prefix, std::chrono::milliseconds timeout,
                                            size_t from = 0) const;
  std::optional<WireMessage> WaitForSent(std::string_view prefix, std::chrono::milliseconds timeout,
                                         size_t from = 0) const;
  HeartbeatStats Heartbeats() const;
  std::vector<ConfigConnectionInfo> Connections() const;
  bool WaitForLoggedIn(size_t count, std::chrono::milliseconds timeout) const;
  uint64_t ConnectionsAccepted() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
