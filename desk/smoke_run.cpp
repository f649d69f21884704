/*
 * Drives the desk window through a fixed list of steps from a repeating timer and ends the program
 * with a result. FromEnvironment builds the run, and the constructor starts the timer and the
 * clock. Poll then tries the current step on each tick and moves step_ on once that step reports
 * success; a step that is not ready is tried again on the next tick. Finish, or CancelLoginDialog
 * in a login-only run, stops the timer and sets result_. The run holds a reference to the window,
 * which must outlive it.
 */
#include "desk/smoke_run.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

#include "controls/colored_list_box.h"
#include "controls/list_ctrl_ex.h"
#include "desk/qord_dlg.h"
#include "dialogs/login_dlg.h"
#include "dialogs/order_confirm_dlg.h"
#include "ui/combo_search.h"

namespace desk {
namespace {

// A tick completes at most one step, so a full run of eight steps takes at least eight ticks,
// about 0.8 s.
constexpr int kPollMs = 100;
constexpr int kOrderQuantity = 100;

// A variable that is set but empty counts as unset and gives the fallback.
QString Environment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return QString::fromLocal8Bit(value != nullptr && *value != '\0' ? value : fallback);
}

// A missing label and an empty one both give an empty string, which QuoteShown takes as "not there
// yet".
QString LabelText(const CQORDDlg& window, int id) {
  const auto* label = window.findChild<QLabel*>(ControlName(id));
  return label != nullptr ? label->text() : QString();
}

}  // namespace

std::unique_ptr<SmokeRun> SmokeRun::FromEnvironment(CQORDDlg& window) {
  // Only the exact value 1 starts a run; other values give a null pointer.
  if (Environment("QORD_SMOKE", "") != QStringLiteral("1")) return nullptr;
  bool ok = false;
  int timeoutMs = Environment("QORD_SMOKE_TIMEOUT_MS", "30000").toInt(&ok);
  // Text that is not a whole number, such as "5s", leaves ok false, and it gets 30000 just as zero
  // and negative values do.
  if (!ok || timeoutMs <= 0) timeoutMs = 30000;
  auto run = std::make_unique<SmokeRun>(window, Environment("QORD_SMOKE_LOGIN", "DEMO"),
                                        Environment("QORD_SMOKE_PASSWORD", "demo1234"),
                                        Environment("QORD_SMOKE_CUSTOMER", "C1001"),
                                        Environment("QORD_SMOKE_SYMBOL", "AAPL"), Environment("QORD_SMOKE_SHOT", ""),
                                        timeoutMs);
  if (Environment("QORD_SMOKE_UNTIL", "") == QStringLiteral("login")) run->StopAtLoginDialog();
  return run;
}

SmokeRun::SmokeRun(CQORDDlg& window, QString login, QString password, QString customer, QString symbol,
                   QString shotPath, int timeoutMs)
    : window_(window),
      login_(std::move(login)),
      password_(std::move(password)),
      customer_(std::move(customer)),
      symbol_(std::move(symbol)),
      shotPath_(std::move(shotPath)),
      timeoutMs_(timeoutMs) {
  // The timer also fires inside a modal dialog's own event loop, which is how Poll can reach the
  // login dialog and the confirmation card while they are open.
  connect(&poll_, &QTimer::timeout, this, &SmokeRun::Poll);
  poll_.start(kPollMs);
  clock_.start();
}

