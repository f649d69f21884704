#include "links/executor_line_handler.h"

#include <string>
#include <string_view>

#include "engine/access_key.h"
#include "engine/order_manager_impl.h"
#include "links/executor_reply.h"
#include "links/executor_session_messages.h"

namespace {

void LogLine(CKXExecutorOrderManagerImpl& manager, const ExecutorLine& line, char level) {
  manager.WriteLog(line.text, 'B', level, static_cast<int>(line.length));
}

void HandleLogonResponse(CKXExecutorOrderManagerImpl& manager, const ExecutorLine& line) {
  LogLine(manager, line, 'R');
  manager.WriteLog("Received login response message", 'B', 'R');
  const std::string id = executor_session::LogonResponseExecutorId(line.View());
  if (id.empty()) {
    manager.WriteLog(
        "Executor ID is blank - must be an older version of C++ executor or possibly the old VB Executor.  "
        "Setting executor ID to -1",
        'B', 'R');
    manager.RecordExecutorId("-1");
    return;
  }
  manager.LogFormat('B', 'R', "Executor ID is: %s", id.c_str());
  manager.RecordExecutorId(id.c_str());
}

// Whether a line of this kind of noise goes into the log; when it does after
// others were left out, a line says how many.
bool AdmitNoise(CKXExecutorOrderManagerImpl& manager, links::LogNoiseLimiter& limiter, std::string_view kind) {
  std::uint32_t leftOut = 0;
  if (!limiter.Admit(links::LogNoiseLimiter::Clock::now(), leftOut)) return false;
  if (leftOut != 0) manager.WriteLog(links::LeftOutLine(kind, leftOut).c_str(), 'E', 'W');
  return true;
}

// A reply that changed nothing because it does not read as one: its lines
// (the line itself, why it was ignored) are noise when they come in a burst,
// taken back out of the batch unless the limiter lets them in.
void LimitUnreadableReply(CKXExecutorOrderManagerImpl& manager, SessionLog::Batch& lines, std::size_t held,
                          ExecutorLineNoise& noise) {
  if (lines.HeldSince(held).find(executor_reply::kUnreadableLine) == std::string_view::npos) return;
  if (!AdmitNoise(manager, noise.unreadableReplies, "Executor Replies Unreadable")) lines.DropSince(held);
}

void HandleOrderReply(CKXExecutorOrderManagerImpl& manager, const ExecutorLine& line, SessionLog::Batch& lines,
                      ExecutorLineNoise* noise) {
  OrderEventInfo event = MakeEmptyEvent();
  const std::size_t held = lines.Held();
  LogLine(manager, line, 'R');
  // The conversion and the update are one step for the orders' readers.
  platform::LockGuard stateLock(manager.OrderStateLock());
  OrderRef keepAlive;
  CKXAutoTradingOrder* order = ConvertOrderFromExecutor(&manager, line.text, event, InternalAccessKey(), &keepAlive);
  if (order == nullptr) {
    manager.WriteLog("Failed To Convert Order From Exec.", 'B', 'J');
    if (noise != nullptr) LimitUnreadableReply(manager, lines, held, *noise);
    return;
  }
  manager.UpdateOrder(event, order);
}

void HandleLine(CKXExecutorOrderManagerImpl& manager, const ExecutorLine& line, ExecutorLineNoise* noise) {
  // The lines one executor line makes the manager log go out with one write.
  SessionLog::Batch lines(manager.Log());
  if (!line.toHandle) {
    if (noise == nullptr || AdmitNoise(manager, noise->oddLines, "Executor Lines Of Odd Length")) {
      LogLine(manager, line, 'r');
    }
  } else if (executor_session::IsLogonResponse(line.View())) {
    HandleLogonResponse(manager, line);
  } else if (!executor_session::IsHeartbeat(line.View())) {
    HandleOrderReply(manager, line, lines, noise);
  }
}

}  // namespace

void HandleExecutorLine(CKXExecutorOrderManagerImpl& manager, const ExecutorLine& line) {
  HandleLine(manager, line, nullptr);
}

void HandleExecutorLine(CKXExecutorOrderManagerImpl& manager, const ExecutorLine& line, ExecutorLineNoise& noise) {
  HandleLine(manager, line, &noise);
}
