#pragma once
// A desk for the sending and buying power tests: a broker-mode manager under
// a fresh log root with every link faked and up (configuration server in
// login state 1, a ready quote source, an executor link that records what is
// queued), a login id, a selected customer with ample buying power, and a
// callback recorder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/access_key.h"
#include "engine/order_manager.h"
#include "engine/order_manager_impl.h"
#include "support/fake_links.h"
#include "test_env.h"

namespace sending_test {

inline constexpr const char* kAccount = "C00001";

// The fields of an order the tests make; every order is a limit order at
// the desk's default destination unless a test says otherwise.
struct OrderSpec {
  const char* symbol = "IBM";
  char side = 'B';
  const char* price = "100.00";
  std::uint32_t quantity = 100;
  const char* network = "ARCA";
  const char* contra = "ARCA";
  const char* account = kAccount;
  const char* orderTime = "09:30:00";
  const char* replacedClientId = nullptr;
};

// A quote with a bid, an ask and a listing code.
inline fakes::FakeQuote Quote(const char* bid, const char* ask, char listingCode = 'N') {
  fakes::FakeQuote quote;
  quote.bid = bid;
  quote.ask = ask;
  quote.listingCode = listingCode;
  return quote;
}

class SendingDesk : public ::testing::Test {
 public:  // the case tables arrange the desk from outside
  void SetUp() override {
    manager_ = std::make_unique<CKXExecutorOrderManager>();
    impl_ = manager_->Impl();
    impl_->SetBrokerMode("QORD test desk");
    ASSERT_EQ(impl_->Init(&testenv::CallbackRecorder::Callback, &recorder_, 0, 0, "SENDER", 1, 0), 1);
    quotes_->Set("IBM", sending_test::Quote("99.90", "100.10", 'N'));
    quotes_->Set("MSFT", sending_test::Quote("20.00", "20.05", 'Q'));
    impl_->InstallConfigServerLink(std::make_shared<fakes::FakeConfigServerLink>(1));
    impl_->InstallQuoteLink(quotes_, true);
    impl_->InstallExecutorLink(executor_);
    impl_->SetLoginId("BROKER");
    SetBuyingPower(1e9);
    ASSERT_TRUE(impl_->CanSendOrders());
    recorder_.Clear();
  }

  // A new order of the manager, activated, with the shape's fields.
  CKXAutoTradingOrder* MakeOrder(const OrderSpec& shape = {}) {
    CKXAutoTradingOrder* order = impl_->CreateOrderObject(nullptr);
    Fill(*order, shape);
    impl_->ActivateOrder(order);
    return order;
  }

  static void Fill(CKXAutoTradingOrder& order, const OrderSpec& shape) {
    if (shape.symbol) order.SetSymbol(shape.symbol);
    order.SetSide(shape.side);
    if (shape.price) order.SetPrice(shape.price);
    order.SetQuantity(shape.quantity);
    if (shape.network) order.SetNetwork(shape.network);
    if (shape.contra) order.SetContra(shape.contra);
    if (shape.account) order.SetOnBehalfOf(shape.account);
    order.SetOrderTime(shape.orderTime);
    order.SetTimeInForce(99999);
    order.SetOrderType("LO");
    if (shape.replacedClientId) order.SetReplacedClientId(shape.replacedClientId);
  }

  // Sends and expects the request to be queued.
  void SendAccepted(CKXAutoTradingOrder* order, int type = 1) {
    ASSERT_NE(impl_->SendOrder(order, type), 0) << LastText();
  }

  // The executor's acknowledgement as far as a cancel needs it.
  static void Acknowledge(CKXAutoTradingOrder* order, const char* executorOrderId10 = "EX00000001") {
    order->SetExecutorOrderId(executorOrderId10);
  }

  void SetBuyingPower(double buyingPower) {
    {
      platform::LockGuard lock(impl_->OrderMapLock());
      impl_->customers_[kAccount] = CustomerRecord{buyingPower, 0, 0, "HVPT", 'A'};
    }
    impl_->SetCurrentCustomer(kAccount);
  }