void SmokeRun::Poll() {
  if (step_ == Step::Done) return;
  // One time budget covers the whole run, not each step. The message gives the step's position in
  // the enum, counted from 0: a run stuck waiting for the quote reports step 4.
  if (clock_.elapsed() > timeoutMs_) {
    Finish(false, QStringLiteral("timed out at step %1").arg(static_cast<int>(step_)));
    return;
  }
  switch (step_) {
    case Step::Login:
      // CancelLoginDialog sets step_ to Done itself, so its return value is not needed here.
      if (stopAtLoginDialog_) {
        CancelLoginDialog();
      } else if (AnswerLoginDialog()) {
        step_ = Step::Customer;
      }
      break;
    case Step::Customer:
      if (SelectCustomer()) step_ = Step::Positions;
      break;
    case Step::Positions:
      // At least one row is required, so a customer without positions ends in the timeout.
      if (window_.PositionsList()->GetItemCount() > 0) step_ = Step::Symbol;
      break;
    case Step::Symbol:
      if (EnterSymbol()) step_ = Step::Quote;
      break;
    case Step::Quote:
      if (QuoteShown()) step_ = Step::Order;
      break;
    case Step::Order:
      if (SendOrder()) step_ = Step::Fill;
      break;
    case Step::Fill:
      // Called on every tick of this step, since a question and the card can come one after the
      // other. The fill counts only at the exact sum: with 200 held before, the step waits for
      // 300.
      AnswerModal();
      if (PositionQuantity() == quantityBefore_ + kOrderQuantity) step_ = Step::Forwarded;
      break;
    case Step::Forwarded:
      // Without forwarding there is nothing to wait for, and the run ends on this tick. Otherwise
      // the count must pass the value SendOrder noted.
      if (!window_.ForwardsExecutions() || window_.ForwardedExecutions() > forwardedBefore_) Finish(true, QString());
      break;
    case Step::Done:
      break;
  }
}

bool SmokeRun::AnswerLoginDialog() {
  auto* dialog = qobject_cast<CLoginDlg*>(QApplication::activeModalWidget());
  if (dialog == nullptr) return false;
  auto* loginEdit = dialog->findChild<QLineEdit*>(QStringLiteral("loginIdEdit"));
  auto* passwordEdit = dialog->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
  if (loginEdit == nullptr || passwordEdit == nullptr) return false;
  loginEdit->setText(login_);
  passwordEdit->setText(password_);
  dialog->accept();
  return true;
}

bool SmokeRun::CancelLoginDialog() {
  auto* dialog = qobject_cast<CLoginDlg*>(QApplication::activeModalWidget());
  if (dialog == nullptr || !dialog->isVisible()) return false;
  // The state and the result are set before reject(), because closing the dialog lets the program
  // go on to its end.
  step_ = Step::Done;
  poll_.stop();
  result_ = 0;
  std::printf("smoke: login dialog shown: %s\n", qPrintable(dialog->windowTitle()));
  std::fflush(stdout);
  // A cancelled login at start ends the program.
  dialog->reject();
  return true;
}

bool SmokeRun::SelectCustomer() {
  QComboBox* combo = window_.CustomerCombo();
  // The combo is used only once the clients are loaded and it is enabled. A customer that is not
  // found also returns false, so the search repeats until the timeout.
  if (window_.ClientsState() != kClientsLoaded || !combo->isEnabled()) return false;
  const int index = platform::ui::FindExactNoCase(*combo, customer_);
  if (index < 0) return false;
  if (window_.CurrentCustomer() == combo->itemText(index)) return true;
  combo->setCurrentIndex(index);
  // The handler is called directly: setCurrentIndex emits currentIndexChanged but not activated,
  // the signal for a user's own choice.
  window_.OnCustomerSelChange();
  return true;
}

bool SmokeRun::EnterSymbol() {
  QLineEdit* edit = window_.SymbolEdit();
  if (!edit->isEnabled()) return false;
  edit->setFocus(Qt::OtherFocusReason);
  edit->setText(symbol_);
  // sendEvent delivers at once and does not take ownership, so the events can live on the stack;
  // postEvent would need them on the heap.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QApplication::sendEvent(edit, &press);
  QApplication::sendEvent(edit, &release);
  // The comparison is case-sensitive. While the window reports another symbol, the next tick types
  // the symbol again.
  return window_.CurrentSymbol() == symbol_;
}

