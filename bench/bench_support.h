#pragma once
// What the engine benchmarks share: a temporary log root for the session
// log and a client callback that ignores every event.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/order_event.h"
#include "engine/order_manager.h"

namespace bench_support {

inline void IgnoreCallback(std::uint32_t, void*, CKXExecutorOrderManager*, CKXAutoTradingOrder*, OrderEventInfo*) {}

// A folder under /tmp, made on first use and set as QORD_LOG_ROOT; removed
// when the program exits.
inline const std::string& LogRoot() {
  struct TemporaryFolder {
    TemporaryFolder() {
      char pattern[] = "/tmp/qord-bench-XXXXXX";
      if (const char* made = mkdtemp(pattern)) path = made;
      if (!path.empty()) setenv("QORD_LOG_ROOT", path.c_str(), 1);
    }
    ~TemporaryFolder() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string path;
  };
  static const TemporaryFolder root;
  return root.path;
}

}  // namespace bench_support
