#pragma once
#include <QString>

#include "dialogs/qord_dialog.h"

class QLineEdit;

// "Find Customer": collects a customer id, typed in upper case. No check
// is made: after kIdOk the caller reads the id as typed, empty or not.
// Controls: the "Customer ID" edit (1052, object name "customerIdEdit",
// scrolls horizontally), OK (1, default) and Cancel (2).
class CFindCustomerDlg : public CQordDialog {
  Q_OBJECT
 public:
  explicit CFindCustomerDlg(QWidget* parent = nullptr);

  const QString& CustomerId() const { return customerId_; }

  void accept() override;

 protected:
  // Shows the member in the edit.
  void OnInitDialog() override;

 private:
  QString customerId_;
  QLineEdit* customerIdEdit_ = nullptr;
};
