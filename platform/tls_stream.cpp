/*
 * Carries a TLS client session over a TCP socket that is already connected, using sends and
 * receives that never block and poll for the waiting. Handshake builds the context and the
 * session, and hands out a TlsStream only once the peer is verified. Afterwards Receive, SendSome
 * and SendAll share one loop: try an OpenSSL call under sslMutex, and if it needs the socket,
 * release the lock, wait in WaitFor and try again. A reader waiting for data therefore does not
 * hold up a sender. The descriptor is borrowed: its owner closes it, and only after the TlsStream
 * is gone, because the destructor still writes to it.
 */
#include "platform/tls_stream.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

namespace platform {

namespace {

struct ContextFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};
using ContextPtr = std::unique_ptr<SSL_CTX, ContextFree>;
using SslPtr = std::unique_ptr<SSL, SslFree>;

// ---- the descriptor as OpenSSL sees it ----

int DescriptorOf(BIO* bio) { return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio))); }

// EINTR is counted here too: the interrupted call is simply tried again after a poll instead of
// ending the session.
bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

int WriteToDescriptor(BIO* bio, const char* data, int length) {
  BIO_clear_retry_flags(bio);
  // MSG_DONTWAIT makes this one call non-blocking although the descriptor itself is in blocking
  // mode, so sslMutex is never held while the socket is full.
  const ssize_t sent = send(DescriptorOf(bio), data, static_cast<std::size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent >= 0) return static_cast<int>(sent);
  // The retry flag is what makes SSL_get_error answer SSL_ERROR_WANT_WRITE; without it a full
  // socket buffer would look like a broken connection.
  if (WouldBlock(errno)) BIO_set_retry_write(bio);
  return -1;
}

int ReadFromDescriptor(BIO* bio, char* buffer, int capacity) {
  BIO_clear_retry_flags(bio);
  const ssize_t got = recv(DescriptorOf(bio), buffer, static_cast<std::size_t>(capacity), MSG_DONTWAIT);
  if (got >= 0) return static_cast<int>(got);
  if (WouldBlock(errno)) BIO_set_retry_read(bio);
  return -1;
}

// OpenSSL flushes the BIO during the handshake and needs a success. Nothing is buffered here, so
// there is nothing to do.
long ControlDescriptor(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int CreateDescriptorBio(BIO* bio) {
  // A BIO not marked as initialised refuses reads and writes. No destroy callback is registered,
  // so freeing the BIO leaves the descriptor open.
  BIO_set_init(bio, 1);
  return 1;
}

// OpenSSL's own socket BIO writes with write(2), which raises SIGPIPE on a
// closed connection, and reads with the descriptor's blocking mode.
const BIO_METHOD* DescriptorMethod() {
  // Built once, on first use, and shared by all sessions for the life of the process; the static's
  // initialisation is thread-safe.
  static BIO_METHOD* const method = [] {
    BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "qord descriptor");
    if (made == nullptr) return made;
    BIO_meth_set_write(made, WriteToDescriptor);
    BIO_meth_set_read(made, ReadFromDescriptor);
    BIO_meth_set_ctrl(made, ControlDescriptor);
    BIO_meth_set_create(made, CreateDescriptorBio);
    return made;
  }();
  return method;
}

// ---- waiting and reasons ----

int RemainingMs(int timeoutMs, std::chrono::steady_clock::time_point start) {
  if (timeoutMs < 0) return -1;
  const auto spent =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // With a timeout of 250 ms and 100 ms spent this gives 150; from 250 ms on it gives 0, which
  // lets poll look once without waiting.
  return spent >= timeoutMs ? 0 : timeoutMs - static_cast<int>(spent);
}

// Maps an SSL error to the poll events that would let the call go on. 0 means that waiting cannot
// help and the caller must fail.
short EventsWanted(int sslError) {
  if (sslError == SSL_ERROR_WANT_READ) return POLLIN;
  if (sslError == SSL_ERROR_WANT_WRITE) return POLLOUT;
  return 0;
}

enum class Wait { kReady, kTimedOut, kWoken, kFailed };

Wait WaitFor(int fd, short events, int timeoutMs, int wakeDescriptor = -1) {
  pollfd watched[2] = {{fd, events, 0}, {wakeDescriptor, POLLIN, 0}};
  const nfds_t count = wakeDescriptor >= 0 ? 2 : 1;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const int ready = poll(watched, count, RemainingMs(timeoutMs, start));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Wait::kFailed;
    if (ready == 0) return Wait::kTimedOut;
    // The wake is looked at first, so it wins when both descriptors are ready. A hang-up or error
    // on the socket counts as kReady, and the next OpenSSL call finds out which it was.
    if (count == 2 && watched[1].revents != 0) return Wait::kWoken;
    return Wait::kReady;
  }
}

