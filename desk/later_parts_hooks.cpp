// The places where later parts of the desk plug in: order entry, the
// closeout, the forwarding of executions, About and find customer. Each is called at
// the step that needs it and, until its part arrives, does nothing or gives
// the answer of a part that is not there (no database: not connected, no
// executor address, no short position size limits).
#include "desk/qord_dlg.h"

// Order entry ("Send Order").
void CQORDDlg::OnSendOrder() {}

// Closeout of all positions.
void CQORDDlg::OnCloseoutPositions() {}
void CQORDDlg::ConfirmCloseoutPositions() {
  closeoutPending_ = false;
  closeoutRunning_ = false;
}

// Forwarding of executions to the customers' executors.
void CQORDDlg::StartForwardingThread() {}
void CQORDDlg::StopForwardingThread() {}
void CQORDDlg::ForwardExecution(const CKXAutoTradingOrder& /*order*/, const OrderEventInfo& /*event*/) {}

// About and find customer.
void CQORDDlg::OnAbout() {}
std::optional<QString> CQORDDlg::RunFindCustomerDialog() { return std::nullopt; }
