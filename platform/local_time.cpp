#include "platform/local_time.h"

#include <cstdio>
#include <ctime>

namespace platform {

LocalTime Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm fields{};
  localtime_r(&now.tv_sec, &fields);

  LocalTime t;
  t.year = fields.tm_year + 1900;
  t.month = fields.tm_mon + 1;
  t.day = fields.tm_mday;
  t.hour = fields.tm_hour;
  t.minute = fields.tm_min;
  t.second = fields.tm_sec;
  t.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  return t;
}

TimeText TimeOfDayText() { return TimeOfDayText(Now()); }

TimeText TimeOfDayText(const LocalTime& t) {
  TimeText text{};
  std::snprintf(text.data(), text.size(), "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return text;
}

std::string DateTextMDY(const LocalTime& t) {
  char text[16]{};
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", t.month, t.day, t.year % 100);
  return text;
}

}  // namespace platform
