// The places where later parts of the desk plug in: the execution
// blotter and trade log file, the databases, the forwarding of executions. Each is called at
// the step that needs it and, until its part arrives, does nothing or gives
// the answer of a part that is not there (no database: not connected, no
// executor address, no short position size limits).
#include "desk/qord_dlg.h"

// Execution blotter and trade log file.
void CQORDDlg::CreateExecutionBlotter() {}
void CQORDDlg::DeleteExecutionBlotter() {}
void CQORDDlg::ClearExecutionBlotter() {}
void CQORDDlg::GiveExecutionBlotterLoginId() {}
void CQORDDlg::ShowExecutionBlotter() {}
void CQORDDlg::OpenTradeLogAndReplay() {}
void CQORDDlg::DeleteTradeLog() {}
void CQORDDlg::WriteExecutionToTradeLog(const CKXAutoTradingOrder& /*order*/, const OrderEventInfo& /*event*/) {}
void CQORDDlg::AddExecutionToBlotter(const CKXAutoTradingOrder& /*order*/, const OrderEventInfo& /*event*/) {}

// Database access. The records keep their server and database name from
// the settings; the login comes with the database access.
void CQORDDlg::FillDatabaseRecords() {
  mainDatabase_.orderManager = nullptr;
  replicateDatabase_.orderManager = nullptr;
}
bool CQORDDlg::ConnectMainDatabase() { return false; }
bool CQORDDlg::ConnectReplicateDatabase() { return false; }
void CQORDDlg::DisconnectDatabases() {}
QString CQORDDlg::LookUpCustomerExecutor(const QString& /*customer*/) { return {}; }
bool CQORDDlg::LoadShortPositionSizeLimits(const QString& /*customer*/) {
  shortPositionLimits_.clear();
  return false;
}

// Forwarding of executions to the customers' executors.
void CQORDDlg::StartForwardingThread() {}
void CQORDDlg::StopForwardingThread() {}
void CQORDDlg::ForwardExecution(const CKXAutoTradingOrder& /*order*/, const OrderEventInfo& /*event*/) {}
