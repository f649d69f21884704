#pragma once
// The desk window against the stand-in servers, in-process on loopback:
// a scenario, the three servers on free ports, a private settings file and
// log folder per test, and helpers that answer the modal dialogs and wait
// for the window's log lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backoffice/settings_table.h"
#include "controls/colored_list_box.h"
#include "desk/qord_dlg.h"
#include "dialogs/change_password_dlg.h"
#include "dialogs/login_dlg.h"
#include "ui/message_box.h"
#include "sim/config_server.h"
#include "sim/executor_sim.h"
#include "sim/quote_server.h"
#include "sim/scenario.h"

// Test messages and failures print Qt texts as UTF-8.
inline std::ostream& operator<<(std::ostream& out, const QString& text) { return out << text.toStdString(); }
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '{' << list.join(QStringLiteral(", ")).toStdString() << '}';
}

namespace desktest {

using namespace std::chrono_literals;

inline constexpr int kWaitMs = 10000;
inline const QString kClientVersion = QStringLiteral(" 2.1.28");

// DEMO logs in with two customers; the other users show the password
// expiry and the login refusals.
inline constexpr const char* kScenario = R"(
[server]
heartbeat_ms = 0
update_ms = 0
password_min_length = 6
password_lockout = 0

[settings]
QORD_MARKETS = ARCA|ISLD|NYSE
QORD_OTCBB_MARKETS = KXRX|CITI
DSK_ExemptShortSale = 1
DSK_ExemptLongSale = 0
DSK_BuyingPowerOverride = 1
DSK_MaxSharesPerOrder = 5000

[user DEMO]
password = demo1234
buying_power = 100000
customers = C1001 C1002

[user ONEDAY]
password = oneday12
expires = 1
customers = C1001

[user FIVE]
password = fivedays
expires = 5
customers = C1001

[user OLDPW]
password = oldpass1
expires = expired
customers = C1001

[user NEWPW]
password = newpass1
expires = must-change
customers = C1001

[user BUSY]
password = busy1234
refuse = already-logged-in

[user VERS]
password = vers1234
refuse = version

[user REMOTE]
password = remote12
refuse = remote

[user LOCKED]
password = locked12
refuse = locked

[customer C1001]
buying_power = 50000
account_type = MARGIN
overnight = AAPL 100 150.00
today = MSFT -50 410.10
pending = 9000101 AAPL B 149.00 100 ARCA

[customer C1002]
buying_power = 1000
account_type = CASH

[symbol AAPL]
description = APPLE INC
last = 150.25

[symbol MSFT]
description = MICROSOFT CORP
last = 411.30
)";

inline sim::Scenario LoadScenario() {
  sim::Scenario scenario;
  sim::ScenarioError error;
  EXPECT_TRUE(sim::ParseScenario(kScenario, scenario, error)) << error.ToString();
  return scenario;
}

// Waits, with the event loop running, until the condition holds.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs) {
  return QTest::qWaitFor(condition, timeoutMs);
}

inline QStringList LogLines(const CQORDDlg& window) {
  QStringList lines;
  const CColoredListBox& log = *window.LogPanel();
  for (int i = 0; i < log.GetCount(); ++i) lines.append(log.GetText(i));
  return lines;
}

// The colour of the last log line with the text.
inline std::optional<platform::ui::ColorRef> LineColour(const CQORDDlg& window, const QString& text) {
  const CColoredListBox& log = *window.LogPanel();
  for (int i = log.GetCount() - 1; i >= 0; --i) {
    if (log.GetText(i) == text) return log.GetLine(i)->textColor;
  }
  return std::nullopt;
}

// Lines from the first `first` on, so a test can check their order.
inline qsizetype IndexOf(const QStringList& lines, const QString& text, qsizetype from = 0) {
  return lines.indexOf(text, from);
}

// Runs `answer` on the first modal dialog of type Dialog that shows up.
// The poll stops with its owner (the fixture) at the latest.
template <class Dialog>
void AnswerNextModal(QObject* owner, std::function<void(Dialog&)> answer) {
  auto* poll = new QTimer(owner);
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
    if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
      poll->stop();
      poll->deleteLater();
      answer(*dialog);
    }
  });
  poll->start();
}

