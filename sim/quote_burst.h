#pragma once
// A paced burst for load runs: a thread that asks for `messages_per_second`
// messages, in slices of one millisecond, until its duration is over. What
// a slice sends is up to its owner; the pacer only counts what is due and
// what was sent.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace sim {

struct BurstPlan {
  uint32_t messages_per_second = 0;
  std::chrono::milliseconds duration{0};
};

class PacedBurst {
 public:
  static constexpr uint32_t kMaxRate = 1'000'000;
  static constexpr std::chrono::milliseconds kMaxDuration{60'000};
  // A slice that fell behind catches up by at most this much at once.
  static constexpr std::chrono::milliseconds kMaxCatchUp{10};

  // Sends up to `due` messages; returns how many went out (0 when there is
  // nobody to send to: the burst goes on and stays on its schedule).
  using Slice = std::function<uint64_t(uint64_t due)>;

  PacedBurst() = default;
  ~PacedBurst() { Stop(); }
  PacedBurst(const PacedBurst&) = delete;
  PacedBurst& operator=(const PacedBurst&) = delete;

  static bool Valid(const BurstPlan& plan) {
    return plan.messages_per_second > 0 && plan.messages_per_second <= kMaxRate && plan.duration.count() > 0 &&
           plan.duration <= kMaxDuration;
  }

  // Stops a running burst, then starts this one; false (and nothing runs)
  // for a plan outside the limits.
  bool Start(const BurstPlan& plan, Slice slice);
  void Stop();
  bool Running() const;
  // Waits until the burst is over; false on time-out.
  bool WaitDone(std::chrono::milliseconds timeout) const;
  // Messages sent by the current or last burst.
  uint64_t Sent() const;

 private:
  void Run(BurstPlan plan, Slice slice);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;  // guarded by mutex_
  bool running_ = false;   // guarded by mutex_
  uint64_t sent_ = 0;      // guarded by mutex_
  std::thread thread_;
};

}  // namespace sim
