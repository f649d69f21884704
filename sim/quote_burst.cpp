/*
 * Sends a burst of messages at a steady rate from a thread of its own, through a callback that is
 * told how many to send. Each round works out from the steady clock how many should have gone by
 * now and requests the difference, so short delays are made up and rounding does not add up.
 * mutex_ guards the flags and the counter, and changed_ serves both to stop the pause between
 * rounds and to report the end.
 */
#include "sim/quote_burst.h"

#include <algorithm>

namespace sim {

namespace {

constexpr std::chrono::milliseconds kSlice{1};

// Messages due `elapsed` into a burst of `per_second`.
uint64_t DueBy(std::chrono::steady_clock::duration elapsed, uint32_t per_second) {
  // Whole messages only: 1,500 us at 2,000 per second gives 3, and 1,400 us gives 2.
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  return static_cast<uint64_t>(std::max<int64_t>(us, 0)) * per_second / 1'000'000;
}

}  // namespace

bool PacedBurst::Start(const BurstPlan& plan, Slice slice) {
  // The old thread must be joined before thread_ is assigned, since assigning over a joinable
  // std::thread terminates the program. A running burst therefore ends even when the new plan is
  // refused.
  Stop();
  if (!Valid(plan) || !slice) return false;
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
    // Set before the thread exists, so a WaitDone() right after Start() does not return too early.
    running_ = true;
    sent_ = 0;
  }
  thread_ = std::thread([this, plan, slice = std::move(slice)] { Run(plan, slice); });
  return true;
}

void PacedBurst::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool PacedBurst::Running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

bool PacedBurst::WaitDone(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return !running_; });
}

uint64_t PacedBurst::Sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

void PacedBurst::Run(BurstPlan plan, Slice slice) {
  const auto start = std::chrono::steady_clock::now();
  const auto give_up = start + plan.duration + kMaxCatchUp;
  const uint64_t total = DueBy(plan.duration, plan.messages_per_second);
  // At least 1, or a slow rate could round down to 0 and never send.
  const uint64_t most_at_once = std::max<uint64_t>(DueBy(kMaxCatchUp, plan.messages_per_second), 1);
  uint64_t scheduled = 0;  // messages whose time has come, sent or not
  auto next = start;
  std::unique_lock lock(mutex_);
  while (!stopping_ && scheduled < total) {
    const auto now = std::chrono::steady_clock::now();
    // A burst that fell this far behind ends; the rest is never sent.
    if (now >= give_up) break;
    // At 2,000 per second, 10 ms in, 20 are due; with 18 scheduled this asks for 2.
    const uint64_t due = std::min(std::min(DueBy(now - start, plan.messages_per_second), total) - scheduled,
                                  most_at_once);
    if (due > 0) {
      // Unlocked so that Sent() and Stop() are not held up by the callback. The callback itself
      // must not call Stop(), which would join its own thread.
      lock.unlock();
      const uint64_t out = slice(due);
      lock.lock();
      // Counts what was asked for, so messages the callback did not send are not tried again;
      // sent_ holds what it reported.
      scheduled += due;
      sent_ += out;
    }
    // On time, rounds keep to 1 ms steps; after a delay the next one is due at once, without a run
    // of missed steps.
    next = std::max(next + kSlice, now);
    changed_.wait_until(lock, next, [this] { return stopping_; });
  }
  running_ = false;
  lock.unlock();
  changed_.notify_all();
}

}  // namespace sim