// The positions with their P&L (set by the 2.5 s quote panel timer) and
// the symbol's bid and ask.
bool SmokeRun::QuoteShown() const {
  // Only the first row's column 3 is examined, as the sign that the P&L has been filled in.
  const CListCtrlEx& positions = *window_.PositionsList();
  return positions.GetItemCount() > 0 && !positions.GetCellText(0, 3).isEmpty() &&
         !LabelText(window_, idc::kBid).isEmpty() && !LabelText(window_, idc::kAsk).isEmpty();
}

// Column 0 is matched against the symbol and column 1 is read as the quantity. A symbol with no
// row counts as 0, so a first buy is filled when the quantity goes from 0 to 100.
int SmokeRun::PositionQuantity() const {
  const CListCtrlEx& positions = *window_.PositionsList();
  for (int row = 0; row < positions.GetItemCount(); ++row) {
    if (positions.GetCellText(row, 0) == symbol_) return positions.GetCellText(row, 1).toInt();
  }
  return 0;
}

// A market buy of 100 from the form; the press comes from the event loop,
// so the card's own loop does not run inside this poll.
bool SmokeRun::SendOrder() {
  auto* send = window_.findChild<QPushButton*>(ControlName(idc::kSendOrder));
  auto* quantity = window_.findChild<QComboBox*>(ControlName(idc::kQuantity));
  auto* side = window_.findChild<QComboBox*>(ControlName(idc::kSide));
  if (send == nullptr || quantity == nullptr || side == nullptr || !send->isEnabled()) return false;
  // Both baselines are taken before the click; taken later, they could already include the fill,
  // and the Fill and Forwarded steps would then wait in vain.
  quantityBefore_ = PositionQuantity();
  forwardedBefore_ = window_.ForwardedExecutions();
  side->setCurrentIndex(side->findText(QStringLiteral("Buy")));
  quantity->setEditText(QString::number(kOrderQuantity));
  QTimer::singleShot(0, send, &QPushButton::click);
  return true;
}

void SmokeRun::AnswerModal() {
  QWidget* modal = QApplication::activeModalWidget();
  if (auto* card = qobject_cast<COrderConfirmDlg*>(modal)) {
    card->accept();
  } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    QAbstractButton* yes = box->button(QMessageBox::Yes);
    // A box without a Yes button is answered with Ok; one with neither stays open, as does a modal
    // window of another kind.
    if (yes == nullptr) yes = box->button(QMessageBox::Ok);
    if (yes != nullptr) yes->click();
  }
}

void SmokeRun::Finish(bool ok, const QString& why) {
  step_ = Step::Done;
  poll_.stop();
  result_ = ok ? 0 : 1;
  // A picture that cannot be written makes the result 1 even when every step succeeded.
  if (!shotPath_.isEmpty() && !window_.grab().save(shotPath_, "PNG")) {
    std::fprintf(stderr, "smoke: cannot write %s\n", qPrintable(shotPath_));
    result_ = 1;
  }
  if (ok) {
    std::printf("smoke: ok customer=%s positions=%d symbol=%s bid=%s ask=%s position=%d (was %d) forwarded=%llu\n",
                qPrintable(window_.CurrentCustomer()), window_.PositionsList()->GetItemCount(),
                qPrintable(window_.CurrentSymbol()), qPrintable(LabelText(window_, idc::kBid)),
                qPrintable(LabelText(window_, idc::kAsk)), PositionQuantity(), quantityBefore_,
                static_cast<unsigned long long>(window_.ForwardedExecutions()));
  } else {
    std::printf("smoke: failed (%s); the log panel:\n", qPrintable(why));
    const CColoredListBox& log = *window_.LogPanel();
    for (int line = 0; line < log.GetCount(); ++line) std::printf("  %s\n", qPrintable(log.GetText(line)));
  }
  // The output is flushed and result_ is settled before the quit is posted.
  std::fflush(stdout);
  window_.PostQuit();
}

}  // namespace desk
