#pragma once
// What the executor link's receive thread does with one framed line: a line
// of odd length is only logged; a logon response records the executor id; a
// heartbeat is ignored; every other line is an order reply, converted and
// applied to its order under the manager's order state lock.
#include "links/executor_line_splitter.h"
#include "links/log_noise_limiter.h"

class CKXExecutorOrderManagerImpl;

// The noise of one link's lines, kept from filling the session log: lines
// of odd length, and replies that do not read as one, each kind at most
// ten a second, with how many were left out.
struct ExecutorLineNoise {
  static constexpr std::uint32_t kLinesPerSecond = 10;
  links::LogNoiseLimiter oddLines{std::chrono::seconds(1), kLinesPerSecond};
  links::LogNoiseLimiter unreadableReplies{std::chrono::seconds(1), kLinesPerSecond};
};

void HandleExecutorLine(CKXExecutorOrderManagerImpl& manager, const ExecutorLine& line);
// As above, with the link's noise limited in the log.
void HandleExecutorLine(CKXExecutorOrderManagerImpl& manager, const ExecutorLine& line, ExecutorLineNoise& noise);
