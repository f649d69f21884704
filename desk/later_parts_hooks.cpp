// The places where later parts of the desk plug in: the databases and the
// forwarding of executions. Each is called at
// the step that needs it and, until its part arrives, does nothing or gives
// the answer of a part that is not there (no database: not connected, no
// executor address, no short position size limits).
#include "desk/qord_dlg.h"

// Database access. The records keep their server and database name from
// the settings; the login comes with the database access.
void CQORDDlg::FillDatabaseRecords() {
  mainDatabase_.orderManager = nullptr;
  replicateDatabase_.orderManager = nullptr;
}
bool CQORDDlg::ApplyBrokerAssistFeeInDatabase(const QString& /*execSeq*/, const QString& /*fee*/) { return false; }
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
