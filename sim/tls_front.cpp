/*
 * Terminates TLS in front of a plain loopback server. An accept thread gives each client its own
 * worker thread, whose Tunnel runs OpenSSL over two memory buffers and moves the bytes between the
 * client socket and an inner plain connection. Ciphertext from the client passes through incoming_
 * and SSL_read to the server; replies pass through SSL_write and outgoing_ to the client. The TLS
 * context must be complete before the acceptor starts, because the workers share it. One stop pipe
 * ends the accept loop and the tunnels, so Stop wakes it before joining.
 */
#include "sim/tls_front.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace sim {

namespace {

constexpr size_t kChunk = 16 * 1024;

void FreeContext(ssl_ctx_st* context) { SSL_CTX_free(context); }

// Takes the newest entry of the calling thread's OpenSSL error queue, then empties the queue so
// that a later call cannot report a stale entry. An empty queue gives the closing text.
std::string LastOpenSslError() {
  const unsigned long code = ERR_peek_last_error();
  const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
  ERR_clear_error();
  return reason != nullptr ? reason : "the connection closed";
}

// One client: the TLS session over two memory buffers, the client socket
// and the plain connection to the server behind.
class Tunnel {
 public:
  Tunnel(SSL_CTX* context, UniqueFd client) : client_(std::move(client)), ssl_(SSL_new(context)) {
    // On any failed allocation incoming_ stays null, which Run takes as the sign to return at
    // once.
    if (ssl_ == nullptr) return;
    incoming_ = BIO_new(BIO_s_mem());
    outgoing_ = BIO_new(BIO_s_mem());
    if (incoming_ == nullptr || outgoing_ == nullptr) {
      BIO_free(incoming_);
      BIO_free(outgoing_);
      incoming_ = outgoing_ = nullptr;
      return;
    }
    SSL_set_bio(ssl_, incoming_, outgoing_);
    SSL_set_accept_state(ssl_);
  }
  ~Tunnel() {
    if (ssl_ != nullptr) {
      // SSL_shutdown only puts the close notice into outgoing_. The flush must come between it and
      // SSL_free, which frees that buffer.
      SSL_shutdown(ssl_);
      FlushToClient();
      SSL_free(ssl_);
    }
  }
  Tunnel(const Tunnel&) = delete;
  Tunnel& operator=(const Tunnel&) = delete;

