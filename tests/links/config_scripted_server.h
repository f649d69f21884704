/*
 * Listens on a loopback port and runs one background thread that accepts a connection, reads it to
 * its end and then accepts the next. What arrives is cut at '@' into messages, recorded under one
 * mutex and then handed to the responder, whose replies go back on the same socket. Test threads
 * reach the record, the accept count and the client's descriptor through that mutex, and a
 * condition variable tells them of new messages and connections. Destruction sets the stop flag,
 * wakes the thread and joins it before the listener is closed.
 */
#pragma once
// A scripted configuration server on 127.0.0.1 for the link's tests: it
// accepts one connection at a time (the next after a drop), splits what it
// reads at '@', records every message and answers through a responder.
// Tests can also write raw bytes, drop the connection and wait for messages.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/tcp_socket.h"

namespace config_test {

class ScriptedServer {
 public:
  // Replies to one message (each with its '@'); kDrop closes the connection.
  using Responder = std::function<std::vector<std::string>(const std::string& message)>;
  // Compared with a reply as a whole: replies listed before it are still sent, those after it are
  // not.
  static inline const std::string kDrop = "<drop>";

  explicit ScriptedServer(Responder responder = {}) : responder_(std::move(responder)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0 here, so bind picks a free one and getsockname reads it back into port_.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(listener_, 8) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~ScriptedServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    // The thread may be waiting in changed_ (paused) or in poll, so both are woken; the join would
    // hang otherwise.
    changed_.notify_all();
    wake_.Wake();
    thread_.join();
    ::close(listener_);
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::uint16_t Port() const { return port_; }
  std::string Address() const { return "127.0.0.1 " + std::to_string(Port()); }

  bool Send(const std::string& bytes) {
    // Held across the send, so that Run cannot close the descriptor meanwhile.
    std::lock_guard lock(mutex_);
    if (client_ < 0) return false;
    return ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // A paused server reads nothing (what it is sent waits in the sockets).
  void PauseReading(bool paused) {
    {
      std::lock_guard lock(mutex_);
      paused_ = paused;
    }
    changed_.notify_all();
  }
  void DropClient() {
    std::lock_guard lock(mutex_);
    // Shut down, not closed: Serve then sees the end of the stream, and Run, which owns the
    // descriptor, closes it.
    if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
  }

  std::vector<std::string> Received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  int Accepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
  }
  // The first message at index `from` or later that starts with prefix.
  std::optional<std::string> WaitForMessage(const std::string& prefix,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(10),
                                            std::size_t from = 0) const {
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    changed_.wait_for(lock, timeout, [&] {
      for (std::size_t i = from; i < received_.size(); ++i) {
        if (received_[i].rfind(prefix, 0) == 0) {
          found = received_[i];
          return true;
        }
      }
      return false;
    });
    return found;
  }
  bool WaitForAccepted(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return accepted_ >= count; });
  }

 private:
  bool Stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  // 1 readable, 0 woken for the stop.
  int WaitReadable(int fd) {
    pollfd watched[2] = {{fd, POLLIN, 0}, {wake_.ReadDescriptor(), POLLIN, 0}};
    while (::poll(watched, 2, -1) < 0) {
    }
    // The wake pipe is looked at first, so a stop wins over data that is also waiting.
    return (watched[1].revents & POLLIN) != 0 ? 0 : 1;
  }

  void Run() {
    while (!Stopping()) {
      if (WaitReadable(listener_) == 0) return;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      {
        std::lock_guard lock(mutex_);
        client_ = fd;
        ++accepted_;
      }
      changed_.notify_all();
      Serve(fd);
      {
        // Cleared before the close, so that Send and DropClient cannot use a number the system may
        // give to another descriptor.
        std::lock_guard lock(mutex_);
        client_ = -1;
      }
      ::close(fd);
    }
  }

  void Serve(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        // A pause holds from the next read on; a thread already in poll still takes one more
        // chunk.
        changed_.wait(lock, [&] { return !paused_ || stopping_; });
        if (stopping_) return;
      }
      if (WaitReadable(fd) == 0) return;
      const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
      if (count <= 0) return;
      pending.append(buffer, static_cast<std::size_t>(count));
      for (std::size_t at; (at = pending.find('@')) != std::string::npos;) {
        const std::string message = pending.substr(0, at);
        pending.erase(0, at + 1);
        {
          std::lock_guard lock(mutex_);
          // Recorded before the reply goes out, so a test that sees the reply's effect also finds
          // the message.
          received_.push_back(message);
        }
        changed_.notify_all();
        if (!responder_) continue;
        for (const std::string& reply : responder_(message)) {
          if (reply == kDrop) return;
          ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
      }
    }
  }

  Responder responder_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  platform::WakePipe wake_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  bool paused_ = false;
  int client_ = -1;
  int accepted_ = 0;
  std::vector<std::string> received_;
  std::thread thread_;
};

}  // namespace config_test
