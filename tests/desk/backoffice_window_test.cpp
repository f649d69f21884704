// The back office through the window, from end to end: an order sent from
// the form and filled appears in the blotter and the day's trade log and
// goes to its customer's executor; a fee applied from the blotter reaches
// the main database and the trade log; the next login of the day replays
// the blotter with its fee. Also the blotter's command and the replay of a
// file with damaged lines.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include "backoffice/trade_log.h"
#include "backoffice_test_support.h"
#include "controls/list_ctrl_ex.h"
#include "dialogs/apply_broker_assist_fee_dlg.h"
#include "dialogs/execution_blotter_dlg.h"
#include "dialogs/order_confirm_dlg.h"
#include "panel_test_support.h"
#include "sim/customer_executor_sim.h"
#include "support/test_database.h"

namespace desktest {
namespace {

namespace idc = desk::idc;
using Column = CExecutionBlotterDlg::Column;

// Each test logs the window in, lets the simulated servers fill an order or prepares rows and
// files itself, then compares what the blotter, the day's trade log and the customer executor
// received.
class BackOfficeWindowTest : public PanelFixture {
 protected:
  // Order matters: the simulator has to be started before its port can be written to the settings,
  // and that happens before the base fixture's SetUp(). A failed assertion returns early, so the
  // base SetUp() is then never reached.
  void SetUp() override {
    ASSERT_TRUE(database_.Available()) << "the test database is not running (scripts/test-database)";
    ASSERT_TRUE(customerExecutor_.Start());
    backoffice::SettingsKey::Root().Write(backoffice::setting::kCustomerExecutorPort, customerExecutor_.Port());
    PanelFixture::SetUp();
  }

