#pragma once
#include <QString>

#include "dialogs/qord_dialog.h"

class QLabel;
class QLineEdit;

// Collects the old password and a new password typed twice.
// Controls: the top text (1062, the prompt or a check message), the rules
// text (1061), the old (1059), new (1060) and confirmation (1063) password
// edits (masked), OK (1, default) and Cancel (2).
// OK checks the new password (not empty, no '|' or '@', equal to the
// confirmation); a failure beeps, shows its message in the top text and
// keeps the dialog open. The old password is never checked here.
class CChangePasswordDlg : public CQordDialog {
  Q_OBJECT
 public:
  static const QString kInitialTopText;
  static const QString kRulesText;
  static const QString kEmptyPasswordText;
  static const QString kProtocolCharacterText;
  static const QString kMismatchText;

  explicit CChangePasswordDlg(QWidget* parent = nullptr);

  // Before the run: the text shown at the top (when not empty) and the old
  // password to pre-fill (the caret then starts in the new password edit).
  void SetPrompt(const QString& prompt);
  void SetOldPassword(const QString& oldPassword);

  const QString& OldPassword() const { return oldPassword_; }
  const QString& NewPassword() const { return newPassword_; }
  const QString& Prompt() const { return prompt_; }
  const QString& Confirmation() const { return confirmation_; }

  // The first check the new password fails, or an empty text when it passes.
  static QString NewPasswordProblem(const QString& newPassword, const QString& confirmation);

  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void CopyEditsToMembers();

  QString oldPassword_;
  QString newPassword_;
  QString prompt_;
  QString confirmation_;
  QLabel* topText_ = nullptr;
  QLabel* rulesText_ = nullptr;
  QLineEdit* oldPasswordEdit_ = nullptr;
  QLineEdit* newPasswordEdit_ = nullptr;
  QLineEdit* confirmationEdit_ = nullptr;
};
