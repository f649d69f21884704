#pragma once
#include <QIcon>
#include <QString>

#include "dialogs/qord_dialog.h"

class QLineEdit;

// Why a login id cannot be used, or an empty text when it can. A login id
// names a settings key and the session log files, so it is at most 6
// characters and free of '/', '\', "..", '|', '@' and control characters.
QString LoginIdProblem(const QString& loginId);

// Asks the broker for a login id (typed in upper case) and a password.
// Controls: login id edit (1020), password edit (1021, masked), OK (1,
// default), Cancel (2); tab order in that order. The caller sets the icon
// and the stored login id before the run and, after kIdOk, reads both texts.
// OK refuses a login id that LoginIdProblem rejects, with a message box,
// and keeps the dialog open; empty texts are accepted.
class CLoginDlg : public CQordDialog {
  Q_OBJECT
 public:
  explicit CLoginDlg(QWidget* parent = nullptr);

  void SetIcon(const QIcon& icon);
  void SetLoginId(const QString& loginId);

  const QString& LoginId() const { return loginId_; }
  const QString& Password() const { return password_; }

  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();

  QIcon icon_;
  QString loginId_;
  QString password_;
  QLineEdit* loginIdEdit_ = nullptr;
  QLineEdit* passwordEdit_ = nullptr;
};
