#pragma once
// A temporary log root for a whole fuzzing run: QORD_LOG_ROOT points at a
// fresh folder that is removed when the run ends.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace fuzz_support {

class LogRoot {
 public:
  explicit LogRoot(const char* name = "qord-fuzz") {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    setenv("QORD_LOG_ROOT", path_.c_str(), 1);
  }
  ~LogRoot() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  LogRoot(const LogRoot&) = delete;
  LogRoot& operator=(const LogRoot&) = delete;

 private:
  std::string path_;
};

}  // namespace fuzz_support
