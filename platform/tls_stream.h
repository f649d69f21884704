#pragma once
// TLS for the desk's client sockets (OpenSSL), for servers that sit behind
// a TLS-terminating proxy. The peer's certificate is always verified: it
// must chain to the configured certificate authorities (OpenSSL's default
// store when none is named) and carry the dotted address connected to as
// an IP subject alternative name. TLS 1.2 is the lowest version offered.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// How one link's connection is made. The default is the plain protocol.
struct TlsClientOptions {
  bool enabled = false;
  // A PEM file of the trusted certificate authorities; empty: the default store.
  std::string caFile;
  // A handshake that has not ended by then fails the connect.
  int handshakeTimeoutMs = 10000;
};

// A TLS client session over a connected TCP descriptor, which it neither
// owns nor changes: the descriptor stays blocking. OpenSSL only ever makes
// calls on it that do not block (MSG_DONTWAIT) and never raise SIGPIPE
// (MSG_NOSIGNAL); the waits for readiness happen outside the session's
// lock, so one thread may wait in Receive while another sends. Whole sends
// never interleave with each other.
class TlsStream {
 public:
  ~TlsStream();
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  // Runs the handshake on fd with the peer at dottedAddress. Null, with
  // OpenSSL's reason in failure, when it fails, is not done within the
  // options' timeout, or the wake descriptor (-1: none) becomes readable.
  static std::unique_ptr<TlsStream> Handshake(int fd, std::string_view dottedAddress, const TlsClientOptions& options,
                                              int wakeDescriptor, std::string& failure);

  // Bytes read (waits for at least one), 0 when the peer closed, -1 on error.
  long Receive(void* buffer, std::size_t capacity);
  // Waits until some bytes are out; the bytes sent or -1.
  long SendSome(const void* data, std::size_t length);
  // Sends every byte; false on failure, with errno ETIMEDOUT when they
  // were not all out within timeoutMs (-1: no limit).
  bool SendAll(const void* data, std::size_t length, int timeoutMs);
  // Decrypted or received bytes held by the session, not yet read.
  bool HasBufferedInput() const;

 private:
  struct Session;
  explicit TlsStream(std::unique_ptr<Session> session);
  std::unique_ptr<Session> session_;
};

}  // namespace platform
