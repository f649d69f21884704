/*
 * Asks for a fee and hands it back as text. SetFeeText stores the starting text unchecked, and
 * accept replaces it only with typed text that FeeTextProblem has no objection to, so after Cancel
 * FeeText still returns what the caller set.
 */
#include "dialogs/apply_broker_assist_fee_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "backoffice/fee_text.h"
#include "ui/message_box.h"

CApplyBrokerAssistFeeDlg::CApplyBrokerAssistFeeDlg(QWidget* parent)
    : CQordDialog(parent, QStringLiteral("Apply Broker Assist Fee"), QSize(144, 51)) {
  feeEdit_ = new QLineEdit(this);
  feeEdit_->setObjectName(QStringLiteral("feeEdit"));
  feeEdit_->setMaxLength(static_cast<int>(backoffice::kLongestFeeText));
  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("Broker Assist Fee $"), feeEdit_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(NewOkCancelButtons());
  ApplyTemplateSize();
}

void CApplyBrokerAssistFeeDlg::SetFeeText(const QString& fee) {
  fee_ = fee;
  feeEdit_->setText(fee);
}

void CApplyBrokerAssistFeeDlg::accept() {
  const QString typed = feeEdit_->text();
  const std::string problem = backoffice::FeeTextProblem(typed.toStdString());
  if (!problem.empty()) {
    platform::ui::ShowMessageBox(this, QString::fromStdString(problem), windowTitle(),
                                 platform::ui::MessageButtons::Ok, platform::ui::MessageIcon::Warning);
    // The rejected text stays in the edit, selected, so that typing replaces it.
    feeEdit_->setFocus();
    feeEdit_->selectAll();
    return;
  }
  // Stored before the base accept, which ends the dialog, after which the caller reads it.
  fee_ = typed;
  CQordDialog::accept();
}
