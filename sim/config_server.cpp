/*
 * Answers desk connections from a scenario and keeps one session record for each. A message
 * reaches OnSessionMessage, is split into fields and goes by its first field to a handler, which
 * replies through Send. A login has to come first, because downloads, customer lists and positions
 * are given only for the login stored in the session. Heartbeats run the other way: SendHeartbeat
 * notes the expected answer in each logged-in session and HandleHeartbeatAnswer strikes it out.
 * Session records, heartbeat counters and addresses share mutex_, while the user directory has its
 * own lock.
 */
#include "sim/config_server.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "sim/config_messages.h"
#include "sim/sim_socket_frame.h"
#include "sim/sim_socket_sessions.h"

namespace sim {

namespace {

// Desk messages are short; anything longer is dropped by the framing.
constexpr size_t kMaxInboundMessage = 4096;
// CheckQuotePassword compares only this many leading characters of the stored password.
constexpr size_t kQuotePasswordLength = 10;

// An expiry reply counts as accepted whatever its number, so "D|E|0" logs the connection in just
// as "D|S|" does.
bool IsAcceptedLogin(std::string_view reply) {
  return reply.starts_with("D|S|") || reply.starts_with("D|E|");
}

}  // namespace

// State of one connection, read and changed under the server's mutex_. The login is stored in
// upper case, so comparisons with it must convert the other side first.
struct ConfigSession {
  ConnectionPtr connection;
  std::string login;
  bool logged_in = false;
  std::vector<int64_t> expected_answers;  // heartbeat answers not given yet
};

// Supplies the protocol on top of SessionServer, which calls the overrides below for messages,
// ticks and log masking.
struct ConfigServerSim::Impl final : SessionServer<ConfigSession> {
  // The base is initialized first and reads options_in before it is moved from. After that, users
  // and addresses read the options member, not the emptied parameter, which works because options
  // is declared before both.
  explicit Impl(ConfigServerOptions options_in)
      : SessionServer("config", options_in.event_log, kMaxInboundMessage,
                      options_in.heartbeat_interval.value_or(
                          std::chrono::milliseconds(options_in.scenario.server.heartbeat_ms))),
        options(std::move(options_in)),
        users(options.scenario),
        addresses{options.executor_address, options.quote_address} {}

  // Serving must end here, while options, users and the counters still exist: OnTick and
  // OnSessionMessage use them, and the base destructor runs only after they are destroyed.
  ~Impl() override { StopServing(); }

  // The public face reads the session records too.
  using SessionServer::accepted_;
  using SessionServer::mutex_;
  using SessionServer::sessions_;
  using SessionServer::StopServing;

  bool Start(std::string* error) { return StartServing(options.port, error); }

  // SendHeartbeat adds the "1|" itself, so the two characters are cut off: "1|2024:05:06:07:08:09"
  // is passed as "2024:05:06:07:08:09".
  void OnTick() override { SendHeartbeat(HeartbeatRequest(LocalNow()).substr(2)); }

  std::string Masked(std::string_view message) const override { return MaskConfigMessage(message); }

  void OnSessionMessage(const ConnectionPtr& connection, std::string_view message) override {
    const auto fields = SplitFields(message);
    const std::string_view kind = fields[0];
    if (kind == "L" || kind == "W") {
      HandleLogin(connection, fields, kind == "W");
    } else if (kind == "R") {
      HandleDownloadRequest(connection, fields);
    } else if (kind == "J") {
      HandleCustomerList(connection, fields);
    } else if (kind == "I") {
      HandlePositions(connection, fields);
    } else if (kind == "P") {
      HandlePasswordChange(connection, fields);
    } else if (kind == "0") {
      HandleHeartbeatAnswer(connection, fields);
    }
    // "Q|" after a refused login and the "C|" notices are only recorded.
  }

  // --- requests --------------------------------------------------------------

