#pragma once
// Field reading for the configuration server's '|'-separated messages and
// the checks on the fields the desk writes into them. The generic readers
// (links::FieldReader, links::ReadWholeNumber, links::IsSafeWireField) are
// shared with the quote link.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "links/quote_text.h"

namespace config_link {

using links::FieldReader;
using links::IsSafeWireField;

// A login id also names the session log file and settings keys: a safe
// wire field without '/', '\', ".." or control characters.
bool IsSafeLoginId(std::string_view text);

// The usual decimal integer rule (blanks, a sign, the leading digits; none
// gives 0), held to the int32 range.
std::int32_t LeadingInt(std::string_view text);
// As LeadingInt for an unsigned value; a negative number gives 0.
std::uint32_t LeadingUnsigned(std::string_view text);
// The leading decimal number; a value that is not finite gives 0.
double LeadingDecimal(std::string_view text);

// Copies up to maxLength characters (and never more than the field holds)
// into a fixed-size text field and terminates it.
template <std::size_t N>
void CopyBounded(char (&field)[N], std::string_view text, std::size_t maxLength = N - 1) {
  const std::size_t length = std::min({text.size(), maxLength, N - 1});
  if (length != 0) std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

// A date and time "year:month:day:hour:minute:second".
struct DateTimeParts {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};
// False unless the text is exactly six ':'-separated runs of 1 to 9 digits.
bool ParseDateTimeParts(std::string_view text, DateTimeParts& parts);
// True when the parts name today's local date.
bool IsToday(const DateTimeParts& parts);

}  // namespace config_link
