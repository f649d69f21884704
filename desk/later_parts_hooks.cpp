// The places where later parts of the desk plug in: order entry, the
// closeout, About and find customer. Each is called at
// the step that needs it and, until its part arrives, does nothing or gives
// the answer of a part that is not there.
#include "desk/qord_dlg.h"

// Order entry ("Send Order").
void CQORDDlg::OnSendOrder() {}

// Closeout of all positions.
void CQORDDlg::OnCloseoutPositions() {}
void CQORDDlg::ConfirmCloseoutPositions() {
  closeoutPending_ = false;
  closeoutRunning_ = false;
}

// About and find customer.
void CQORDDlg::OnAbout() {}
std::optional<QString> CQORDDlg::RunFindCustomerDialog() { return std::nullopt; }
