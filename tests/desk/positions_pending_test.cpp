// The pending orders list: the configuration server's rows, the desk's own
// orders with their events, "Cancel" and "Cancel All", and how executions
// of a desk order change both lists.
#include "dialogs/order_confirm_dlg.h"
#include "panel_test_support.h"

namespace desktest {
namespace {

namespace colour = desk::colour;
namespace idc = desk::idc;
using platform::ui::Rgb;

// Orange marks the rows that came from the configuration server; a desk order's row uses the
// list's default colour unless it is on close or unacknowledged.
constexpr platform::ui::ColorRef kServerRowText = Rgb(255, 128, 0);
constexpr platform::ui::ColorRef kOnCloseRowText = Rgb(0, 0, 150);

class PendingOrdersTest : public PanelFixture {
 protected:
  PendingOrdersTest() = default;
  // For fixtures that need another scenario or an executor that behaves differently; the default
  // constructor takes the panel scenario with resting orders.
  PendingOrdersTest(const std::string& scenario, sim::ExecutorSimOptions executor)
      : PanelFixture(scenario, std::move(executor)) {}
  CListCtrlEx& Pending() { return *Window().PendingOrdersList(); }
  // The cells from left to right: customer, side, symbol, quantity, quantity left, network, price
  // and executor order id.
  QStringList Row(int row) {
    QStringList cells;
    for (int column = 0; column < Pending().GetHeaderItemCount(); ++column) {
      cells.append(Pending().GetCellText(row, column));
    }
    return cells;
  }
  // Checks the row data as well as the id, so a desk order's row is never returned. Gives -1 when
  // no server row matches, so check that before using it as a row.
  int ServerRow(const QString& executorOrderId) {
    for (int row = 0; row < Pending().GetItemCount(); ++row) {
      if (Pending().GetCellText(row, 7) == executorOrderId && Pending().GetRowData(row) == 0) return row;
    }
    return -1;
  }
  // Clears the old selection first, so a cancel that follows concerns this row alone. The click
  // handler is then called directly, which is what updates the buttons.
  void Select(int row) {
    Pending().clearSelection();
    Pending().SetRowSelected(row, true);
    Window().OnPendingOrdersClicked();
  }
  bool CancelButtonEnabled() { return Control<QPushButton>(idc::kCancel)->isEnabled(); }
  bool CancelAllButtonEnabled() { return Control<QPushButton>(idc::kCancelAll)->isEnabled(); }

