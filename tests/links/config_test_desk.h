#pragma once
// Test helpers for the configuration server's messages: a desk (manager
// under a fresh log root with a recorder, a fake configuration server link
// and recording executor and quote links) that feeds messages to the
// dispatcher, and today's and yesterday's dates in the server's format.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/access_key.h"
#include "engine/order_manager.h"
#include "engine/order_manager_impl.h"
#include "engine/test_env.h"
#include "links/config_fakes.h"
#include "links/config_messages.h"
#include "links/executor_test_desk.h"
#include "support/fake_links.h"

namespace config_test {

inline constexpr const char* kLogin = "BROKER";

// "YYYY:MM:DD:HH:MM:SS" of the local date `daysFromToday` away.
inline std::string ServerDate(int daysFromToday, const char* time = "09:30:00") {
  std::time_t now = std::time(nullptr) + static_cast<std::time_t>(daysFromToday) * 24 * 3600;
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%04d:%02d:%02d:%s", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                time);
  return text;
}

// A configuration server link fake that also records the administrator's stop.
class StoppableConfigLink : public fakes::FakeConfigServerLink {
 public:
  void SetStopping() override { stopped_ = true; }
  bool Stopped() const { return stopped_; }

 private:
  std::atomic<bool> stopped_{false};
};

class ConfigDesk {
 public:
  explicit ConfigDesk(bool brokerMode = true, config_fakes::RecordingLinkFactory::Options options = {},
                      int thinClient = 1)
      : factory_(std::make_shared<config_fakes::RecordingLinkFactory>(options)),
        manager_(std::make_unique<CKXExecutorOrderManager>(factory_)) {
    if (brokerMode) Impl().SetBrokerMode("QORD 4.1");
    inited_ = Impl().Init(&testenv::CallbackRecorder::Callback, &recorder_, 0, 0, "CFGTEST", thinClient, 0);
    Impl().InstallConfigServerLink(config_);
    Impl().SetLoginId(kLogin);
    recorder_.Clear();
  }

  CKXExecutorOrderManagerImpl& Impl() { return *manager_->Impl(); }
  CKXExecutorOrderManager& Handle() { return *manager_; }
  bool Inited() const { return inited_ == 1; }

  void Feed(const std::string& text) { config_link::ProcessCfgSvrMsg(Impl(), text.c_str(), InternalAccessKey()); }

  std::vector<testenv::RecordedCallback> Calls() const { return recorder_.Calls(); }
  std::vector<testenv::RecordedCallback> OfKind(std::uint32_t kind) const { return recorder_.OfKind(kind); }
  std::string LogText() { return testenv::ReadSessionLog(Impl()); }
  bool Logged(const std::string& part) { return testenv::Contains(LogText(), part); }
  // Texts of the log lines with the category and level letters given.
  std::vector<std::string> LogTexts(const std::string& tag) {
    return executor_test::LogTextsTagged(LogText(), tag);
  }
  bool LoggedAs(const std::string& tag, const std::string& text) {
    for (const std::string& line : LogTexts(tag)) {
      if (line == text) return true;
    }
    return false;
  }

  CustomerRecord* Customer(const std::string& account) {
    platform::LockGuard map(Impl().OrderMapLock());
    auto found = Impl().customers_.find(account);
    return found == Impl().customers_.end() ? nullptr : &found->second;
  }
  double BuyingPower() {
    platform::LockGuard positions(Impl().PositionsLock());
    return Impl().buyingPower_;
  }
  const PendingOrderRecord* Pending(const std::string& executorOrderId) {
    auto found = Impl().pendingOrders_.find(executorOrderId);
    return found == Impl().pendingOrders_.end() ? nullptr : &found->second;
  }

  testenv::TempLogRoot logRoot_;  // first: set before Init, removed after the manager
  testenv::CallbackRecorder recorder_;
  std::shared_ptr<StoppableConfigLink> config_ = std::make_shared<StoppableConfigLink>();
  std::shared_ptr<config_fakes::RecordingLinkFactory> factory_;

 private:
  std::unique_ptr<CKXExecutorOrderManager> manager_;
  int inited_ = 0;
};

}  // namespace config_test
