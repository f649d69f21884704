#pragma once
// A listening socket on 127.0.0.1 with a port the system picks, for tests
// that need a peer for the client socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace platform_test {

// Owns one descriptor.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Binds 127.0.0.1 port 0; listens unless told not to (a bound socket that
// does not listen refuses connections to its port), with room for
// `backlog` connections waiting to be accepted.
class LoopbackListener {
 public:
  explicit LoopbackListener(bool listening = true, int backlog = 8)
      : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!socket_.Valid() ||
        ::bind(socket_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (listening && ::listen(socket_.Get(), backlog) != 0) ||
        ::getsockname(socket_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      socket_.Reset();
      return;
    }
    port_ = ntohs(address.sin_port);
  }

  bool Valid() const { return socket_.Valid() && port_ != 0; }
  std::uint16_t Port() const { return port_; }
  Descriptor Accept() const { return Descriptor(::accept4(socket_.Get(), nullptr, nullptr, SOCK_CLOEXEC)); }

 private:
  Descriptor socket_;
  std::uint16_t port_ = 0;
};

}  // namespace platform_test
