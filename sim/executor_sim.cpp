/*
 * Accepts desk connections on one worker thread and serves each on its own thread, which cuts the
 * byte stream into CR LF packets, records them and sends the replies and timed fills that the
 * order book gives. One mutex guards the records, the book and the list of connections; changed_
 * is notified after they change so that the waiting calls look again. Replies are worked out under
 * that mutex but written after it is released. Each connection also has a write mutex, which is
 * taken before the shared one, never after it.
 */
#include "sim/executor_sim.h"

#include <sys/socket.h>

#include <algorithm>
#include <utility>

namespace sim {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// A run of bytes this long without a line end is recorded and dropped.
constexpr std::size_t kMaxPendingBytes = 64 * 1024;
constexpr int kAcceptRetryMs = 10;

// Ends the traffic but keeps the descriptor open, so a thread blocked on it wakes up and the
// number cannot be reused while that thread still holds it.
void ShutDown(int fd) { ::shutdown(fd, SHUT_RDWR); }

// The LOGON packet with its password field blanked out, for the log.
std::string MaskedForLog(PacketKind kind, std::string_view bytes) {
  std::string text(bytes.substr(0, bytes.size() >= 2 ? bytes.size() - 2 : bytes.size()));
  if (kind == PacketKind::kLogon && text.size() > 71) {
    // The 22 blanks replace exactly 22 characters, so later columns stay in place, and the fixed
    // five asterisks do not tell how long the password was.
    text.replace(50, 22, std::string(22, ' ')).replace(50, 5, "*****");
  }
  return text;
}

}  // namespace

// book_ is built from options_, not from the parameter, which has been moved from by then. This
// needs options_ to be declared before book_ in the class.
ExecutorSim::ExecutorSim(ExecutorSimOptions options)
    : options_(std::move(options)), book_(options_) {}

// A std::thread destroyed while still joinable ends the program, so the threads are joined here
// even when the caller did not call Stop.
ExecutorSim::~ExecutorSim() { Stop(); }

bool ExecutorSim::Start() {
  {
    std::lock_guard lock(mutex_);
    if (started_ || !wake_.Valid()) return false;
    // Not cleared when Listen fails, so each object gets one attempt to start.
    started_ = true;
  }
  if (!listener_.Listen(options_.port)) return false;
  worker_ = std::thread([this] { Run(); });
  return true;
}

void ExecutorSim::Stop() {
  std::vector<ConnectionPtr> clients;
  {
    std::lock_guard lock(mutex_);
    // Set under the same lock as the copy below. Run tests the flag under this lock before it adds
    // a connection, so none can join the list after the copy is made.
    stopping_ = true;
    clients = clients_;
  }
  wake_.Wake();
  for (const ConnectionPtr& client : clients) ShutDown(client->fd.Get());  // unblocks a send in progress
  // The worker is joined first because it is what adds to servers_; after that the vector can be
  // walked without a lock.
  if (worker_.joinable()) worker_.join();
  for (std::thread& server : servers_) {
    if (server.joinable()) server.join();
  }
  servers_.clear();
  listener_.Close();
}

void ExecutorSim::Run() {
  for (;;) {
    UniqueFd fd = listener_.Accept(wake_);
    bool refuse = false;
    {
      std::lock_guard lock(mutex_);
      // Looked at before fd, since a wake by Stop can also leave Accept without a connection.
      if (stopping_) return;
      refuse = refuse_clients_;
    }
    if (!fd) {
      // Without the pause, an accept that keeps failing, for instance for lack of descriptors,
      // would spin this loop.
      WaitReadable(-1, wake_, kAcceptRetryMs);  // a failed accept is retried shortly
      continue;
    }
    if (refuse) {
      Log("refused", {});
      continue;
    }
    auto connection = std::make_shared<Connection>();
    connection->fd = std::move(fd);
    {
      std::lock_guard lock(mutex_);
      // Stop may have run since the first check; a connection added now would be missing from its
      // copy and would not be shut down.
      if (stopping_) return;
      // A provisional owner until LOGON names the user: the third connection is "connection 3".
      // The prefixes "connection " and "user " keep the two kinds from ever matching.
      connection->owner = "connection " + std::to_string(clients_accepted_ + 1);
      clients_.push_back(connection);
      client_ = connection;
      ++clients_accepted_;
    }
    changed_.notify_all();
    // The lambda holds its own reference, so the connection lives as long as its thread. Threads
    // of closed connections stay in the vector until Stop joins them.
    servers_.emplace_back([this, connection] { Serve(connection); });
  }
}

