/*
 * Asks for the old password and a new one typed twice, and closes with OK only when the new one
 * passes the checks. The caller can set the prompt and the old password first. On OK the edits are
 * copied to the members and NewPasswordProblem judges the copies; a problem is shown in the top
 * text and the dialog stays open.
 */
#include "dialogs/change_password_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/message_box.h"

const QString CChangePasswordDlg::kInitialTopText = QStringLiteral(
    "Security requires you enter a new password.  Please create your password now.  ");

const QString CChangePasswordDlg::kRulesText =
    QStringLiteral("The password must meet the following criteria: Is at least 6 characters; ") +
    QStringLiteral("contains at least 3 of the following 4 character groups: ") +
    QStringLiteral("English uppercase characters (A-Z); English lower-case characters ") +
    QStringLiteral("(a-z); numerals (0-9); non alphabetic characters") +
    QStringLiteral("(such as !,$,#,%).  Type a password which meets these requirements in ") +
    QStringLiteral("both text boxes.");

const QString CChangePasswordDlg::kEmptyPasswordText =
    QStringLiteral("A password must contain more than 0 characters. Try another password.");
const QString CChangePasswordDlg::kProtocolCharacterText =
    QStringLiteral("Password can not contain | or @. Try another password.");
const QString CChangePasswordDlg::kMismatchText = QStringLiteral(
    "Confirm password is not the same as new password. Please re-enter your new password in "
    "both boxes.");

namespace {

QLineEdit* NewPasswordEdit(QWidget* parent, const QString& name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

QLabel* WrappedText(QWidget* parent, const QString& name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  // Plain text keeps Qt from reading a prompt that contains markup characters as rich text.
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

CChangePasswordDlg::CChangePasswordDlg(QWidget* parent)
    : CQordDialog(parent, QStringLiteral("Change Password"), QSize(277, 170)) {
  BuildControls();
  ApplyTemplateSize();
}

void CChangePasswordDlg::BuildControls() {
  topText_ = WrappedText(this, QStringLiteral("topText"), kInitialTopText);
  rulesText_ = WrappedText(this, QStringLiteral("rulesText"), kRulesText);
  oldPasswordEdit_ = NewPasswordEdit(this, QStringLiteral("oldPasswordEdit"));
  newPasswordEdit_ = NewPasswordEdit(this, QStringLiteral("newPasswordEdit"));
  confirmationEdit_ = NewPasswordEdit(this, QStringLiteral("confirmationEdit"));

  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("Old Password"), oldPasswordEdit_);
  fields->addRow(QStringLiteral("New Password"), newPasswordEdit_);
  fields->addRow(QStringLiteral("New Password Confirm"), confirmationEdit_);

  QDialogButtonBox* buttons = NewOkCancelButtons();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(topText_);
  layout->addWidget(rulesText_);
  layout->addLayout(fields);
  layout->addWidget(buttons);
}

void CChangePasswordDlg::SetPrompt(const QString& prompt) {
  prompt_ = prompt;
  // An empty prompt brings back the initial text, which also clears a problem message left by
  // accept.
  topText_->setText(prompt_.isEmpty() ? kInitialTopText : prompt_);
}

void CChangePasswordDlg::SetOldPassword(const QString& oldPassword) {
  oldPassword_ = oldPassword;
  oldPasswordEdit_->setText(oldPassword_);
}

void CChangePasswordDlg::showEvent(QShowEvent* event) {
  CQordDialog::showEvent(event);
  // Focus goes to the first field still to be filled: the new password when the caller has
  // supplied the old one.
  QLineEdit* first = oldPassword_.isEmpty() ? oldPasswordEdit_ : newPasswordEdit_;
  first->setFocus(Qt::OtherFocusReason);
}

// Returns the text of the first problem found, or an empty string when there is none. The order
// decides the message: two empty fields match each other but are reported as empty, and "ab|c"
// with a different confirmation is reported for its character, not for the mismatch.
QString CChangePasswordDlg::NewPasswordProblem(const QString& newPassword,
                                               const QString& confirmation) {
  if (newPassword.isEmpty()) return kEmptyPasswordText;
  // The field separator and the terminator of the configuration server's messages.
  if (newPassword.contains(u'|') || newPassword.contains(u'@')) return kProtocolCharacterText;
  if (newPassword != confirmation) return kMismatchText;
  return {};
}

void CChangePasswordDlg::CopyEditsToMembers() {
  oldPassword_ = oldPasswordEdit_->text();
  newPassword_ = newPasswordEdit_->text();
  confirmation_ = confirmationEdit_->text();
}

void CChangePasswordDlg::accept() {
  // The copy is made before the check, so the members hold the last typed texts even when OK is
  // refused; they count as accepted only once the dialog has closed with OK.
  CopyEditsToMembers();
  const QString problem = NewPasswordProblem(newPassword_, confirmation_);
  if (!problem.isEmpty()) {
    platform::ui::Beep();
    // The problem replaces the prompt on screen only. prompt_ keeps its value, and the message
    // stays until the next refusal or SetPrompt.
    topText_->setText(problem);
    return;
  }
  CQordDialog::accept();
}
