// The window with the firm's databases (the test cluster): both opened
// after the login dialog, the customer's executor and short position size
// limits at each selection, the login file's rules, a server that is down
// and one that does not answer while the window keeps running.
#include <QTimer>

#include "backoffice_test_support.h"
#include "panel_test_support.h"
#include "support/silent_server.h"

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

}  // namespace
}  // namespace desktest