// OpenSSL's words for why the handshake failed: the certificate check's
// own reason first, then the library's last error.
std::string HandshakeFailure(const SSL* ssl, int sslError) {
  // The library's queue would only say that verification failed; the verify result says why, for
  // example "certificate verify failed: certificate has expired".
  const long verified = SSL_get_verify_result(ssl);
  if (verified != X509_V_OK) {
    return std::string("certificate verify failed: ") + X509_verify_cert_error_string(verified);
  }
  if (const unsigned long error = ERR_peek_last_error(); error != 0) {
    const char* reason = ERR_reason_error_string(error);
    return reason != nullptr ? std::string(reason) : "TLS error " + std::to_string(error);
  }
  if (sslError == SSL_ERROR_ZERO_RETURN || (sslError == SSL_ERROR_SYSCALL && errno == 0)) {
    return "the server closed the connection during the handshake";
  }
  return std::string("handshake failed: ") + std::strerror(errno);
}

ContextPtr MakeContext(const TlsClientOptions& options, std::string& failure) {
  ContextPtr context(SSL_CTX_new(TLS_client_method()));
  if (!context) {
    failure = "cannot create a TLS context";
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  // A close without close_notify reads as a close, as on a plain socket.
  SSL_CTX_set_options(context.get(), SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
  // With partial writes a send reports success after each record: at 16,384 bytes a record, 40,000
  // bytes take three rounds in SendAll, 16,384, 16,384 and 7,232.
  SSL_CTX_set_mode(context.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  const bool loaded = options.caFile.empty()
                          ? SSL_CTX_set_default_verify_paths(context.get()) == 1
                          : SSL_CTX_load_verify_locations(context.get(), options.caFile.c_str(), nullptr) == 1;
  if (!loaded) {
    failure = options.caFile.empty() ? "cannot load the default certificate store"
                                     : "cannot load the CA file " + options.caFile;
    return nullptr;
  }
  return context;
}

SslPtr MakeSession(SSL_CTX& context, int fd, std::string_view dottedAddress, std::string& failure) {
  SslPtr ssl(SSL_new(&context));
  BIO* bio = ssl ? BIO_new(DescriptorMethod()) : nullptr;
  if (bio == nullptr) {
    failure = "cannot create a TLS session";
    return nullptr;
  }
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
  SSL_set_bio(ssl.get(), bio, bio);  // the session owns the BIO from here
  const std::string address(dottedAddress);
  // Ties the certificate to the address dialled: it must list this IP among its subject
  // alternative names. A valid certificate for another address fails the handshake.
  if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), address.c_str()) != 1) {
    failure = "not a dotted IPv4 address: " + address;
    return nullptr;
  }
  return ssl;
}

// The timeout covers the whole handshake, not each wait: of 5000 ms with 1200 spent, the next wait
// gets at most 3800.
bool RunHandshake(SSL* ssl, int fd, int timeoutMs, int wakeDescriptor, std::string& failure) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    ERR_clear_error();
    errno = 0;
    const int result = SSL_connect(ssl);
    if (result == 1) return true;
    const int sslError = SSL_get_error(ssl, result);
    const short events = EventsWanted(sslError);
    if (events == 0) {
      failure = HandshakeFailure(ssl, sslError);
      return false;
    }
    switch (WaitFor(fd, events, RemainingMs(timeoutMs, start), wakeDescriptor)) {
      case Wait::kReady:
        continue;
      case Wait::kTimedOut:
        failure = "no handshake within " + std::to_string(timeoutMs) + " ms";
        return false;
      case Wait::kWoken:
        failure = "handshake cancelled";
        return false;
      case Wait::kFailed:
        failure = std::string("handshake wait failed: ") + std::strerror(errno);
        return false;
    }
  }
}

}  // namespace

// Lock order: a sender takes sendMutex first and sslMutex inside it, through Step. Taking them the
// other way round could deadlock.
struct TlsStream::Session {
  int fd = -1;
  ContextPtr context;
  SslPtr ssl;
  mutable std::mutex sslMutex;  // one OpenSSL call at a time
  std::mutex sendMutex;         // one whole send at a time

  // One OpenSSL call under the lock: > 0 done, else the SSL error.
  template <typename Call>
  int Step(Call&& call) {
    // Gives 0 for success, otherwise an SSL_ERROR_ code. SSL_get_error also reads the thread's
    // error queue, so stale entries are cleared first and it runs under the same lock as the call
    // it judges.
    std::lock_guard lock(sslMutex);
    ERR_clear_error();
    errno = 0;
    const int result = call(ssl.get());
    return result == 1 ? 0 : SSL_get_error(ssl.get(), result);
  }
};

