#pragma once
// Fakes for what the configuration server's messages bring up: an executor
// link and a quote link that only record how they were connected, and a
// factory that makes them (and, on request, the real configuration server
// link). No fake opens a socket. Used by the tests, the fuzz target and the
// benchmark (no test framework here).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/link_interfaces.h"
#include "links/config_server_socket.h"
#include "support/fake_links.h"

namespace config_fakes {

// An executor link that records the address it was connected to.
class RecordingExecutorLink : public fakes::FakeExecutorLink {
 public:
  explicit RecordingExecutorLink(bool connects = true) : connects_(connects) {}
  int Connect(const char* addressAndPort, CKXExecutorOrderManager* owner, const char* loginId, const char* password,
              const char* sourceCode, const char* version) override {
    {
      std::lock_guard lock(mutex_);
      address_ = addressAndPort ? addressAndPort : "";
    }
    if (!connects_) return 0;
    return fakes::FakeExecutorLink::Connect(addressAndPort, owner, loginId, password, sourceCode, version);
  }
  std::string Address() const {
    std::lock_guard lock(mutex_);
    return address_;
  }

 private:
  bool connects_;
  mutable std::mutex mutex_;
  std::string address_;
};

// A quote link that knows no symbol and records its connection.
class RecordingQuoteLink : public IQuoteLink {
 public:
  explicit RecordingQuoteLink(bool connects = true) : connects_(connects) {}

  void SetOwner(CKXExecutorOrderManager*) override {}
  int Connect(const char* loginId, const char*, const char*, const char*, const char* address,
              std::uint32_t port) override {
    std::lock_guard lock(mutex_);
    address_ = std::string(address ? address : "") + " " + std::to_string(port);
    loginId_ = loginId ? loginId : "";
    return connects_ ? 1 : 0;
  }
  int RequestStatus() override { return 1; }
  int RequestEcnList() override { return 1; }
  int AdviseAllNasd() override { return 1; }
  std::string Address() const {
    std::lock_guard lock(mutex_);
    return address_;
  }

  bool IsKnown(const std::string&) const override { return false; }
  std::string AskText(const std::string&) const override { return {}; }
  std::string BidText(const std::string&) const override { return {}; }
  std::string LastTrade(const std::string&) const override { return {}; }
  std::string Description(const std::string&) const override { return {}; }
  int TradingState(const std::string&) const override { return 0; }
  char ListingCode(const std::string&) const override { return 0; }
  bool IsValid(const std::string&) const override { return false; }
  double MarginFigure(const std::string&, const std::string&) const override { return 25.0; }
  int ContractFigure(const std::string&) const override { return 1; }
  std::string StrikeText(const std::string&) const override { return {}; }
  double StrikeValue(const std::string&) const override { return 0; }
  std::string ExpiryText(const std::string&) const override { return {}; }
  char PutCall(const std::string&) const override { return 0; }
  std::string OptionRoot(const std::string&) const override { return {}; }
  std::string ReferencePrice(const std::string&) const override { return {}; }
  int Advise(const std::string&, bool) override { return 1; }
  int UnAdviseSymbolL1(const std::string&, bool) override { return 0; }
  int RequestOptionInfo(const std::string&) override { return 1; }

 private:
  bool connects_;
  mutable std::mutex mutex_;
  std::string address_;
  std::string loginId_;
};

// Makes recording executor and quote links; the configuration server link
// is the real one when asked for, else none.
class RecordingLinkFactory : public ILinkFactory {
 public:
  struct Options {
    bool executorConnects = true;
    bool quotesConnect = true;
    bool realConfigServerLink = false;
  };
  RecordingLinkFactory() = default;
  explicit RecordingLinkFactory(Options options) : options_(options) {}

  std::shared_ptr<IExecutorLink> MakeExecutorLink() override {
    auto link = std::make_shared<RecordingExecutorLink>(options_.executorConnects);
    std::lock_guard lock(mutex_);
    executors_.push_back(link);
    return link;
  }
  std::shared_ptr<IQuoteLink> MakeQuoteLink() override {
    auto link = std::make_shared<RecordingQuoteLink>(options_.quotesConnect);
    std::lock_guard lock(mutex_);
    quotes_.push_back(link);
    return link;
  }
  std::shared_ptr<IConfigServerLink> MakeConfigServerLink() override {
    return options_.realConfigServerLink ? CKXConfigServerSocket::MakeLink() : nullptr;
  }

  std::vector<std::string> ExecutorAddresses() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> addresses;
    for (const auto& link : executors_) addresses.push_back(link->Address());
    return addresses;
  }
  std::vector<std::string> QuoteAddresses() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> addresses;
    for (const auto& link : quotes_) addresses.push_back(link->Address());
    return addresses;
  }
  void Forget() {
    std::lock_guard lock(mutex_);
    executors_.clear();
    quotes_.clear();
  }

 private:
  Options options_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<RecordingExecutorLink>> executors_;
  std::vector<std::shared_ptr<RecordingQuoteLink>> quotes_;
};

}  // namespace config_fakes
