#include "links/config_log_noise.h"

namespace config_link {

CfgSvrLogNoise::Verdict CfgSvrLogNoise::Judge(std::string_view message, CfgSvrMessageKind kind,
                                              Clock::time_point now) {
  const bool unchanged = message == previous_;
  previous_.assign(message);
  switch (kind) {
    case CfgSvrMessageKind::kUnknown:
      return Admit(unknown_, now);
    case CfgSvrMessageKind::kAnswersNothing:
      return Admit(unanswered_, now);
    case CfgSvrMessageKind::kRoutine:
      if (unchanged) return Admit(repeated_, now);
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
