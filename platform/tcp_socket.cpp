#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/latency_probe.h"

namespace platform {

namespace {

// "255.255.255.255" is the longest dotted address.
constexpr std::size_t kLongestDottedAddress = 15;

// Call this straight after the failing call: a later one, even close, may overwrite errno.
std::error_code LastError() { return {errno, std::system_category()}; }

// A connect interrupted by a signal goes on in the background; wait for it
// to finish and fetch its outcome.
int FinishInterruptedConnect(int fd) {
  // Calling connect again would report EALREADY or EISCONN instead of the outcome, so this polls,
  // with no limit of its own, until the attempt ends.
  pollfd writable{fd, POLLOUT, 0};
  int ready;
  do {
    ready = poll(&writable, 1, -1);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return -1;
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return -1;
  if (error != 0) {
    // Writable only means the attempt is over; SO_ERROR tells how. Copying it to errno lets the
    // caller treat this like a direct connect failure.
    errno = error;
    return -1;
  }
  return 0;
}

int ConnectTo(int fd, const sockaddr_in& address) {
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
  if (errno == EINTR) return FinishInterruptedConnect(fd);
  return -1;
}

// Milliseconds left of a poll timeout (-1 stays forever).
int RemainingMs(int timeoutMs, std::chrono::steady_clock::time_point start) {
  if (timeoutMs < 0) return -1;
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();
  // With a timeout of 500 and 120 ms spent this gives 380; from 500 ms on it gives 0, with which
  // poll still reports what is ready but does not wait. The comparison comes before the cast, so a
  // long wait cannot overflow the int.
  return spent >= timeoutMs ? 0 : timeoutMs - static_cast<int>(spent);
}

}  // namespace

bool ParseDottedIPv4(std::string_view text, std::uint32_t& networkOrderAddress) {
  // The length limit keeps the copy below inside its 16 bytes, with the last one left as the
  // terminator.
  if (text.empty() || text.size() > kLongestDottedAddress) return false;
  // inet_pton(AF_INET) takes exactly four decimal parts; it never looks a
  // name up. The copy gives it the terminating zero it needs and rules out
  // a zero byte hidden inside the view.
  std::array<char, kLongestDottedAddress + 1> terminated{};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') return false;
    terminated[i] = text[i];
  }
  in_addr address{};
  if (inet_pton(AF_INET, terminated.data(), &address) != 1) return false;
  // inet_pton already delivers network byte order, so callers store the value without htonl. On
  // failure the output is left untouched.
  networkOrderAddress = address.s_addr;
  return true;
}

TcpClientSocket::~TcpClientSocket() { Close(); }

TcpClientSocket::TcpClientSocket(TcpClientSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), tls_(std::move(other.tls_)) {}

TcpClientSocket& TcpClientSocket::operator=(TcpClientSocket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    tls_ = std::move(other.tls_);
  }
  return *this;
}

std::error_code TcpClientSocket::Connect(std::string_view dottedAddress, std::uint16_t port) {
  // Closing first means that a failed reconnect leaves the object closed, not still attached to
  // the previous peer.
  Close();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  std::uint32_t host = 0;
  if (!ParseDottedIPv4(dottedAddress, host)) {
    return std::make_error_code(std::errc::invalid_argument);
  }
  address.sin_addr.s_addr = host;

  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return LastError();
  // The links send small packets that must not wait for Nagle's timer.
  const int on = 1;
  if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 || ConnectTo(fd, address) != 0) {
    const std::error_code error = LastError();
    ::close(fd);
    return error;
  }
  fd_ = fd;
  return {};
}

std::error_code TcpClientSocket::ConnectWithin(std::string_view dottedAddress, std::uint16_t port, int timeoutMs,
                                              int wakeDescriptor) {
  Close();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  std::uint32_t host = 0;
  if (!ParseDottedIPv4(dottedAddress, host)) return std::make_error_code(std::errc::invalid_argument);
  address.sin_addr.s_addr = host;

  // Non-blocking from the start, so connect returns at once and the poll below controls both the
  // timeout and the wake.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return LastError();
  auto fail = [fd](std::error_code error) {
    ::close(fd);
    return error;
  };
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // An interrupted connect carries on in the background just like EINPROGRESS, so both go on to
    // the wait.
    if (errno != EINPROGRESS && errno != EINTR) return fail(LastError());
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      pollfd waits[2] = {{fd, POLLOUT, 0}, {wakeDescriptor, POLLIN, 0}};
      const int ready = poll(waits, wakeDescriptor >= 0 ? 2 : 1, RemainingMs(timeoutMs, start));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return fail(LastError());
      if (ready == 0) return fail(std::make_error_code(std::errc::timed_out));
      // Checked before the connect outcome, so a cancel wins even when the connection completes at
      // the same moment.
      if (wakeDescriptor >= 0 && (waits[1].revents & POLLIN) != 0) {
        return fail(std::make_error_code(std::errc::operation_canceled));
      }
      break;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return fail(LastError());
    if (error != 0) return fail({error, std::system_category()});
  }
  // Back to blocking sends, as every other socket of the desk.
  const int flags = fcntl(fd, F_GETFL);
  // If the flag stayed set, Receive would fail with EAGAIN instead of waiting, and SendAll would
  // fail as soon as the send buffer filled.
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(LastError());
  fd_ = fd;
  return {};
}

