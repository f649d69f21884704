#pragma once
// Keeps repeated protocol noise (heartbeat answers, executor lines that are
// not replies, unreadable replies) from filling the session log: one
// limiter per kind of noise line; the first line of each period goes in,
// the others are counted, and the next line that goes in comes with how
// many were left out. Lines about orders, executions, logins or settings
// never go through it.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace links {

class LogNoiseLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // At most burst lines go in per period.
  explicit LogNoiseLimiter(Clock::duration period = std::chrono::seconds(1), std::uint32_t burst = 1)
      : period_(period), burst_(burst) {}

  // Whether this line goes into the log. When it does and lines were left
  // out before it, leftOut receives their number (to be logged with it).
  bool Admit(Clock::time_point now, std::uint32_t& leftOut) {
    std::lock_guard lock(mutex_);
    leftOut = 0;
    if (periodStart_ && now - *periodStart_ < period_) {
      if (admittedInPeriod_ >= burst_) {
        ++leftOut_;
        return false;
      }
      ++admittedInPeriod_;
    } else {
      periodStart_ = now;
      admittedInPeriod_ = 1;
    }
    leftOut = leftOut_;
    leftOut_ = 0;
    return true;
  }

  // How many lines were left out since the last one that went in; they
  // count as told from then on.
  std::uint32_t TakeLeftOut() {
    std::lock_guard lock(mutex_);
    return std::exchange(leftOut_, 0);
  }

 private:
  const Clock::duration period_;
  const std::uint32_t burst_;
  std::mutex mutex_;
  std::optional<Clock::time_point> periodStart_;
  std::uint32_t admittedInPeriod_ = 0;
  std::uint32_t leftOut_ = 0;
};

// "<kind>: <count> <what> left out of the log".
inline std::string LeftOutLine(std::string_view kind, std::uint32_t count, std::string_view what = "lines") {
  std::string line(kind);
  line += ": ";
  line += std::to_string(count);
  line += ' ';
  line += what;
  line += " left out of the log";
  return line;
}

}  // namespace links
