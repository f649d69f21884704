// The window with the firm's databases (the test cluster): both opened
// after the login dialog, the customer's executor and short position size
// limits at each selection, the login file's rules, a server that is down
// and one that does not answer while the window keeps running; calls asked
// for while another waits for a server that answers late.
#include <unistd.h>

#include <QLineEdit>
#include <QTimer>

#include <string>

#include "backoffice_test_support.h"
#include "controls/list_ctrl_ex.h"
#include "dialogs/apply_broker_assist_fee_dlg.h"
#include "dialogs/execution_blotter_dlg.h"
#include "panel_test_support.h"
#include "support/silent_server.h"
#include "support/test_database.h"

namespace desktest {
namespace {

namespace colour = desk::colour;

class DatabaseWindowTest : public PanelFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(database_.Available()) << "the test database is not running (scripts/test-database)";
    PanelFixture::SetUp();
  }
  TestDatabaseLogin database_;
};

TEST_F(DatabaseWindowTest, ConnectsBothAndReadsEachCustomersExecutorAndLimits) {
  LogIn();
  const QStringList lines = LogLines(Window());
  EXPECT_TRUE(lines.contains("Main Database Connected.")) << Dump();
  EXPECT_TRUE(lines.contains("Replicate Database Connected.")) << Dump();
  EXPECT_TRUE(lines.contains("Forwarding Orders")) << Dump();
  EXPECT_FALSE(lines.contains("Database Failed: Orders will not forward.")) << Dump();

  ChooseCustomer(QStringLiteral("C1001"));
  EXPECT_EQ(LineColour(Window(), "Customer C1001 is Online. (127.0.0.1)"), colour::kSeaGreen) << Dump();
  for (const char* line : {"Short Pos. Size Limit: AAPL -> 500", "Short Pos. Size Limit: MSFT -> 300",
                           "Short Pos. Size Limit: ZZZ -> 7"}) {
    EXPECT_EQ(LineColour(Window(), line), colour::kRed) << line << "\n" << Dump();
  }
  EXPECT_FALSE(LogLines(Window()).contains("Short Pos. Size Limit: IBM -> 0"));

  ChooseCustomer(QStringLiteral("C1002"));
  EXPECT_TRUE(LogLines(Window()).contains("Customer C1002 is Online. (10.1.0.2)")) << Dump();
  ChooseCustomer(QStringLiteral("C2001"));
  EXPECT_EQ(LineColour(Window(), "Customer C2001 is Offline."), colour::kRed) << Dump();
  const QString session = profile_.SessionLogText();
  EXPECT_TRUE(session.contains("C1001's executor is 127.0.0.1")) << session.toStdString();
  EXPECT_FALSE(session.contains(QString::fromStdString(database_.Password())));
}

TEST_F(DatabaseWindowTest, ALoginFileOthersCanReadIsRefused) {
  ::chmod(database_.Path().c_str(), 0644);
  LogIn();
  const QString refused = QStringLiteral(
                              "Database login refused: %1 must belong to you and be readable by you only (chmod 600)")
                              .arg(QString::fromStdString(database_.Path()));
  EXPECT_EQ(LineColour(Window(), refused), colour::kRed) << Dump();
  EXPECT_TRUE(LogLines(Window()).contains("Database Failed: Orders will not forward.")) << Dump();
  EXPECT_TRUE(LogLines(Window()).contains("Replicate Database Failed.")) << Dump();
}

TEST_F(DatabaseWindowTest, AServerThatIsDownLeavesEveryCustomerOfflineWithoutLimits) {
  database_.SetPort(1);
  LogIn();
  EXPECT_EQ(LineColour(Window(), "Database Failed: Orders will not forward."), colour::kRed) << Dump();
  EXPECT_TRUE(LogLines(Window()).contains("Replicate Database Failed.")) << Dump();
  EXPECT_TRUE(LogLines(Window()).contains("Not Forwarding Orders")) << Dump();
  ChooseCustomer(QStringLiteral("C1001"));
  EXPECT_TRUE(LogLines(Window()).contains("Customer C1001 is Offline.")) << Dump();
  EXPECT_EQ(LineColour(Window(), "Customer C1001 has no 'short pos. size limit'."), colour::kSeaGreen) << Dump();
}

TEST_F(DatabaseWindowTest, AServerThatDoesNotAnswerTimesOutWhileTheWindowRuns) {
  test_support::SilentServer silent;
  database_.SetPort(silent.Port());
  backoffice::SettingsKey::Root().Write(backoffice::setting::kDatabaseTimeoutSeconds, 1);
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (!LogLines(Window()).contains("Main Database Connected.") &&
        !LogLines(Window()).contains("Database Failed: Orders will not forward.")) {
      ++ticks;
    }
  });
  ticker.start(50);
  LogIn();
  EXPECT_TRUE(LogLines(Window()).contains("Database Failed: Orders will not forward.")) << Dump();
  EXPECT_TRUE(LogLines(Window()).contains("Replicate Database Failed.")) << Dump();
  // The UI thread ran its timers while the login waited for the server.
  EXPECT_GE(ticks, 5);
  // The texts come in the order the window gives them.
  const QStringList lines = LogLines(Window());
  EXPECT_LT(lines.indexOf("Attempting Main Database Connection..."), lines.indexOf("Database Failed: Orders will not forward."));
  EXPECT_LT(lines.indexOf("Replicate Database Failed."), lines.indexOf("Clients Updated")) << Dump();
}

