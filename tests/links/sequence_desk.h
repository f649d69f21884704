#pragma once
// Test helpers for the connection sequence and the fault tests: a manager
// set up the way the desk sets it up (broker mode before Init, the real link
// factory, a fresh log root), a recorder of its callbacks, the session log's
// order lines, and the thread and descriptor counts of this process.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/order_manager.h"
#include "engine/order_manager_impl.h"
#include "engine/test_env.h"
#include "links/link_factory.h"

namespace sequence_test {

using namespace std::chrono_literals;

// Failure guards only: nothing here measures speed.
inline constexpr auto kWait = 10s;
inline constexpr auto kLongWait = 30s;

inline std::size_t CountEntries(const char* folder) {
  std::size_t count = 0;
  std::error_code ignored;
  for (auto it = std::filesystem::directory_iterator(folder, ignored); it != std::filesystem::directory_iterator();
       it.increment(ignored)) {
    ++count;
  }
  return count;
}
// Threads of this process (a thread that ended no longer counts, joined or not).
inline std::size_t ThreadCount() { return CountEntries("/proc/self/task"); }
inline std::size_t OpenDescriptorCount() { return CountEntries("/proc/self/fd"); }

inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kWait) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// One callback as the desk keeps it: copies of the order's client id and
// remaining (taken while the manager holds the order state lock) and of the
// event.
struct DeskEvent {
  std::uint32_t kind = 0;
  bool hasOrder = false;
  std::string clientId;
  std::uint32_t orderRemaining = 0;
  bool hasInfo = false;
  OrderEventInfo info = MakeEmptyEvent();
  std::string Text() const { return hasInfo ? std::string(info.text) : std::string(); }
};

// The client callback of the desk's manager. Quote value notices (kind 50)
// come with every quote of the stream and are only counted.
class DeskRecorder {
 public:
  static void Callback(std::uint32_t kind, void* cookie, CKXExecutorOrderManager*, CKXAutoTradingOrder* order,
                       OrderEventInfo* info) {
    static_cast<DeskRecorder*>(cookie)->Record(kind, order, info);
  }

  std::vector<DeskEvent> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<DeskEvent> OfKind(std::uint32_t kind) const {
    std::vector<DeskEvent> found;
    std::lock_guard lock(mutex_);
    for (const DeskEvent& event : events_) {
      if (event.kind == kind) found.push_back(event);
    }
    return found;
  }
  std::vector<std::string> Texts(std::uint32_t kind) const {
    std::vector<std::string> texts;
    for (const DeskEvent& event : OfKind(kind)) texts.push_back(event.Text());
    return texts;
  }
  std::size_t Count(std::uint32_t kind) const {
    std::lock_guard lock(mutex_);
    const auto found = counts_.find(kind);
    return found == counts_.end() ? 0 : found->second;
  }
  std::size_t CountText(std::uint32_t kind, std::string_view text) const {
    std::size_t count = 0;
    for (const DeskEvent& event : OfKind(kind)) count += event.Text() == text ? 1 : 0;
    return count;
  }
  // Kind 9 (a link dropped) with the given event code.
  std::size_t Drops(char eventCode) const {
    std::size_t count = 0;
    for (const DeskEvent& event : OfKind(callback_kind::kLinkDropped)) count += event.info.eventCode == eventCode;
    return count;
  }
  // Order events (kind 1) of one client id, in order.
  std::vector<DeskEvent> OrderEvents(const std::string& clientId) const {
    std::vector<DeskEvent> found;
    for (const DeskEvent& event : OfKind(callback_kind::kOrderEvent)) {
      if (event.clientId == clientId) found.push_back(event);
    }
    return found;
  }
  bool WaitForCount(std::uint32_t kind, std::size_t count, std::chrono::milliseconds timeout = kWait) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      const auto found = counts_.find(kind);
      return found != counts_.end() && found->second >= count;
    });
  }
  bool WaitForOrderEvent(const std::string& clientId, char eventCode, std::chrono::milliseconds timeout = kWait) const {
    return WaitUntil(
        [&] {
          for (const DeskEvent& event : OrderEvents(clientId)) {
            if (event.info.eventCode == eventCode) return true;
          }
          return false;
        },
        timeout);
  }

 private:
  void Record(std::uint32_t kind, CKXAutoTradingOrder* order, OrderEventInfo* info) {
    DeskEvent event;
    event.kind = kind;
    if (order != nullptr) {
      event.hasOrder = true;
      event.clientId = order->GetClientId();
      event.orderRemaining = order->GetRemaining();
    }
    if (info != nullptr) {
      event.hasInfo = true;
      event.info = *info;
    }
    {
      std::lock_guard lock(mutex_);
      ++counts_[kind];
      if (kind != callback_kind::kValue) events_.push_back(std::move(event));
    }
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<DeskEvent> events_;
  std::map<std::uint32_t, std::size_t> counts_;
};

