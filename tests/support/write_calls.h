#pragma once
// The number of write(2)-like calls the calling thread has made so far, as
// the kernel counts them (/proc/thread-self/io, "syscw"); nothing when the
// kernel does not keep the count, or in a sanitizer build, whose runtime
// makes write calls of its own (its memory checks write to a pipe).
#include <fstream>
#include <optional>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QORD_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QORD_TEST_SANITIZED 1
#endif
#endif

namespace testenv {

inline std::optional<unsigned long long> ThreadWriteCalls() {
#ifdef QORD_TEST_SANITIZED
  return std::nullopt;
#endif
  std::ifstream io("/proc/thread-self/io");
  for (std::string key; io >> key;) {
    unsigned long long value = 0;
    if (!(io >> value)) break;
    if (key == "syscw:") return value;
  }
  return std::nullopt;
}

}  // namespace testenv