  void LogInToC1001() {
    LogIn();
    ChooseCustomer(QStringLiteral("C1001"));
  }
};

TEST_F(PendingOrdersTest, ServerRowsShowTheCustomersPendingOrders) {
  // The scenario lists 9000101 to 9000103 in rising order, so they appear reversed. Its side codes
  // B, S and T show as Buy, Sell and SSell. IBM has 120 of 300 done, which leaves 180.
  LogInToC1001();
  ASSERT_EQ(Pending().GetItemCount(), 3);
  // Each new row goes on top.
  EXPECT_EQ(Row(0), (QStringList{"C1001", "Sell", "GE", "200", "200", "ISLD", "MKT", "9000103"}));
  // Prices below 1 get four decimals; the left quantity counts what is done.
  EXPECT_EQ(Row(1), (QStringList{"C1001", "SSell", "IBM", "300", "180", "NYSE", "0.5500", "9000102"}));
  EXPECT_EQ(Row(2), (QStringList{"C1001", "Buy", "AAPL", "100", "100", "ARCA", "149.00", "9000101"}));
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(Pending().GetRowData(row), 0u);
    for (int column = 0; column < 8; ++column) {
      EXPECT_EQ(Pending().Model().Cell(row, column)->textColor, kServerRowText) << row << " " << column;
    }
  }
  // Their symbols are advised so their quotes are at hand.
  for (const char* symbol : {"GE", "IBM", "AAPL"}) EXPECT_TRUE(Impl().IsSymbolKnown(symbol)) << symbol;
  // The desk cannot cancel the server's orders: nothing for "Cancel All".
  EXPECT_FALSE(CancelAllButtonEnabled());
  EXPECT_FALSE(CancelButtonEnabled());
}

TEST_F(PendingOrdersTest, ReloadReplacesTheServerRowsAndAnotherCustomerHasNone) {
  LogInToC1001();
  // A reload that added to the old rows would show six. The count is read right after the call, so
  // the rows must be replaced within it.
  Window().ReloadPendingOrders();
  EXPECT_EQ(Pending().GetItemCount(), 3);
  // C1002 has no pending orders but holds IBM, so GE is the symbol that shows whether the advice
  // for the old rows was given up.
  ChooseCustomer(QStringLiteral("C1002"));
  EXPECT_EQ(Pending().GetItemCount(), 0);
  EXPECT_FALSE(CancelAllButtonEnabled());
  // GE and IBM were advised for C1001's rows only.
  EXPECT_FALSE(Impl().IsSymbolKnown("GE"));
}

TEST_F(PendingOrdersTest, CancelOfAServerRowSendsNothing) {
  LogInToC1001();
  Select(ServerRow(QStringLiteral("9000101")));
  // Selecting a server row enables the button all the same, so it is the handler that must refuse
  // to send.
  EXPECT_TRUE(CancelButtonEnabled());
  Window().OnCancelOrder();
  Window().OnCancelAllOrders();
  // Allows a cancel sent by mistake to reach the executor before its list is checked for being
  // empty.
  QTest::qWait(100);
  EXPECT_TRUE(Servers().Executor().Cancels().empty());
  EXPECT_EQ(Pending().GetItemCount(), 3);
}

TEST_F(PendingOrdersTest, DeskOrderRowFollowsItsEventsAndIsCancelled) {
  LogInToC1001();
  CKXAutoTradingOrder* order = SendDeskOrder({});
  ASSERT_NE(order, nullptr) << Dump();
  // The new desk row goes on top, above the three server rows.
  ASSERT_EQ(PendingRow(order), 0);
  // The executor order id is left out: the acknowledgement may or may not have arrived by now, so
  // that cell has no certain text yet.
  EXPECT_EQ(Row(0).mid(0, 7), (QStringList{"C1001", "Buy", "AAPL", "100", "100", "ARCA", "149.50"}));
  EXPECT_EQ(Pending().Model().Cell(0, 0)->textColor, Pending().Model().DefaultTextColor());
  EXPECT_TRUE(CancelAllButtonEnabled());

  // The executor's acknowledgement gives the row its executor order id.
  const std::string executorId = ExecutorIdOf(order);
  ASSERT_TRUE(WaitFor([&] { return Pending().GetCellText(0, 7) == QString::fromStdString(executorId); })) << Dump();
  EXPECT_TRUE(Impl().IsLive(order));

  Select(PendingRow(order));
  Window().OnCancelOrder();
  // The row leaves when the executor's answer to the cancel is handled, not when the button is
  // pressed.
  ASSERT_TRUE(WaitFor([&] { return PendingRow(order) < 0; })) << Dump();
  ASSERT_EQ(Servers().Executor().Cancels().size(), 1u);
  EXPECT_EQ(Servers().Executor().Cancels()[0].executor_order_id, executorId);
  // Cancelled: off the manager's live orders; asked from this desk, so no
  // cancel notice.
  EXPECT_FALSE(Impl().IsLive(order));
  EXPECT_EQ(Pending().GetItemCount(), 3);
  EXPECT_FALSE(profile_.SessionLogText().contains(QStringLiteral("Order Cancel for")));
}

TEST_F(PendingOrdersTest, CancelAllCancelsEveryDeskOrder) {
  LogInToC1001();
  CKXAutoTradingOrder* first = SendDeskOrder({});
  CKXAutoTradingOrder* second = SendDeskOrder({.symbol = "MSFT", .price = "400.00", .quantity = 10});
  ASSERT_NE(first, nullptr) << Dump();
  ASSERT_NE(second, nullptr) << Dump();
  // Waits for each order's acknowledgement before cancelling, so both have an executor order id by
  // then. The ids themselves are not needed.
  ExecutorIdOf(first);
  ExecutorIdOf(second);
  Window().OnCancelAllOrders();
  ASSERT_TRUE(WaitFor([&] { return PendingRow(first) < 0 && PendingRow(second) < 0; })) << Dump();
  EXPECT_EQ(Servers().Executor().Cancels().size(), 2u);
  // The three server rows are left: "Cancel All" concerns the desk's orders alone.
  EXPECT_EQ(Pending().GetItemCount(), 3);
}

// An executor that reads but never answers: after the set time the order's
// row turns red and says "No Ack", and one red line tells the broker.
class UnacknowledgedOrdersTest : public PendingOrdersTest {
 protected:
  // Static because it is called while the base class is still being constructed, when no member of
  // this object may be used.
  static sim::ExecutorSimOptions NeverAnswering() {
    sim::ExecutorSimOptions options = RestingOrders();
    // The order arrives but gets no acknowledgement, so its executor order id is never filled in.
    options.auto_reply = false;
    return options;
  }
  UnacknowledgedOrdersTest() : PendingOrdersTest(PanelScenario(), NeverAnswering()) {}
};

TEST_F(UnacknowledgedOrdersTest, RowIsMarkedAndLoggedOnce) {
  const auto user = backoffice::SettingsKey::User(u"DEMO");
  ASSERT_TRUE(user.has_value());
  // Written before the login, so that the one-second limit is already in place when the session
  // starts.
  user->Write(backoffice::setting::kAckTimeoutSeconds, 1);
  LogInToC1001();
  CKXAutoTradingOrder* order = SendDeskOrder({});
  ASSERT_NE(order, nullptr) << Dump();
  const QString line = QStringLiteral("No Ack From Executor in 1 s: ID=%1 Sym=AAPL").arg(order->GetClientId());
  ASSERT_TRUE(WaitFor([&] { return LogLines(Window()).contains(line); })) << Dump();
  // The order is marked but not removed: its row has to be there still.
  const int row = PendingRow(order);
  ASSERT_GE(row, 0);
  EXPECT_EQ(Pending().GetCellText(row, 7), QStringLiteral("No Ack"));
  EXPECT_EQ(Pending().Model().Cell(row, 0)->textColor, colour::kRed);
  EXPECT_EQ(LineColour(Window(), line), colour::kRed);
  // A second pass over the same order must not log it again, so the count stays at 1.
  Window().MarkUnacknowledgedOrders();
  EXPECT_EQ(LogLines(Window()).count(line), 1);
}

TEST_F(PendingOrdersTest, OnCloseOrderRowIsDarkBlue) {
  LogInToC1001();
  // The order type alone decides the colour here; the other fields keep the defaults of DeskOrder.
  CKXAutoTradingOrder* order = SendDeskOrder({.orderType = "LOC"});
  ASSERT_NE(order, nullptr) << Dump();
  const int row = PendingRow(order);
  for (int column = 0; column < 8; ++column) EXPECT_EQ(Pending().Model().Cell(row, column)->textColor, kOnCloseRowText);
}

TEST_F(PendingOrdersTest, ExecutionsChangeThePendingRowAndThePositions) {
  LogInToC1001();
  CKXAutoTradingOrder* order = SendDeskOrder({});
  ASSERT_NE(order, nullptr) << Dump();
  const std::string executorId = ExecutorIdOf(order);

  ASSERT_TRUE(Servers().Executor().Execute(executorId, 30, "149.50"));
  // Looks up the row on each try, as rows can move. The first fill takes 30 of 100 and leaves 70.
  ASSERT_TRUE(WaitFor([&] { return Pending().GetCellText(PendingRow(order), 4) == QStringLiteral("70"); })) << Dump();
  CListCtrlEx& positions = *Window().PositionsList();
  // Read without a further wait, so the position must be updated no later than the pending row:
  // 100 held plus 30 bought is 130.
  EXPECT_EQ(positions.GetCellText(PositionRow(QStringLiteral("AAPL")), 1), QStringLiteral("130"));

  // The second fill takes the last 70. The order leaves the list and the live orders, and the
  // position reaches 200, which is the 100 held before plus the whole order.
  ASSERT_TRUE(Servers().Executor().Execute(executorId, 70, "149.40"));
  ASSERT_TRUE(WaitFor([&] { return PendingRow(order) < 0; })) << Dump();
  EXPECT_FALSE(Impl().IsLive(order));
  EXPECT_EQ(positions.GetCellText(PositionRow(QStringLiteral("AAPL")), 1), QStringLiteral("200"));
  EXPECT_TRUE(LogLines(Window()).contains(QStringLiteral("Exec Complete!")));
  EXPECT_EQ(Window().TimerPeriod(desk::timer::kAutoRefresh), 10000);
}

TEST_F(PendingOrdersTest, ExecutionOfAnotherCustomersOrderLeavesThePositions) {
  LogInToC1001();
  CKXAutoTradingOrder* order = SendDeskOrder({});
  ASSERT_NE(order, nullptr) << Dump();
  // Fetched while C1001 is still chosen, so the order is known to be acknowledged before the
  // customer changes.
  const std::string executorId = ExecutorIdOf(order);
  // The broker looks at another customer when the fill comes.
  ChooseCustomer(QStringLiteral("C1002"));
  ASSERT_TRUE(Servers().Executor().Execute(executorId, 100, "149.50"));
  ASSERT_TRUE(WaitFor([&] { return PendingRow(order) < 0; })) << Dump();
  // The fill belongs to C1001, so no AAPL row may appear among C1002's positions and its 300 IBM
  // stay as they were.
  EXPECT_EQ(PositionSymbols(), QStringList{"IBM"});
  EXPECT_EQ(Window().PositionsList()->GetCellText(0, 1), QStringLiteral("300"));
}

TEST_F(PendingOrdersTest, CancelTheDeskDidNotAskForShowsTheNotice) {
  LogInToC1001();
  CKXAutoTradingOrder* order = SendDeskOrder({});
  ASSERT_NE(order, nullptr) << Dump();
  // Copied now, because the order is taken off the live orders by the cancel and the text is
  // needed after that.
  const std::string clientId = order->GetClientId();
  const std::string executorId = ExecutorIdOf(order);
  ASSERT_FALSE(Servers().Executor().Orders().empty());

  QString caption;
  // Set up before the reply is sent, so the answer is ready when the notice opens. The caption is
  // read before the dialog is accepted.
  AnswerNextModal<COrderConfirmDlg>(Owner(), [&](COrderConfirmDlg& notice) {
    caption = notice.windowTitle();
    notice.accept();
  });
  // Builds the reply from the order as the executor received it, so it matches the desk's order.
  // Orders() must not be empty here, which is checked above.
  sim::ReplyFields cancel = sim::ReplyFieldsFor(Servers().Executor().Orders().back(), executorId, "CANCELED");
  cancel.shares = 100;
  ASSERT_TRUE(Servers().Executor().SendReply(cancel));
  // Waits for both signs, the row gone and the notice answered, so that the test does not rest on
  // which comes first.
  ASSERT_TRUE(WaitFor([&] { return PendingRow(order) < 0 && !caption.isEmpty(); })) << Dump();
  EXPECT_EQ(caption, QStringLiteral("Order %1 Canceled").arg(QString::fromStdString(clientId)));
  EXPECT_FALSE(Impl().IsLive(order));
  ASSERT_TRUE(WaitFor([&] {
    return profile_.SessionLogText().contains(
        QStringLiteral("Order Cancel for %1 Confirmed").arg(QString::fromStdString(clientId)));
  }));
}

}  // namespace
}  // namespace desktest
