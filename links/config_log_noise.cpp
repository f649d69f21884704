#include "links/config_log_noise.h"

namespace config_link {

namespace {

// "C|125.50" is of kind "C", "AH|SM|text" of kind "AH|SM".
std::string_view KindOf(std::string_view message) {
  const std::size_t skip = message.starts_with("AH|") ? 3 : 0;
  return message.substr(0, message.find('|', skip));
}

}  // namespace

CfgSvrLogNoise::Verdict CfgSvrLogNoise::Judge(std::string_view message, CfgSvrMessageKind kind,
                                              Clock::time_point now) {
  switch (kind) {
    case CfgSvrMessageKind::kUnknown:
      return Admit(unknown_, now);
    case CfgSvrMessageKind::kAnswersNothing:
      return Admit(unanswered_, now);
    case CfgSvrMessageKind::kRoutine:
      if (RepeatsItsKind(message)) return Admit(repeated_, now);
      return {};
    case CfgSvrMessageKind::kRecord:
      break;
  }
  // A message that is always logged tells what was left out before it, so
  // the count stands next to what the server sent in between.
  Verdict verdict;
  verdict.counts = TakeCounts();
  return verdict;
}

// Whether the message is the same as the last one of its kind.
bool CfgSvrLogNoise::RepeatsItsKind(std::string_view message) {
  const std::string_view kind = KindOf(message);
  auto last = lastOfKind_.find(kind);
  if (last == lastOfKind_.end()) last = lastOfKind_.emplace(std::string(kind), std::string()).first;
  if (last->second == message) return true;
  last->second.assign(message);
  return false;
}

CfgSvrLogNoise::Verdict CfgSvrLogNoise::Admit(Kind& kind, Clock::time_point now) {
  Verdict verdict;
  std::uint32_t leftOut = 0;
  verdict.keep = kind.limiter.Admit(now, leftOut);
  if (leftOut != 0) verdict.counts.push_back(links::LeftOutLine(kind.name, leftOut, "messages"));
  return verdict;
}

std::vector<std::string> CfgSvrLogNoise::TakeCounts() {
  std::vector<std::string> counts;
  for (Kind* kind : {&unknown_, &unanswered_, &repeated_}) {
    if (const std::uint32_t leftOut = kind->limiter.TakeLeftOut(); leftOut != 0) {
      counts.push_back(links::LeftOutLine(kind->name, leftOut, "messages"));
    }
  }
  return counts;
}

}  // namespace config_link