bool TcpClientSocket::StartTls(std::string_view dottedAddress, const TlsClientOptions& options, std::string& failure,
                               int wakeDescriptor) {
  if (fd_ < 0) {
    failure = "not connected";
    return false;
  }
  tls_ = TlsStream::Handshake(fd_, dottedAddress, options, wakeDescriptor, failure);
  if (!tls_) Close();
  return tls_ != nullptr;
}

long TcpClientSocket::SendSome(const void* data, std::size_t length) {
  if (tls_) return tls_->SendSome(data, length);
  ssize_t sent;
  do {
    sent = send(fd_, data, length, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return static_cast<long>(sent);
}

bool TcpClientSocket::SendAll(const void* data, std::size_t length) {
  if (tls_) return tls_->SendAll(data, length, -1);
  const auto* bytes = static_cast<const char*>(data);
  while (length > 0) {
    const long sent = SendSome(bytes, length);
    if (sent <= 0) return false;
    bytes += sent;
    length -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool TcpClientSocket::SendAllWithin(const void* data, std::size_t length, std::chrono::milliseconds timeout) {
  if (tls_) return tls_->SendAll(data, length, static_cast<int>(timeout.count()));
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + timeout;
  const auto* bytes = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t sent = send(fd_, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      bytes += sent;
      length -= static_cast<std::size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd writable{fd_, POLLOUT, 0};
    if (poll(&writable, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
  }
  return true;
}

long TcpClientSocket::Receive(void* buffer, std::size_t capacity) {
  if (tls_) return tls_->Receive(buffer, capacity);
  ssize_t received;
  do {
    received = recv(fd_, buffer, capacity, 0);
  } while (received < 0 && errno == EINTR);
  return static_cast<long>(received);
}

long TcpClientSocket::ReceiveSpinningFirst(void* buffer, std::size_t capacity, std::chrono::microseconds spin) {
  // A TLS session's bytes are records, not the socket's: they are read
  // through the session, which waits as Receive does.
  if (tls_) return Receive(buffer, capacity);
  // The looking is a poll, which reads the socket's state without taking
  // its lock: a recv() in the loop would hold that lock over and over, and
  // a send() on the same socket from another thread (the request going out
  // while the reply is awaited) would sleep on it until the kernel woke it.
  const auto until = std::chrono::steady_clock::now() + spin;
  pollfd readable{fd_, POLLIN, 0};
  do {
    readable.revents = 0;
    const int ready = poll(&readable, 1, 0);
    // Bytes, a hang-up or an error: the receive reports which.
    if (ready > 0) {
      latency_probe::Note(latency_probe::kReplyFromSpin, 1);
      return Receive(buffer, capacity);
    }
    if (ready < 0 && errno != EINTR) return -1;
    std::this_thread::yield();
  } while (std::chrono::steady_clock::now() < until);
  latency_probe::Note(latency_probe::kReplyFromSpin, 0);
  return Receive(buffer, capacity);
}

int TcpClientSocket::WaitReadable(int wakeDescriptor, int timeoutMs) const {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  std::array<pollfd, 2> watched{{{fd_, POLLIN, 0}, {wakeDescriptor, POLLIN, 0}}};
  const nfds_t count = wakeDescriptor >= 0 ? 2 : 1;
  // What the session holds is read without waiting; a wake still goes first.
  const bool buffered = tls_ && tls_->HasBufferedInput();
  const auto start = std::chrono::steady_clock::now();
  int ready;
  do {
    ready = poll(watched.data(), count, buffered ? 0 : RemainingMs(timeoutMs, start));
  } while (ready < 0 && errno == EINTR);
  if (ready == 0 && buffered) return 1;
  if (ready <= 0) return ready;
  // A wake goes first, so a steady stream of data cannot hold off a stop.
  if (count == 2 && watched[1].revents != 0) return 0;
  if ((watched[0].revents & POLLNVAL) != 0) {
    errno = EBADF;
    return -1;
  }
  // Hang-up and error count as readable: the next Receive reports them.
  return 1;
}

void TcpClientSocket::ShutdownBoth() {
  // The descriptor stays open, so its number cannot be reused while another thread is still
  // blocked on it. Close belongs after that thread is done.
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
}

void TcpClientSocket::Close() {
  tls_.reset();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

WakePipe::WakePipe() {
  // Non-blocking at both ends: Wake cannot stall on a full pipe, and Drain stops when the pipe is
  // empty. If creation fails, both ends are -1, Wake and Drain do nothing, and WaitReadable takes
  // the read end as no wake descriptor.
  if (pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) {
    fds_[0] = -1;
    fds_[1] = -1;
  }
}

WakePipe::~WakePipe() {
  for (int fd : fds_) {
    if (fd >= 0) ::close(fd);
  }
}

void WakePipe::Wake() {
  if (fds_[1] < 0) return;
  const char byte = 1;
  ssize_t written;
  do {
    written = write(fds_[1], &byte, 1);
  } while (written < 0 && errno == EINTR);
  // EAGAIN: the pipe is full, so the reader is already due to wake.
}

// Reads until nothing is left, so several Wake calls collapse into one wake-up. Without a drain,
// later waits on this pipe would return at once.
void WakePipe::Drain() {
  if (fds_[0] < 0) return;
  std::array<char, 256> sink{};
  ssize_t got;
  do {
    got = read(fds_[0], sink.data(), sink.size());
  } while (got > 0 || (got < 0 && errno == EINTR));
}

}  // namespace platform
