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

// The lines of `text` (each with its line end) that contain `part`.
inline std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(part) != std::string::npos) lines.push_back(line + "\n");
  }
  return lines;
}

// One session log line "<%lums %c%c><%s>" + body. Lines of another shape
// keep category and level 0 and their whole text as body. (std::regex is not
// used: g++ 12 warns falsely inside it under the sanitizers.)
struct LogLine {
  std::string tick;
  char category = 0;
  char level = 0;
  std::string time;
  std::string body;
};

inline bool IsDigits(const std::string& text, std::size_t from, std::size_t count) {
  if (from + count > text.size()) return false;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

inline LogLine ParseLogLine(const std::string& line) {
  LogLine parsed;
  parsed.body = line;
  std::size_t at = 1;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
  const bool shaped = line.size() > at + 16 && line[0] == '<' && at > 1 && line.compare(at, 3, "ms ") == 0 &&
                      line[at + 5] == '>' && line[at + 6] == '<' && IsDigits(line, at + 7, 2) &&
                      line[at + 9] == ':' && IsDigits(line, at + 10, 2) && line[at + 12] == ':' &&
                      IsDigits(line, at + 13, 2) && line[at + 15] == '>';
  if (!shaped) return parsed;
  parsed.tick = line.substr(1, at - 1);
  parsed.category = line[at + 3];
  parsed.level = line[at + 4];
  parsed.time = line.substr(at + 7, 8);
  parsed.body = line.substr(at + 16);
  return parsed;
}

// The lines of a log text, split at line feeds.
inline std::vector<LogLine> ParseLog(const std::string& text) {
  std::vector<LogLine> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(ParseLogLine(text.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

// True when the log has a well-formed line with that category, level and body.
inline bool HasLine(const std::string& text, char category, char level, const std::string& body) {
  for (const LogLine& line : ParseLog(text)) {
    if (line.category == category && line.level == level && line.body == body) return true;
  }
  return false;
}

// True when well-formed lines with these bodies follow each other somewhere
// in the log, every one with the given category and level.
inline bool HasLines(const std::string& text, char category, char level, const std::vector<std::string>& bodies) {
  const std::vector<LogLine> lines = ParseLog(text);
  for (std::size_t first = 0; first + bodies.size() <= lines.size(); ++first) {
    bool all = true;
    for (std::size_t i = 0; i < bodies.size() && all; ++i) {
      const LogLine& line = lines[first + i];
      all = line.category == category && line.level == level && line.body == bodies[i];
    }
    if (all) return true;
  }
  return false;
}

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