// The customers LATE2 and LATE3 of the test database answer late: while a
// selection of one waits for the main database, a timer asks for another
// call on it.
std::string ScenarioWithLateCustomers() {
  std::string scenario = PanelScenario();
  const std::string customers = "customers = C1001 C1002 C2001";
  scenario.replace(scenario.find(customers), customers.size(), customers + " LATE2 LATE3");
  return scenario + "\n[customer LATE2]\nbuying_power = 1000\n\n[customer LATE3]\nbuying_power = 1000\n";
}

class NestedDatabaseCallsTest : public PanelFixture {
 protected:
  NestedDatabaseCallsTest() : PanelFixture(ScenarioWithLateCustomers()) {}
  void SetUp() override {
    ASSERT_TRUE(database_.Available()) << "the test database is not running (scripts/test-database)";
    // The late calls wait for the test, never for the clock.
    backoffice::SettingsKey::Root().Write(backoffice::setting::kDatabaseTimeoutSeconds, 60);
    PanelFixture::SetUp();
  }

  // Selects the late customer; once its executor look-up waits at the
  // server, `meanwhile` runs from a timer, and the server answers once the
  // window has logged that the call asked for meanwhile waits.
  void SelectLateCustomerWhile(test_database::LateAnswer& late, const std::function<void()>& meanwhile) {
    ASSERT_TRUE(late.Holding());
    enum class Step { kSelecting, kMeanwhile, kAnswered, kDone } step = Step::kSelecting;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (step == Step::kSelecting && late.CallsWaiting() == 1) {
        step = Step::kMeanwhile;
        QTimer::singleShot(0, [&] {
          meanwhile();
          step = Step::kDone;
        });
      } else if (step == Step::kMeanwhile && profile_.SessionLogText().contains(kBusyLine)) {
        step = Step::kAnswered;
        late.Release();
      }
    });
    poll.start(10);
    QComboBox* combo = Window().CustomerCombo();
    combo->setCurrentIndex(combo->findText(QString::fromStdString(late.Customer())));
    Window().OnCustomerSelChange();
    EXPECT_EQ(step, Step::kDone) << Dump();
  }

  static constexpr const char* kBusyLine = "Main Database busy: the call waits for the one under way";
  TestDatabaseLogin database_;
};

TEST_F(NestedDatabaseCallsTest, AFeeAppliedWhileASelectionWaitsForTheDatabaseWaitsForIt) {
  LogIn();
  CListCtrlEx& blotter = *Window().ExecutionBlotter()->List();
  // An exec seq of this run's own: the cluster outlives a run.
  const std::string execSeq = "QN" + std::to_string(::getpid() % 100000000);
  Window().ExecutionBlotter()->AddExecution("C1001", "09:30:01", QString::fromStdString(execSeq), 100, 'B', "AAPL",
                                            "MKT", "ARCA", "ARCA", 2, 'Y');
  blotter.SetRowSelected(0, true);
  test_database::LateAnswer late(2);
  const qsizetype before = LogLines(Window()).size();
  SelectLateCustomerWhile(late, [&] {
    AnswerNextModal<CApplyBrokerAssistFeeDlg>(Owner(), [](CApplyBrokerAssistFeeDlg& dialog) {
      dialog.findChild<QLineEdit*>(QStringLiteral("feeEdit"))->setText(QStringLiteral("31"));
      dialog.accept();
    });
    Window().ExecutionBlotter()->OnApplyBrokerAssistFees();
  });
  ASSERT_TRUE(WaitForPositionsResponse(before)) << Dump();

  // Both calls got their answers: the fee after the executor look-up.
  EXPECT_EQ(blotter.GetCellText(0, CExecutionBlotterDlg::Column::kFee), "$31.00") << Dump();
  EXPECT_FALSE(LogLines(Window()).contains("Failed To Apply BAF!")) << Dump();
  EXPECT_TRUE(LogLines(Window()).contains("Customer LATE2 is Online. (127.0.0.1)")) << Dump();
  backoffice::CDBConnection check;
  test_database::PointAtCluster(check);
  ASSERT_EQ(backoffice::DB_Open(check), 1);
  EXPECT_EQ(test_database::FeesOf(check, execSeq), std::vector<std::string>{"31"});
  EXPECT_GE(test_database::FeeRecordedAt(check, execSeq), late.AnsweredAt());
  EXPECT_GT(late.AnsweredAt(), 0);
}

TEST_F(NestedDatabaseCallsTest, ASelectionMadeWhileAnotherWaitsForTheDatabaseIsTheOneThatHolds) {
  LogIn();
  test_database::LateAnswer late(3);
  const qsizetype before = LogLines(Window()).size();
  SelectLateCustomerWhile(late, [&] {
    QComboBox* combo = Window().CustomerCombo();
    combo->setCurrentIndex(combo->findText(QStringLiteral("C1002")));
    Window().OnCustomerSelChange();
  });
  ASSERT_TRUE(WaitForPositionsResponse(before)) << Dump();

  // The newer selection did it all; the older one, answered late, stopped
  // without giving its answer to the newer customer.
  EXPECT_EQ(Window().CurrentCustomer(), "C1002");
  const QStringList lines = LogLines(Window()).mid(before);
  EXPECT_TRUE(lines.contains("Customer C1002 is Online. (10.1.0.2)")) << Dump();
  EXPECT_FALSE(lines.contains("Customer C1002 is Online. (127.0.0.1)")) << Dump();
  EXPECT_FALSE(lines.contains("Customer LATE3 is Online. (127.0.0.1)")) << Dump();
  EXPECT_TRUE(GroupTitle(desk::idc::kPositionsGroup).startsWith("Positions (C1002)")) << Dump();
}

}  // namespace
}  // namespace desktest
