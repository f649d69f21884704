#pragma once
// The configuration server's protocol noise in the session log: messages
// that no row and no administrator message takes, replies that answer no
// request, and routine figures or notices sent over and over unchanged.
// Each kind goes in at most ten a second; the lines left out are counted
// and the count is logged with the next line of the kind that goes in, or
// with the next message that is always logged, whichever comes first.
//
// Messages about orders, executions, positions, customers, logins and
// logouts, passwords, settings and the administrator's actions are always
// logged whole.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "links/log_noise_limiter.h"

namespace config_link {

// What a message was to the dispatcher, as far as the log is concerned.
enum class CfgSvrMessageKind {
  kRecord,          // always logged whole
  kRoutine,         // a figure or notice: the same one again, unchanged, is noise
  kUnknown,         // nothing took it
  kAnswersNothing,  // a reply while no request was pending
};

// One link's noise. Judge is for the receive thread alone.
class CfgSvrLogNoise {
 public:
  static constexpr std::uint32_t kLinesPerSecond = 10;
  using Clock = links::LogNoiseLimiter::Clock;

  struct Verdict {
    bool keep = true;                 // the message's lines stay in the log
    std::vector<std::string> counts;  // "... left out of the log" lines to add
  };

  Verdict Judge(std::string_view message, CfgSvrMessageKind kind, Clock::time_point now);
  // The counts not told yet (at the end of a connection). Any thread.
  std::vector<std::string> TakeCounts();

 private:
  struct Kind {
    const char* name;
    links::LogNoiseLimiter limiter{std::chrono::seconds(1), kLinesPerSecond};
  };
  Verdict Admit(Kind& kind, Clock::time_point now);
  bool RepeatsItsKind(std::string_view message);

  Kind unknown_{"CfgSvr Messages Of Unknown Kind"};
  Kind unanswered_{"CfgSvr Replies To No Request"};
  Kind repeated_{"CfgSvr Messages Repeated Unchanged"};
  // The last message of each routine kind (its first field, or its first
  // two after "AH|"): a handful of kinds, so a handful of texts.
  std::map<std::string, std::string, std::less<>> lastOfKind_;
};

}  // namespace config_link
