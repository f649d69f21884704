#pragma once
// The number of write(2)-like calls the calling thread has made so far, as
// the kernel counts them (/proc/thread-self/io, "syscw"); nothing when the
// kernel does not keep the count.
#include <fstream>
#include <optional>
#include <string>

namespace testenv {

inline std::optional<unsigned long long> ThreadWriteCalls() {
  std::ifstream io("/proc/thread-self/io");
  for (std::string key; io >> key;) {
    unsigned long long value = 0;
    if (!(io >> value)) break;
    if (key == "syscw:") return value;
  }
  return std::nullopt;
}

}  // namespace testenv
