#pragma once
// The common part of the scenario servers: a MessageServer with one
// session record per connection, the records of messages in and out, a
// periodic tick thread, and sending to the logged-in connections.
//
// Session must have the members `ConnectionPtr connection` and
// `bool logged_in`. The derived class handles the messages and must call
// StopServing() in its destructor, before its own members go.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/sim_socket_log.h"
#include "sim/sim_socket_server.h"

namespace sim {

template <typename Session>
class SessionServer : public MessageHandler {
 public:
  uint16_t Port() const { return server_.Port(); }
  void DropAll() { server_.DropAll(); }
  void RefuseFor(std::chrono::milliseconds duration) { server_.RefuseFor(duration); }
  bool Refusing() const { return server_.Refusing(); }

  // Returns once a tick under way has ended (unless called from a tick):
  // nothing of the old pace is sent after the change.
  void SetTickInterval(std::chrono::milliseconds interval) {
    std::unique_lock lock(mutex_);
    tick_interval_ = interval;
    ++tick_generation_;
    changed_.notify_all();
    if (std::this_thread::get_id() != ticker_id_) changed_.wait(lock, [&] { return !ticking_; });
  }

  std::vector<ConnectionPtr> LoggedInConnections() const {
    std::lock_guard lock(mutex_);
    std::vector<ConnectionPtr> out;
    for (const auto& [id, session] : sessions_) {
      if (session.logged_in) out.push_back(session.connection);
    }
    return out;
  }

  bool WaitForLoggedIn(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      size_t logged_in = 0;
      for (const auto& [id, session] : sessions_) logged_in += session.logged_in ? 1 : 0;
      return logged_in >= count;
    });
  }

  void Send(const ConnectionPtr& connection, std::string_view message) {
    sent_.Append(connection->Id(), message);
    connection->Send(message);
  }

  int Broadcast(std::string_view message) {
    const auto targets = LoggedInConnections();
    for (const auto& connection : targets) Send(connection, message);
    return static_cast<int>(targets.size());
  }

  const MessageLog& ReceivedLog() const { return received_; }
  const MessageLog& SentLog() const { return sent_; }

 protected:
  SessionServer(std::string name, std::function<void(std::string_view)> event_log, size_t max_message_length,
                std::chrono::milliseconds tick_interval)
      : name_(std::move(name)),
        event_log_(std::move(event_log)),
        tick_interval_(tick_interval),
        server_(*this, max_message_length) {}

  bool StartServing(uint16_t port, std::string* error) {
    {
      std::lock_guard lock(mutex_);
      if (started_) {
        if (error) *error = name_ + " server already started";
        return false;
      }
      started_ = true;
    }
    if (!server_.Start(port)) {
      if (error) *error = "cannot listen on 127.0.0.1 port " + std::to_string(port);
      return false;
    }
    {
      std::lock_guard lock(mutex_);
      ticker_ = std::thread([this] { TickLoop(); });
      ticker_id_ = ticker_.get_id();
    }
    Log(name_ + ": listening on port " + std::to_string(server_.Port()));
    return true;
  }

  void StopServing() {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
    }
    changed_.notify_all();
    if (ticker_.joinable()) ticker_.join();
    server_.Stop();
  }

  // Called every tick interval on the tick thread, without the lock.
  virtual void OnTick() {}

  // Handles one message; it is recorded once handled, so that a test that
  // waited for it sees its effect.
  virtual void OnSessionMessage(const ConnectionPtr& connection, std::string_view message) = 0;
  virtual std::string Masked(std::string_view message) const { return std::string(message); }

  void OnConnected(const ConnectionPtr& connection) override {
    std::lock_guard lock(mutex_);
    sessions_[connection->Id()].connection = connection;
    ++accepted_;
  }

  void OnDropped(const ConnectionPtr& connection) override {
    {
      std::lock_guard lock(mutex_);
      sessions_.erase(connection->Id());
    }
    changed_.notify_all();
    Log(name_ + ": connection " + std::to_string(connection->Id()) + " closed");
  }

  void OnOversized(const ConnectionPtr& connection) override {
    Log(name_ + ": connection " + std::to_string(connection->Id()) + " sent an oversized message");
  }

  void OnMessage(const ConnectionPtr& connection, std::string_view message) override {
    Log(name_ + ": < " + std::to_string(connection->Id()) + " " + Masked(message));
    OnSessionMessage(connection, message);
    received_.Append(connection->Id(), message);
  }

  // Changes the connection's session record under the lock, then wakes the
  // waiters (of WaitForLoggedIn).
  template <typename Change>
  void WithSession(const ConnectionPtr& connection, Change&& change) {
    {
      std::lock_guard lock(mutex_);
      const auto found = sessions_.find(connection->Id());
      if (found != sessions_.end()) change(found->second);
    }
    changed_.notify_all();
  }

  void Log(const std::string& line) const {
    if (event_log_) event_log_(line);
  }

  mutable std::mutex mutex_;
  std::map<uint64_t, Session> sessions_;  // guarded by mutex_
  uint64_t accepted_ = 0;                 // guarded by mutex_

 private:
  void TickLoop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      const auto generation = tick_generation_;
      const auto woken = [&] { return stopping_ || tick_generation_ != generation; };
      if (tick_interval_.count() <= 0) {
        changed_.wait(lock, woken);
        continue;
      }
      if (changed_.wait_for(lock, tick_interval_, woken)) continue;
      ticking_ = true;
      lock.unlock();
      OnTick();
      lock.lock();
      ticking_ = false;
      changed_.notify_all();
    }
  }

  const std::string name_;
  const std::function<void(std::string_view)> event_log_;
  MessageLog received_;
  MessageLog sent_;
  mutable std::condition_variable changed_;
  std::chrono::milliseconds tick_interval_;
  uint64_t tick_generation_ = 0;
  bool ticking_ = false;        // OnTick is running
  std::thread::id ticker_id_;   // set before the ticker takes the lock
  bool started_ = false;
  bool stopping_ = false;
  std::thread ticker_;
  MessageServer server_;  // last: its threads use the members above
};

}  // namespace sim
