#pragma once
// Stand-in quote server. It serves a scenario's symbols on 127.0.0.1: the
// correlator login ("OR" accepted, "OS" refused and the connection
// closed), level-1 advises answered with "1R" (options with "MA"), a
// random-walk stream of "1U"/"TU" (options "MA") and ECN "JU" updates,
// option information "MR", the ECN list "LR", the advise-all symbol lists
// "SR" and "&2", market open and closed "&F"/"&G", "&E" errors for unknown
// symbols and test requests "FQ"; for load runs, paced bursts of level-1
// updates.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/quote_burst.h"
#include "sim/scenario.h"
#include "sim/sim_socket_log.h"

namespace sim {

struct QuoteServerOptions {
  uint16_t port = 0;  // 0 takes any free port
  Scenario scenario;
  // Period of the random-walk stream; 0 streams nothing (StepMarket still
  // works). Unset takes the scenario's update_ms.
  std::optional<std::chrono::milliseconds> update_interval;
  std::optional<uint32_t> seed;  // unset takes the scenario's seed
  // Checks a correlator's login and password; unset compares the password
  // with the first 10 characters of the scenario user's password.
  std::function<bool(std::string_view login, std::string_view password)> check_login;
  size_t symbols_per_list = 20;  // symbols per "SR" message
  // One line per event, passwords masked; called on the server's threads.
  std::function<void(std::string_view)> event_log;
};

struct QuoteSubscriptions {
  std::vector<std::string> level1;
  std::vector<std::string> trades;
  std::vector<std::string> ecn;  // "symbol|market"
};

class QuoteServerSim {
 public:
  explicit QuoteServerSim(QuoteServerOptions options);
  ~QuoteServerSim();
  QuoteServerSim(const QuoteServerSim&) = delete;
  QuoteServerSim& operator=(const QuoteServerSim&) = delete;

  bool Start(std::string* error = nullptr);
  uint16_t Port() const;
  void Stop();

  // Control. Each returns the number of logged-in connections reached, or
  // -1 when refused (unknown symbol, text that cannot travel).
  int SetMarketOpen(bool open);  // sends "&F" or "&G"
  int SendTestRequest(std::string_view id);
  int SendEcnDropped(std::string_view market);
  int SendToLoggedIn(std::string_view message);
  // One random-walk step of every subscribed symbol, sent at once.
  void StepMarket();
  // Sets a quote (bid and ask as decimal texts) and sends it to the
  // symbol's level-1 subscribers ("1U", or "MA" for an option).
  int SetQuote(std::string_view symbol, std::string_view bid, std::string_view ask);
  // The symbol's current bid and ask (cents); nullopt for an unknown symbol.
  std::optional<std::pair<int64_t, int64_t>> CurrentQuote(std::string_view symbol) const;
  // A trade at `price`, sent as "TU" to the symbol's trade subscribers.
  int Trade(std::string_view symbol, std::string_view price);
  void SetUpdateInterval(std::chrono::milliseconds interval);
  // Load runs: plan.messages_per_second level-1 updates for plan.duration
  // to each logged-in connection, taken in turn from its level-1
  // subscriptions (a random-walk step each, sent as "1U", or "MA" for an
  // option), paced in 1 ms slices with one write per connection and slice.
  // Burst messages are counted, not recorded in Sent(). A new burst
  // replaces a running one; false for a plan outside PacedBurst's limits.
  bool StartBurst(const BurstPlan& plan);
  void StopBurst();
  bool BurstRunning() const;
  bool WaitBurstDone(std::chrono::milliseconds timeout) const;
  // Messages the current or last burst wrote, over all connections.
  uint64_t BurstSent() const;
  void DropConnections();
  void RefuseConnectionsFor(std::chrono::milliseconds duration);
  bool Refusing() const;

  // Observation, as for ConfigServerSim: received messages are recorded
  // once handled.
  std::vector<WireMessage> Received() const;
  std::vector<WireMessage> Sent() const;
  size_t ReceivedCount() const;
  size_t SentCount() const;
  std::optional<WireMessage> WaitForMessage(std::string_view prefix, std::chrono::milliseconds timeout,
                                            size_t from = 0) const;
  std::optional<WireMessage> WaitForSent(std::string_view prefix, std::chrono::milliseconds timeout,
                                         size_t from = 0) const;
  size_t LoggedInCount() const;
  bool WaitForLoggedIn(size_t count, std::chrono::milliseconds timeout) const;
  // The subscriptions of all logged-in connections together, sorted.
  QuoteSubscriptions Subscriptions() const;
  uint64_t TestRepliesMatched() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
