// Feeds arbitrary bytes to the executor link's receive path, as the receive
// thread would read them: line framing, the logon response and heartbeat
// tests, ConvertOrderFromExecutor and UpdateOrder. Each input runs on a fresh
// manager holding three live orders (two acknowledged), logging under a
// temporary log root; no socket is opened.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/order_manager.h"
#include "engine/order_manager_impl.h"
#include "fuzz/fuzz_log_root.h"
#include "links/executor_line_handler.h"
#include "links/executor_line_splitter.h"
#include "tests/support/fake_links.h"

namespace {

constexpr const char* kAccount = "C00001";

void IgnoreCallback(std::uint32_t, void*, CKXExecutorOrderManager*, CKXAutoTradingOrder*, OrderEventInfo*) {}

// A manager with every link faked and up and three live orders.
class FuzzDesk {
 public:
  explicit FuzzDesk(bool brokerMode) : impl_(*manager_.Impl()) {
    if (brokerMode) impl_.SetBrokerMode("QORD fuzz desk");
    impl_.Init(&IgnoreCallback, nullptr, 0, 0, "FUZZ", 1, 0);
    quotes_->Set("IBM", {"99.90", "100.10", 'N', "", 100.0, 1, "", ""});
    quotes_->Set("MSFT", {"20.00", "20.05", 'Q', "", 100.0, 1, "", ""});
    impl_.InstallConfigServerLink(std::make_shared<fakes::FakeConfigServerLink>(1));
    impl_.InstallQuoteLink(quotes_, true);
    impl_.InstallExecutorLink(executor_);
    impl_.autoTradingApproved_ = 1;
    impl_.oddLotsPermitted_ = 1;
    impl_.UpdateCanSendOrders();
    impl_.SetLoginId("FUZZER");
    {
      platform::LockGuard lock(impl_.OrderMapLock());
      impl_.customers_[kAccount] = CustomerRecord{50000.0, 0, 0, "HVPT", 'A'};
    }
    impl_.SetCurrentCustomer(kAccount);
    Send("IBM", 'B', "99.00", 300, "1000000001");
    Send("IBM", 'B', "98.00", 200, nullptr);
    Send("MSFT", 'S', "20.50", 100, "1000000003");
  }

  CKXExecutorOrderManagerImpl& Impl() { return impl_; }

 private:
  void Send(const char* symbol, char side, const char* price, std::uint32_t quantity, const char* executorId) {
    CKXAutoTradingOrder* order = impl_.CreateOrderObject(nullptr);
    if (order == nullptr) return;
    order->SetSymbol(symbol);
    order->SetSide(side);
    order->SetPrice(price);
    order->SetQuantity(quantity);
    order->SetNetwork("ARCA");
    order->SetContra("NITE");
    order->SetOnBehalfOf(kAccount);
    order->SetOrderType("LO");
    order->SetTimeInForce(99999);
    order->SetAccountType(side == 'B' ? 1 : 2);
    impl_.ActivateOrder(order);
    impl_.SendOrder(order, 1, 0, 1, 1);
    if (executorId != nullptr) order->SetExecutorOrderId(executorId);
  }

  std::shared_ptr<fakes::FakeQuoteSource> quotes_ = std::make_shared<fakes::FakeQuoteSource>();
  std::shared_ptr<fakes::FakeExecutorLink> executor_ = std::make_shared<fakes::FakeExecutorLink>();
  CKXExecutorOrderManager manager_;
  CKXExecutorOrderManagerImpl& impl_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz_support::LogRoot root("qord-executor-fuzz");
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The input decides how the stream falls into reads, and the client mode.
  const std::size_t read = 1 + (size * 31 + (size > 0 ? data[0] : 0)) % 512;
  const bool brokerMode = size % 2 == 0;
  std::string logPath;
  {
    FuzzDesk desk(brokerMode);
    ExecutorLineSplitter splitter;
    for (std::size_t at = 0; at < bytes.size(); at += read) {
      splitter.Feed(bytes.substr(at, read), [&](const ExecutorLine& line) {
        HandleExecutorLine(desk.Impl(), line);
        return true;
      });
    }
    logPath = desk.Impl().Log().FilePath();
  }
  // Every input writes its own session; the log file would only grow.
  std::error_code ignored;
  if (!logPath.empty()) std::filesystem::remove(logPath, ignored);
  return 0;
}
