#pragma once
// Writing and reading the blank-padded fixed-width fields of the executor's
// wire messages. Positions are 0-based; a field is [pos, pos + width).
// Writers assume the field already holds blanks and never write past it.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace links {

// Text left-justified, cut at the field width.
inline void PutLeft(char* packet, std::size_t pos, std::size_t width, std::string_view text) {
  const std::size_t n = std::min(width, text.size());
  if (n > 0) std::memcpy(packet + pos, text.data(), n);
}

// Text right-justified ("%*s"); a text wider than the field keeps its first
// width characters.
inline void PutRight(char* packet, std::size_t pos, std::size_t width, std::string_view text) {
  const std::size_t n = std::min(width, text.size());
  if (n > 0) std::memcpy(packet + pos + width - n, text.data(), n);
}

// A count in decimal, right-justified ("%*u"), cut like PutRight.
inline void PutNumberRight(char* packet, std::size_t pos, std::size_t width, std::uint64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  PutRight(packet, pos, width, std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

// A character, or a blank for none.
inline void PutChar(char* packet, std::size_t pos, char c) { packet[pos] = c != '\0' ? c : ' '; }

// The text as far as its first NUL: fields of a record that is shorter than
// its layout end there.
inline std::string_view UpToNul(std::string_view text) {
  const auto nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

inline std::string_view TrimLeadingBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? text.substr(text.size()) : text.substr(first);
}

inline std::string_view TrimTrailingBlanks(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

inline std::string_view TrimBlanks(std::string_view text) { return TrimTrailingBlanks(TrimLeadingBlanks(text)); }

// A price-like text split at its first '.': the whole part and the digits
// after it. A text without '.' reads as text + ".00".
struct DecimalText {
  std::string_view whole;
  std::string_view fraction;
};

inline DecimalText SplitDecimal(std::string_view text) {
  const auto dot = text.find('.');
  if (dot == std::string_view::npos) return {text, "00"};
  return {text.substr(0, dot), text.substr(dot + 1)};
}

}  // namespace links
