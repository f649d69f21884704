#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/tls_stream.h"

namespace platform {

// Parses a dotted IPv4 address ("127.0.0.1"); nothing is resolved. Returns
// false for anything else, host names included.
bool ParseDottedIPv4(std::string_view text, std::uint32_t& networkOrderAddress);

// An IPv4 TCP client socket. Owns its descriptor. Sends never raise
// SIGPIPE. Reads block; ShutdownBoth() from another thread wakes a blocked
// reader (it then reads 0 or an error). After StartTls every send and
// receive goes through the TLS session, with the same behaviour.
class TcpClientSocket {
 public:
  TcpClientSocket() = default;
  ~TcpClientSocket();
  TcpClientSocket(const TcpClientSocket&) = delete;
  TcpClientSocket& operator=(const TcpClientSocket&) = delete;
  TcpClientSocket(TcpClientSocket&& other) noexcept;
  TcpClientSocket& operator=(TcpClientSocket&& other) noexcept;

  // Connects to a dotted address and port. A host name fails with
  // std::errc::invalid_argument before any socket is made.
  std::error_code Connect(std::string_view dottedAddress, std::uint16_t port);
  // As Connect, but gives up with std::errc::timed_out after timeoutMs, or
  // with std::errc::operation_canceled as soon as the wake descriptor (-1:
  // none) becomes readable.
  std::error_code ConnectWithin(std::string_view dottedAddress, std::uint16_t port, int timeoutMs,
                                int wakeDescriptor = -1);

  // Runs the TLS handshake on the connected socket (see
  // platform/tls_stream.h). False, with the socket closed and OpenSSL's
  // reason in failure, when it fails.
  bool StartTls(std::string_view dottedAddress, const TlsClientOptions& options, std::string& failure,
                int wakeDescriptor = -1);
  bool IsTls() const { return tls_ != nullptr; }

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

  // One send call; returns the bytes sent or -1 (errno kept).
  long SendSome(const void* data, std::size_t length);
  // Sends until every byte is out; false on the first failing send.
  bool SendAll(const void* data, std::size_t length);
  bool SendAll(std::string_view text) { return SendAll(text.data(), text.size()); }
  // As SendAll, but gives up when the bytes are not all out within the
  // timeout (the peer stopped reading): false with errno ETIMEDOUT.
  bool SendAllWithin(const void* data, std::size_t length, std::chrono::milliseconds timeout);
  // One receive call: bytes read, 0 when the peer closed, -1 on error.
  long Receive(void* buffer, std::size_t capacity);
  // As Receive, but first looks for bytes without blocking for up to
  // `spin`, giving the processor to any thread waiting for it in between:
  // a reader that expects more soon trades a little processor time for not
  // having to be woken. Over TLS it is Receive.
  long ReceiveSpinningFirst(void* buffer, std::size_t capacity, std::chrono::microseconds spin);

  // Waits until the socket is readable or the wake descriptor is readable
  // (or the timeout passes, -1 = forever). Returns 1 readable socket, 0
  // woken or timed out, -1 error.
  // Bytes a TLS session already holds count as readable.
  int WaitReadable(int wakeDescriptor, int timeoutMs) const;

  void ShutdownBoth();
  void Close();

 private:
  int fd_ = -1;
  std::unique_ptr<TlsStream> tls_;  // set by StartTls
};

// A self-pipe that wakes a thread blocked in WaitReadable.
class WakePipe {
 public:
  WakePipe();
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;
  int ReadDescriptor() const { return fds_[0]; }
  void Wake();
  void Drain();

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace platform