  void HandleLogin(const ConnectionPtr& connection, const std::vector<std::string_view>& fields,
                   bool relogin) {
    if (fields.size() < 3) {
      Send(connection, "D|U|");
      return;
    }
    // Upper case makes the duplicate check below and the later check in SessionUser independent of
    // how the desk typed the login.
    const std::string login = UpperCase(fields[1]);
    std::string reply = users.LoginReply(login, fields[2]);
    std::vector<ConnectionPtr> replaced;
    // Without refuse_duplicate_logins the list stays empty, and several connections may be logged
    // in as the same user.
    if (IsAcceptedLogin(reply) && options.refuse_duplicate_logins) {
      std::lock_guard lock(mutex_);
      for (const auto& [id, session] : sessions_) {
        // The asking connection is skipped, so a repeated login on it is not taken for its own
        // duplicate.
        if (id != connection->Id() && session.logged_in && session.login == login) {
          replaced.push_back(session.connection);
        }
      }
      // With JOHN logged in on connection 1, "L|john|..." on connection 2 turns into "D|M|" and
      // connection 1 stays. "W|john|..." keeps its accepted reply and the list, so connection 1 is
      // dropped below. The reply must be set before the list is cleared, because it depends on the
      // list.
      if (!relogin && !replaced.empty()) reply = "D|M|";
      if (!relogin) replaced.clear();
    }
    // Tested again because the reply may have become "D|M|" above.
    if (IsAcceptedLogin(reply)) {
      // Done before the reply is sent, so a request that follows the reply at once finds the
      // session logged in.
      WithSession(connection, [&](ConfigSession& session) {
        session.login = login;
        session.logged_in = true;
      });
    }
    // The pointers were copied under the lock, and the drops happen after it is released.
    for (const auto& old : replaced) old->Drop();
    Log("config: login " + login + (relogin ? " (re-login)" : "") + " -> " + reply);
    Send(connection, reply);
  }

  // The scenario user of a logged-in connection, when `login_field` names it.
  std::optional<ScenarioUser> SessionUser(const ConnectionPtr& connection, std::string_view login_field) const {
    std::string login;
    {
      std::lock_guard lock(mutex_);
      const auto found = sessions_.find(connection->Id());
      if (found == sessions_.end() || !found->second.logged_in) return std::nullopt;
      login = found->second.login;
    }
    if (UpperCase(login_field) != login) return std::nullopt;
    if (const auto* user = options.scenario.FindUser(login)) return *user;
    // The user directory can accept a login that the scenario does not list; such a user gets a
    // record holding just the login, so its requests are still answered.
    ScenarioUser added;  // made by SetUserPolicy: no data
    added.login = login;
    return added;
  }

  void HandleDownloadRequest(const ConnectionPtr& connection, const std::vector<std::string_view>& fields) {
    // A request without a login field ends as a failed request, like one for another user. The
    // fields after the login are not examined.
    const auto user = fields.size() >= 2 ? SessionUser(connection, fields[1]) : std::nullopt;
    if (!user) {
      Send(connection, kRequestFailed);
      return;
    }
    // SetAddresses can change the addresses while serving, so they are copied under the lock;
    // building and sending the download then needs no lock.
    ServerAddresses current;
    {
      std::lock_guard lock(mutex_);
      current = addresses;
    }
    SendAll(connection, InitialDownload(options.scenario, *user, current, LocalNow()));
  }

  void HandleCustomerList(const ConnectionPtr& connection, const std::vector<std::string_view>& fields) {
    const auto user = fields.size() >= 2 ? SessionUser(connection, fields[1]) : std::nullopt;
    if (!user) {
      Send(connection, kRequestFailed);
      return;
    }
    SendAll(connection, CustomerListReply(options.scenario, *user));
  }

  void HandlePositions(const ConnectionPtr& connection, const std::vector<std::string_view>& fields) {
    const auto user = fields.size() >= 3 ? SessionUser(connection, fields[1]) : std::nullopt;
    // Stays null, and leads to the failure reply, when the login does not fit, the account is not
    // the user's, or the scenario has no such customer.
    const ScenarioCustomer* customer = nullptr;
    if (user) {
      const std::string_view account = fields[2];
      // The account must be the user's own or one in its customer list, and is compared exactly,
      // without the case conversion used for logins.
      const bool assigned = account == user->account ||
                            std::find(user->customers.begin(), user->customers.end(), account) !=
                                user->customers.end();
      if (assigned) customer = options.scenario.FindCustomer(account);
    }
    if (!customer) {
      Send(connection, kRequestFailed);
      return;
    }
    SendAll(connection, PositionsReply(*customer, LocalNow()));
  }

