#pragma once
// A record of the messages a stand-in server received or sent, which tests
// read and wait on.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// One message without its '@', with the number of the connection it came on
// or went out on (numbers start at 1 for each server).
struct WireMessage {
  uint64_t connection = 0;
  std::string text;
};

class MessageLog {
 public:
  void Append(uint64_t connection, std::string_view text);
  std::vector<WireMessage> Snapshot() const;
  size_t Count() const;
  void Clear();

  // The first message at index `from` or later that starts with `prefix`,
  // waiting up to `timeout` for it to arrive.
  std::optional<WireMessage> WaitFor(std::string_view prefix, std::chrono::milliseconds timeout,
                                     size_t from = 0) const;

  // Waits until `predicate` holds for the messages held (checked on every append).
  bool WaitUntil(const std::function<bool(const std::vector<WireMessage>&)>& predicate,
                 std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable appended_;
  std::vector<WireMessage> messages_;
};

}  // namespace sim
