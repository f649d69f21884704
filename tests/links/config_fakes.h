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
      password_ = password ? password : "";
    }
    if (!connects_) return 0;
    return fakes::FakeExecutorLink::Connect(addressAndPort, owner, loginId, password, sourceCode, version);
  }
  std::string Address() const {
    std::lock_guard lock(mutex_);
    return address_;
  }
  std::string Password() const {
    std::lock_guard lock(mutex_);
    return password_;
  }

 private:
  bool connects_;
  mutable std::mutex mutex_;
  std::string address_;
  std::string password_;
};

// A quote link that knows no symbol and records its connection.
class RecordingQuoteLink : public fakes::SymbolLessQuoteLink {
 public:
  explicit RecordingQuoteLink(bool connects = true) : connects_(connects) {}

  int Connect(const char* loginId, const char*, const char*, const char*, const char* address,
              std::uint32_t port) override {
    std::lock_guard lock(mutex_);
    address_ = std::string(address ? address : "") + " " + std::to_string(port);
    loginId_ = loginId ? loginId : "";
    return connects_ ? 1 : 0;
  }
  std::string Address() const {
    std::lock_guard lock(mutex_);
    return address_;
  }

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
  std::vector<std::string> ExecutorPasswords() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> passwords;
    for (const auto& link : executors_) passwords.push_back(link->Password());
    return passwords;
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