// The desk's order manager for one session: made with the real link
// factory, put in broker mode and then initialised, as the desk does it.
class Desk {
 public:
  explicit Desk(const char* logPrefix)
      : manager_(std::make_unique<CKXExecutorOrderManager>(MakeRealLinkFactory())) {
    manager_->Impl()->SetBrokerMode("QORD 4.1");
    inited_ = manager_->Init(&DeskRecorder::Callback, &recorder_, 0, 0, logPrefix, 1, 0);
    logPath_ = manager_->Impl()->Log().FilePath();
  }
  ~Desk() { DestroyManager(); }
  Desk(const Desk&) = delete;
  Desk& operator=(const Desk&) = delete;

  bool Inited() const { return inited_ == 1; }
  CKXExecutorOrderManager& Handle() { return *manager_; }
  CKXExecutorOrderManagerImpl& Impl() { return *manager_->Impl(); }
  const DeskRecorder& Recorder() const { return recorder_; }
  // The session log file; it stays readable after the manager is gone.
  std::string LogText() const { return testenv::ReadFile(logPath_); }
  bool Logged(std::string_view text) const { return LogText().find(text) != std::string::npos; }

  // Ends the session: the manager, its links and their threads go. A
  // teardown that never returns is a hang of the links; the guard turns it
  // into a failure report instead of a test that never ends.
  void DestroyManager() {
    if (!manager_) return;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread teardown([&] {
      manager_.reset();
      std::lock_guard lock(mutex);
      finished = true;
      done.notify_all();
    });
    std::unique_lock lock(mutex);
    if (!done.wait_for(lock, kLongWait, [&] { return finished; })) {
      std::fprintf(stderr, "the manager's teardown did not end within %lld s\n",
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kLongWait).count()));
      std::fflush(stderr);
      std::abort();
    }
    lock.unlock();
    teardown.join();
  }

  // A new activated order of the selected customer.
  CKXAutoTradingOrder* MakeOrder(const char* symbol, char side, const char* price, std::uint32_t quantity,
                                 const char* account, const char* network = "ARCA") {
    CKXAutoTradingOrder* order = Impl().CreateOrderObject(nullptr);
    if (order == nullptr) return nullptr;
    order->SetSymbol(symbol);
    order->SetSide(side);
    order->SetPrice(price);
    order->SetQuantity(quantity);
    order->SetNetwork(network);
    order->SetContra("NITE");
    order->SetOnBehalfOf(account);
    order->SetOrderType(std::string_view(price) == "MKT" ? "" : "LO");
    order->SetTimeInForce(99999);
    order->SetAccountType(2);
    Impl().ActivateOrder(order);
    return order;
  }

  std::uint32_t RemainingOf(const CKXAutoTradingOrder& order) {
    platform::LockGuard state(Impl().OrderStateLock());
    return order.GetRemaining();
  }
  std::string ExecutorOrderIdOf(const CKXAutoTradingOrder& order) {
    platform::LockGuard state(Impl().OrderStateLock());
    return order.GetExecutorOrderId();
  }

 private:
  testenv::TempLogRoot root_;  // first: set before Init, removed after the manager
  DeskRecorder recorder_;
  std::unique_ptr<CKXExecutorOrderManager> manager_;
  std::string logPath_;
  int inited_ = 0;
};

// One "ES" or "ER" line of the session log:
// "<tick ES><time>Time='..','network','c',Order=('client','executor'),('side','symbol',shares=(q,r),..."
struct OrderLine {
  char eventCode = 0;
  std::string clientId;
  std::string executorOrderId;
  char side = 0;
  std::string symbol;
  int shares = 0;
  int remaining = 0;
};

inline bool ReadQuoted(std::string_view line, std::size_t& at, std::string_view closing, std::string& out) {
  const std::size_t end = line.find(closing, at);
  if (end == std::string_view::npos) return false;
  out.assign(line.substr(at, end - at));
  at = end + closing.size();
  return true;
}

inline bool ParseOrderLine(std::string_view line, OrderLine& parsed) {
  constexpr std::string_view kOrder = ",Order=('";
  const std::size_t order = line.find(kOrder);
  if (order == std::string_view::npos || order < 3 || line[order - 1] != '\'' || line[order - 3] != '\'') return false;
  parsed.eventCode = line[order - 2];
  std::size_t at = order + kOrder.size();
  std::string side;
  std::string shares;
  std::string remaining;
  if (!ReadQuoted(line, at, "','", parsed.clientId) || !ReadQuoted(line, at, "'),('", parsed.executorOrderId) ||
      !ReadQuoted(line, at, "','", side) || !ReadQuoted(line, at, "',shares=(", parsed.symbol) ||
      !ReadQuoted(line, at, ",", shares) || !ReadQuoted(line, at, ")", remaining) || side.size() != 1) {
    return false;
  }
  parsed.side = side[0];
  parsed.shares = std::atoi(shares.c_str());
  parsed.remaining = std::atoi(remaining.c_str());
  return true;
}

// The order lines with the tag "ES" or "ER", in the order of the file.
inline std::vector<OrderLine> OrderLines(const std::string& log, std::string_view tag) {
  std::vector<OrderLine> lines;
  const std::string marker = "ms " + std::string(tag) + "><";
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string_view line(log.data() + start, end - start);
    OrderLine parsed;
    if (line.find(marker) != std::string_view::npos && ParseOrderLine(line, parsed)) lines.push_back(parsed);
    start = end + 1;
  }
  return lines;
}

}  // namespace sequence_test
