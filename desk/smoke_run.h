#pragma once
// The scripted run of the desk (QORD_SMOKE=1): logs in through the login
// dialog, selects a customer, enters a symbol, waits until the window shows
// the customer's positions and the symbol's quote, sends one order from the
// form (answering the confirmation card and any question with Yes), waits
// until its fill shows in the positions list and, when executions are
// forwarded, until the fill reached the customer's executor, saves a
// picture of the window and ends the program with 0 (or 1 when something
// did not show in time).
// The environment names the inputs:
//   QORD_SMOKE_LOGIN, QORD_SMOKE_PASSWORD   (DEMO, demo1234)
//   QORD_SMOKE_CUSTOMER, QORD_SMOKE_SYMBOL  (C1001, AAPL)
//   QORD_SMOKE_SHOT                         (the PNG to write; none when unset)
//   QORD_SMOKE_TIMEOUT_MS                   (30000)
//   QORD_SMOKE_UNTIL=login                  only until the login dialog shows:
//                                           it is cancelled and the program
//                                           ends with 0 (an installation check)
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>

class CQORDDlg;

namespace desk {

class SmokeRun : public QObject {
  Q_OBJECT
 public:
  // A run when QORD_SMOKE is set, else none.
  static std::unique_ptr<SmokeRun> FromEnvironment(CQORDDlg& window);

  SmokeRun(CQORDDlg& window, QString login, QString password, QString customer, QString symbol, QString shotPath,
           int timeoutMs);

  // 0 when everything showed, else 1.
  int Result() const { return result_; }
  // The run ends once the login dialog has shown, cancelling it.
  void StopAtLoginDialog() { stopAtLoginDialog_ = true; }

 private:
  enum class Step { Login, Customer, Positions, Symbol, Quote, Order, Fill, Forwarded, Done };

  void Poll();
  bool AnswerLoginDialog();
  bool CancelLoginDialog();
  bool SelectCustomer();
  bool EnterSymbol();
  bool QuoteShown() const;
  bool SendOrder();
  // Answers the confirmation card and message boxes with Yes.
  void AnswerModal();
  int PositionQuantity() const;
  void Finish(bool ok, const QString& why);

  CQORDDlg& window_;
  const QString login_;
  const QString password_;
  const QString customer_;
  const QString symbol_;
  const QString shotPath_;
  const int timeoutMs_;
  Step step_ = Step::Login;
  bool stopAtLoginDialog_ = false;
  int result_ = 1;
  int quantityBefore_ = 0;
  std::uint64_t forwardedBefore_ = 0;
  QTimer poll_;
  QElapsedTimer clock_;
};

}  // namespace desk
