#pragma once
// Keeps repeated protocol noise (heartbeats and their answers) from filling
// the session log: the first line of each period goes in, the others are
// counted, and the next line that goes in is preceded by how many were
// left out. Lines about orders, executions, logins or settings never go
// through it.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace links {

class LogNoiseLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LogNoiseLimiter(Clock::duration period = std::chrono::seconds(1)) : period_(period) {}

  // Whether this line goes into the log. When it does and lines were left
  // out before it, leftOut receives their number (to be logged first).
  bool Admit(Clock::time_point now, std::uint32_t& leftOut) {
    std::lock_guard lock(mutex_);
    leftOut = 0;
    if (lastAdmitted_ && now - *lastAdmitted_ < period_) {
      ++leftOut_;
      return false;
    }
    lastAdmitted_ = now;
    leftOut = leftOut_;
    leftOut_ = 0;
    return true;
  }

 private:
  const Clock::duration period_;
  std::mutex mutex_;
  std::optional<Clock::time_point> lastAdmitted_;
  std::uint32_t leftOut_ = 0;
};

}  // namespace links
