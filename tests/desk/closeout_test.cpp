// "Closeout Positions" through the window against the stand-in servers: the
// confirmation dialog's rows, one closing order per position for its whole
// size, "No", a refresh while the dialog is up, and the pending closeout
// dropped when the customer changes before the positions arrive.
#include "dialogs/closeout_confirm_dlg.h"
#include "order_entry_support.h"

namespace desktest {
namespace {

namespace idc = desk::idc;

class CloseoutTest : public OrderEntryFixture {
 protected:
  // C3001: long 300 IBM, short 200 MSFT, short 5 option contracts (SO); the
  // broker's default quantity is 100, not the position's.
  void LogInToC3001() {
    ASSERT_NO_FATAL_FAILURE(SetDefaultQuantityRule(QStringLiteral("100")));
    LogIn();
    ChooseCustomer(QStringLiteral("C3001"));
    ASSERT_EQ(Window().PositionsList()->GetItemCount(), 3) << Dump();
    for (const char* symbol : {"IBM", "MSFT", "!AAPL270115C150"}) ASSERT_TRUE(WaitForQuote(symbol)) << symbol;
    ASSERT_TRUE(WaitFor([&] { return Impl().CanSendOrders(); })) << Dump();
  }

  // Presses "Closeout Positions"; the dialog's rows are kept and `during`
  // runs while it is up before it is answered.
  void Closeout(bool yes, std::function<void()> during = {}) {
    AnswerNextModal<CloseoutConfirmDlg>(Owner(), [this, yes, during](CloseoutConfirmDlg& dialog) {
      rows_ = dialog.Rows();
      listRows_ = dialog.List().GetItemCount();
      if (during) during();
      if (yes) dialog.accept();
      else dialog.reject();
    });
    QTest::mouseClick(Control<QPushButton>(idc::kCloseoutPositions), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return listRows_ >= 0 && !Window().CloseoutRunning(); })) << Dump();
  }

  sim::OrderPacket OrderFor(const std::string& symbol) {
    for (const sim::OrderPacket& packet : Servers().Executor().Orders()) {
      if (packet.symbol == symbol) return packet;
    }
    ADD_FAILURE() << "no order for " << symbol;
    return {};
  }

  std::vector<CloseoutRow> rows_;
  int listRows_ = -1;
};

TEST_F(CloseoutTest, YesSendsOneClosingOrderPerPositionForItsWholeSize) {
  ASSERT_NO_FATAL_FAILURE(LogInToC3001());
  Closeout(true);
  ASSERT_EQ(rows_.size(), 3u);
  EXPECT_EQ(listRows_, 3);
  // In the positions list's order: longs first.
  EXPECT_EQ(rows_[0].texts[0], QStringLiteral("C3001"));
  EXPECT_EQ(rows_[0].Symbol(), QStringLiteral("IBM"));
  EXPECT_EQ(rows_[0].texts[2], QStringLiteral("Sell"));
  EXPECT_EQ(rows_[0].Quantity(), QStringLiteral("300"));
  QStringList shorts{rows_[1].Symbol(), rows_[2].Symbol()};
  shorts.sort();
  EXPECT_EQ(shorts, (QStringList{"!AAPL270115C150", "MSFT"}));
  for (const CloseoutRow& row : rows_) {
    EXPECT_EQ(row.texts[9], QStringLiteral("MARGIN")) << row.Symbol();
    EXPECT_FALSE(row.texts[10].isEmpty()) << row.Symbol();
  }

  ASSERT_TRUE(WaitFor([&] { return OrdersSent() >= 3; })) << Dump();
  QTest::qWait(50);
  EXPECT_EQ(OrdersSent(), 3u);
  const sim::OrderPacket ibm = OrderFor("IBM");
  EXPECT_EQ(ibm.side, 'S');
  EXPECT_EQ(ibm.quantity, 300);
  const sim::OrderPacket msft = OrderFor("MSFT");
  EXPECT_EQ(msft.side, 'B');
  EXPECT_EQ(msft.quantity, 200);
  const sim::OrderPacket option = OrderFor("!AAPL270115C150");
  EXPECT_EQ(option.side, 'B');
  EXPECT_EQ(option.quantity, 5);
  for (const sim::OrderPacket& packet : Servers().Executor().Orders()) EXPECT_EQ(packet.on_behalf_of, "C3001");
  // No card during a closeout.
  EXPECT_TRUE(cardsShown_.empty());
  EXPECT_FALSE(Window().CloseoutPending());
}

TEST_F(CloseoutTest, NoSendsNothing) {
  ASSERT_NO_FATAL_FAILURE(LogInToC3001());
  Closeout(false);
  EXPECT_EQ(rows_.size(), 3u);
  QTest::qWait(100);
  EXPECT_EQ(OrdersSent(), 0u);
  EXPECT_EQ(Window().PositionsList()->GetItemCount(), 3);
  EXPECT_EQ(OrdersInManager(), 0u);
}

TEST_F(CloseoutTest, ARefreshWhileTheDialogIsUpSendsTheConfirmedRows) {
  ASSERT_NO_FATAL_FAILURE(LogInToC3001());
  Closeout(true, [this] {
    // The positions list is rebuilt under the dialog: its records are new.
    const qsizetype before = LogLines(Window()).size();
    Window().OnRefreshPositionsNow();
    EXPECT_TRUE(WaitForPositionsResponse(before)) << Dump();
  });
  ASSERT_TRUE(WaitFor([&] { return OrdersSent() >= 3; })) << Dump();
  QTest::qWait(50);
  EXPECT_EQ(OrdersSent(), 3u);
  EXPECT_EQ(OrderFor("IBM").quantity, 300);
}

TEST_F(CloseoutTest, ACustomerChangeDropsThePendingCloseout) {
  ASSERT_NO_FATAL_FAILURE(LogInToC3001());
  bool dialogShown = false;
  AnswerNextModal<CloseoutConfirmDlg>(Owner(), [&](CloseoutConfirmDlg& dialog) {
    dialogShown = true;
    dialog.reject();
  });
  Window().OnCloseoutPositions();
  EXPECT_TRUE(Window().CloseoutPending());
  // Before the positions arrive, the broker picks another customer.
  ChooseCustomer(QStringLiteral("C1001"));
  EXPECT_FALSE(Window().CloseoutPending());
  EXPECT_TRUE(LogLines(Window()).contains(QStringLiteral("Closeout cancelled: the customer changed")));
  QTest::qWait(200);
  EXPECT_FALSE(dialogShown);
  EXPECT_EQ(OrdersSent(), 0u);
}

}  // namespace
}  // namespace desktest
