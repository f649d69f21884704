#pragma once
// Test helpers for the engine: a fresh log root per test (QORD_LOG_ROOT), the
// session log's text, and a recorder for the manager's client callback.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/order_manager.h"
#include "engine/order_manager_impl.h"

namespace testenv {

// Makes a temporary folder, points QORD_LOG_ROOT at it for the life of the
// object and removes it afterwards.
class TempLogRoot {
 public:
  TempLogRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qord-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    const char* previous = getenv("QORD_LOG_ROOT");
    if (previous != nullptr) previous_ = previous;
    hadPrevious_ = previous != nullptr;
    setenv("QORD_LOG_ROOT", path_.c_str(), 1);
  }
  ~TempLogRoot() {
    if (hadPrevious_) {
      setenv("QORD_LOG_ROOT", previous_.c_str(), 1);
    } else {
      unsetenv("QORD_LOG_ROOT");
    }
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempLogRoot(const TempLogRoot&) = delete;
  TempLogRoot& operator=(const TempLogRoot&) = delete;

  const std::string& Path() const { return path_; }
  std::string QordFolder() const { return path_ + "/QORD"; }

 private:
  std::string path_;
  std::string previous_;
  bool hadPrevious_ = false;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The whole text of the manager's session log file ("" when logging is off).
inline std::string ReadSessionLog(CKXExecutorOrderManagerImpl& manager) {
  const std::string path = manager.Log().FilePath();
  return path.empty() ? std::string() : ReadFile(path);
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One client callback as seen by the receiver: copies of the order's fields
// and of the info, both valid only during the call.
struct RecordedCallback {
  std::uint32_t kind = 0;
  bool hasOrder = false;
  std::string clientId;
  std::uint32_t orderRemaining = 0;
  CKXAutoTradingOrder* order = nullptr;  // for identity checks only
  bool hasInfo = false;
  OrderEventInfo info = MakeEmptyEvent();
};

// Pass Callback and the recorder's address to Init.
class CallbackRecorder {
 public:
  static void Callback(std::uint32_t kind, void* cookie, CKXExecutorOrderManager*, CKXAutoTradingOrder* order,
                       OrderEventInfo* info) {
    auto* self = static_cast<CallbackRecorder*>(cookie);
    RecordedCallback call;
    call.kind = kind;
    if (order != nullptr) {
      call.hasOrder = true;
      call.clientId = order->GetClientId();
      call.orderRemaining = order->GetRemaining();
      call.order = order;
    }
    if (info != nullptr) {
      call.hasInfo = true;
      call.info = *info;
    }
    std::lock_guard lock(self->mutex_);
    self->calls_.push_back(std::move(call));
  }

  std::vector<RecordedCallback> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<RecordedCallback> OfKind(std::uint32_t kind) const {
    std::vector<RecordedCallback> found;
    for (const RecordedCallback& call : Calls()) {
      if (call.kind == kind) found.push_back(call);
    }
    return found;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedCallback> calls_;
};

// A manager initialised with a recorder under a fresh log root.
struct InitedManager {
  explicit InitedManager(const char* logPrefix = "TESTER", std::shared_ptr<ILinkFactory> links = nullptr)
      : handle(std::move(links)) {
    inited = handle.Init(&CallbackRecorder::Callback, &recorder, 0, 0, logPrefix, 1, 0);
  }
  CKXExecutorOrderManagerImpl& impl() { return *handle.Impl(); }
  std::string LogText() { return ReadSessionLog(impl()); }

  TempLogRoot root;  // first: set before Init, removed after the manager
  CallbackRecorder recorder;
  CKXExecutorOrderManager handle;
  int inited = 0;
};

}  // namespace testenv
