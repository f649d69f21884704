#pragma once
// Test helpers for the executor link: a broker-mode desk (manager under a
// fresh log root, fake configuration and quote links, a login id and a
// customer with buying power), fixed-width line builders written from the
// wire tables, and waiting for a condition.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "engine/access_key.h"
#include "engine/order_manager.h"
#include "engine/order_manager_impl.h"
#include "engine/test_env.h"
#include "support/fake_links.h"

namespace executor_test {

inline constexpr const char* kAccount = "C00001";
inline constexpr const char* kLogin = "BROKER";

// A text of `size` blanks with fields put at 0-based positions.
class FixedLine {
 public:
  explicit FixedLine(std::size_t size) : bytes_(size, ' ') {}
  FixedLine& Put(std::size_t pos, std::string_view text) {
    bytes_.replace(pos, text.size(), text);
    return *this;
  }
  FixedLine& End() {  // CR LF as the last two bytes
    bytes_[bytes_.size() - 2] = '\r';
    bytes_[bytes_.size() - 1] = '\n';
    return *this;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// A 134-byte executor reply.
struct Reply {
  std::string executorId = "1000000001";  // 0-9, right-justified
  std::string clientId;                   // 11-19, right-justified
  std::string symbol = "IBM";             // 26-31
  std::uint32_t shares = 100;             // 32-40
  char side = 'B';                        // 41
  std::string whole = "12";               // 42-50, right-justified
  std::string fraction = "5";             // 52-61, zero-filled on the right
  std::string network = "ARCA";           // 62-65
  std::string contra = "NITE";            // 66-69
  std::string status = "SENT";            // 72-80
  std::string onBehalfOf = kAccount;      // 82-87, right-justified
  std::string text;                       // 100-130

  std::string Line() const {
    FixedLine line(134);
    auto right = [](std::string_view t, std::size_t width) { return std::string(width - t.size(), ' ') + std::string(t); };
    line.Put(0, right(executorId, 10)).Put(11, right(clientId, 9)).Put(26, symbol);
    line.Put(32, right(std::to_string(shares), 9));
    line.Put(41, std::string(1, side)).Put(42, right(whole, 9)).Put(51, ".");
    line.Put(52, fraction + std::string(10 - fraction.size(), '0'));
    line.Put(62, network).Put(66, contra).Put(72, status).Put(82, right(onBehalfOf, 6)).Put(100, text);
    return line.End().Bytes();
  }
};

// The fields of an order the tests make.
struct OrderSpec {
  const char* symbol = "IBM";
  char side = 'B';
  const char* price = "12.5";
  std::uint32_t quantity = 100;
  const char* network = "ARCA";
  const char* contra = "NITE";
  const char* orderType = "LO";
  std::uint32_t timeInForce = 3600;
  std::int32_t accountType = 2;  // MARGIN
};

inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The thread sanitizer's runtime starts a helper thread of its own with the
// first thread the program creates. One short thread, gone from the task
// list before the first count, puts it there before any count is taken.
inline void StartRuntimeHelperThreads() {
  pid_t tid = 0;
  std::thread([&tid] { tid = gettid(); }).join();
  const std::filesystem::path task = "/proc/self/task/" + std::to_string(tid);
  WaitFor([&task] { return !std::filesystem::exists(task); });
}

// Threads of this process (the link's threads count while they run).
inline std::size_t ThreadCount() {
  [[maybe_unused]] static const bool helpersStarted = (StartRuntimeHelperThreads(), true);
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

inline std::size_t OpenDescriptorCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count - 1;  // the iterator's own
}

// The open descriptors and what each names, for a failure message.
inline std::string OpenDescriptors() {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    names += entry.path().filename().string() + " " + std::filesystem::read_symlink(entry.path(), ignored).string() + "; ";
  }
  return names;
}

// What a link facing a hostile peer leaves behind once everything is torn
// down: the threads and descriptors of the process go back to what they
// were before the peer and the link came. Taken at construction; Check()
// after the teardown, which also prints the figures with the log's size.
class Leftovers {
 public:
  explicit Leftovers(std::string name)
      : name_(std::move(name)), threads_(ThreadCount()), descriptors_(OpenDescriptorCount()) {}
  void Check(std::size_t logBytes) const {
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threads_; })) << ThreadCount() << " threads, " << threads_;
    EXPECT_TRUE(WaitFor([&] { return OpenDescriptorCount() <= descriptors_; }))
        << OpenDescriptorCount() << " descriptors open, " << descriptors_ << " before: " << OpenDescriptors();
    std::printf("%s: session log %zu bytes; after teardown %zu threads (%zu before), %zu descriptors (%zu before)\n",
                name_.c_str(), logBytes, ThreadCount(), threads_, OpenDescriptorCount(), descriptors_);
  }

 private:
  std::string name_;
  std::size_t threads_;
  std::size_t descriptors_;
};

