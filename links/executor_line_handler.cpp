#include "links/executor_line_handler.h"

#include <string>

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

void HandleOrderReply(CKXExecutorOrderManagerImpl& manager, const ExecutorLine& line) {
  OrderEventInfo event = MakeEmptyEvent();
  LogLine(manager, line, 'R');
  // The conversion and the update are one step for the orders' readers.
  platform::LockGuard stateLock(manager.OrderStateLock());
  OrderRef keepAlive;
  CKXAutoTradingOrder* order = ConvertOrderFromExecutor(&manager, line.text, event, InternalAccessKey(), &keepAlive);
  if (order == nullptr) {
    manager.WriteLog("Failed To Convert Order From Exec.", 'B', 'J');
    return;
  }
  manager.UpdateOrder(event, order);
}

}  // namespace

void HandleExecutorLine(CKXExecutorOrderManagerImpl& manager, const ExecutorLine& line) {
  // The lines one executor line makes the manager log go out with one write.
  const SessionLog::Batch lines(manager.Log());
  if (!line.toHandle) {
    LogLine(manager, line, 'r');
  } else if (executor_session::IsLogonResponse(line.View())) {
    HandleLogonResponse(manager, line);
  } else if (!executor_session::IsHeartbeat(line.View())) {
    HandleOrderReply(manager, line);
  }
}