// Answers the next dialogs of type Dialog in turn, one answer each; every
// answer must close its dialog.
template <class Dialog>
void AnswerModalsInTurn(QObject* owner, std::vector<std::function<void(Dialog&)>> answers) {
  auto* poll = new QTimer(owner);
  poll->setInterval(10);
  auto next = std::make_shared<std::size_t>(0);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, answers, next] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    const std::size_t turn = (*next)++;
    if (*next >= answers.size()) {
      poll->stop();
      poll->deleteLater();
    }
    answers[turn](*dialog);
  });
  poll->start();
}

// One answer of the change password dialog: what it showed (prompt and old
// password) is kept; the new password is typed twice, the old one replaced
// when given; no new password cancels.
struct PasswordAnswer {
  std::optional<QString> newPassword;
  std::optional<QString> oldPassword;
  QString* promptShown = nullptr;
  QString* oldShown = nullptr;

  static PasswordAnswer Typing(const QString& password) {
    PasswordAnswer answer;
    answer.newPassword = password;
    return answer;
  }
  static PasswordAnswer Cancelling() { return {}; }
  PasswordAnswer& WithOldPassword(const QString& password) {
    oldPassword = password;
    return *this;
  }
  PasswordAnswer& Keeping(QString* prompt, QString* old = nullptr) {
    promptShown = prompt;
    oldShown = old;
    return *this;
  }
};

inline std::function<void(CChangePasswordDlg&)> Answer(PasswordAnswer answer) {
  return [answer](CChangePasswordDlg& dialog) {
    auto* old = dialog.findChild<QLineEdit*>(QStringLiteral("oldPasswordEdit"));
    if (answer.promptShown) *answer.promptShown = dialog.findChild<QLabel*>(QStringLiteral("topText"))->text();
    if (answer.oldShown) *answer.oldShown = old->text();
    if (!answer.newPassword) {
      dialog.reject();
      return;
    }
    if (answer.oldPassword) old->setText(*answer.oldPassword);
    dialog.findChild<QLineEdit*>(QStringLiteral("newPasswordEdit"))->setText(*answer.newPassword);
    dialog.findChild<QLineEdit*>(QStringLiteral("confirmationEdit"))->setText(*answer.newPassword);
    dialog.accept();
  };
}

inline void AnswerLogin(QObject* owner, const QString& login, const QString& password) {
  AnswerNextModal<CLoginDlg>(owner, [login, password](CLoginDlg& dialog) {
    dialog.findChild<QLineEdit*>(QStringLiteral("loginIdEdit"))->setText(login);
    dialog.findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(password);
    dialog.accept();
  });
}

// Answers the login dialog, then cancels the one a failed login brings
// back and counts it.
inline void AnswerLoginThenCancelTheNext(QObject* owner, const QString& login, const QString& password,
                                         int* reopened) {
  AnswerNextModal<CLoginDlg>(owner, [owner, login, password, reopened](CLoginDlg& dialog) {
    dialog.findChild<QLineEdit*>(QStringLiteral("loginIdEdit"))->setText(login);
    dialog.findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(password);
    dialog.accept();
    AnswerNextModal<CLoginDlg>(owner, [reopened](CLoginDlg& again) {
      ++*reopened;
      again.reject();
    });
  });
}

inline void CancelNextModal(QObject* owner) {
  AnswerNextModal<QDialog>(owner, [](QDialog& dialog) { dialog.reject(); });
}

// A private settings file and log folder for one test.
class DeskProfile {
 public:
  DeskProfile() {
    settingsFile_ = folder_.filePath(QStringLiteral("QORD.ini")).toStdString();
    logRoot_ = folder_.filePath(QStringLiteral("logs")).toStdString();
    QDir().mkpath(QString::fromStdString(logRoot_));
    ::setenv("QORD_SETTINGS_FILE", settingsFile_.c_str(), 1);
    ::setenv("QORD_LOG_ROOT", logRoot_.c_str(), 1);
  }
  ~DeskProfile() {
    ::unsetenv("QORD_SETTINGS_FILE");
    ::unsetenv("QORD_LOG_ROOT");
  }
  DeskProfile(const DeskProfile&) = delete;
  DeskProfile& operator=(const DeskProfile&) = delete;

  QString LogRoot() const { return QString::fromStdString(logRoot_); }
  QString Folder() const { return folder_.path(); }