  // Carries bytes until a side closes or the stop pipe wakes; a handshake
  // failure is given to failure.
  void Run(uint16_t inner_port, const WakePipe& stop, std::string& failure) {
    if (incoming_ == nullptr) return;
    for (;;) {
      // Built anew each round, since inner_ gets its descriptor only when the handshake completes.
      pollfd watched[3] = {{client_.Get(), POLLIN, 0}, {inner_.Get(), POLLIN, 0}, {stop.ReadFd(), POLLIN, 0}};
      if (poll(watched, 3, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Checked before the sockets, so a busy client cannot delay Stop.
      if (watched[2].revents != 0) return;
      if (watched[0].revents != 0 && !FromClient(inner_port, failure)) return;
      if (watched[1].revents != 0 && !FromServer()) return;
    }
  }

 private:
  bool FromClient(uint16_t inner_port, std::string& failure) {
    char buffer[kChunk];
    const ssize_t got = recv(client_.Get(), buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    BIO_write(incoming_, buffer, static_cast<int>(got));
    if (!SSL_is_init_finished(ssl_)) {
      const int result = SSL_do_handshake(ssl_);
      // Sent before the result is judged: the client needs the handshake bytes to go on, and after
      // a failure the alert that explains it.
      const bool sent = FlushToClient();
      if (result != 1) {
        // The handshake has used up incoming_ and needs another recv; this is its normal course,
        // not a failure.
        if (SSL_get_error(ssl_, result) == SSL_ERROR_WANT_READ) return sent;
        failure = LastOpenSslError();
        return false;
      }
      // Only a client that completed the handshake reaches the server.
      inner_ = ConnectLoopback(inner_port);
      if (!inner_ || !sent) return false;
    }
    // Also reached right after the handshake: the same recv may have brought application data, and
    // poll would not report bytes that have already left the socket.
    return DecryptToServer();
  }

  // Reads until OpenSSL wants more input, as one recv may hold several records. Any other ending,
  // such as the client's close notice, ends the tunnel.
  bool DecryptToServer() {
    char plain[kChunk];
    for (;;) {
      const int got = SSL_read(ssl_, plain, sizeof plain);
      if (got > 0) {
        if (!SendAll(inner_.Get(), std::string_view(plain, static_cast<size_t>(got)))) return false;
        continue;
      }
      const int error = SSL_get_error(ssl_, got);
      return error == SSL_ERROR_WANT_READ && FlushToClient();
    }
  }

  bool FromServer() {
    char buffer[kChunk];
    const ssize_t got = recv(inner_.Get(), buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    if (SSL_write(ssl_, buffer, static_cast<int>(got)) <= 0) return false;
    return FlushToClient();
  }

  bool FlushToClient() {
    char buffer[kChunk];
    int got = 0;
    // An empty memory buffer ends the loop without being an error; only a failed send gives false.
    while ((got = BIO_read(outgoing_, buffer, sizeof buffer)) > 0) {
      if (!SendAll(client_.Get(), std::string_view(buffer, static_cast<size_t>(got)))) return false;
    }
    return true;
  }

  UniqueFd client_;
  UniqueFd inner_;
  SSL* ssl_ = nullptr;
  BIO* incoming_ = nullptr;  // owned by ssl_ once set
  BIO* outgoing_ = nullptr;
};

}  // namespace

TlsFront::TlsFront(TlsFrontOptions options) : options_(std::move(options)), context_(nullptr, FreeContext) {}

TlsFront::~TlsFront() { Stop(); }

bool TlsFront::Start(std::string* error) {
  auto fail = [error](std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return false;
  };
  context_.reset(SSL_CTX_new(TLS_server_method()));
  if (!context_) return fail("cannot create a TLS context");
  SSL_CTX_set_min_proto_version(context_.get(), TLS1_2_VERSION);
  if (SSL_CTX_use_certificate_chain_file(context_.get(), options_.cert_file.c_str()) != 1) {
    return fail("cannot read the certificate " + options_.cert_file + ": " + LastOpenSslError());
  }
  // The certificate has to be loaded first, because the check compares the key with it.
  if (SSL_CTX_use_PrivateKey_file(context_.get(), options_.key_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(context_.get()) != 1) {
    return fail("cannot use the key " + options_.key_file + ": " + LastOpenSslError());
  }
  if (!stop_.Valid() || !listener_.Listen(options_.port)) {
    return fail("cannot listen on port " + std::to_string(options_.port));
  }
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void TlsFront::Stop() {
  stop_.Wake();
  // With the acceptor gone no worker can be added, so the swap below catches them all.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<Worker> workers;
  {
    std::lock_guard lock(workers_mutex_);
    workers.swap(workers_);
  }
  for (Worker& worker : workers) worker.thread.join();
  listener_.Close();
}

void TlsFront::AcceptLoop() {
  for (;;) {
    UniqueFd client = listener_.Accept(stop_);
    if (!client) return;
    ReapFinished();
    // Shared with the thread, because the Worker holding it may move within the vector while the
    // thread runs.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(workers_mutex_);
    workers_.push_back({std::thread([this, finished, fd = client.Release()] {
                          Serve(UniqueFd(fd));
                          *finished = true;
                        }),
                        finished});
  }
}

void TlsFront::Serve(UniqueFd client) {
  std::string failure;
  {
    Tunnel tunnel(context_.get(), std::move(client));
    tunnel.Run(options_.inner_port, stop_, failure);
  }
  if (!failure.empty()) Log("tls: handshake failed: " + failure);
}

// Joins only workers whose flag is set as their last step, so the accept loop hardly waits. Ended
// workers stay listed until the next client or Stop.
void TlsFront::ReapFinished() {
  std::vector<Worker> done;
  {
    std::lock_guard lock(workers_mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (*it->finished) {
        done.push_back(std::move(*it));
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (Worker& worker : done) worker.thread.join();
}

// Called on worker threads, so options_.log must bear calls from several at once.
void TlsFront::Log(const std::string& line) const {
  if (options_.log) options_.log(line);
}

uint16_t StartProgramFront(std::string_view program, const ProgramTls& tls, uint16_t port, uint16_t inner_port,
                           std::function<void(std::string_view)> log, std::unique_ptr<TlsFront>& front) {
  // Without a certificate `front` is left untouched and clients go straight to the server.
  if (!tls.Enabled()) return inner_port;
  front = std::make_unique<TlsFront>(TlsFrontOptions{tls.cert_file, tls.key_file, port, inner_port, std::move(log)});
  std::string error;
  if (front->Start(&error)) return front->Port();
  std::fprintf(stderr, "qord-sim %.*s: tls: %s\n", static_cast<int>(program.size()), program.data(), error.c_str());
  return 0;
}

}  // namespace sim
