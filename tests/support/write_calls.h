#pragma once
// The number of write(2)-like calls the calling thread has made so far, as
// the kernel counts them (/proc/thread-self/io, "syscw"); nothing when the
// kernel does not keep the count, or under the address sanitizer, whose
// memory checks write to a pipe of their own.
#include <fstream>
#include <optional>
#include <string>

namespace testenv {

inline std::optional<unsigned long long> ThreadWriteCalls() {
#if defined(__SANITIZE_ADDRESS__)
  return std::nullopt;
#else
  std::ifstream io("/proc/thread-self/io");
  for (std::string key; io >> key;) {
    unsigned long long value = 0;
    if (!(io >> value)) break;
    if (key == "syscw:") return value;
  }
  return std::nullopt;
#endif
}

}  // namespace testenv
