#pragma once
#include <array>
#include <string>

namespace platform {

struct LocalTime {
  int year = 0;    // four digits
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..60
  int millisecond = 0;
};

LocalTime Now();

// "HH:MM:SS" of the local time, written into a 9-byte buffer. The current
// time's text is worked out once per second per thread (and again after a
// change of time zone), so log lines can stamp it cheaply.
using TimeText = std::array<char, 9>;
TimeText TimeOfDayText();
TimeText TimeOfDayText(const LocalTime& t);

// "MM/DD/YY" of the local date.
std::string DateTextMDY(const LocalTime& t);

}  // namespace platform
