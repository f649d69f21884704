#include "platform/recursive_lock.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace platform {
namespace {

// Longer than the engine's sections take when their thread is running, short
// enough that a waiter whose holder was preempted soon sleeps instead.
constexpr std::chrono::nanoseconds kWatch{4000};
constexpr int kReadsPerClockLook = 32;

void RelaxProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield" ::: "memory");
#endif
}

bool WorthWatching() {
  static const bool several = std::thread::hardware_concurrency() > 1;
  return several;
}

}  // namespace

void RecursiveLock::WaitAndLock() {
  if (WorthWatching()) {
    const auto until = std::chrono::steady_clock::now() + kWatch;
    do {
      for (int read = 0; read < kReadsPerClockLook; ++read) {
        if (owner_.load(std::memory_order_relaxed) == std::thread::id() && mutex_.try_lock()) return;
        RelaxProcessor();
      }
    } while (std::chrono::steady_clock::now() < until);
  }
  mutex_.lock();
}

}  // namespace platform
