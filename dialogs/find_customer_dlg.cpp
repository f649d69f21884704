/*
 * Asks for a customer ID, kept in customerId_. OnInitDialog puts the stored value into the edit,
 * and accept reads it back.
 */
#include "dialogs/find_customer_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "dialogs/upper_case_validator.h"

CFindCustomerDlg::CFindCustomerDlg(QWidget* parent)
    : CQordDialog(parent, QStringLiteral("Find Customer"), QSize(126, 55)) {
  customerIdEdit_ = new QLineEdit(this);
  customerIdEdit_->setObjectName(QStringLiteral("customerIdEdit"));
  // The edit is the validator's parent and deletes it.
  customerIdEdit_->setValidator(new UpperCaseValidator(customerIdEdit_));

  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("Customer ID"), customerIdEdit_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(NewOkCancelButtons());
  ApplyTemplateSize();
}

void CFindCustomerDlg::OnInitDialog() { customerIdEdit_->setText(customerId_); }

void CFindCustomerDlg::accept() {
  // Copied only on OK, so Cancel leaves the earlier ID in place.
  customerId_ = customerIdEdit_->text();
  CQordDialog::accept();
}
