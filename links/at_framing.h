#pragma once
// The cut both server links make of their byte streams: messages end at
// each '@', which belongs to neither message.
#include <cstddef>
#include <cstring>
#include <string_view>

namespace links {

// Hands every complete message of base[0, end) to onMessage(std::string_view)
// in order, without its '@'; the first one starts at 0. The bytes before
// scanFrom are known to hold no '@'. Returns where the unfinished text after
// the last '@' starts (0 when there was none).
template <typename OnMessage>
std::size_t CutMessagesAtSigns(const char* base, std::size_t scanFrom, std::size_t end, OnMessage&& onMessage) {
  std::size_t start = 0;
  std::size_t scan = scanFrom;
  while (scan < end) {
    const void* found = std::memchr(base + scan, '@', end - scan);
    if (found == nullptr) break;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - base);
    onMessage(std::string_view(base + start, at - start));
    start = scan = at + 1;
  }
  return start;
}

// Moves the unfinished text base[start, end) to the front of the buffer and
// returns its length.
inline std::size_t KeepUnfinishedText(char* base, std::size_t start, std::size_t end) {
  const std::size_t left = end - start;
  if (start != 0 && left != 0) std::memmove(base, base + start, left);
  return left;
}

}  // namespace links
