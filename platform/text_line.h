#pragma once
// One line of text put together in a fixed buffer without the printf
// machinery, for the log lines written for every order and every reply.
// Each Append gives exactly the characters of the printf conversion named
// beside it; a line longer than the buffer is cut where snprintf would cut
// it (the buffer keeps one byte for the terminating NUL).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace platform {

template <std::size_t kCapacity>
class TextLine {
  static_assert(kCapacity > 0);

 public:
  // "%s"
  TextLine& Text(std::string_view text) {
    Put(text.data(), text.size());
    return *this;
  }
  // "%.Ns": at most maxLength characters, stopping at a NUL.
  TextLine& TextCut(const char* text, std::size_t maxLength) {
    Put(text, strnlen(text, maxLength));
    return *this;
  }
  // "%c"
  TextLine& Char(char c) {
    Put(&c, 1);
    return *this;
  }
  // "%d", "%u", "%ld", "%lu" of a value of that type.
  template <typename Integer>
  TextLine& Number(Integer value) {
    static_assert(std::is_integral_v<Integer>);
    // Straight into the line when even the longest figure fits.
    if (Room() >= kLongestNumber) {
      length_ = static_cast<std::size_t>(std::to_chars(buffer_ + length_, buffer_ + kCapacity - 1, value).ptr - buffer_);
      return *this;
    }
    char digits[kLongestNumber];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    Put(digits, static_cast<std::size_t>(end - digits));
    return *this;
  }
  // "%.Pf", "%W.Pf" and, with leftJustified, "%-W.Pf".
  TextLine& Fixed(double value, int precision, int width = 0, bool leftJustified = false) {
    char digits[kFixedRoom];
    std::size_t length = 0;
    const auto result =
        std::isfinite(value) && precision >= 0 && precision <= kMaxFixedPrecision
            ? std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision)
            : std::to_chars_result{nullptr, std::errc::value_too_large};
    if (result.ec == std::errc()) {
      length = static_cast<std::size_t>(result.ptr - digits);
    } else {
      // Infinities, NaNs (whose sign printf shows) and anything unusual.
      const int written = std::snprintf(digits, sizeof digits, "%.*f", precision, value);
      length = written < 0 ? 0 : std::min(static_cast<std::size_t>(written), sizeof digits - 1);
    }
    const std::size_t padding = width > 0 && static_cast<std::size_t>(width) > length ? width - length : 0;
    if (!leftJustified) Pad(padding);
    Put(digits, length);
    if (leftJustified) Pad(padding);
    return *this;
  }
  // "%p" as the C library writes it: "(nil)" or "0x" and lower-case hex.
  TextLine& Pointer(const void* pointer) {
    if (pointer == nullptr) return Text("(nil)");
    char digits[2 + 2 * sizeof(std::uintptr_t)] = {'0', 'x'};
    const auto end = std::to_chars(digits + 2, digits + sizeof digits, reinterpret_cast<std::uintptr_t>(pointer), 16).ptr;
    Put(digits, static_cast<std::size_t>(end - digits));
    return *this;
  }

  std::string_view View() const { return {buffer_, length_}; }
  std::size_t Size() const { return length_; }
  // The line, NUL-terminated.
  const char* CString() {
    buffer_[length_] = '\0';
    return buffer_;
  }

 private:
  static constexpr int kMaxFixedPrecision = 20;
  // A 64-bit figure with its sign.
  static constexpr std::size_t kLongestNumber = 24;
  // The largest double has 309 whole digits.
  static constexpr std::size_t kFixedRoom = 1 + 309 + 1 + kMaxFixedPrecision + 1;

  std::size_t Room() const { return kCapacity - 1 - length_; }
  void Put(const char* data, std::size_t size) {
    const std::size_t room = Room();
    // A piece of a size known where the call is inlined (a literal, a
    // character) that fits is copied without a call.
    if (__builtin_constant_p(size) && size <= room) {
      if (size > 0) std::memcpy(buffer_ + length_, data, size);  // an empty view may have no data
      length_ += size;
      return;
    }
    const std::size_t n = size < room ? size : room;
    if (n > 0) std::memcpy(buffer_ + length_, data, n);
    length_ += n;
  }
  void Pad(std::size_t count) {
    const std::size_t room = Room();
    const std::size_t n = count < room ? count : room;
    std::memset(buffer_ + length_, ' ', n);
    length_ += n;
  }

  char buffer_[kCapacity];
  std::size_t length_ = 0;
};

}  // namespace platform