void ExecutorSim::Serve(const ConnectionPtr& connection) {
  Log("connected", {});

  const std::chrono::milliseconds heartbeat(std::max(options_.heartbeat_ms, 0));
  SimClock::time_point next_ping = SimClock::now() + heartbeat;
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ReadOutcome read = ReadSome(connection->fd.Get(), wake_, buffer, sizeof buffer,
                                      WaitTimeoutMs(*connection, next_ping));
    if (read.kind == ReadOutcome::kData) {
      pending.append(buffer, read.size);
      // One read may bring several packets or part of one: after "AB\r\nCD" the packet "AB\r\n" is
      // handled and "CD" waits for more. Searching all of pending also finds a CR LF split between
      // two reads.
      for (std::size_t end; (end = pending.find(kLineEnd)) != std::string::npos;) {
        HandlePacket(connection, pending.substr(0, end + kLineEnd.size()));
        pending.erase(0, end + kLineEnd.size());
      }
      if (pending.size() > kMaxPendingBytes) HandlePacket(connection, std::exchange(pending, {}));
    } else if (read.kind != ReadOutcome::kTimeout) {
      break;
    }
    const SimClock::time_point now = SimClock::now();
    if (heartbeat.count() > 0 && now >= next_ping) {
      SendTo(connection, MakeHeartbeat());
      // Counted from now and not from the missed time, so a late pass sends one PING instead of a
      // burst: with a 1000 ms period, a PING due at 5000 but sent at 7300 is followed by one at
      // 8300.
      next_ping = now + heartbeat;
    }
    // Collected under the lock and sent after it, because SendTo locks mutex_ itself and would
    // deadlock.
    std::vector<std::string> fills;
    {
      std::lock_guard lock(mutex_);
      if (options_.auto_reply) fills = book_.DueFills(now, connection->owner);
    }
    for (const std::string& line : fills) SendTo(connection, line);
  }

  ShutDown(connection->fd.Get());
  {
    std::lock_guard lock(mutex_);
    std::erase(clients_, connection);
    // clients_ is in order of acceptance, so the newest one left takes over: of 1, 2 and 3, losing
    // 3 makes 2 current, while losing 1 leaves 3 current.
    if (client_ == connection) client_ = clients_.empty() ? nullptr : clients_.back();
  }
  changed_.notify_all();
  Log("disconnected", {});
}

// Milliseconds until the earlier of the next PING and this owner's next fill; -1 when neither is
// due.
int ExecutorSim::WaitTimeoutMs(const Connection& connection, SimClock::time_point next_ping) const {
  std::optional<SimClock::time_point> due;
  if (options_.heartbeat_ms > 0) due = next_ping;
  {
    std::lock_guard lock(mutex_);
    const auto next_fill = options_.auto_reply ? book_.NextFillTime(connection.owner) : std::nullopt;
    if (next_fill && (!due || *next_fill < *due)) due = next_fill;
  }
  if (!due) return -1;
  // Rounded up, since 0.4 ms cut to 0 would make Serve loop without waiting until the time came.
  // Times already past are raised to 0 so that they cannot turn into the -1 above.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - SimClock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
}

void ExecutorSim::HandlePacket(const ConnectionPtr& connection, std::string bytes) {
  const PacketKind kind = ClassifyPacket(bytes);
  if (options_.log) Log(std::string("recv ") + PacketKindName(kind) + " ", MaskedForLog(kind, bytes));
  std::vector<std::string> replies;
  {
    std::lock_guard lock(mutex_);
    // Has to come before the push_back, which moves bytes away. Both happen under one lock, so
    // whoever sees the packet counted also finds its parsed record.
    replies = Answer(*connection, kind, bytes);
    packets_.push_back({kind, std::move(bytes)});
  }
  changed_.notify_all();
  for (const std::string& line : replies) SendTo(connection, line);
}

// Records the parsed packet and gives the replies due; mutex_ held.
std::vector<std::string> ExecutorSim::Answer(Connection& connection, PacketKind kind,
                                             std::string_view bytes) {
  switch (kind) {
    case PacketKind::kLogon: {
      logons_.push_back(ParseLogon(bytes));
      // Orders that follow on this connection are booked under this name, which lets a later login
      // of the same user receive their fills. A blank login id keeps the provisional owner.
      if (!logons_.back().login_id.empty()) connection.owner = "user " + logons_.back().login_id;
      if (!options_.answer_logon) return {};
      return {MakeLogonResponse(options_.executor_id, logons_.back().login_id)};
    }
    case PacketKind::kNewOrder:
      orders_.push_back(ParseOrder(bytes));
      if (!options_.auto_reply) return {};
      return book_.OnNewOrder(orders_.back(), SimClock::now(), connection.owner);
    case PacketKind::kCancel:
      cancels_.push_back(ParseCancel(bytes));
      if (!options_.auto_reply) return {};
      return book_.OnCancel(cancels_.back());
    // These leave no parsed record and get no reply; they show up only in Packets().
    case PacketKind::kLogout:
    case PacketKind::kUnknown: break;
  }
  return {};
}

// The write mutex keeps messages from different threads whole and records them in the order they
// went out on this connection. mutex_ is not held during SendAll, so a desk that reads slowly
// blocks neither the other connections nor Stop. A failed send is not recorded.
bool ExecutorSim::SendTo(const ConnectionPtr& connection, std::string_view bytes) {
  if (!connection) return false;
  {
    std::lock_guard write_lock(connection->write_mutex);
    if (!SendAll(connection->fd.Get(), bytes)) return false;
    std::lock_guard lock(mutex_);
    sent_lines_.emplace_back(bytes);
  }
  changed_.notify_all();
  Log("send ", bytes.substr(0, bytes.size() >= 2 ? bytes.size() - 2 : bytes.size()));
  return true;
}

