/*
 * Turns the text fields of a message into numbers and dates. The number readers bend a value to
 * fit: one outside its type stops at the nearest limit. ParseDateTimeParts is strict instead and
 * refuses text that is not exactly in shape, and IsToday compares what it filled in with the local
 * clock.
 */
#include "links/config_fields.h"

#include <cmath>
#include <limits>

#include "platform/local_time.h"

namespace config_link {

bool IsSafeLoginId(std::string_view text) {
  if (!IsSafeWireField(text)) return false;
  if (text.find("..") != std::string_view::npos) return false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

std::int32_t LeadingInt(std::string_view text) {
  const std::int64_t value = links::ReadWholeNumber(text);
  // The clamp comes before the cast, so 99999999999 gives 2147483647 and not a wrapped number.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

std::uint32_t LeadingUnsigned(std::string_view text) {
  const std::int64_t value = links::ReadWholeNumber(text);
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::uint32_t>::max()));
}

double LeadingDecimal(std::string_view text) {
  const double value = links::ReadDecimal(text);
  return std::isfinite(value) ? value : 0.0;
}

bool ParseDateTimeParts(std::string_view text, DateTimeParts& parts) {
  int* const targets[] = {&parts.year, &parts.month, &parts.day, &parts.hour, &parts.minute, &parts.second};
  constexpr std::size_t kLongestPart = 9;  // fits an int
  std::size_t index = 0;
  for (int* target : targets) {
    std::size_t digits = 0;
    int value = 0;
    while (index < text.size() && text[index] >= '0' && text[index] <= '9') {
      // Counted before the digit is added, so value stays at or below 999999999; leading zeros
      // count too.
      if (++digits > kLongestPart) return false;
      value = value * 10 + (text[index] - '0');
      ++index;
    }
    if (digits == 0) return false;
    *target = value;
    // Five runs need a ':' after them and the sixth must end the text, so "2024:1:2:9:30:0:"
    // fails. Parts read before a failure stay written.
    const bool last = target == targets[5];
    if (last) return index == text.size();
    if (index == text.size() || text[index] != ':') return false;
    ++index;
  }
  return false;
}

bool IsToday(const DateTimeParts& parts) {
  const platform::LocalTime now = platform::Now();
  return parts.year == now.year && parts.month == now.month && parts.day == now.day;
}

}  // namespace config_link
