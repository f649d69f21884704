#pragma once

// Time marks on the executor link's way from the packet to the callback,
// for the round trip bench. Built only with -DQORD_LATENCY_PROBES=ON; in
// every other build Mark and Note compile to nothing. Each point keeps the
// steady clock of its last mark (nanoseconds), so a caller that sends one
// order at a time reads one round trip's marks after its callback.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform::latency_probe {

enum Point : int {
  kOrderQueued,     // the request was posted to the send thread's queue
  kRequestTaken,    // the send thread took it from the queue
  kStateLocked,     // the send thread holds the order state lock
  kPacketLogged,    // the packet's log line was written
  kPacketSent,      // the send thread's send() of the packet returned
  kReplyRead,       // the receive thread's recv() returned the reply
  kReplyFromSpin,   // 1 when that recv() was one of the spinning ones, 0 when it blocked
  kLineHandled,     // the reply's line was handled
  kPointCount
};

#ifdef QORD_LATENCY_PROBES
inline constexpr bool kEnabled = true;
inline std::atomic<std::int64_t> g_marks[kPointCount];

inline std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
inline void Mark(Point point) { g_marks[point].store(Now(), std::memory_order_release); }
inline void Note(Point point, std::int64_t value) { g_marks[point].store(value, std::memory_order_release); }
inline std::int64_t Read(Point point) { return g_marks[point].load(std::memory_order_acquire); }
#else
inline constexpr bool kEnabled = false;
inline void Mark(Point) {}
inline void Note(Point, std::int64_t) {}
inline std::int64_t Read(Point) { return 0; }
#endif

}  // namespace platform::latency_probe
