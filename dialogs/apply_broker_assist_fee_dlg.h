#pragma once
#include <QString>

#include "dialogs/qord_dialog.h"

class QLineEdit;

// "Apply Broker Assist Fee": one edit (1065) labelled "Broker Assist Fee $",
// OK (default) and Cancel. The caller sets the fee text, runs the dialog
// and reads the text after kIdOk. OK takes only a money amount (see
// backoffice::FeeTextProblem): anything else is refused with a message box
// and the dialog stays open.
class CApplyBrokerAssistFeeDlg : public CQordDialog {
  Q_OBJECT
 public:
  explicit CApplyBrokerAssistFeeDlg(QWidget* parent = nullptr);

  void SetFeeText(const QString& fee);
  const QString& FeeText() const { return fee_; }

  void accept() override;

 private:
  QString fee_;
  QLineEdit* feeEdit_ = nullptr;
};
