#pragma once
// The number of write(2)-like calls the calling thread has made so far, as
// the kernel counts them (/proc/thread-self/io, "syscw"); nothing when the
// count cannot be trusted to be the program's own: the kernel does not keep
// it, or the undefined behaviour sanitizer is in the build, whose type
// checks probe memory with write(2) calls of their own to a pipe.
#include <fstream>
#include <optional>
#include <string>

namespace testenv {

inline std::optional<unsigned long long> ThreadWriteCalls() {
#if defined(__SANITIZE_ADDRESS__)  // the sanitizer builds pair it with undefined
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