// Returns a shared pointer, so the connection stays valid for the caller even if its Serve thread
// ends meanwhile.
ExecutorSim::ConnectionPtr ExecutorSim::CurrentClient() const {
  std::lock_guard lock(mutex_);
  return client_;
}

void ExecutorSim::Log(std::string_view prefix, std::string_view bytes) const {
  if (options_.log) options_.log(std::string(prefix) + std::string(bytes));
}

// The predicate runs with mutex_ held, so it must read the members directly; calling a getter that
// locks, such as HasClient, would deadlock. A condition that already holds returns true without
// waiting.
template <typename Predicate>
bool ExecutorSim::WaitUntil(std::chrono::milliseconds timeout, Predicate predicate) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, predicate);
}

bool ExecutorSim::HasClient() const { return CurrentClient() != nullptr; }

std::size_t ExecutorSim::ClientCount() const {
  std::lock_guard lock(mutex_);
  return clients_.size();
}

int ExecutorSim::ClientsAccepted() const {
  std::lock_guard lock(mutex_);
  return clients_accepted_;
}

bool ExecutorSim::WaitForClient(std::chrono::milliseconds timeout) const {
  return WaitUntil(timeout, [this] { return client_ != nullptr; });
}

bool ExecutorSim::WaitUntilClientCount(std::size_t count, std::chrono::milliseconds timeout) const {
  // Tests for the exact number, so a count that is passed before the waiter wakes can be missed.
  return WaitUntil(timeout, [this, count] { return clients_.size() == count; });
}

bool ExecutorSim::WaitForNoClient(std::chrono::milliseconds timeout) const {
  return WaitUntil(timeout, [this] { return client_ == nullptr; });
}

void ExecutorSim::DropClient() {
  // Only starts the disconnect: the connection stays in the list until its Serve thread notices,
  // so wait for the change before relying on it.
  if (const ConnectionPtr client = CurrentClient()) ShutDown(client->fd.Get());
}

void ExecutorSim::SetRefuseClients(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_clients_ = refuse;
}

bool ExecutorSim::SendRaw(std::string_view bytes) { return SendTo(CurrentClient(), bytes); }

bool ExecutorSim::SendLine(std::string_view text) {
  return SendRaw(std::string(text) + std::string(kLineEnd));
}

bool ExecutorSim::SendReply(const ReplyFields& fields) { return SendRaw(MakeReplyLine(fields)); }

bool ExecutorSim::SendLogonResponse(std::string_view executor_id) {
  std::string login_id;
  {
    std::lock_guard lock(mutex_);
    // Takes the latest LOGON from any connection; with none so far the login id is blank.
    if (!logons_.empty()) login_id = logons_.back().login_id;
  }
  return SendRaw(MakeLogonResponse(executor_id, login_id));
}

bool ExecutorSim::SendHeartbeat() { return SendRaw(MakeHeartbeat()); }

bool ExecutorSim::Execute(std::string_view executor_order_id, std::int64_t shares,
                          std::string_view price) {
  std::optional<std::string> line;
  {
    std::lock_guard lock(mutex_);
    // Books the shares before the line is sent, and the line goes to the current client. False can
    // therefore also mean that the send failed after the booking.
    line = book_.Execute(executor_order_id, shares, price);
  }
  return line && SendRaw(*line);
}

std::vector<ReceivedPacket> ExecutorSim::Packets() const {
  std::lock_guard lock(mutex_);
  return packets_;
}

std::vector<LogonPacket> ExecutorSim::Logons() const {
  std::lock_guard lock(mutex_);
  return logons_;
}

std::vector<OrderPacket> ExecutorSim::Orders() const {
  std::lock_guard lock(mutex_);
  return orders_;
}

std::vector<CancelPacket> ExecutorSim::Cancels() const {
  std::lock_guard lock(mutex_);
  return cancels_;
}

std::vector<std::string> ExecutorSim::SentLines() const {
  std::lock_guard lock(mutex_);
  return sent_lines_;
}

bool ExecutorSim::WaitForPackets(std::size_t count, std::chrono::milliseconds timeout) const {
  // Counts from construction on, as the records are never cleared; to wait for one more packet,
  // pass the present size plus one.
  return WaitUntil(timeout, [this, count] { return packets_.size() >= count; });
}

bool ExecutorSim::WaitForSentLines(std::size_t count, std::chrono::milliseconds timeout) const {
  // Counts successful sends, automatic and scripted alike; one SendRaw is one entry even if it
  // holds several lines.
  return WaitUntil(timeout, [this, count] { return sent_lines_.size() >= count; });
}

std::optional<WorkingOrder> ExecutorSim::FindOrder(std::string_view executor_order_id) const {
  std::lock_guard lock(mutex_);
  return book_.Find(executor_order_id);
}

std::optional<std::string> ExecutorSim::ExecutorOrderIdFor(std::string_view client_id) const {
  std::lock_guard lock(mutex_);
  return book_.ExecutorOrderIdFor(client_id);
}

}  // namespace sim
