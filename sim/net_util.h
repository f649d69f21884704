#pragma once
// Small POSIX TCP helpers for the stand-in servers: a listener on the
// loopback interface, blocking reads that also wake on a stop pipe, and
// sending every byte of a buffer.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sim {

// Owns one file descriptor; closes it on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  explicit operator bool() const { return Valid(); }
  int Release();
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// A pipe that wakes every wait given it once Wake() was called. It stays
// woken: it is meant for stopping, not for repeated signalling.
class WakePipe {
 public:
  WakePipe();
  bool Valid() const { return read_end_.Valid() && write_end_.Valid(); }
  void Wake();
  int ReadFd() const { return read_end_.Get(); }

 private:
  UniqueFd read_end_;
  UniqueFd write_end_;
};

enum class WaitResult { kReadable, kTimeout, kWoken, kError };

// Waits until fd is readable, the wake pipe was woken or timeout_ms passed
// (-1 waits without limit). A woken pipe wins over a readable fd.
WaitResult WaitReadable(int fd, const WakePipe& wake, int timeout_ms = -1);

struct ReadOutcome {
  enum Kind { kData, kClosed, kTimeout, kWoken, kError };
  Kind kind = kError;
  std::size_t size = 0;  // bytes read for kData
};

// Waits as WaitReadable, then reads what is there (at most capacity bytes).
ReadOutcome ReadSome(int fd, const WakePipe& wake, char* buffer, std::size_t capacity,
                     int timeout_ms = -1);

// Sends every byte, repeating the call as needed; never raises SIGPIPE.
bool SendAll(int fd, std::string_view bytes);

// Listens on 127.0.0.1 only.
class TcpListener {
 public:
  // port 0 takes any free port; Port() then reports the one bound.
  bool Listen(std::uint16_t port);
  std::uint16_t Port() const { return port_; }
  bool Listening() const { return fd_.Valid(); }
  // Waits for the next client; an invalid fd when woken or on error. The
  // connection sends without delay (TCP_NODELAY): servers here write short lines.
  UniqueFd Accept(const WakePipe& wake);
  void Close() { fd_.Reset(); }

 private:
  UniqueFd fd_;
  std::uint16_t port_ = 0;
};

// Connects to 127.0.0.1:port; an invalid fd on failure.
UniqueFd ConnectLoopback(std::uint16_t port);

}  // namespace sim
