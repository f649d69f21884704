#pragma once
// Cuts the configuration server's byte stream into messages at every '@'.
//
// Reads go into the free part of a 10,000-byte buffer that holds at most
// 9,999 bytes. Every complete message is handed on without its '@', in
// order; a message whose '@' stands at position 499 or later is handed to
// the oversized handler cut to its first 498 characters, to be logged and
// dropped. The text after the last '@' waits at the front of the buffer.
// When 9,999 bytes are held without an '@' the buffer is full: the link
// treats that as a broken connection and clears the buffer.
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "links/at_framing.h"

namespace config_link {

class CfgSvrFrameBuffer {
 public:
  static constexpr std::size_t kCapacity = 10000;
  static constexpr std::size_t kMostHeld = kCapacity - 1;
  // A message of this many characters or more (its '@' at this position or
  // later) is dropped.
  static constexpr std::size_t kDroppedFrom = 499;
  static constexpr std::size_t kLoggedOfDropped = 498;

  // Where the next read goes; empty when the buffer is full.
  std::span<char> FreeSpace() { return {buffer_.data() + held_, kMostHeld - held_}; }

  // Takes `count` bytes just read into FreeSpace() and gives every complete
  // message to onMessage(std::string_view), or its first 498 characters to
  // onOversized(std::string_view). Views are valid during the call only.
  template <typename OnMessage, typename OnOversized>
  void Commit(std::size_t count, OnMessage&& onMessage, OnOversized&& onOversized) {
    char* const base = buffer_.data();
    const std::size_t end = held_ + count;
    // The bytes held before had no '@'.
    const std::size_t start = links::CutMessagesAtSigns(base, held_, end, [&](std::string_view message) {
      if (message.size() >= kDroppedFrom) {
        onOversized(message.substr(0, kLoggedOfDropped));
      } else {
        onMessage(message);
      }
    });
    held_ = links::KeepUnfinishedText(base, start, end);
  }

  // 9,999 bytes held without an '@'.
  bool IsFull() const { return held_ == kMostHeld; }
  std::size_t Held() const { return held_; }
  void Clear() { held_ = 0; }

 private:
  std::array<char, kCapacity> buffer_{};
  std::size_t held_ = 0;
};

}  // namespace config_link
