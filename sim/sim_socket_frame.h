#pragma once
// Framing of the configuration and quote server protocols: messages of
// '|'-separated fields, each message ended by '@'.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

inline constexpr char kMessageEnd = '@';
inline constexpr char kFieldSeparator = '|';

// Cuts a byte stream into messages at '@'. Bytes after the last '@' are kept
// for the next Feed. A message longer than the limit is dropped whole (the
// bytes up to its '@' are discarded) and counted.
class MessageSplitter {
 public:
  explicit MessageSplitter(size_t max_message_length) : max_length_(max_message_length) {}

  template <typename Sink>
  void Feed(std::string_view bytes, Sink&& sink) {
    while (!bytes.empty()) {
      const size_t end = bytes.find(kMessageEnd);
      const std::string_view piece = bytes.substr(0, end);
      if (!discarding_) {
        if (held_.size() + piece.size() > max_length_) {
          discarding_ = true;
          held_.clear();
        } else {
          held_.append(piece);
        }
      }
      if (end == std::string_view::npos) return;
      if (discarding_) {
        ++dropped_;
        discarding_ = false;
      } else {
        sink(std::string_view(held_));
      }
      held_.clear();
      bytes.remove_prefix(end + 1);
    }
  }

  size_t Dropped() const { return dropped_; }
  size_t Held() const { return held_.size(); }

 private:
  size_t max_length_;
  std::string held_;
  bool discarding_ = false;
  size_t dropped_ = 0;
};

// The fields of a message split at every '|'. "A|B|" gives "A", "B", "".
std::vector<std::string_view> SplitFields(std::string_view message);

// The fields of a text that are each ended by '|': "X|Y|Z" gives "X", "Y"
// (the text after the last '|' is not a field).
std::vector<std::string_view> TerminatedFields(std::string_view text);

// True when the text can go into a message field: no '@', CR, LF or NUL,
// and no '|' unless allowed.
bool IsWireSafe(std::string_view text, bool allow_separator = false);

// The message with field `index` (counted from 0) written as "*****"; the
// message unchanged when it has no such field.
std::string MaskField(std::string_view message, size_t index);

// The words of a text, split at blanks (spaces, tabs).
std::vector<std::string_view> SplitAtBlanks(std::string_view text);

// Joins texts with '|' between them.
std::string JoinFields(const std::vector<std::string>& fields);

}  // namespace sim