  // A lot of today's positions (not overnight).
  void AddTodayLot(const char* symbol, std::int32_t quantity, const char* price, std::uint32_t cashAccount = 0,
                   const char* lotCode = "") {
    PositionLot lot;
    lot.quantity = quantity;
    std::snprintf(lot.price, sizeof lot.price, "%s", price);
    lot.cashAccount = cashAccount;
    std::snprintf(lot.lotCode, sizeof lot.lotCode, "%s", lotCode);
    platform::LockGuard lock(impl_->PositionsLock());
    impl_->openPositions_[symbol].push_back(lot);
  }

  std::vector<testenv::RecordedCallback> OrderEvents() const {
    return recorder_.OfKind(callback_kind::kOrderEvent);
  }
  // The last order event's info (a zero event when there was none).
  OrderEventInfo LastEvent() const {
    const auto events = OrderEvents();
    return events.empty() ? MakeEmptyEvent() : events.back().info;
  }
  std::string LastText() const { return LastEvent().text; }

  std::string LogText() { return testenv::ReadSessionLog(*impl_); }
  bool Logged(const std::string& part) { return testenv::Contains(LogText(), part); }

  // The log's lines (with their line ends) that contain `part`.
  std::vector<std::string> LogLinesWith(const std::string& part) { return testenv::LinesWith(LogText(), part); }

  bool HasPendingValue(const CKXAutoTradingOrder* order) {
    platform::LockGuard lock(impl_->PositionsLock());
    return impl_->pendingValues_.count(order->GetClientId()) != 0;
  }
  double PendingValue(const CKXAutoTradingOrder* order) {
    platform::LockGuard lock(impl_->PositionsLock());
    const auto found = impl_->pendingValues_.find(order->GetClientId());
    return found == impl_->pendingValues_.end() ? 0.0 : found->second;
  }

  // Takes every link down or up again and refreshes the send gate.
  void Refresh() { impl_->UpdateCanSendOrders(); }

  testenv::TempLogRoot logRoot_;  // first: set before Init, removed after the manager
  testenv::CallbackRecorder recorder_;
  std::shared_ptr<fakes::FakeQuoteSource> quotes_ = std::make_shared<fakes::FakeQuoteSource>();
  std::shared_ptr<fakes::FakeExecutorLink> executor_ = std::make_shared<fakes::FakeExecutorLink>();
  std::unique_ptr<CKXExecutorOrderManager> manager_;
  CKXExecutorOrderManagerImpl* impl_ = nullptr;
};

// Length of a "<tick>ms XX>" prefix with the two-letter tag `tag`, or 0.
inline std::size_t TickPrefixLength(std::string_view line, std::string_view tag) {
  if (line.empty() || line[0] != '<') return 0;
  std::size_t at = 1;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
  if (at == 1 || line.substr(at, 3) != "ms ") return 0;
  at += 3;
  if (line.substr(at, 2) != tag || line.substr(at + 2, 1) != ">") return 0;
  return at + 3;
}

// Length of a "<HH:MM:SS>" time at the start of `text`, or 0.
inline std::size_t TimePrefixLength(std::string_view text) {
  if (text.size() < 10 || text[0] != '<' || text[3] != ':' || text[6] != ':' || text[9] != '>') return 0;
  for (std::size_t at : {1, 2, 4, 5, 7, 8}) {
    if (text[at] < '0' || text[at] > '9') return 0;
  }
  return 10;
}

// A line "<tick>ms XX>" followed by `rest` byte for byte.
inline bool MatchesWithTickPrefix(std::string_view line, std::string_view tag, std::string_view rest) {
  const std::size_t prefix = TickPrefixLength(line, tag);
  return prefix != 0 && line.substr(prefix) == rest;
}

// A line "<tick>ms XX><HH:MM:SS>" followed by `rest` byte for byte.
inline bool MatchesWithTimePrefix(std::string_view line, std::string_view tag, std::string_view rest) {
  const std::size_t prefix = TickPrefixLength(line, tag);
  if (prefix == 0) return false;
  const std::size_t time = TimePrefixLength(line.substr(prefix));
  return time != 0 && line.substr(prefix + time) == rest;
}

}  // namespace sending_test
