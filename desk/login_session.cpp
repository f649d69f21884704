// Login and session: the login dialog, StartSession, the login
// continuation with the configuration server login run off the UI thread,
// the login results, password expiry and change, logout and ResetSession.
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>

#include "controls/colored_list_box.h"
#include "controls/list_ctrl_ex.h"
#include "desk/qord_dlg.h"
#include "desk/window_messages.h"
#include "dialogs/change_password_dlg.h"
#include "dialogs/login_dlg.h"
#include "engine/order_manager_impl.h"
#include "links/config_connection.h"
#include "ui/message_box.h"
#include "ui/redraw_guard.h"
#include "ui/window_message.h"
#include "ui/window_timers.h"

namespace {

namespace colour = desk::colour;
namespace ui = platform::ui;

// Upper limit in characters, applied by OnProcessLoginResult after any prefix has been added. With
// code 8 the prefix takes 22 characters, so a text of 400 characters is cut to its first 278.
constexpr int kLongestLoginResultLine = 300;

// The login result codes and their lines (codes 7, 8 and 10 use the text).
QString LoginResultLine(std::intptr_t code, const QString& text) {
  // Codes without a case give an empty string, which OnProcessLoginResult still passes on as a log
  // line. The caller's text is used for codes 7, 8 and 10 and ignored for the others.
  switch (code) {
    case 3: return QStringLiteral("Login Err:Already Logged In");
    case 4: return QStringLiteral("Login Err:Bad Username");
    case 5: return QStringLiteral("Login Err:Bad Password");
    case 6: return QStringLiteral("Login Err:Bad Version");
    case 7: return text;
    case 8: return QStringLiteral("Login Err:CfgSvr Addr ") + text;
    case 9: return QStringLiteral("Login Err:CfgSvr Send");
    case 10: return text;
    case 11: return QStringLiteral("Login Err:Admn Svr Addr");
    case 12: return QStringLiteral("Login Err:CfgSvr Login Socket Send Failed");
    case 13: return QStringLiteral("Login Err:CfgSvr Login Create Dir Failed");
    case 14: return QStringLiteral("Login Err:CfgSvr Login Bad Addr Used");
    case 15: return QStringLiteral("Login Err:CfgSvr Login Bad Username Used");
    case 16: return QStringLiteral("Login Err:CfgSvr Login Other Error");
    case 17: return QStringLiteral("Login Err:CfgSvr Trader Is Trying to Login Remotely, but not configured to do so.");
    case 22: return QStringLiteral("Login Err:Unknown Error");
    default: return {};
  }
}

// The part of a connection failure text after its first ':' and the
// character that follows it ("Executor Con Failed: 1.2.3.4 7100" gives
// "1.2.3.4 7100").
QString AfterColon(const QString& text) {
  // In the example above the colon is at index 19, so the result starts at index 21, past the
  // blank. A text without a colon, or one that ends with it, gives an empty string.
  const qsizetype colon = text.indexOf(u':');
  return colon < 0 ? QString() : text.mid(colon + 2);
}

// What a password change result does: a retry with a text (pre-filled or
// not), or a message box, or success.
struct PasswordChangeAnswer {
  // ChangePassword acts on the kind: Success stores the new password, Retry opens the dialog again
  // with the text as its prompt, and Message shows the text once and gives up.
  enum class Kind { Success, Retry, Message };
  Kind kind;
  QString text;
  // Matters for Retry only: whether the next dialog starts with the session's stored password in
  // its old password field.
  bool preFill = false;
};

// The results are character codes, so '(' stands for the number 40. The -1 that SendPasswordChange
// returns without an order manager has no case here and ends as "Unknown Error".
PasswordChangeAnswer AnswerFor(int result) {
  using Kind = PasswordChangeAnswer::Kind;
  auto retry = [](const char* text, bool preFill) {
    return PasswordChangeAnswer{Kind::Retry, QString::fromLatin1(text), preFill};
  };
  auto message = [](const char* text) { return PasswordChangeAnswer{Kind::Message, QString::fromLatin1(text)}; };
  switch (result) {
    case '(': return {Kind::Success, {}};
    case '*': return retry("Change Failed. Username Length. Please Try Again.", true);
    case '+': return retry("Change Failed. Password Length. Please Try Another Password.", true);
    case ',': return message("Change Fail:Send Failed");
    // The one retry that leaves the old password field empty, since the old password is what was
    // refused.
    case '-': return retry("Change Failed. Old Password Wrong. Please Try Again.", false);
    case '.': return message("Change Failed. General Error.");
    case '/': return retry("Change Failed. Minimum Password Length Error. Please Try Another Password.", true);
    case '0': return retry("Change Failed. Special Characters in Password Error. Please Try Another Password.", true);
    case '1': return retry("Change Failed. Predictable Password Error. Please Try Another Password.", true);
    case '2': return message("Change Failed! Lockout Error! Contact Administrator.");
    case '3': return retry("Change Failed! New Password same as Old Password!", true);
    default: return message("Change Failed. Unknown Error.");
  }
}

// The characters are overwritten before clear(), because clear() alone sets the length to zero and
// need not touch them. Call it only when no thread still reads the string.
void Wipe(std::string& secret) {
  std::fill(secret.begin(), secret.end(), '\0');
  secret.clear();
}

// Tells the manager how each server link is to connect.
void ApplyLinkTlsSettings(CKXExecutorOrderManagerImpl& manager, const backoffice::LinkTlsSettings& settings) {
  using Link = CKXExecutorOrderManagerImpl::ServerLink;
  // Each link has its own on/off setting, while the one CA file is shared by all three.
  const std::pair<Link, bool> links[] = {{Link::kConfigServer, settings.cfgSvr},
                                         {Link::kExecutor, settings.executor},
                                         {Link::kQuoteServer, settings.quoteServer}};
  for (const auto& [link, enabled] : links) {
    platform::TlsClientOptions options;
    options.enabled = enabled;
    options.caFile = settings.caFile.toStdString();
    manager.SetLinkTls(link, options);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Login dialog and session start

bool CQORDDlg::ShowLoginDialog(bool quitOnCancel) {
  // One login at a time: the order manager stays while its login runs.
  if (EngineWaitRunning()) return false;
  // The dialog starts with the last login id used in this window. Cancelling it leaves the current
  // session as it was, because nothing is reset before OK.
  CLoginDlg dialog(this);
  dialog.SetIcon(appIcon_);
  dialog.SetLoginId(loginId_);
  if (dialog.DoModal() != ui::kIdOk) {
    if (quitOnCancel) PostQuit();
    return false;
  }
  AddLogLine(QStringLiteral("Tell DB Connect"), colour::kBlack);
  // Posted before StartSession posts kContinueLogin, so the database message is queued ahead of
  // the login's.
  ui::PostWindowMessage(this, desk::wm::kConnectDatabases);
  EnableOrderEntry(false);
  symbolEdit_->setEnabled(false);
  DisableSessionControls();
  customerCombo_->clear();
  setWindowTitle(QString::fromLatin1(kCaptionVersion));
  StartSession(dialog.LoginId(), dialog.Password(), true, true);
  return true;
}

// Replaces whatever session there was with a new order manager and posts the message that
// continues the login. Returns 1 when that message was posted, otherwise the manager's own Init
// result; the login has not yet succeeded when this returns.
int CQORDDlg::StartSession(const QString& loginId, const QString& password, bool selectLastCustomer,
                           bool aboutAsDialog) {
  loginId_ = loginId;
  password_ = password;
  selectLastCustomer_ = selectLastCustomer;
  aboutAsDialog_ = aboutAsDialog;
  // Must come before the new manager is made: it disconnects and deletes the old one along with
  // the rows and timers that depend on it.
  ResetSession();
  clientsState_ = desk::kClientsNotLoaded;

  // The number goes up before the new manager is published to the callback, so its events carry a
  // session number that differs from those of the manager just deleted.
  ++session_;
  manager_ = std::make_unique<CKXExecutorOrderManager>(linkFactory_);
  callbackManager_ = manager_.get();
  const QByteArray brokerName = clientVersion_.toUtf8();
  manager_->Impl()->SetBrokerMode(brokerName.constData());

  const QByteArray logPrefix = loginId_.toUtf8();
  const int started = manager_->Init(&CQORDDlg::MyOrderCallback, this, 0, 0, logPrefix.constData(), 1, 0);
  // Without a successful Init no kContinueLogin is posted, so the login stops here and the session
  // controls are disabled.
  if (started != 1) {
    AddLogLine(QStringLiteral("%1 Login Failed: Init CfgSvr Failed").arg(started), colour::kRed);
    DisableSessionControls();
    return started;
  }
  WriteOrderEntryDefaultsToSessionLog();
  WriteSessionLog(forwardTrades_ != 0 ? QStringLiteral("Forwarding Orders") : QStringLiteral("Not Forwarding Orders"),
                  'b', 'I');
  WriteSessionLog(QStringLiteral("CTRL Ver: %1").arg(clientVersion_), 'b', 'I');
  ui::PostWindowMessage(this, desk::wm::kContinueLogin);
  return 1;
}

// Called once the order manager exists, since session log lines are written through it. A market
// of "ARCA" gives the line "Default Market: ARCA".
void CQORDDlg::WriteOrderEntryDefaultsToSessionLog() {
  const OrderEntryDefaults& d = orderEntryDefaults_;
  // The table holds pointers to the members' strings, so it must not outlive this call.
  const std::pair<const char*, const QString*> lines[] = {
      {"Default Market: %1", &d.market},         {"Default Price: %1", &d.priceRule},
      {"Default Stop Price: %1", &d.stopRule},   {"Default Quantity: %1", &d.quantityRule},
      {"Default TIF: %1", &d.timeInForce},       {"Default Visible: %1", &d.visible},
      {"Default MOC Market: %1", &defaultMocMarket_}, {"Default MOC Pref: %1", &defaultMocPref_},
  };
  for (const auto& [format, value] : lines) WriteSessionLog(QString::fromLatin1(format).arg(*value), 'b', 'I');
  WriteSessionLog(d.nyseForListed != 0 ? QStringLiteral("Default NYSE Check On") : QStringLiteral("Default NYSE Check Off"),
                  'b', 'I');
}

// ---------------------------------------------------------------------------
// The login continuation

void CQORDDlg::ContinueLogin() {
  // loginWait_ stays joinable until OnLoginWaitDone joins it. Assigning a new thread to a joinable
  // std::thread would terminate the program, so a second call has to stop here.
  if (LoginWaitRunning()) return;
  cfgSvrAddress_ = backoffice::ReadCfgSvrAddress();
  aboutLines_.clear();
  aboutLines_.append(QStringLiteral("Config Server\t") + cfgSvrAddress_);
  if (!manager_) {
    OnLoginFailedContinuation();
    return;
  }
  // The login waits for the server's answer (up to 5 s, and 10 s for the
  // link's threads to start); the window goes on meanwhile and every engine
  // event posted is held until the continuation's own steps are done.
  manager_->Impl()->SetAllowedServerAddresses(backoffice::ReadAllowedServerAddresses().toStdString());
  // The allowed addresses and the TLS options are set before the thread starts, because the
  // connection is made on that thread.
  ApplyLinkTlsSettings(*manager_->Impl(), backoffice::ReadLinkTlsSettings());
  // Counted before the thread exists, so that even the first event the login raises finds the wait
  // running and is held.
  BeginEngineWait();
  ShowLoginUnderWay(true);
  CKXExecutorOrderManager* manager = manager_.get();
  // The thread gets its own copies of the address, login id and password, so it never reads the
  // window's strings while the UI thread may change them. Only the manager is shared;
  // ShowLoginDialog and Logout refuse to run during the wait, which keeps it alive. The lambda is
  // mutable so that the password copy can be wiped.
  loginWait_ = std::thread([this, manager, address = cfgSvrAddress_.toStdString(), login = loginId_.toStdString(),
                            secret = password_.toStdString()]() mutable {
    const int loggedIn = config_link::ConnectConfigServer(*manager, address.c_str(), login.c_str(), secret.c_str());
    Wipe(secret);
    ui::PostWindowMessage(this, desk::wm::kLoginWaitDone, loggedIn);
  });
}

// The second half of ContinueLogin, back on the UI thread. The steps are ordered: the plain
// caption is restored before a continuation puts its status there, and the held messages are
// released last, so that their handlers find the session set up and LoginAnsweredByServer can
// still look through them.
void CQORDDlg::OnLoginWaitDone(int loggedIn) {
  JoinLoginWait();
  ShowLoginUnderWay(false);
  EndEngineWait();
  if (loggedIn != 0 && manager_) OnLoginSucceededContinuation();
  else OnLoginFailedContinuation();
  ReleaseHeldMessages();
}

void CQORDDlg::JoinLoginWait() {
  // Joining a thread that is not joinable throws, hence the test. After the join
  // LoginWaitRunning() is false and ContinueLogin can run again.
  if (loginWait_.joinable()) loginWait_.join();
}

// Calls must come in pairs: Qt keeps override cursors on a stack, so each true needs one false or
// the busy cursor stays.
void CQORDDlg::ShowLoginUnderWay(bool underWay) {
  if (underWay) {
    setWindowTitle(QString::fromLatin1(kCaptionVersion) + QStringLiteral(" [Logging In...]"));
    QApplication::setOverrideCursor(Qt::BusyCursor);
  } else {
    setWindowTitle(QString::fromLatin1(kCaptionVersion));
    QApplication::restoreOverrideCursor();
  }
}

void CQORDDlg::OnLoginFailedContinuation() {
  // The databases stop logging through the manager, which may soon go: a held login result other
  // than code 7 deletes it when it is handled.
  mainDatabase_.orderManager = nullptr;
  replicateDatabase_.orderManager = nullptr;
  // The address names the server that could not be reached; a server that
  // answered says why with its own result line.
  if (!LoginAnsweredByServer()) AddLogLine(QStringLiteral("Login Failed:%1").arg(cfgSvrAddress_), colour::kDarkRed);
  SetCaptionStatus(QStringLiteral("Login Failed"));
  aboutLines_.append(QStringLiteral("Login Failed"));
  DisableSessionControls();
  clientsState_ = desk::kClientsFailed;
  OfferLoginAgain();
}

// Only the first held login result decides. With code 5 held this is true, so the address line is
// left out and the log shows "Login Err:Bad Password" once the message is released; with code 12
// it is false and the address is logged.
bool CQORDDlg::LoginAnsweredByServer() const {
  for (const desk::HeldWindowMessage& held : heldMessages_) {
    if (held.message != desk::wm::kLoginResult) continue;
    switch (held.wParam) {
      case 3:   // already logged in
      case 4:   // bad user name
      case 5:   // bad password
      case 6:   // bad version
      case 17:  // remote login not configured
        return true;
      default:
        return false;
    }
  }
  return false;
}

void CQORDDlg::OfferLoginAgain() {
  // The flag turns several failures before the timer fires into a single dialog.
  if (loginOfferPosted_ || quitPosted_ || closePending_ || destroyed_) return;
  loginOfferPosted_ = true;
  // The dialog opens from the event loop instead of inside the failed continuation, so
  // OnLoginWaitDone can go on to the held messages. The window may have begun to close by then,
  // which is why the conditions are tested again. The flag is cleared before the dialog opens, so
  // a further failure can offer it again.
  QTimer::singleShot(0, this, [this] {
    loginOfferPosted_ = false;
    if (quitPosted_ || closePending_ || destroyed_ || !isVisible()) return;
    ShowLoginDialog(false);
  });
}

void CQORDDlg::ShowLoggedOut() {
  SetCaptionStatus(QStringLiteral("Not Logged In"));
  AddLogLine(QStringLiteral("Not logged in: right-click the window and choose \"Login...\" to log in again."),
             colour::kNavy);
}

void CQORDDlg::OnLoginSucceededContinuation() {
  // Both database records borrow the manager and do not own it; they must be set to null or given
  // a new one when the session ends.
  mainDatabase_.orderManager = manager_.get();
  replicateDatabase_.orderManager = manager_.get();
  // Saved only here, so a login id that failed does not replace the stored one.
  backoffice::SaveLoginId(loginId_);
  AddLogLine(QStringLiteral("Login In Process"), colour::kBlack);
  OpenTradeLogAndReplay();
  GiveExecutionBlotterLoginId();
  ReadPerUserSettings();
  timers_->Start(desk::timer::kQuotePanel, desk::timer::kQuotePanelPeriodMs);
  ScheduleAutoRefresh();
  SetCaptionStatus(loginId_);
}

void CQORDDlg::ReadPerUserSettings() {
  backoffice::ReadUserViewSettings(loginId_, viewSettings_);
  const QString userKey = UserKeyPath();
  // Without a user key the order entry defaults stay as they are.
  if (!userKey.isEmpty()) LoadOrderEntryDefaults(orderEntryDefaults_, userKey);
}

std::optional<backoffice::SettingsKey> CQORDDlg::UserKey() const { return backoffice::SettingsKey::User(loginId_); }

QString CQORDDlg::UserKeyPath() const {
  const std::optional<backoffice::SettingsKey> key = UserKey();
  return key ? key->Path() : QString();
}

// ---------------------------------------------------------------------------
// Engine waits

void CQORDDlg::BeginEngineWait() { ++engineWaits_; }

// Waits are counted because they can overlap: with two running, the first end leaves 1 and
// messages are still held. The count does not go below zero.
void CQORDDlg::EndEngineWait() {
  if (engineWaits_ > 0) --engineWaits_;
}

// Handles the held messages in posting order. Call it after EndEngineWait, since nothing is
// released while a wait is still counted.
void CQORDDlg::ReleaseHeldMessages() {
  if (releasingHeld_) return;  // the outer release goes on with them
  releasingHeld_ = true;
  // The wait is tested before each message because a handler may start a new one: an expired
  // password leads through ChangePassword to ContinueLogin. The remaining messages then stay
  // queued until that login is done.
  while (!EngineWaitRunning() && !heldMessages_.empty()) {
    desk::HeldWindowMessage message = std::move(heldMessages_.front());
    // Taken off the queue before it is handled: the handler may run an event loop that adds
    // messages, and this one must not be handled twice.
    heldMessages_.pop_front();
    DispatchWindowMessage(message);
  }
  releasingHeld_ = false;
  // A close put off during a wait is carried out here, but only if no handler has started another
  // wait. The timer lets the calling handlers return first.
  if (!EngineWaitRunning() && closePending_) {
    closePending_ = false;
    QTimer::singleShot(0, this, [this] { close(); });
  }
}

// ---------------------------------------------------------------------------
// Login results and password expiry

void CQORDDlg::OnProcessLoginResult(std::intptr_t code, const std::optional<QString>& text) {
  ui::ScopedRedrawOff redrawOff(*logPanel_);
  const QString resultText = text.value_or(QString());
  if (code == 7) aboutLines_.append(QStringLiteral("Executor\t\t") + AfterColon(resultText));
  if (code == 10) aboutLines_.append(QStringLiteral("QuoteServer\t") + AfterColon(resultText));
  AddLogLine(LoginResultLine(code, resultText).left(kLongestLoginResultLine), colour::kBlack);
  if (code == 13 && manager_) {
    // The folder that was refused and why, under the fixed result line.
    const std::string& problem = manager_->Impl()->Log().FolderProblem();
    // The problem text is a reference into the manager's log, so it is used before the manager is
    // deleted below.
    if (!problem.empty()) AddLogLine(QString::fromStdString(problem), colour::kRed);
  }
  // Code 7 reports the executor and leaves the session in place; any other code ends it while
  // there is still a manager. The timers and the rows go before the manager they depend on.
  if (manager_ && code != 7) {
    KillSessionTimers();
    // The desk order rows name the manager's orders: they go with it.
    pendingList_->DeleteAllItems();
    advisedPendingSymbols_.clear();
    DeleteOrderManager();
    SetCaptionStatus(QStringLiteral("Not Logged In"));
    AddLogLine(QStringLiteral("Login failed"), colour::kDarkRed);
    DisableSessionControls();
  }
  clientsState_ = desk::kClientsFailed;
}

// With -1 or 0 the password must be changed now: success logs in again with the new one, anything
// else ends the program. Values below -1 are ignored. A positive count only offers the change,
// with "1 day." for 1 and "3 days." for 3.
void CQORDDlg::OnProcessPasswordExpiry(std::intptr_t days) {
  if (days == -1 || days == 0) {
    if (days == -1) {
      AddLogLine(QStringLiteral("Security requires you enter a new password. Please create your password now."),
                 colour::kMaroon);
      WriteSessionLog(QStringLiteral("Password Expired. -1"), 'P', 'W');
    } else {
      AddLogLine(QStringLiteral("Password Expired."), colour::kMaroon);
      WriteSessionLog(QStringLiteral("Password Expired."), 'P', 'W');
    }
    const QString prompt = days == -1 ? QStringLiteral("Security Notice: New Password is Required.")
                                      : QStringLiteral("Password Expired: Change Password");
    // ChangePassword has already stored the new password in password_, which is where
    // ContinueLogin takes it from.
    if (ChangePassword(prompt, true) == 1) ContinueLogin();
    else PostQuit();
    return;
  }
  if (days < 0) return;
  const QString notice =
      QStringLiteral("Your password will expire in %1 day").arg(days) + (days > 1 ? QStringLiteral("s.") : QStringLiteral("."));
  WriteSessionLog(notice, 'P', 'W');
  const int answer = ui::ShowMessageBox(this, notice + QStringLiteral("\nWould you like to change it now?"),
                                        QStringLiteral("QORD"), ui::MessageButtons::YesNo, ui::MessageIcon::Question);
  if (answer == ui::kIdYes) ChangePassword(std::nullopt, true);
}

// ---------------------------------------------------------------------------
// Password change

int CQORDDlg::ChangePassword(const std::optional<QString>& text, bool preFillOldPassword) {
  if (!IsConnected()) {
    AddLogLine(QStringLiteral("Previous Login Attempt Failed with Invalid Password. Relogin."), colour::kMaroon);
    return 0;
  }
  CChangePasswordDlg dialog(this);
  dialog.SetPrompt(text.value_or(QString()));
  // The stored session password is filled in, not what was typed in a previous try.
  if (preFillOldPassword) dialog.SetOldPassword(password_);
  if (dialog.DoModal() != ui::kIdOk) return 0;
  const QString newPassword = dialog.NewPassword();
  const int result = SendPasswordChange(dialog.OldPassword(), newPassword);
  const PasswordChangeAnswer answer = AnswerFor(result);
  if (answer.kind == PasswordChangeAnswer::Kind::Success) {
    AddLogLine(QStringLiteral("Password Changed Successfully."), colour::kBlack);
    WriteSessionLog(QStringLiteral("Password Changed Successfully."), 'P', 'I');
    password_ = newPassword;
    return 1;
  }
  ui::Beep();
  if (answer.kind == PasswordChangeAnswer::Kind::Retry) return ChangePassword(answer.text, answer.preFill);
  ui::ShowMessageBox(this, answer.text, QStringLiteral("QORD"));
  return 0;
}

// Looks synchronous to ChangePassword but runs a nested event loop, so timers and painting go on
// before it returns. Returns the manager's result code, or -1 when there is no manager.
int CQORDDlg::SendPasswordChange(const QString& oldPassword, const QString& newPassword) {
  // The link waits up to 10 s for the server's answer: off the UI thread,
  // with the window painting and every engine event held meanwhile.
  if (!manager_) return -1;
  CKXExecutorOrderManager* manager = manager_.get();
  const std::string user = manager->GetLoginId();
  std::string oldSecret = oldPassword.toStdString();
  std::string newSecret = newPassword.toStdString();
  int result = -1;
  QEventLoop loop;
  BeginEngineWait();
  std::thread change([&] {
    result = manager->ChangePassword(user.c_str(), oldSecret.c_str(), newSecret.c_str());
    // Queued so that quit() runs on the UI thread inside the loop. If the answer comes before
    // exec() starts, the request waits in the queue and is not lost.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  // The thread uses this method's local variables by reference, so it must have ended before the
  // passwords are wiped and the method returns.
  change.join();
  Wipe(oldSecret);
  Wipe(newSecret);
  EndEngineWait();
  // Outside a release already under way, the held events are handled here, before ChangePassword
  // has looked at the result or stored the new password.
  ReleaseHeldMessages();
  return result;
}

// ---------------------------------------------------------------------------
// Logout and session reset

void CQORDDlg::OnLoginCommand() { ShowLoginDialog(false); }
void CQORDDlg::OnLogoutCommand() { Logout(false); }
void CQORDDlg::OnChangeAdminPassword() { ChangePassword(std::nullopt, false); }

// A forced logout asks nothing and saves only the last customer; one the user confirms also saves
// the order entry defaults and the auto refresh mode.
void CQORDDlg::Logout(bool forced) {
  if (EngineWaitRunning()) return;  // the manager stays while its login runs
  if (forced) {
    AddLogLine(QStringLiteral("Forced Logoff"), colour::kRed);
  } else {
    const int answer = ui::ShowMessageBox(this, QStringLiteral("Are you sure you wish to logout?"),
                                          QStringLiteral("QORD"), ui::MessageButtons::YesNo, ui::MessageIcon::Question);
    if (answer != ui::kIdYes) return;
  }
  aboutLines_.clear();
  // Has to come before ResetSession, which empties the customer box.
  backoffice::SaveLastCustomer(loginId_, customerCombo_->currentText());
  if (!forced) {
    const QString userKey = UserKeyPath();
    if (!userKey.isEmpty()) SaveOrderEntryDefaults(orderEntryDefaults_, userKey);
    backoffice::SaveAutoRefreshMode(loginId_, viewSettings_.autoRefreshMode);
  }
  ResetSession();
  ShowLoggedOut();
}

// Takes the window back to its state without a session. Both Logout and StartSession use it, and
// it may be called with no session open.
void CQORDDlg::ResetSession() {
  ClearExecutionBlotter();
  closeoutPending_ = false;
  closeoutCustomer_.clear();
  // The blotter and the pending closeout are cleared even without a manager; the rest only has
  // meaning when there is one.
  if (!manager_) return;
  if (manager_->Impl()->IsExecutorConnected()) manager_->Impl()->DisconnectExecutor();
  KillSessionTimers();
  SetCurrentSymbol(QString());
  RefreshQuotePanel();
  ClearPositions();
  // The rows' item data are orders owned by the manager, so the list is emptied before
  // DeleteOrderManager.
  pendingList_->DeleteAllItems();
  advisedPendingSymbols_.clear();
  customerCombo_->clear();
  DeleteOrderManager();
  UpdateBuyingPowerLabels();
  AddLogLine(QStringLiteral("Disconnected"), colour::kBlack);
  // Cleared before the caption is updated, so that the order entry caption is built without the
  // old customer.
  currentCustomer_.clear();
  UpdateOrderEntryCaption();
  EnableOrderEntry(false);
  symbolEdit_->setEnabled(false);
  DisableSessionControls();
  positionsGroup_->setTitle(QStringLiteral("Positions"));
  UpdateCancelButtons();
}
