#include "platform/local_time.h"

#include <cstdio>
#include <ctime>

namespace platform {

namespace {

// Two digits of a value in 0..99.
void PutTwoDigits(char* out, int value) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
}

bool IsTwoDigits(int value) { return value >= 0 && value <= 99; }

// The clock's time zone as the C library last set it (tzset and the calls
// that run it): a change of zone shows in its names or its offset.
struct ZoneStamp {
  const char* standardName = nullptr;
  const char* daylightName = nullptr;
  long offsetSeconds = 0;

  static ZoneStamp Current() { return {tzname[0], tzname[1], timezone}; }
  bool operator==(const ZoneStamp&) const = default;
};

// The time of day text of the last second this thread asked for. Log lines
// and order stamps ask many times a second; the local time is worked out
// once per second (and again when the time zone changes).
struct TimeOfDayCache {
  bool valid = false;
  std::time_t second = 0;
  ZoneStamp zone;
  TimeText text{};
};

thread_local TimeOfDayCache t_timeOfDay;

}  // namespace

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

TimeText TimeOfDayText() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  TimeOfDayCache& cache = t_timeOfDay;
  // localtime_r works with the zone of the last tzset, so the zone is read
  // before it: a change in between is seen on the next call.
  const ZoneStamp zone = ZoneStamp::Current();
  if (cache.valid && cache.second == now.tv_sec && cache.zone == zone) return cache.text;
  std::tm fields{};
  localtime_r(&now.tv_sec, &fields);
  LocalTime t;
  t.hour = fields.tm_hour;
  t.minute = fields.tm_min;
  t.second = fields.tm_sec;
  cache.text = TimeOfDayText(t);
  cache.second = now.tv_sec;
  cache.zone = zone;
  cache.valid = true;
  return cache.text;
}

TimeText TimeOfDayText(const LocalTime& t) {
  TimeText text{};
  if (IsTwoDigits(t.hour) && IsTwoDigits(t.minute) && IsTwoDigits(t.second)) {
    PutTwoDigits(text.data(), t.hour);
    text[2] = ':';
    PutTwoDigits(text.data() + 3, t.minute);
    text[5] = ':';
    PutTwoDigits(text.data() + 6, t.second);
    text[8] = '\0';
    return text;
  }
  std::snprintf(text.data(), text.size(), "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return text;
}

std::string DateTextMDY(const LocalTime& t) {
  char text[16]{};
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", t.month, t.day, t.year % 100);
  return text;
}

}  // namespace platform
