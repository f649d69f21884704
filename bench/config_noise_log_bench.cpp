// The session log under a configuration server that floods the desk with
// protocol noise for a while (30 s unless a number of seconds is given):
// 1,000 messages a second of kinds no row takes, "E" replies that answer no
// request, an unchanged realized profit figure and unknown administrator
// types, with one setting and one position row a second in between, over
// loopback through the real link. Reported: the bytes and lines the session
// log took, and how many messages the server sent.
//
//   config_noise_log_bench [seconds]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "engine/order_manager.h"
#include "engine/order_manager_impl.h"
#include "links/config_server_socket.h"

namespace {

using namespace std::chrono_literals;

constexpr int kNoisePerTick = 10;  // every 10 ms
constexpr auto kTick = 10ms;

// One descriptor, closed with its owner.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

std::string NoiseMessage(long number) {
  switch (number % 4) {
    case 0: return "K|" + std::to_string(number) + "|no such kind@";
    case 1: return "E@";
    case 2: return "C|125.50@";
    default: return "AH|ZZ|" + std::to_string(number) + "@";
  }
}

// Accepts the desk, answers its login and floods it for the given time.
class FloodingServer {
 public:
  explicit FloodingServer(std::chrono::seconds length) : length_(length) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(listener_.Get(), 1) == 0 &&
        ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port_ = ntohs(address.sin_port);
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~FloodingServer() { thread_.join(); }
  FloodingServer(const FloodingServer&) = delete;
  FloodingServer& operator=(const FloodingServer&) = delete;

  std::string Address() const { return "127.0.0.1 " + std::to_string(port_); }
  long Sent() const { return sent_.load(); }
  bool Done() const { return done_.load(); }

 private:
  void Run() {
    const Fd peer(::accept(listener_.Get(), nullptr, nullptr));
    if (peer.Get() >= 0) Flood(peer.Get());
    done_ = true;
  }
  void Flood(int fd) {
    for (char c = 0; c != '@' && ::read(fd, &c, 1) == 1;) {
    }
    if (!Send(fd, "D|S|@E@")) return;  // logged in, the initial download ended
    const auto start = std::chrono::steady_clock::now();
    long number = 0;
    for (auto tick = start; tick - start < length_; tick += kTick) {
      std::this_thread::sleep_until(tick);
      std::string burst;
      for (int i = 0; i < kNoisePerTick; ++i) burst += NoiseMessage(number++);
      if (number % 1000 < kNoisePerTick) {
        burst += "U|0|DSK_MaxSharesPerOrder|" + std::to_string(1000 + number / 1000) + "@";
        burst += "G|2020:01:02:10:00:00|IBM|" + std::to_string(number / 1000) + "|10.25|2|AB|@";
        sent_ += 2;
      }
      if (!Send(fd, burst)) return;
      sent_ += kNoisePerTick;
    }
    Send(fd, "AH|AE@");
    std::this_thread::sleep_for(500ms);  // the desk reads what is on its way
  }
  static bool Send(int fd, const std::string& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  const std::chrono::seconds length_;
  Fd listener_{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  std::uint16_t port_ = 0;
  std::atomic<long> sent_{0};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

std::size_t CountLines(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  std::size_t lines = 0;
  for (int c; (c = std::fgetc(file)) != EOF;) lines += c == '\n' ? 1 : 0;
  std::fclose(file);
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  const long seconds = argc > 1 ? std::max(1L, std::strtol(argv[1], nullptr, 10)) : 30;
  (void)bench_support::LogRoot();
  auto manager = std::make_unique<CKXExecutorOrderManager>();
  CKXExecutorOrderManagerImpl& impl = *manager->Impl();
  impl.SetBrokerMode("QORD bench");
  impl.Init(bench_support::IgnoreCallback, nullptr, 0, 0, "NOISE", 1, 0);

  FloodingServer server{std::chrono::seconds(seconds)};
  const std::shared_ptr<CKXConfigServerSocket> link = CKXConfigServerSocket::Create();
  if (!link->Connect(server.Address().c_str(), manager.get()) || !link->Login("BO", "BENCH", "bench123")) {
    std::fprintf(stderr, "the link did not log in\n");
    return 1;
  }
  while (!server.Done()) std::this_thread::sleep_for(50ms);
  link->Shutdown();
  const std::string path = impl.Log().FilePath();
  std::error_code ignored;
  const auto bytes = std::filesystem::file_size(path, ignored);
  std::printf("flood of %ld s: %ld messages sent; session log %ju bytes, %zu lines\n", seconds, server.Sent(),
              static_cast<std::uintmax_t>(bytes), CountLines(path));
  return 0;
}
