#pragma once
// A loopback TCP server for the '@'-framed protocols: it accepts any number
// of clients, reads each on its own thread, cuts the stream into messages
// and hands them to a handler. It can drop every client and refuse new
// connections for a while (the listening socket is closed meanwhile, so
// connecting fails as with a server that is down).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/net_util.h"

namespace sim {

// One accepted client. Sends may come from any thread.
class ServerConnection {
 public:
  ServerConnection(uint64_t id, UniqueFd fd) : id_(id), fd_(std::move(fd)) {}
  uint64_t Id() const { return id_; }
  // Sends the message followed by '@'.
  bool Send(std::string_view message);
  // Sends the bytes as they are.
  bool SendRaw(std::string_view bytes);
  // Shuts the connection down; its reader then ends.
  void Drop();
  bool Open() const;

 private:
  friend class MessageServer;
  void Close();
  int Fd() const { return fd_.Get(); }

  const uint64_t id_;
  mutable std::mutex send_mutex_;  // taken before fd_mutex_
  mutable std::mutex fd_mutex_;
  UniqueFd fd_;
  bool dropped_ = false;
};

using ConnectionPtr = std::shared_ptr<ServerConnection>;

class MessageHandler {
 public:
  virtual ~MessageHandler() = default;
  virtual void OnConnected(const ConnectionPtr&) {}
  // Runs on the connection's reader thread, one message at a time.
  virtual void OnMessage(const ConnectionPtr& connection, std::string_view message) = 0;
  virtual void OnDropped(const ConnectionPtr&) {}
  // A message longer than the limit was discarded.
  virtual void OnOversized(const ConnectionPtr&) {}
};

class MessageServer {
 public:
  MessageServer(MessageHandler& handler, size_t max_message_length)
      : handler_(handler), max_message_length_(max_message_length) {}
  ~MessageServer() { Stop(); }
  MessageServer(const MessageServer&) = delete;
  MessageServer& operator=(const MessageServer&) = delete;

  // Listens on 127.0.0.1:port (0 = any) and starts accepting.
  bool Start(uint16_t port);
  uint16_t Port() const { return port_; }
  // Drops every client and joins every thread; idempotent.
  void Stop();

  // Drops every client and returns once their readers have ended (the
  // handler's OnDropped has run), except the caller's own when a handler
  // drops everyone from its reader.
  void DropAll();
  // Closes the listener for `duration`, then listens on the same port again.
  // The listener is closed when this returns: a client that connects from
  // then on is refused, and DropAll afterwards leaves no client behind.
  void RefuseFor(std::chrono::milliseconds duration);
  // True from RefuseFor until the listener listens again.
  bool Refusing() const;
  std::vector<ConnectionPtr> Connections() const;

 private:
  struct Reader {
    ConnectionPtr connection;
    std::thread thread;
    bool finished = false;
  };

  void AcceptLoop();
  void ConfirmRefusals(uint64_t seen, bool listener_closed);
  void StartReader(UniqueFd fd);
  void ReadLoop(const ConnectionPtr& connection);
  void ReapFinishedReaders();

  MessageHandler& handler_;
  const size_t max_message_length_;
  TcpListener listener_;
  uint16_t port_ = 0;
  WakePipe stop_;
  std::thread acceptor_;

  mutable std::mutex mutex_;
  bool started_ = false;
  bool stopping_ = false;
  std::condition_variable changed_;  // refusals confirmed, readers ended, stopping
  std::chrono::steady_clock::time_point refuse_until_{};
  uint64_t refusals_asked_ = 0;      // RefuseFor calls
  uint64_t refusals_confirmed_ = 0;  // of them, seen by the accept thread
  bool closed_for_refusal_ = false;
  std::shared_ptr<WakePipe> accept_wake_;
  uint64_t next_id_ = 1;
  std::vector<std::unique_ptr<Reader>> readers_;
};

}  // namespace sim