  // Worked out afresh on each call from the log root, the login DEMO and the current date, so the
  // tests read and write the file of the day they run on.
  QString TradeLogPath() const {
    const QByteArray root = profile_.LogRoot().toLocal8Bit();
    return QString::fromStdString(backoffice::TradeLogPath(std::string_view(root.constData(), root.size()), "DEMO",
                                                           backoffice::TradeLogDateText(platform::Now())));
  }
  // A file that cannot be opened reads as empty, so a trade log that was never created compares
  // equal to an empty one.
  QByteArray TradeLogBytes() const {
    QFile file(TradeLogPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  CListCtrlEx& Blotter() { return *Window().ExecutionBlotter()->List(); }

  // Buys 100 AAPL at 149.50 for the selected customer through the form,
  // confirming the card; the executor order id it got.
  std::string SendFromTheForm() {
    EnterSymbol(QStringLiteral("AAPL"));
    EXPECT_TRUE(WaitForQuote("AAPL")) << Dump();
    EXPECT_TRUE(WaitFor([&] { return Impl().CanSendOrders(); })) << Dump();
    QComboBox* type = Combo(idc::kOrderType);
    type->setCurrentIndex(type->findText(QStringLiteral("Limit")));
    // Called directly because setCurrentIndex() does not emit activated(), which follows only a
    // user's own choice.
    Window().OnOrderTypeChanged();
    Control<QLineEdit>(idc::kPrice)->setText(QStringLiteral("149.50"));
    Combo(idc::kQuantity)->setEditText(QStringLiteral("100"));
    // Set up before the click, since the card opens while the click is being handled.
    AnswerNextModal<COrderConfirmDlg>(Owner(), [](COrderConfirmDlg& card) { card.accept(); });
    // Counted before the click, so the wait below ends on this order and not on one sent earlier.
    const std::size_t before = Servers().Executor().Orders().size();
    Control<QPushButton>(idc::kSendOrder)->click();
    EXPECT_TRUE(WaitFor([&] { return Servers().Executor().Orders().size() > before; })) << Dump();
    // EXPECT_TRUE does not stop the function, and back() on an empty list would be undefined. The
    // empty id makes the caller's assertion fail instead.
    if (Servers().Executor().Orders().size() <= before) return {};
    const std::string clientId = Servers().Executor().Orders().back().client_id;
    std::optional<std::string> executorId;
    // The wait's result is not checked: on a timeout executorId stays unset and the function
    // returns an empty string.
    WaitFor([&] { return (executorId = Servers().Executor().ExecutorOrderIdFor(clientId)).has_value(); });
    return executorId.value_or("");
  }

  // Its constructor writes the cluster's settings before SetUp() runs. A test that wants the
  // databases down overwrites the port with SetPort(1) before LogIn().
  TestDatabaseLogin database_;
  sim::CustomerExecutorSim customerExecutor_;
};

TEST_F(BackOfficeWindowTest, AFillReachesBlotterTradeLogAndExecutorAndItsFeeIsReplayedAtTheNextLogin) {
  LogIn();
  ChooseCustomer(QStringLiteral("C1001"));
  const std::string executorId = SendFromTheForm();
  ASSERT_FALSE(executorId.empty()) << Dump();
  ASSERT_TRUE(WaitForLinePrefix(QStringLiteral("ID="))) << Dump();
  // Filled at 149.45, under the limit of 149.50, so the execution's price and the order's price
  // can be told apart in the checks below.
  ASSERT_TRUE(Servers().Executor().Execute(executorId, 100, "149.45"));
  ASSERT_TRUE(WaitFor([&] { return Blotter().GetItemCount() == 1; })) << Dump();

  const QString seq = QString::fromStdString(executorId);
  // An entry's position is its column number. Time, contra and solicited are read back from the
  // blotter, so the loop proves nothing about them; the time and contra are reused in the trade
  // line.
  const QStringList row{"C1001", Blotter().GetCellText(0, Column::kTime), seq, "100", "Buy", "AAPL", "149.45",
                        "ARCA",  Blotter().GetCellText(0, Column::kContra), Blotter().GetCellText(0, Column::kSolicited),
                        "MARGIN", ""};
  for (int column = 0; column < row.size(); ++column) EXPECT_EQ(Blotter().GetCellText(0, column), row[column]) << column;
  // The log shortens what the blotter spells out: Buy becomes B, and the solicited text is cut to
  // its first letter.
  const QByteArray tradeLine = QStringLiteral("Trade|C1001|%1|%2|100|B|AAPL|149.50|ARCA|%3|2|%4|\r\n")
                                   .arg(row[1], seq, row[8], Blotter().GetCellText(0, Column::kSolicited).left(1))
                                   .toLatin1();
  // The trade log keeps the order's price; the blotter the execution's.
  EXPECT_EQ(TradeLogBytes().toStdString(), tradeLine.toStdString());

  // The line went to C1001's executor (127.0.0.1 in the database).
  ASSERT_TRUE(WaitFor([&] { return customerExecutor_.LineCount() == 1; })) << Dump();
  // Only the first 40 characters count. With a ten-character id such as QA00000001 the expected
  // text has 44, so the comparison ends after the A of ARCA.
  EXPECT_EQ(customerExecutor_.Lines()[0].text.substr(0, 40),
            ("E|" + executorId + "|0|C1001|AAPL|100|B|149.45|ARCA|").substr(0, 40));

  // The broker applies a fee of 25 from the blotter.
  Window().ShowExecutionBlotter();
  EXPECT_TRUE(Window().ExecutionBlotter()->isVisible());
  Blotter().SetRowSelected(0, true);
  AnswerNextModal<CApplyBrokerAssistFeeDlg>(Owner(), [](CApplyBrokerAssistFeeDlg& dialog) {
    dialog.findChild<QLineEdit*>(QStringLiteral("feeEdit"))->setText(QStringLiteral("25"));
    dialog.accept();
  });
  Window().ExecutionBlotter()->OnApplyBrokerAssistFees();
  EXPECT_EQ(Blotter().GetCellText(0, Column::kFee), "$25.00");
  // The fee is appended as a line of its own and the trade line stays as it was; the order id in
  // both ties them together at replay.
  EXPECT_EQ(TradeLogBytes().toStdString(), (tradeLine + "Fee|" + seq.toLatin1() + "|25|\r\n").toStdString());
  // A separate connection reads the fee back, so the check does not depend on the window's own
  // state.
  backoffice::CDBConnection check;
  test_database::PointAtCluster(check);
  ASSERT_EQ(backoffice::DB_Open(check), 1);
  EXPECT_EQ(test_database::FeesOf(check, executorId), std::vector<std::string>{"25"});

  // The desk is restarted: the day's file rebuilds the blotter, fee and all.
  window_.reset();
  // The old window is already destroyed here; assigning without the reset would build the new one
  // while the old still existed.
  window_ = std::make_unique<CQORDDlg>(kClientVersion);
  LogIn();
  ASSERT_EQ(Blotter().GetItemCount(), 1) << Dump();
  EXPECT_EQ(Blotter().GetCellText(0, Column::kExecSeq), seq);
  // The live row showed 149.45, but the replayed row has only the log to go by, which holds
  // 149.50.
  EXPECT_EQ(Blotter().GetCellText(0, Column::kPrice), "149.50");
  EXPECT_EQ(Blotter().GetCellText(0, Column::kFee), "$25.00");
  EXPECT_EQ(Window().ExecutionBlotter()->windowTitle(), "Executed Orders for DEMO");
}

TEST_F(BackOfficeWindowTest, AFillGoesToTheExecutorOfItsOrdersCustomerNotTheSelectedOne) {
  LogIn();
  ChooseCustomer(QStringLiteral("C1001"));
  CKXAutoTradingOrder* order = SendDeskOrder({});
  ASSERT_NE(order, nullptr) << Dump();
  const std::string executorId = ExecutorIdOf(order);
  ChooseCustomer(QStringLiteral("C2001"));  // offline
  ASSERT_TRUE(Servers().Executor().Execute(executorId, 100, "149.50"));
  ASSERT_TRUE(WaitFor([&] { return customerExecutor_.LineCount() == 1; })) << Dump();
  // rfind() with position 0 can match only at the start, so this is a prefix test and the fields
  // after the price are left open.
  EXPECT_EQ(customerExecutor_.Lines()[0].text.rfind("E|" + executorId + "|0|C1001|AAPL|100|B|149.50|", 0), 0u)
      << customerExecutor_.Lines()[0].text;
  EXPECT_FALSE(LogLines(Window()).contains("ERROR Cannot connect to Customer Executor on: ")) << Dump();
}

TEST_F(BackOfficeWindowTest, WithoutTheMainDatabaseNothingIsForwarded) {
  database_.SetPort(1);
  LogIn();
  ChooseCustomer(QStringLiteral("C1001"));
  CKXAutoTradingOrder* order = SendDeskOrder({});
  ASSERT_NE(order, nullptr) << Dump();
  ASSERT_TRUE(Servers().Executor().Execute(ExecutorIdOf(order), 100, "149.50"));
  ASSERT_TRUE(WaitFor([&] { return Blotter().GetItemCount() == 1; })) << Dump();
  // The blotter row shows the fill has arrived; the extra 200 ms give an unwanted connection time
  // to appear before its absence is checked.
  QTest::qWait(200);
  EXPECT_EQ(customerExecutor_.Connections(), 0u);
  EXPECT_FALSE(profile_.SessionLogText().contains("Customer Executor")) << profile_.SessionLogText().toStdString();
}

TEST_F(BackOfficeWindowTest, AFeeTheDatabaseDoesNotTakeChangesNothing) {
  database_.SetPort(1);  // the databases are down
  LogIn();
  // The row is put straight into the blotter, with no order behind it. This writes no trade line,
  // so the log must still be empty at the end.
  Window().ExecutionBlotter()->AddExecution("C1001", "09:30:01", "QA00000001", 100, 'B', "AAPL", "MKT", "ARCA",
                                            "ARCA", 2, 'Y');
  Blotter().SetRowSelected(0, true);
  AnswerNextModal<CApplyBrokerAssistFeeDlg>(Owner(), [](CApplyBrokerAssistFeeDlg& dialog) {
    dialog.findChild<QLineEdit*>(QStringLiteral("feeEdit"))->setText(QStringLiteral("25"));
    dialog.accept();
  });
  Window().ExecutionBlotter()->OnApplyBrokerAssistFees();
  EXPECT_EQ(LineColour(Window(), "Failed To Apply BAF!"), desk::colour::kRed) << Dump();
  EXPECT_EQ(Blotter().GetCellText(0, Column::kFee), "");
  EXPECT_EQ(TradeLogBytes(), QByteArray());
}

TEST_F(BackOfficeWindowTest, ReplaySkipsDamagedAndBlankLinesAndLogsTheDamage) {
  // Opening a QFile for writing does not create missing folders. The file has to be complete
  // before LogIn(), which replays it.
  QDir().mkpath(QFileInfo(TradeLogPath()).path());
  {
    QFile file(TradeLogPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Trade|C1001|09:30:01|QA00000001|100|B|AAPL|MKT|ARCA|ARCA|2|Y|\r\n"
               "\r\n"
               "Trade|C1001|09:31:00|QA00000002|50|s|MSFT|410.00|ISLD|ISLD|2|N|\r\n"
               "Trade|C1001|09:32:00|QA000");  // cut short by a crash
  }
  LogIn();
  ASSERT_EQ(Blotter().GetItemCount(), 2) << Dump();
  EXPECT_EQ(Blotter().GetCellText(1, Column::kSide), "Short Sell");
  EXPECT_EQ(LineColour(Window(), "Trade Log: damaged line 4 skipped"), desk::colour::kRed) << Dump();
  // The torn line was ended: what comes next starts a line of its own.
  EXPECT_TRUE(TradeLogBytes().endsWith("Trade|C1001|09:32:00|QA000\r\n"));
}

}  // namespace
}  // namespace desktest
