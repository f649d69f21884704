#pragma once
// A TLS-terminating front for a stand-in server, as a firm would put a
// proxy in front of its servers: it listens on 127.0.0.1, runs the server
// side of the TLS handshake with the given certificate and key, and for
// each client that completes it opens a plain connection to the server
// behind (127.0.0.1, inner port) and carries the bytes both ways. Either
// side closing closes the other.
//
// OpenSSL works on memory buffers here; this code does every socket read
// and write itself, with MSG_NOSIGNAL, so a closed client never raises
// SIGPIPE.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/net_util.h"

struct ssl_ctx_st;

namespace sim {

struct TlsFrontOptions {
  std::string cert_file;  // PEM: the server certificate, then any intermediates
  std::string key_file;   // PEM: its private key
  uint16_t port = 0;      // 0: any free port
  uint16_t inner_port = 0;
  std::function<void(std::string_view)> log;  // handshake failures; may be empty
};

class TlsFront {
 public:
  explicit TlsFront(TlsFrontOptions options);
  ~TlsFront();
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  // Loads the certificate and key and starts listening; false with the
  // reason in *error.
  bool Start(std::string* error);
  uint16_t Port() const { return listener_.Port(); }
  // Closes every client and joins every thread; idempotent.
  void Stop();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };

  void AcceptLoop();
  void Serve(UniqueFd client);
  void ReapFinished();
  void Log(const std::string& line) const;

  TlsFrontOptions options_;
  std::unique_ptr<ssl_ctx_st, void (*)(ssl_ctx_st*)> context_;
  TcpListener listener_;
  WakePipe stop_;
  std::thread acceptor_;
  std::mutex workers_mutex_;
  std::vector<Worker> workers_;
};

// The TLS options of a stand-in program: both files, or neither.
struct ProgramTls {
  std::string cert_file;
  std::string key_file;
  bool Enabled() const { return !cert_file.empty(); }
};

// With TLS asked for, starts a front on `port` for the server listening on
// inner_port and returns the front's port; without, returns inner_port. 0,
// with "qord-sim PROGRAM: tls: REASON" on stderr, when the front cannot start.
uint16_t StartProgramFront(std::string_view program, const ProgramTls& tls, uint16_t port, uint16_t inner_port,
                           std::function<void(std::string_view)> log, std::unique_ptr<TlsFront>& front);

}  // namespace sim