// A broker-mode manager with every link but the executor faked and up.
class ExecutorDesk {
 public:
  explicit ExecutorDesk(std::shared_ptr<ILinkFactory> factory = nullptr, bool brokerMode = true)
      : manager_(std::make_unique<CKXExecutorOrderManager>(std::move(factory))), impl_(manager_->Impl()) {
    if (brokerMode) impl_->SetBrokerMode("QORD test desk");
    inited_ = impl_->Init(&testenv::CallbackRecorder::Callback, &recorder_, 0, 0, "EXECTEST", 1, 0);
    quotes_->Set("IBM", {"99.90", "100.10", 'N', "", 100.0, 1, "", ""});
    impl_->InstallConfigServerLink(config_);
    impl_->InstallQuoteLink(quotes_, true);
    impl_->SetLoginId(kLogin);
    SetBuyingPower(1000000.0);
  }

  CKXExecutorOrderManagerImpl& Impl() { return *impl_; }
  CKXExecutorOrderManager& Handle() { return *manager_; }
  bool Inited() const { return inited_ == 1; }
  void DestroyManager() { manager_.reset(); }

  void SetBuyingPower(double buyingPower) {
    {
      platform::LockGuard lock(impl_->OrderMapLock());
      impl_->customers_[kAccount] = CustomerRecord{buyingPower, 0, 0, "HVPT", 'A'};
    }
    impl_->SetCurrentCustomer(kAccount);
  }

  // A new order of the manager, activated.
  CKXAutoTradingOrder* MakeOrder(const OrderSpec& shape = {}) {
    CKXAutoTradingOrder* order = impl_->CreateOrderObject(nullptr);
    if (shape.symbol) order->SetSymbol(shape.symbol);
    order->SetSide(shape.side);
    if (shape.price) order->SetPrice(shape.price);
    order->SetQuantity(shape.quantity);
    if (shape.network) order->SetNetwork(shape.network);
    if (shape.contra) order->SetContra(shape.contra);
    order->SetOnBehalfOf(kAccount);
    order->SetOrderType(shape.orderType);
    order->SetTimeInForce(shape.timeInForce);
    order->SetAccountType(shape.accountType);
    impl_->ActivateOrder(order);
    return order;
  }

  std::vector<testenv::RecordedCallback> OrderEvents() const { return recorder_.OfKind(callback_kind::kOrderEvent); }
  std::vector<testenv::RecordedCallback> Calls() const { return recorder_.Calls(); }
  bool WaitForOrderEvents(std::size_t count) {
    return WaitFor([&] { return OrderEvents().size() >= count; });
  }

  std::string LogText() { return testenv::ReadSessionLog(*impl_); }
  bool Logged(const std::string& part) { return testenv::Contains(LogText(), part); }
  // The log's lines (with their line ends) that contain `part`.
  std::vector<std::string> LogLinesWith(const std::string& part) { return testenv::LinesWith(LogText(), part); }

  // An order's fields, read under the order state lock (the link's threads write them).
  std::string ExecutorOrderIdOf(const CKXAutoTradingOrder* order) {
    platform::LockGuard lock(impl_->OrderStateLock());
    return order->GetExecutorOrderId();
  }
  std::uint32_t RemainingOf(const CKXAutoTradingOrder* order) {
    platform::LockGuard lock(impl_->OrderStateLock());
    return order->GetRemaining();
  }

  double RealizedProfit() {
    platform::LockGuard lock(impl_->PositionsLock());
    return impl_->realizedProfit_;
  }
  double BuyingPower() {
    platform::LockGuard lock(impl_->PositionsLock());
    return impl_->buyingPower_;
  }
  bool HasPendingValue(const std::string& clientId) {
    platform::LockGuard lock(impl_->PositionsLock());
    return impl_->pendingValues_.count(clientId) != 0;
  }
  double PendingValue(const std::string& clientId) {
    platform::LockGuard lock(impl_->PositionsLock());
    const auto found = impl_->pendingValues_.find(clientId);
    return found == impl_->pendingValues_.end() ? 0.0 : found->second;
  }
  // Signed net position of a symbol (0 when none).
  std::int32_t NetPosition(const char* symbol) {
    std::int32_t quantity = 0;
    char side = 0;
    if (impl_->GetPosition(symbol, 2, quantity, &side) == 0) return 0;
    return side == 'B' ? quantity : -quantity;
  }

  testenv::TempLogRoot logRoot_;  // first: set before Init, removed after the manager
  testenv::CallbackRecorder recorder_;
  std::shared_ptr<fakes::FakeQuoteSource> quotes_ = std::make_shared<fakes::FakeQuoteSource>();
  std::shared_ptr<fakes::FakeConfigServerLink> config_ = std::make_shared<fakes::FakeConfigServerLink>(1);

 private:
  std::unique_ptr<CKXExecutorOrderManager> manager_;
  CKXExecutorOrderManagerImpl* impl_;
  int inited_ = 0;
};

// Lines of the form "<tick>ms XY><HH:MM:SS>text" with the given tag, their texts.
inline std::vector<std::string> LogTextsTagged(const std::string& log, const std::string& tag) {
  std::vector<std::string> texts;
  const std::string marker = "ms " + tag + "><";
  std::size_t at = 0;
  while ((at = log.find(marker, at)) != std::string::npos) {
    const std::size_t textStart = log.find('>', at + marker.size()) + 1;
    std::size_t end = log.find('\n', textStart);
    if (end == std::string::npos) end = log.size();
    texts.push_back(log.substr(textStart, end - textStart));
    at = end;
  }
  return texts;
}

}  // namespace executor_test
