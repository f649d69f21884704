/*
 * Lays out the login form, checks the typed login id and keeps both texts for the caller. What the
 * broker types stays in the edits until accept() runs; it copies them into the members only when
 * LoginIdProblem returns an empty text, so a cancelled run leaves the members as they were.
 * SetLoginId fills the member and the edit together, and showEvent reads the member to choose the
 * focus, so a stored id must be set before the dialog is shown.
 */
#include "dialogs/login_dlg.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/upper_case_validator.h"
#include "dialogs/version_text.h"
#include "ui/message_box.h"

namespace {

constexpr int kMaxLoginIdLength = 6;

bool IsControlCharacter(QChar ch) { return ch.category() == QChar::Other_Control; }

}  // namespace

QString LoginIdProblem(const QString& loginId) {
  // Length is tested first, so an id that is both too long and badly spelt gets the length
  // message. "ABCDEF" (6) passes, "ABCDEFG" (7) does not.
  if (loginId.size() > kMaxLoginIdLength) {
    return QStringLiteral("The Login ID can have at most %1 characters.").arg(kMaxLoginIdLength);
  }
  // A single dot is allowed; only two in a row are refused, so "A.B" passes and "A..B" does not.
  const bool badCharacter =
      loginId.contains(u'/') || loginId.contains(u'\\') || loginId.contains(u'|') ||
      loginId.contains(u'@') || loginId.contains(QStringLiteral("..")) ||
      std::any_of(loginId.begin(), loginId.end(), IsControlCharacter);
  if (badCharacter) {
    return QStringLiteral(
        "The Login ID can not contain /, \\, .., |, @ or control characters.");
  }
  return {};
}

CLoginDlg::CLoginDlg(QWidget* parent)
    : CQordDialog(parent, QStringLiteral("QORD Login"), QSize(170, 73)) {
  BuildControls();
  setWindowTitle(QStringLiteral("%1 - Login").arg(QLatin1String(kQordVersionText)));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  ApplyTemplateSize();
}

void CLoginDlg::BuildControls() {
  loginIdEdit_ = new QLineEdit(this);
  loginIdEdit_->setObjectName(QStringLiteral("loginIdEdit"));
  loginIdEdit_->setValidator(new UpperCaseValidator(loginIdEdit_));

  passwordEdit_ = new QLineEdit(this);
  passwordEdit_->setObjectName(QStringLiteral("passwordEdit"));
  passwordEdit_->setEchoMode(QLineEdit::Password);

  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("Login ID"), loginIdEdit_);
  fields->addRow(QStringLiteral("Password"), passwordEdit_);

  QDialogButtonBox* buttons = NewOkCancelButtons();
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(buttons);

  setTabOrder(loginIdEdit_, passwordEdit_);
  setTabOrder(passwordEdit_, ok);
  setTabOrder(ok, cancel);
}

void CLoginDlg::SetIcon(const QIcon& icon) {
  icon_ = icon;
  setWindowIcon(icon_);
}

void CLoginDlg::SetLoginId(const QString& loginId) {
  loginId_ = loginId;
  loginIdEdit_->setText(loginId_);
}

void CLoginDlg::showEvent(QShowEvent* event) {
  // The base class places the dialog on its first show, so its handler has to run as well.
  CQordDialog::showEvent(event);
  // A returning broker only types the password.
  if (!loginId_.isEmpty()) passwordEdit_->setFocus(Qt::OtherFocusReason);
  else loginIdEdit_->setFocus(Qt::OtherFocusReason);
}

void CLoginDlg::accept() {
  const QString problem = LoginIdProblem(loginIdEdit_->text());
  if (!problem.isEmpty()) {
    platform::ui::ShowMessageBox(this, problem, windowTitle(), platform::ui::MessageButtons::Ok,
                                 platform::ui::MessageIcon::Warning);
    loginIdEdit_->setFocus(Qt::OtherFocusReason);
    // With the refused id selected, the next key typed replaces it.
    loginIdEdit_->selectAll();
    return;
  }
  loginId_ = loginIdEdit_->text();
  password_ = passwordEdit_->text();
  CQordDialog::accept();
}