  // Every session log file's text, concatenated.
  QString SessionLogText() const {
    QString text;
    QDirIterator files(LogRoot(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
    }
    return text;
  }

 private:
  QTemporaryDir folder_;
  std::string settingsFile_;
  std::string logRoot_;
};

// The servers of one test: configuration server, quote server (sharing
// the users' passwords) and executor, each on a free loopback port.
class StandInServers {
 public:
  StandInServers() : StandInServers(LoadScenario()) {}
  // A scenario and executor settings of a test's own.
  explicit StandInServers(const sim::Scenario& scenario, sim::ExecutorSimOptions executorOptions = {})
      : executor_(std::move(executorOptions)) {
    EXPECT_TRUE(executor_.Start());
    sim::QuoteServerOptions quoteOptions;
    quoteOptions.scenario = scenario;
    quoteOptions.check_login = [this](std::string_view login, std::string_view password) {
      return config_ && config_->CheckQuotePassword(login, password);
    };
    quotes_ = std::make_unique<sim::QuoteServerSim>(std::move(quoteOptions));
    EXPECT_TRUE(quotes_->Start());
    sim::ConfigServerOptions configOptions;
    configOptions.scenario = scenario;
    configOptions.executor_address = "127.0.0.1:" + std::to_string(executor_.Port());
    configOptions.quote_address = "127.0.0.1:" + std::to_string(quotes_->Port());
    config_ = std::make_unique<sim::ConfigServerSim>(std::move(configOptions));
    EXPECT_TRUE(config_->Start());
  }
  ~StandInServers() {
    config_->Stop();
    quotes_->Stop();
    executor_.Stop();
  }
  StandInServers(const StandInServers&) = delete;
  StandInServers& operator=(const StandInServers&) = delete;

  QString ConfigAddress() const { return QStringLiteral("127.0.0.1 %1").arg(config_->Port()); }
  sim::ConfigServerSim& Config() { return *config_; }
  sim::QuoteServerSim& Quotes() { return *quotes_; }
  sim::ExecutorSim& Executor() { return executor_; }

 private:
  sim::ExecutorSim executor_;
  std::unique_ptr<sim::QuoteServerSim> quotes_;
  std::unique_ptr<sim::ConfigServerSim> config_;
};

inline void SetCfgSvrAddress(const QString& address) {
  backoffice::SettingsKey::Root().Write(backoffice::setting::kCfgSvrIp, address);
}

// The window, its servers and profile. LogIn runs the start steps with the
// login dialog answered and waits for the session to come up.
class DeskFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCfgSvrAddress(servers_.ConfigAddress());
    window_ = std::make_unique<CQORDDlg>(kClientVersion);
  }
  void TearDown() override { window_.reset(); }

  CQORDDlg& Window() { return *window_; }
  QObject* Owner() { return &owner_; }

  // The start steps with the login dialog answered; returns once the
  // login continuation has run.
  void StartWith(const QString& login, const QString& password) {
    AnswerLogin(Owner(), login, password);
    window_->OnInitDialog();
    window_->show();
  }
  // A login that fails: the dialog that comes back is cancelled and counted.
  void StartFailingWith(const QString& login, const QString& password) {
    AnswerLoginThenCancelTheNext(Owner(), login, password, &loginReopened_);
    window_->OnInitDialog();
    window_->show();
  }
  int loginReopened_ = 0;

  // Starts and waits until the configuration server's initial download
  // is handled and the customer list arrived.
  void LogIn(const QString& login = QStringLiteral("DEMO"), const QString& password = QStringLiteral("demo1234")) {
    StartWith(login, password);
    ASSERT_TRUE(WaitForLine(QStringLiteral("CQORDDlg::OnProcessCfgSvrInitDone"))) << Dump();
    ASSERT_TRUE(WaitFor([&] { return window_->ClientsState() == desk::kClientsLoaded; })) << Dump();
  }

  bool WaitForLine(const QString& text, int timeoutMs = kWaitMs) {
    return WaitFor([&] { return LogLines(*window_).contains(text); }, timeoutMs);
  }
  bool WaitForLinePrefix(const QString& prefix, int timeoutMs = kWaitMs) {
    return WaitFor(
        [&] {
          const QStringList lines = LogLines(*window_);
          return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); });
        },
        timeoutMs);
  }
  QString Dump() const { return LogLines(*window_).join(QStringLiteral("\n")); }

  DeskProfile profile_;
  StandInServers servers_;
  QObject owner_;
  std::unique_ptr<CQORDDlg> window_;
};

}  // namespace desktest
