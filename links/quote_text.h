#pragma once
// Texts of the quote server's messages: bounded texts for the fields of a
// quote record, a reader of '|'-ended fields, and the number readings used
// on prices, sizes and counts. Nothing here allocates.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace links {

// A text of at most N characters held in place; a longer value is cut.
template <std::size_t N>
class BoundedText {
  static_assert(N > 0 && N < 256, "the length is kept in one byte");

 public:
  static constexpr std::size_t kCapacity = N;

  BoundedText() = default;
  explicit BoundedText(std::string_view text) { Assign(text); }

  // The unused tail stays zero, so two texts compare as whole blocks.
  void Assign(std::string_view text) {
    size_ = static_cast<std::uint8_t>(std::min(N, text.size()));
    std::memset(data_, 0, N);
    if (size_ != 0) std::memcpy(data_, text.data(), size_);
  }
  void Clear() { Assign({}); }
  bool Empty() const { return size_ == 0; }
  std::string_view View() const { return {data_, size_}; }
  std::string ToString() const { return std::string(View()); }

  friend bool operator==(const BoundedText& a, std::string_view b) { return a.View() == b; }
  friend bool operator==(const BoundedText& a, const BoundedText& b) {
    return a.size_ == b.size_ && std::memcmp(a.data_, b.data_, N) == 0;
  }

 private:
  char data_[N] = {};
  std::uint8_t size_ = 0;
};

// Reads the fields of a message one by one, each ended by '|'. A field
// without its '|' is missing, and reading stops there.
class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : rest_(text) {}

  bool Next(std::string_view& field) {
    const std::size_t bar = rest_.find('|');
    if (bar == std::string_view::npos) return false;
    field = rest_.substr(0, bar);
    rest_.remove_prefix(bar + 1);
    return true;
  }
  // What follows the fields read so far.
  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

inline std::string_view SkipLeadingSpace(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  return text.substr(i);
}

// The text read as a decimal number the way the C library's atof reads it:
// leading white space, a sign, digits, a fraction and an exponent, up to
// the first character that does not fit; 0 when nothing fits.
//
// Plain prices ("101.25": up to 15 digits with at most one '.') take a
// short way with the same result: the digits as a whole number, divided by
// the power of ten of the fraction, both exact in a double, so the one
// rounding is that of the decimal value itself.
inline double ReadDecimal(std::string_view text) {
  constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (!text.empty() && text.size() <= 16) {
    std::uint64_t digits = 0;
    std::size_t count = 0;
    std::size_t fraction = 0;
    bool point = false;
    bool plain = true;
    for (const char c : text) {
      if (c >= '0' && c <= '9') {
        digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
        ++count;
        if (point) ++fraction;
      } else if (c == '.' && !point) {
        point = true;
      } else {
        plain = false;
        break;
      }
    }
    if (plain && count != 0 && count <= 15) return static_cast<double>(digits) / kPowersOfTen[fraction];
  }
  text = SkipLeadingSpace(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() ? value : 0.0;
}

// The text read as a whole number the way atoi reads it (leading white
// space, a sign, digits); 0 when nothing fits. Values beyond the range of
// int64 are held at its limits.
inline std::int64_t ReadWholeNumber(std::string_view text) {
  text = SkipLeadingSpace(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::uint64_t magnitude = 0;
  constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(INT64_MAX);
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    magnitude = magnitude > (kLimit - static_cast<std::uint64_t>(c - '0')) / 10
                    ? kLimit
                    : magnitude * 10 + static_cast<std::uint64_t>(c - '0');
  }
  const auto value = static_cast<std::int64_t>(magnitude);
  return negative ? -value : value;
}

// True when the text can travel as one field of a '|'-separated,
// '@'-ended message: none of '|', '@', CR, LF or NUL in it.
inline bool IsSafeWireField(std::string_view text) {
  return text.find_first_of(std::string_view("|@\r\n\0", 5)) == std::string_view::npos;
}

// Copies the text into a NUL-ended buffer, cut to fit.
template <std::size_t N>
const char* CopyTerminated(char (&buffer)[N], std::string_view text) {
  const std::size_t length = std::min(N - 1, text.size());
  if (length != 0) std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return buffer;
}

}  // namespace links
