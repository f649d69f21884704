#pragma once
// Forwarding of executions to the customers' own executors: one
// "E|...|" line per execution, each delivered on a connection of its own
// (connect, send the line, wait a second, close) by one forwarding thread,
// so the window only queues (address, line) pairs and never waits on a
// customer's executor.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/manual_reset_event.h"
#include "platform/message_thread.h"
#include "platform/recursive_lock.h"
#include "platform/tcp_socket.h"

class CKXAutoTradingOrder;
struct OrderEventInfo;

namespace backoffice {

inline constexpr std::uint16_t kCustomerExecutorPort = 11150;

// The line of one execution, CR LF included (see the field table in the
// forwarding code): E|exec id|0|customer|symbol|qty|side|price|network|
// contra|R|tif|Y|open-close|R|
std::string ForwardingMessage(const CKXAutoTradingOrder& order, const OrderEventInfo& event);

// Four decimal numbers separated by '.', the first not 0.
bool IsForwardableAddress(std::string_view address);

// One connection to a customer's executor. Every operation holds the
// object's own (re-entrant) lock.
class CCustomerExecutorSocket {
 public:
  CCustomerExecutorSocket(std::uint16_t port, int connectTimeoutMs, int wakeDescriptor = -1)
      : portToUse_(port), connectTimeoutMs_(connectTimeoutMs), wakeDescriptor_(wakeDescriptor) {}
  virtual ~CCustomerExecutorSocket();
  CCustomerExecutorSocket(const CCustomerExecutorSocket&) = delete;
  CCustomerExecutorSocket& operator=(const CCustomerExecutorSocket&) = delete;

  // 1 connected to the address at the port; 0 (address emptied, port 0)
  // otherwise.
  virtual int Connect(std::string_view address);
  // 1 when every byte of the text went out.
  virtual int Send(std::string_view text);
  virtual int Open();
  virtual int Close();

  const std::string& Address() const { return address_; }
  std::uint16_t Port() const { return port_; }

 private:
  platform::RecursiveLock lock_;
  platform::TcpClientSocket socket_;
  std::string address_;
  std::uint16_t port_ = 0;
  std::uint16_t portToUse_;
  int connectTimeoutMs_;
  int wakeDescriptor_;
};

// What the forwarding thread reports: log panel lines (text, red or dark red),
// and session log lines (text, category, level). Both are
// called on the forwarding thread.
struct ForwardingReports {
  enum class Colour { kRed, kDarkRed };
  std::function<void(const std::string& text, Colour colour)> panelLine;
  std::function<void(const std::string& text, char category, char level)> sessionLine;
};

struct ForwardingOptions {
  std::uint16_t port = kCustomerExecutorPort;
  std::chrono::milliseconds connectTimeout{3000};
  // The wait between the send and the close.
  std::chrono::milliseconds lingerAfterSend{1000};
  // Where an executor address is reached: the address itself at the port,
  // unless a test routes it to a stand-in.
  std::function<std::pair<std::string, std::uint16_t>(const std::string& address)> route;
};

class CustomerExecutorForwarder {
 public:
  CustomerExecutorForwarder(ForwardingOptions options, ForwardingReports reports);
  ~CustomerExecutorForwarder();
  CustomerExecutorForwarder(const CustomerExecutorForwarder&) = delete;
  CustomerExecutorForwarder& operator=(const CustomerExecutorForwarder&) = delete;

  // Starts the thread and waits (up to the time-out) until it runs.
  bool Start(std::chrono::milliseconds startTimeout = std::chrono::milliseconds(10000));
  // Queues one line for an address; false when the thread does not take
  // messages (not started or stopped).
  bool Queue(std::string address, std::string message);
  // Wakes every wait of the thread and joins it. Lines still queued are
  // reported as not forwarded.
  void Stop();
  bool Running() const { return thread_.joinable(); }

  // Lines delivered, and lines that could not be (tests, benchmarks).
  std::uint64_t Delivered() const { return delivered_.load(); }
  std::uint64_t Failed() const { return failed_.load(); }

 private:
  struct Pending {
    std::string address;
    std::string message;
  };
  void Run();
  void SendToCustomerExecutor(const std::string& address, const std::string& text);
  void Panel(const std::string& text, ForwardingReports::Colour colour) const;
  void Session(const std::string& text, char category, char level) const;

  ForwardingOptions options_;
  ForwardingReports reports_;
  platform::MessageQueue queue_;
  platform::ManualResetEvent started_;
  platform::ManualResetEvent stopping_;
  platform::WakePipe wake_;
  std::unique_ptr<CCustomerExecutorSocket> connection_;
  std::thread thread_;
  std::atomic<std::uint64_t> delivered_{0};
  std::atomic<std::uint64_t> failed_{0};
};

}  // namespace backoffice