  void HandlePasswordChange(const ConnectionPtr& connection, const std::vector<std::string_view>& fields) {
    if (fields.size() < 4) {
      Send(connection, "P|X|-1");
      return;
    }
    // Only a connection logged in as somebody else is turned away here. One that has not logged in
    // goes on to ChangePassword, where the old password decides.
    bool other_user = false;
    {
      std::lock_guard lock(mutex_);
      const auto found = sessions_.find(connection->Id());
      other_user = found != sessions_.end() && found->second.logged_in &&
                   found->second.login != UpperCase(fields[1]);
    }
    // Called after mutex_ is released; the directory takes its own lock.
    const std::string reply = other_user ? "P|X|-1" : users.ChangePassword(fields[1], fields[2], fields[3]);
    Log("config: password change for " + UpperCase(fields[1]) + " -> " + reply);
    Send(connection, reply);
  }

  void HandleHeartbeatAnswer(const ConnectionPtr& connection, const std::vector<std::string_view>& fields) {
    int64_t answer = 0;
    const std::string_view text = fields.size() >= 2 ? fields[1] : std::string_view();
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), answer);
    // The whole text must be a number: for "12x" from_chars reads 12 but stops before the x, so
    // the answer counts as wrong.
    const bool number = ec == std::errc() && end == text.data() + text.size() && !text.empty();
    bool matched = false;
    {
      std::lock_guard lock(mutex_);
      const auto session = sessions_.find(connection->Id());
      if (session != sessions_.end() && number) {
        auto& expected = session->second.expected_answers;
        // An answer may match any outstanding request, not just the oldest. Two requests within
        // one second expect the same value twice, and each answer removes one of them.
        const auto found = std::find(expected.begin(), expected.end(), answer);
        if (found != expected.end()) {
          expected.erase(found);
          matched = true;
        }
      }
      // The conditional picks the counter itself, so exactly one of the two goes up for each
      // answer, still under the lock.
      ++(matched ? stats.answered_ok : stats.answered_wrong);
    }
    if (!matched) Log("config: heartbeat answer " + std::string(text) + " matches no request");
  }

  // --- sending ---------------------------------------------------------------

  void SendAll(const ConnectionPtr& connection, const std::vector<std::string>& messages) {
    for (const auto& message : messages) Send(connection, message);
  }

  // Returns the number of logged-in connections addressed. The text goes out even when
  // ExpectedHeartbeatAnswer gives none; then nothing is noted and an answer finds no entry from
  // this request.
  int SendHeartbeat(std::string_view date_time) {
    const std::string message = "1|" + std::string(date_time);
    const auto expected = ExpectedHeartbeatAnswer(date_time);
    std::vector<ConnectionPtr> targets;
    {
      std::lock_guard lock(mutex_);
      for (auto& [id, session] : sessions_) {
        if (!session.logged_in) continue;
        // Noted before the request is sent, so that even an immediate answer finds its entry.
        if (expected) session.expected_answers.push_back(*expected);
        ++stats.sent;
        targets.push_back(session.connection);
      }
    }
    // Sending happens outside the lock, on the pointers collected above.
    for (const auto& connection : targets) Send(connection, message);
    return static_cast<int>(targets.size());
  }

  // Never changes after construction, so handlers read it without a lock. It must stay declared
  // before users and addresses, which are initialized from it.
  const ConfigServerOptions options;
  UserDirectory users;
  HeartbeatStats stats;         // guarded by mutex_
  ServerAddresses addresses;    // guarded by mutex_
};

