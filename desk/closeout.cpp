// "Closeout Positions": a fresh positions request for the current customer,
// then one row per position in the closeout confirmation dialog, and on
// "Yes" one closing order per confirmed row through the send path of "Send
// Order", without the confirmation card.
//
// What is sent is the copy of the rows the broker confirmed, each for the
// whole size of its position: an auto refresh or an execution while the
// dialog is up changes the positions list, not the orders. When the session
// or the customer changed meanwhile, nothing is sent (or nothing more, when
// it changes between two of the orders).
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>

#include <cstdlib>
#include <vector>

#include "controls/list_ctrl_ex.h"
#include "desk/qord_dlg.h"
#include "dialogs/closeout_confirm_dlg.h"
#include "engine/order_manager_impl.h"
#include "ui/message_box.h"

namespace {

namespace colour = desk::colour;

// A position as the broker confirmed its closing order.
struct ConfirmedCloseout {
  PositionSummary position;
  CloseoutRow row;
};

QString Text(const char* text) { return QString::fromLocal8Bit(text != nullptr ? text : ""); }

void SelectText(QComboBox& combo, const QString& text) {
  const int index = combo.findText(text, Qt::MatchExactly);
  if (index >= 0) {
    combo.setCurrentIndex(index);
  } else if (combo.isEditable()) {
    combo.setCurrentIndex(-1);
    combo.setEditText(text);
  }
}

}  // namespace

void CQORDDlg::OnCloseoutPositions() {
  if (!IsConnected() || currentCustomer_.isEmpty()) return;
  closeoutPending_ = true;
  closeoutCustomer_ = currentCustomer_;
  closeoutSession_ = session_.load();
  SelectCustomer(false, true);
}

bool CQORDDlg::CloseoutDueAfter(std::intptr_t responseType) const {
  return closeoutPending_ && responseType == 2 && closeoutSession_ == session_.load() &&
         closeoutCustomer_ == currentCustomer_;
}

void CQORDDlg::DropPendingCloseout(const QString& reason) {
  if (!closeoutPending_) return;
  closeoutPending_ = false;
  closeoutCustomer_.clear();
  AddLogLine(QStringLiteral("Closeout cancelled: %1").arg(reason), colour::kRed);
}

void CQORDDlg::ConfirmCloseoutPositions() {
  closeoutPending_ = false;
  closeoutCustomer_.clear();
  if (!IsConnected()) return;
  closeoutRunning_ = true;
  const SendContext context = CurrentSendContext();

  CloseoutConfirmDlg dialog(this);
  std::vector<ConfirmedCloseout> confirmed;
  for (int row = 0; row < positionsList_->GetItemCount(); ++row) {
    const auto* record = reinterpret_cast<const PositionSummary*>(positionsList_->GetRowData(row));
    if (record == nullptr || record->quantity == 0) continue;
    PositionSummary position = *record;
    position.next = nullptr;
    positionsList_->setFocus(Qt::OtherFocusReason);
    positionsList_->clearSelection();
    positionsList_->SetRowSelected(row, true);
    FillOrderFormFromPosition(&position);
    // A closing order is for the whole position, whatever the default
    // quantity says.
    SelectText(*quantityCombo_, QString::number(std::abs(position.quantity)));
    CloseoutRow line;
    line.texts = {Text(manager_->Impl()->GetCustomerAccount()), QString::fromLocal8Bit(position.symbol),
                  sideCombo_->currentText(), quantityCombo_->currentText(), priceEdit_->text(),
                  stopPriceEdit_->text(), orderTypeCombo_->currentText(), marketCombo_->currentText(),
                  timeInForceCombo_->currentText(), accountCombo_->currentText(), solicitedCombo_->currentText()};
    dialog.AddRow(line);
    confirmed.push_back({position, line});
  }
  FillOrderFormFromPosition(nullptr);

  const int answer = dialog.DoModal();
  if (!StillCurrent(context)) {
    closeoutRunning_ = false;
    AddLogLine(QStringLiteral("Closeout not sent: the session or the customer changed while it was being confirmed"),
               colour::kRed);
    return;
  }
  if (answer == platform::ui::kIdOk) {
    for (const ConfirmedCloseout& order : confirmed) {
      FillOrderFormFromPosition(&order.position);
      SelectText(*sideCombo_, order.row.texts[2]);
      SelectText(*quantityCombo_, order.row.Quantity());
      SendOrderFromForm();
      // Between two orders the window goes on: timers, engine events and
      // painting, but no input that could change the form meanwhile.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      if (!StillCurrent(context)) {
        closeoutRunning_ = false;
        AddLogLine(QStringLiteral("Closeout stopped: the session or the customer changed"), colour::kRed);
        return;
      }
    }
  }
  RemoveLeftoverFirstQuantity();
  FillOrderFormFromPosition(nullptr);
  RefreshQuotePanel();
  closeoutRunning_ = false;
}
