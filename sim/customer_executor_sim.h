#pragma once
// A stand-in for a customer's own executor: it listens on 127.0.0.1,
// takes one connection after the other and records every line each brings
// ("E|...|" lines ended by CR LF), in arrival order with the number of the
// connection it came on. It answers nothing.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/net_util.h"

namespace sim {

struct CustomerExecutorLine {
  std::uint64_t connection = 0;  // 1 for the first connection
  std::string text;              // without its line end
};

class CustomerExecutorSim {
 public:
  // port 0 takes any free port.
  explicit CustomerExecutorSim(std::uint16_t port = 0) : requested_port_(port) {}
  ~CustomerExecutorSim();
  CustomerExecutorSim(const CustomerExecutorSim&) = delete;
  CustomerExecutorSim& operator=(const CustomerExecutorSim&) = delete;

  bool Start();
  void Stop();
  std::uint16_t Port() const { return listener_.Port(); }

  std::vector<CustomerExecutorLine> Lines() const;
  std::size_t LineCount() const;
  std::uint64_t Connections() const { return connections_.load(); }
  // Called with each line on the server's thread.
  std::function<void(const CustomerExecutorLine&)> on_line;

 private:
  void Run();
  void Serve(UniqueFd client, std::uint64_t connection);

  std::uint16_t requested_port_;
  TcpListener listener_;
  WakePipe wake_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<CustomerExecutorLine> lines_;
  std::atomic<std::uint64_t> connections_{0};
};

}  // namespace sim