TlsStream::TlsStream(std::unique_ptr<Session> session) : session_(std::move(session)) {}

TlsStream::~TlsStream() {
  // Says goodbye when the connection still takes it; never waits.
  std::lock_guard lock(session_->sslMutex);
  // One attempt to send close_notify, without waiting for the peer's. No other thread may still be
  // using the stream: the lock keeps out a running OpenSSL call, not a thread waiting in WaitFor.
  SSL_shutdown(session_->ssl.get());
  ERR_clear_error();
}

// On failure the descriptor stays open and failure holds the reason; TcpClientSocket::StartTls
// then closes the socket.
std::unique_ptr<TlsStream> TlsStream::Handshake(int fd, std::string_view dottedAddress,
                                                const TlsClientOptions& options, int wakeDescriptor,
                                                std::string& failure) {
  auto session = std::make_unique<Session>();
  session->fd = fd;
  session->context = MakeContext(options, failure);
  if (!session->context) return nullptr;
  session->ssl = MakeSession(*session->context, fd, dottedAddress, failure);
  if (!session->ssl) return nullptr;
  if (!RunHandshake(session->ssl.get(), fd, options.handshakeTimeoutMs, wakeDescriptor, failure)) return nullptr;
  return std::unique_ptr<TlsStream>(new TlsStream(std::move(session)));
}

long TlsStream::Receive(void* buffer, std::size_t capacity) {
  Session& s = *session_;
  for (;;) {
    std::size_t got = 0;
    const int error = s.Step([&](SSL* ssl) { return SSL_read_ex(ssl, buffer, capacity, &got); });
    if (error == 0) return static_cast<long>(got);
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    // A read may have to wait for POLLOUT, since the protocol can need to send something before it
    // goes on.
    const short events = EventsWanted(error);
    if (events == 0 || WaitFor(s.fd, events, -1) != Wait::kReady) {
      // A failure inside TLS can leave errno at 0, as Step set it; the caller still needs a reason
      // to go with -1.
      if (errno == 0) errno = ECONNRESET;
      return -1;
    }
  }
}

long TlsStream::SendSome(const void* data, std::size_t length) {
  Session& s = *session_;
  // Held across the waits, when sslMutex is free. Otherwise another thread could offer its own
  // bytes before the pending write is repeated, which OpenSSL rejects.
  std::lock_guard sending(s.sendMutex);
  for (;;) {
    std::size_t sent = 0;
    const int error = s.Step([&](SSL* ssl) { return SSL_write_ex(ssl, data, length, &sent); });
    if (error == 0) return static_cast<long>(sent);
    const short events = EventsWanted(error);
    if (events == 0 || WaitFor(s.fd, events, -1) != Wait::kReady) {
      if (errno == 0) errno = EPIPE;
      return -1;
    }
  }
}

// A negative timeout means no limit. The clock starts once sendMutex is held, so time spent behind
// another sender is not counted. After false, part of the data may already be out.
bool TlsStream::SendAll(const void* data, std::size_t length, int timeoutMs) {
  Session& s = *session_;
  std::lock_guard sending(s.sendMutex);
  const auto start = std::chrono::steady_clock::now();
  const auto* bytes = static_cast<const char*>(data);
  while (length > 0) {
    std::size_t sent = 0;
    // After a wait the same bytes are offered again, as OpenSSL asks.
    const int error = s.Step([&](SSL* ssl) { return SSL_write_ex(ssl, bytes, length, &sent); });
    if (error == 0) {
      bytes += sent;
      length -= sent;
      continue;
    }
    const short events = EventsWanted(error);
    const Wait waited = events != 0 ? WaitFor(s.fd, events, RemainingMs(timeoutMs, start)) : Wait::kFailed;
    // poll reports a timeout without setting errno, which may still hold the EAGAIN of the last
    // send.
    if (waited == Wait::kTimedOut) errno = ETIMEDOUT;
    if (waited != Wait::kReady) {
      if (errno == 0) errno = EPIPE;
      return false;
    }
  }
  return true;
}

bool TlsStream::HasBufferedInput() const {
  std::lock_guard lock(session_->sslMutex);
  // Bytes already taken off the socket are invisible to poll, so WaitReadable asks here. An
  // incomplete record counts too, so Receive may still have to wait for the rest.
  return SSL_has_pending(session_->ssl.get()) == 1;
}

}  // namespace platform
