#pragma once
// Test helpers for the quote link: a book event recorder, a wire that
// records (or refuses) what the link sends, a desk (manager under a fresh
// log root) with a quote link attached to such a wire.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/order_manager.h"
#include "engine/order_manager_impl.h"
#include "engine/test_env.h"
#include "links/quote_book.h"
#include "links/quote_link_core.h"
#include "links/quote_server_socket.h"
#include "links/executor_test_desk.h"
#include "support/fake_links.h"

namespace quote_test {

// Everything the book reports, one text per call. Log lines read
// "<level>:<text>".
struct BookEventRecorder : links::QuoteBookEvents {
  bool LogWanted() const override { return true; }
  void Log(char level, std::string_view text) override { logs.push_back(std::string(1, level) + ":" + std::string(text)); }
  void SymbolQuoted(std::string_view symbol) override { quoted.emplace_back(symbol); }
  void SymbolError(std::string_view symbol, std::string_view text) override {
    errors.push_back(std::string(symbol) + "|" + std::string(text));
  }
  void OptionInfo(std::string_view symbol, std::string_view root) override {
    options.push_back(std::string(symbol) + "|" + std::string(root));
  }
  void StopUpdates(std::string_view symbol) override { stopped.emplace_back(symbol); }

  std::vector<std::string> logs, quoted, errors, options, stopped;
};

// Records every send; refuses them while failing.
class RecordingWire : public links::QuoteWire {
 public:
  bool SendAll(std::string_view text, int& error) override {
    std::lock_guard lock(mutex_);
    if (failing_) {
      error = EPIPE;
      return false;
    }
    sent_.emplace_back(text);
    return true;
  }
  void Shutdown() override {
    std::lock_guard lock(mutex_);
    shutdown_ = true;
  }
  std::vector<std::string> Sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  std::string Joined() const {
    std::string all;
    for (const std::string& text : Sent()) all += text;
    return all;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    sent_.clear();
  }
  void SetFailing(bool failing) {
    std::lock_guard lock(mutex_);
    failing_ = failing;
  }
  bool WasShutDown() const {
    std::lock_guard lock(mutex_);
    return shutdown_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> sent_;
  bool failing_ = false;
  bool shutdown_ = false;
};

// A manager with a quote link that sends to a recording wire and is its
// quote link, as after ConnectQuotes. Messages are given to the link's
// dispatcher directly.
struct QuoteDesk {
  QuoteDesk() {
    wire = std::make_shared<RecordingWire>();
    link = std::make_shared<CQuoteServerSocket>();
    link->AttachWire(wire);
    link->SetOwner(&desk.handle);
    config = std::make_shared<fakes::FakeConfigServerLink>();
    impl().InstallConfigServerLink(config);
    impl().InstallQuoteLink(link, false);
    impl().SetLoginId("BROKER");
  }
  CKXExecutorOrderManagerImpl& impl() { return desk.impl(); }
  std::string Log() { return desk.LogText(); }
  void Feed(std::string_view message) { link->ProcessQuoteMsg(message); }
  std::vector<testenv::RecordedCallback> Notices(std::uint32_t kind) const { return desk.recorder.OfKind(kind); }

  testenv::InitedManager desk;
  std::shared_ptr<RecordingWire> wire;
  std::shared_ptr<CQuoteServerSocket> link;
  std::shared_ptr<fakes::FakeConfigServerLink> config;
};

using executor_test::WaitFor;

// Threads of this process (a link's receive thread counts while it runs).
inline std::size_t ThreadCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

inline std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace quote_test
