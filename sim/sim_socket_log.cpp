/*
 * Keeps messages in the order they were appended, under one mutex, and lets threads block until a
 * wanted one is there. Append stores first and then notifies, and both waits test their condition
 * under the same mutex, so no append slips in between a test and the sleep. Results are copies and
 * stay valid after Clear.
 */
#include "sim/sim_socket_log.h"

namespace sim {

void MessageLog::Append(uint64_t connection, std::string_view text) {
  {
    std::lock_guard lock(mutex_);
    messages_.push_back({connection, std::string(text)});
  }
  appended_.notify_all();
}

std::vector<WireMessage> MessageLog::Snapshot() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

size_t MessageLog::Count() const {
  std::lock_guard lock(mutex_);
  return messages_.size();
}

void MessageLog::Clear() {
  std::lock_guard lock(mutex_);
  messages_.clear();
}

std::optional<WireMessage> MessageLog::WaitFor(std::string_view prefix,
                                               std::chrono::milliseconds timeout,
                                               size_t from) const {
  std::unique_lock lock(mutex_);
  std::optional<WireMessage> found;
  appended_.wait_for(lock, timeout, [&] {
    for (size_t i = from; i < messages_.size(); ++i) {
      if (std::string_view(messages_[i].text).starts_with(prefix)) {
        found = messages_[i];
        return true;
      }
    }
    from = messages_.size();
    return false;
  });
  // Empty when the timeout passed without a match.
  return found;
}

bool MessageLog::WaitUntil(const std::function<bool(const std::vector<WireMessage>&)>& predicate,
                           std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate runs with mutex_ held, so it must not call back into this log.
  return appended_.wait_for(lock, timeout, [&] { return predicate(messages_); });
}

}  // namespace sim
