/*
 * Wraps the POSIX socket calls so that every descriptor has an owner and every wait for input can
 * be ended from another thread. WaitReadable is the core: it polls the wake pipe together with one
 * socket, and both ReadSome and TcpListener::Accept go through it before they touch the socket.
 * Interrupted poll, recv, send and accept calls are repeated here, so callers see only real
 * outcomes. Sending does not watch the pipe; a blocked SendAll has to be ended by shutting the
 * socket down.
 */
#include "sim/net_util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace sim {

namespace {

sockaddr_in LoopbackAddress(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

// The source is left at -1 by Release, so only one owner closes the fd.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) Reset(other.Release());
  return *this;
}

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

WakePipe::WakePipe() {
  int ends[2];
  // On failure both ends stay at -1 and Valid() is false. Non-blocking mode lets Wake() return
  // even when the pipe is full.
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    read_end_.Reset(ends[0]);
    write_end_.Reset(ends[1]);
  }
}

void WakePipe::Wake() {
  const char byte = 1;
  // The pipe is never drained, so one byte keeps every later wait woken; a
  // full pipe (EAGAIN) is already woken.
  [[maybe_unused]] const ssize_t written = ::write(write_end_.Get(), &byte, 1);
}

WaitResult WaitReadable(int fd, const WakePipe& wake, int timeout_ms) {
  // A negative fd is ignored by poll, so passing -1 gives a plain pause that the wake pipe can
  // end.
  pollfd fds[2] = {{wake.ReadFd(), POLLIN, 0}, {fd, POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(fds, 2, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return WaitResult::kError;
    if (ready == 0) return WaitResult::kTimeout;
    // Tested first so that a steady flow of input cannot hide a stop.
    if (fds[0].revents != 0) return WaitResult::kWoken;
    // Hang-up and errors count as readable: the read then reports them.
    return WaitResult::kReadable;
  }
}

ReadOutcome ReadSome(int fd, const WakePipe& wake, char* buffer, std::size_t capacity,
                     int timeout_ms) {
  switch (WaitReadable(fd, wake, timeout_ms)) {
    case WaitResult::kTimeout: return {ReadOutcome::kTimeout, 0};
    case WaitResult::kWoken: return {ReadOutcome::kWoken, 0};
    case WaitResult::kError: return {ReadOutcome::kError, 0};
    case WaitResult::kReadable: break;
  }
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, capacity, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {ReadOutcome::kError, 0};
    // A zero from recv means that the peer closed its side, provided that capacity is above zero.
    if (got == 0) return {ReadOutcome::kClosed, 0};
    return {ReadOutcome::kData, static_cast<std::size_t>(got)};
  }
}

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part: of 10 bytes it may accept 4, and the loop then offers the other 6.
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool TcpListener::Listen(std::uint16_t port) {
  // The socket stays in this local until every step has worked, so an early return closes it and
  // leaves the listener as it was.
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return false;
  // SO_REUSEADDR lets a restarted server bind its port while old connections are still in
  // TIME_WAIT.
  const int yes = 1;
  ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address = LoopbackAddress(port);
  if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  if (::listen(fd.Get(), 8) != 0) return false;
  // With port 0 the system picks the port at bind, so it has to be read back.
  socklen_t length = sizeof address;
  if (::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  port_ = ntohs(address.sin_port);
  fd_ = std::move(fd);
  return true;
}

UniqueFd TcpListener::Accept(const WakePipe& wake) {
  if (WaitReadable(fd_.Get(), wake) != WaitResult::kReadable) return UniqueFd();
  for (;;) {
    const int client = ::accept4(fd_.Get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0 && errno == EINTR) continue;
    if (client >= 0) {
      const int yes = 1;
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }
    return UniqueFd(client);
  }
}

UniqueFd ConnectLoopback(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return fd;
  const sockaddr_in address = LoopbackAddress(port);
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return UniqueFd();
  }
  return fd;
}

}  // namespace sim
