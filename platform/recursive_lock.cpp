#include "platform/recursive_lock.h"

#include <sched.h>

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
constexpr int kTurnsGiven = 16;

void RelaxProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield" ::: "memory");
#endif
}

// The processors this process may run on (a container or taskset may allow
// fewer than the machine has).
unsigned ProcessorsToRunOn() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return static_cast<unsigned>(CPU_COUNT(&allowed));
  return std::thread::hardware_concurrency();
}

bool WorthWatching() {
  static const bool several = ProcessorsToRunOn() > 1;
  return several;
}

}  // namespace

bool RecursiveLock::TakeWhenFree() {
  return owner_.load(std::memory_order_relaxed) == std::thread::id() && mutex_.try_lock();
}

void RecursiveLock::WaitAndLock() {
  if (WorthWatching()) {
    const auto until = std::chrono::steady_clock::now() + kWatch;
    do {
      for (int read = 0; read < kReadsPerClockLook; ++read) {
        if (TakeWhenFree()) return;
        RelaxProcessor();
      }
    } while (std::chrono::steady_clock::now() < until);
  }
  // A holder that is not running (on one processor, or preempted) mostly
  // lets go within a turn or two of its own.
  for (int turn = 0; turn < kTurnsGiven; ++turn) {
    std::this_thread::yield();
    if (TakeWhenFree()) return;
  }
  mutex_.lock();
}

}  // namespace platform