ConfigServerSim::ConfigServerSim(ConfigServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
ConfigServerSim::~ConfigServerSim() = default;

bool ConfigServerSim::Start(std::string* error) { return impl_->Start(error); }
uint16_t ConfigServerSim::Port() const { return impl_->Port(); }
void ConfigServerSim::Stop() { impl_->StopServing(); }

int ConfigServerSim::SendAdmin(std::string_view type, std::string_view value) {
  const auto message = AdminMessage(type, value);
  if (!message) return -1;
  return impl_->Broadcast(*message);
}

int ConfigServerSim::SendToLoggedIn(std::string_view message) {
  if (!IsWireSafe(message, true) || message.empty()) return -1;
  return impl_->Broadcast(message);
}

int ConfigServerSim::SendHeartbeatNow() { return impl_->SendHeartbeat(HeartbeatRequest(LocalNow()).substr(2)); }

// Takes text that is not a date as well, which allows requests that the desk must not answer.
int ConfigServerSim::SendHeartbeatText(std::string_view date_time) {
  if (!IsWireSafe(date_time, true)) return -1;
  return impl_->SendHeartbeat(date_time);
}

void ConfigServerSim::SetHeartbeatInterval(std::chrono::milliseconds interval) {
  impl_->SetTickInterval(interval);
}

// The new addresses are used from the next download on; nothing is sent to connections that
// already have theirs.
void ConfigServerSim::SetAddresses(std::string executor_address, std::string quote_address) {
  std::lock_guard lock(impl_->mutex_);
  impl_->addresses = {std::move(executor_address), std::move(quote_address)};
}

void ConfigServerSim::DropConnections() { impl_->DropAll(); }
void ConfigServerSim::RefuseConnectionsFor(std::chrono::milliseconds duration) { impl_->RefuseFor(duration); }
bool ConfigServerSim::Refusing() const { return impl_->Refusing(); }

// Applies to later logins and password changes; sessions already logged in are left alone.
void ConfigServerSim::SetUserPolicy(std::string_view login, const UserPolicy& policy) {
  impl_->users.SetPolicy(login, policy);
}
std::optional<UserPolicy> ConfigServerSim::GetUserPolicy(std::string_view login) const {
  return impl_->users.Policy(login);
}
void ConfigServerSim::SetPasswordRules(const PasswordRules& rules) { impl_->users.SetRules(rules); }

bool ConfigServerSim::CheckQuotePassword(std::string_view login, std::string_view password) const {
  return impl_->users.CheckPassword(login, password, kQuotePasswordLength);
}

std::vector<WireMessage> ConfigServerSim::Received() const { return impl_->ReceivedLog().Snapshot(); }
std::vector<WireMessage> ConfigServerSim::Sent() const { return impl_->SentLog().Snapshot(); }
size_t ConfigServerSim::ReceivedCount() const { return impl_->ReceivedLog().Count(); }

std::optional<WireMessage> ConfigServerSim::WaitForMessage(std::string_view prefix,
                                                           std::chrono::milliseconds timeout,
                                                           size_t from) const {
  return impl_->ReceivedLog().WaitFor(prefix, timeout, from);
}

std::optional<WireMessage> ConfigServerSim::WaitForSent(std::string_view prefix,
                                                        std::chrono::milliseconds timeout,
                                                        size_t from) const {
  return impl_->SentLog().WaitFor(prefix, timeout, from);
}

// Outstanding answers are not counted as they come and go but summed from the present sessions, so
// those of a removed session no longer appear. One lock covers the copy and the sum, which keeps
// the figures consistent.
HeartbeatStats ConfigServerSim::Heartbeats() const {
  std::lock_guard lock(impl_->mutex_);
  HeartbeatStats stats = impl_->stats;
  stats.outstanding = 0;
  for (const auto& [id, session] : impl_->sessions_) stats.outstanding += session.expected_answers.size();
  return stats;
}

std::vector<ConfigConnectionInfo> ConfigServerSim::Connections() const {
  std::lock_guard lock(impl_->mutex_);
  std::vector<ConfigConnectionInfo> out;
  for (const auto& [id, session] : impl_->sessions_) {
    out.push_back({id, session.logged_in ? session.login : std::string()});
  }
  return out;
}

bool ConfigServerSim::WaitForLoggedIn(size_t count, std::chrono::milliseconds timeout) const {
  return impl_->WaitForLoggedIn(count, timeout);
}

uint64_t ConfigServerSim::ConnectionsAccepted() const {
  std::lock_guard lock(impl_->mutex_);
  return impl_->accepted_;
}

}  // namespace sim
