// Engine events on the UI thread: every callback kind becomes a posted
// message with its own copies, and each handler's texts.
#include <QComboBox>

#include <cstring>
#include <thread>

#include "desk_test_support.h"
#include "dialogs/order_confirm_dlg.h"
#include "controls/list_ctrl_ex.h"
#include "engine/order_manager_impl.h"
#include "sim/exec_wire.h"

namespace desktest {
namespace {

namespace colour = desk::colour;

// Starts from an empty record, so a field a test doesn't set keeps its empty value; remaining and
// price have no parameter and are set afterwards. What the code means depends on the callback kind
// it is raised with: 2 gives "AdminSvr Socket Lost" for a dropped link but "CfgSvr Responded With
// DB Error" for a failed request.
OrderEventInfo Event(char code, const char* text = "", std::uint32_t quantity = 0) {
  OrderEventInfo info = MakeEmptyEvent();
  info.eventCode = code;
  info.quantity = quantity;
  SetEventText(info, text);
  return info;
}

// Drives the window without servers: OnInitDialog is never called, so no login runs and the log
// holds just what the raised callbacks put there. That is why the tests can compare the whole log.
class EngineEventsTest : public ::testing::Test {
 protected:
  // Raises a callback on another thread, as the engine does, and lets the
  // window handle what it posted.
  void Raise(std::uint32_t kind, OrderEventInfo* info, CKXAutoTradingOrder* order = nullptr) {
    // The window's address travels as the callback's context. Joining first means the callback has
    // returned before any handler runs, so the handlers see only what was posted.
    std::thread engine([&] { CQORDDlg::MyOrderCallback(kind, &window_, nullptr, order, info); });
    engine.join();
    QTest::qWait(1);
    QCoreApplication::processEvents();
  }

  // Must stay declared before the window: its constructor sets the environment variables for the
  // settings file and log folder, and members are destroyed in reverse order, so the variables
  // also outlast the window.
  DeskProfile profile_;
  CQORDDlg window_{kClientVersion};
};

TEST_F(EngineEventsTest, CopiesOutliveTheCallsRecords) {
  OrderEventInfo info = Event(0, "Hello from the administrator");
  // Raise isn't used here because it would handle the message at once; the record has to be
  // overwritten between the callback's return and processEvents. A message that still pointed into
  // it would log the x bytes.
  std::thread engine([&] { CQORDDlg::MyOrderCallback(callback_kind::kAdminText, &window_, nullptr, nullptr, &info); });
  engine.join();
  std::memset(&info, 'x', sizeof info);  // the engine's record is gone
  QCoreApplication::processEvents();
  EXPECT_EQ(LogLines(window_), (QStringList{"Admn Msg: Hello from the administrator"}));
}

struct UpdateCase {
  // Passed unchanged as the callback kind, not as the event code, which stays 0 in every case.
  std::uint32_t kind;
  const char* line;  // empty: nothing logged
};

// Each case gets a fresh window and profile, so no line of an earlier kind can be in the log.
class UpdateKindTest : public EngineEventsTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateKindTest, LogsItsText) {
  OrderEventInfo info = Event(0, "any");
  Raise(GetParam().kind, &info);
  const QString line = QString::fromLatin1(GetParam().line);
  // Kind 2 must leave the log empty, which differs from logging one line with no text.
  if (line.isEmpty()) {
    EXPECT_TRUE(LogLines(window_).isEmpty()) << LogLines(window_).join('\n').toStdString();
  } else {
    EXPECT_EQ(LogLines(window_), QStringList{line});
    EXPECT_EQ(LineColour(window_, line), colour::kBlack);
  }
}

// The last argument names each case after its kind, such as Kind99. Test names must be unique
// within the suite, so a second case with the same kind needs a different naming scheme.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, UpdateKindTest,
    ::testing::Values(UpdateCase{2, ""}, UpdateCase{3, "Cancel All Update Received"},
                      UpdateCase{4, "Logoff Update Received: Not processing"},
                      UpdateCase{5, "Enable Trading TRUE Update Received: Not processing"},
                      UpdateCase{6, "Enable Trading FALSE Update Received: Not processing"},
                      UpdateCase{8, "BP Adjustment Update Received: Not processing"},
                      UpdateCase{10, "Bullet Update Received: Not processing"},
                      UpdateCase{99, "Unknown Update 99 Received"}),
    [](const ::testing::TestParamInfo<UpdateCase>& param) { return "Kind" + std::to_string(param.param.kind); });

TEST_F(EngineEventsTest, UpdateWithoutARecordPostsNothing) {
  // With a record, kind 99 logs "Unknown Update 99 Received", so the empty log here comes down to
  // the null record.
  Raise(99, nullptr);
  EXPECT_TRUE(LogLines(window_).isEmpty());
}

TEST_F(EngineEventsTest, StatusNoticesCarryTheirCodeAndReconnectionEnablesTheCustomerBox) {
  window_.CustomerCombo()->addItem(QStringLiteral("C1001"));
  // Starts with a customer selected and the box disabled, so that both effects of the
  // reconnection, enabling and clearing the selection, show as changes.
  window_.CustomerCombo()->setCurrentIndex(0);
  window_.CustomerCombo()->setEnabled(false);
  // Both notices have the same kind and code 100 and differ only in their text, yet only the
  // second enables the box. Rewording the engine's notice can therefore break the handler.
  OrderEventInfo reconnecting = Event(100, "CfgSvr Socket Reconnecting...");
  Raise(callback_kind::kText, &reconnecting);
  EXPECT_FALSE(window_.CustomerCombo()->isEnabled());
  OrderEventInfo reconnected = Event(100, "CfgSvr Reconnected.");
  Raise(callback_kind::kText, &reconnected);
  EXPECT_TRUE(window_.CustomerCombo()->isEnabled());
  EXPECT_EQ(window_.CustomerCombo()->currentIndex(), -1);
  EXPECT_EQ(LogLines(window_),
            (QStringList{"Status Msg: CfgSvr Socket Reconnecting...", "Status Msg: CfgSvr Reconnected."}));
}

TEST_F(EngineEventsTest, SocketLossOfTheConfigurationServerOnlyLogs) {
  // The logged line follows the code, 1 or 2, and not the record's text: "CfgSvr Socket Drop."
  // appears nowhere in the log. The exact list also rules out a "Forced Logoff" line.
  OrderEventInfo lost = Event(1, "CfgSvr Socket Drop.");
  Raise(callback_kind::kLinkDropped, &lost);
  OrderEventInfo admin = Event(2);
  Raise(callback_kind::kLinkDropped, &admin);
  EXPECT_EQ(LogLines(window_), (QStringList{"CfgSvr Socket Lost", "AdminSvr Socket Lost"}));
  EXPECT_EQ(LineColour(window_, QStringLiteral("CfgSvr Socket Lost")), colour::kNavy);
}

TEST_F(EngineEventsTest, RejectLogsOneRedLineAndOtherEventsABlackOne) {
  CKXAutoTradingOrder order;
  order.SetClientId("00000007");
  order.SetSymbol("AAPL");
  order.SetSide('B');
  // The reject sets neither price nor remaining, and its line has no Price or Rem part. The order
  // has no server id yet, which prints as "SID=?".
  OrderEventInfo reject = Event('J', "Exceeds buying power", 100);
  Raise(callback_kind::kOrderEvent, &reject, &order);
  OrderEventInfo open = Event('O', "", 100);
  open.remaining = 100;
  SetEventPrice(open, "150.25");
  Raise(callback_kind::kOrderEvent, &open, &order);
  const QStringList lines = LogLines(window_);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], QStringLiteral("ID=00000007 SID=? Sym=AAPL Side=B Action=J Qty=100 Msg=Exceeds buying power"));
  // The trailing space belongs to the expected text: the comparison is exact, and here no Msg part
  // follows Rem.
  EXPECT_EQ(lines[1], QStringLiteral("ID=00000007 SID=? Sym=AAPL Side=B Price=150.25 Action=O Qty=100 Rem=100 "));
  EXPECT_EQ(LineColour(window_, lines[0]), colour::kRed);
  EXPECT_EQ(LineColour(window_, lines[1]), colour::kBlack);
}

TEST_F(EngineEventsTest, OrderEventWithoutRecordChangesNoView) {
  CKXAutoTradingOrder order;
  order.SetClientId("00000008");
  // First an order without a record, then neither; both must be ignored without touching the null
  // pointer.
  Raise(callback_kind::kOrderEvent, nullptr, &order);
  Raise(callback_kind::kOrderEvent, nullptr, nullptr);
  EXPECT_TRUE(LogLines(window_).isEmpty());
}

TEST_F(EngineEventsTest, DestinationsAndRightsNeedAConnectedManager) {
  // Without a session the end of the download marks the customer list as failed, the opposite of
  // the kClientsLoaded state that LogIn waits for.
  Raise(callback_kind::kInitialDownloadDone, nullptr);
  EXPECT_EQ(window_.ClientsState(), desk::kClientsFailed);
  EXPECT_TRUE(LogLines(window_).isEmpty());
}

TEST_F(EngineEventsTest, UnknownResponseTypeAndClientBlotter) {
  // The code selects the response type: 3 is the client blotter, and 9 stands for any code the
  // handler doesn't know.
  OrderEventInfo blotter = Event(3);
  Raise(callback_kind::kCfgSvrRequestDone, &blotter);
  OrderEventInfo other = Event(9);
  Raise(callback_kind::kCfgSvrRequestDone, &other);
  EXPECT_EQ(LogLines(window_), (QStringList{"Not Handling Client Blotter", "Unknown Response Type"}));
}

TEST_F(EngineEventsTest, DatabaseErrorClearsTheCustomerSelection) {
  window_.CustomerCombo()->addItem(QStringLiteral("C1001"));
  // Selected first, so the -1 below proves that the error cleared it.
  window_.CustomerCombo()->setCurrentIndex(0);
  OrderEventInfo error = Event(2);
  Raise(callback_kind::kCfgSvrRequestFailed, &error);
  EXPECT_EQ(LogLines(window_), QStringList{"CfgSvr Responded With DB Error"});
  EXPECT_TRUE(window_.CustomerCombo()->isEnabled());
  EXPECT_EQ(window_.CustomerCombo()->currentIndex(), -1);
}

// With a session against the stand-in servers.
class EngineEventsSessionTest : public DeskFixture {
 protected:
  // A limit buy far below the quote, sent for C1001 and shown in the
  // pending orders; returns once the executor took it.
  void SendLimitOrder(std::string& clientId) {
    // The ASSERT macros leave only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    // They also need a void return type, hence the id comes back through a parameter.
    ASSERT_TRUE(servers_.Executor().WaitForClient(std::chrono::milliseconds(kWaitMs)));
    ASSERT_TRUE(WaitFor([&] { return Window().Manager()->Impl()->CanSendOrders(); })) << Dump();
    CKXExecutorOrderManagerImpl& impl = *Window().Manager()->Impl();
    impl.SetCurrentCustomer("C1001");
    impl.ManualAdvise("AAPL");
    // The quote arrives asynchronously; the order is created only once the symbol is known and has
    // an ask price.
    ASSERT_TRUE(WaitFor([&] { return impl.IsSymbolKnown("AAPL") && !impl.GetAskText("AAPL").empty(); }));
    CKXAutoTradingOrder* order = impl.CreateOrderObject(nullptr);
    ASSERT_NE(order, nullptr);
    order->SetSymbol("AAPL");
    order->SetSide('B');
    order->SetQuantity(100);
    order->SetOrderType("LO");
    // The scenario's last price for AAPL is 150.25, so a buy at 1.00 stays open for the tests that
    // need a live order.
    order->SetPrice("1.00");
    order->SetNetwork("ARCA");
    order->SetContra("ARCA");
    order->SetOnBehalfOf("C1001");
    order->SetTimeInForce(99999);
    order->SetAccountType(2);
    order->SetSolicited('N');
    // Copied into the caller's string, so it can still be compared after a session reset has freed
    // the order.
    clientId = order->GetClientId();
    impl.ActivateOrder(order);
    // Zero means refused. The wait only gives the refusal's log line time to arrive for the dump;
    // its result doesn't matter, as the test fails either way.
    if (impl.SendOrder(order, 1) == 0) {
      WaitForLinePrefix(QStringLiteral("ID="));
      FAIL() << "refused: " << Dump();
    }
    // The order went straight to the manager, so its row is added by hand; later checks count the
    // rows of this list.
    Window().AddPendingOrderRow(order);
    // Callers dereference this id to build a reply, so it must exist before the helper returns.
    ASSERT_TRUE(WaitFor([&] { return servers_.Executor().ExecutorOrderIdFor(clientId).has_value(); }));
    ASSERT_TRUE(WaitForLinePrefix(QStringLiteral("ID=%1 SID=").arg(QString::fromStdString(clientId)))) << Dump();
  }

  // While the next order notice is up, the session ends (the order manager
  // and its orders are freed); then the notice's texts are read.
  void ResetSessionInsideTheNextNotice(QString& symbolShown, QString& orderIdShown) {
    // Resets before reading, so a notice that held pointers into the order instead of copies would
    // read freed memory. The strings are captured by reference and must still exist when the
    // notice appears.
    AnswerNextModal<COrderConfirmDlg>(Owner(), [&](COrderConfirmDlg& notice) {
      Window().ResetSession();
      symbolShown = notice.Fields().symbol;
      orderIdShown = notice.Fields().orderId;
      notice.accept();
    });
  }
};

TEST_F(EngineEventsSessionTest, ExecutorDropForcesTheLogout) {
  LogIn();
  ASSERT_TRUE(servers_.Executor().WaitForClient(std::chrono::milliseconds(kWaitMs)));
  // Typed, not picked from the list; the logout must store it as DEMO's last customer, which the
  // final check reads back.
  Window().CustomerCombo()->setEditText(QStringLiteral("C1002"));
  servers_.Executor().DropClient();
  ASSERT_TRUE(WaitForLine(QStringLiteral("Disconnected"))) << Dump();
  const QStringList lines = LogLines(Window());
  const qsizetype lost = IndexOf(lines, QStringLiteral("Executor Socket Lost"));
  const qsizetype forced = IndexOf(lines, QStringLiteral("Forced Logoff"));
  // A missing line gives index -1. With the first index known to be at least 0, the greater-than
  // check also proves that the second line exists.
  ASSERT_GE(lost, 0) << Dump();
  EXPECT_GT(forced, lost);
  EXPECT_EQ(LineColour(Window(), QStringLiteral("Executor Socket Lost")), colour::kRed);
  EXPECT_EQ(LineColour(Window(), QStringLiteral("Forced Logoff")), colour::kRed);
  EXPECT_EQ(Window().Manager(), nullptr);
  EXPECT_FALSE(Window().TimerRunning(desk::timer::kQuotePanel));
  EXPECT_FALSE(Window().SymbolEdit()->isEnabled());
  EXPECT_EQ(backoffice::ReadLastCustomer(u"DEMO"), QStringLiteral("C1002"));
}

// The configuration server was lost before the initial download ended: the
// session ends and the broker is told why.
TEST_F(EngineEventsSessionTest, DownloadCutShortForcesTheLogout) {
  LogIn();
  // LogIn has already completed the download, so the loss is simulated by raising code 5 directly.
  OrderEventInfo cutShort = Event(5, "CfgSvr Lost During The Initial Download.");
  std::thread engine(
      [&] { CQORDDlg::MyOrderCallback(callback_kind::kLinkDropped, &Window(), nullptr, nullptr, &cutShort); });
  // No explicit event processing is needed: WaitForLine runs the event loop, which delivers the
  // posted message.
  engine.join();
  const QString why = QStringLiteral("CfgSvr Lost During The Initial Download: Please Log In Again");
  ASSERT_TRUE(WaitForLine(QStringLiteral("Disconnected"))) << Dump();
  const QStringList lines = LogLines(Window());
  ASSERT_GE(IndexOf(lines, why), 0) << Dump();
  EXPECT_GT(IndexOf(lines, QStringLiteral("Forced Logoff")), IndexOf(lines, why));
  EXPECT_EQ(LineColour(Window(), why), colour::kRed);
  EXPECT_EQ(Window().Manager(), nullptr);
}

TEST_F(EngineEventsSessionTest, AdministratorMessagesAreShown) {
  LogIn();
  ASSERT_GT(servers_.Config().SendAdmin("SM", "Markets close early today"), 0);
  ASSERT_TRUE(WaitForLine(QStringLiteral("Admn Msg: Markets close early today"))) << Dump();

  ASSERT_GT(servers_.Config().SendAdmin("BP", "25000"), 0);
  ASSERT_TRUE(WaitForLine(QStringLiteral("BP Adjustment Update Received: Not processing"))) << Dump();

  ASSERT_GT(servers_.Config().SendAdmin("EX", "OFF"), 0);
  ASSERT_TRUE(WaitForLine(QStringLiteral("Enable Trading FALSE Update Received: Not processing"))) << Dump();
  // Despite the "Not processing" text, the switch takes effect in the manager: orders are blocked
  // while the session stays up.
  EXPECT_FALSE(Window().Manager()->Impl()->CanSendOrders());
  EXPECT_NE(Window().Manager(), nullptr);
}

TEST_F(EngineEventsSessionTest, AdministratorLogoffLogsTheDeskOffAndSaysWhoDid) {
  LogIn();
  std::vector<platform::ui::MessageBoxRequest> boxes;
  // Installed before the logoff is sent, because the box can come up while the test is still
  // waiting for the log line.
  platform::ui::ScopedMessageBoxResponder responder([&](const platform::ui::MessageBoxRequest& request) {
    boxes.push_back(request);
    return platform::ui::kIdOk;
  });
  ASSERT_GT(servers_.Config().SendAdmin("LO"), 0);
  ASSERT_TRUE(WaitForLine(QStringLiteral("Logoff Update Received: Not processing"))) << Dump();
  // Waited for separately, since the log line alone doesn't prove that the box has been shown.
  ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); })) << Dump();
  EXPECT_EQ(boxes[0].text, QStringLiteral("The administrator logged this desk off."));
  // Logged off as on a forced logout: nothing is left half logged in.
  EXPECT_EQ(Window().Manager(), nullptr);
  EXPECT_TRUE(LogLines(Window()).contains(QStringLiteral("Forced Logoff")));
  EXPECT_TRUE(LogLines(Window()).contains(QStringLiteral("Disconnected")));
  EXPECT_EQ(Window().windowTitle(), QStringLiteral("2.1.29.0 [Not Logged In]"));
  EXPECT_FALSE(Window().TimerRunning(desk::timer::kQuotePanel));
  EXPECT_FALSE(Window().CustomerCombo()->isEnabled());
}

TEST_F(EngineEventsSessionTest, CancelNoticeShowsCopiesEvenWhenTheSessionEndsUnderIt) {
  LogIn();
  CKXAutoTradingOrder order;
  order.SetClientId("00000042");
  order.SetSymbol("AAPL");
  order.SetQuantity(300);
  order.SetSide('S');
  order.SetNetwork("ARCA");
  QString symbolShown;
  QString orderIdShown;
  // Armed before the call below, which returns only once the notice is closed; both strings are
  // filled by then.
  ResetSessionInsideTheNextNotice(symbolShown, orderIdShown);
  Window().ShowCancelNotice(order);
  EXPECT_EQ(symbolShown, QStringLiteral("AAPL"));
  EXPECT_EQ(orderIdShown, QStringLiteral("00000042"));
  EXPECT_EQ(Window().Manager(), nullptr);
}

// An order of the desk that the executor cancels on its own: the notice
// shows copies, and a session reset while it is up frees nothing the event
// handler still uses (the order copy no longer logs into the freed manager).
TEST_F(EngineEventsSessionTest, UnsolicitedCancelNoticeSurvivesASessionResetInsideIt) {
  LogIn();
  std::string clientId;
  ASSERT_NO_FATAL_FAILURE(SendLimitOrder(clientId));

  QString symbolShown;
  QString orderIdShown;
  // Armed before the reply goes out, because the notice opens while WaitForLine runs the event
  // loop.
  ResetSessionInsideTheNextNotice(symbolShown, orderIdShown);
  const sim::OrderPacket sent = servers_.Executor().Orders().back();
  ASSERT_TRUE(servers_.Executor().SendReply(
      sim::ReplyFieldsFor(sent, *servers_.Executor().ExecutorOrderIdFor(clientId), "CANCELED")));
  ASSERT_TRUE(WaitForLine(QStringLiteral("Disconnected"))) << Dump();
  EXPECT_EQ(symbolShown, QStringLiteral("AAPL"));
  EXPECT_EQ(orderIdShown, QString::fromStdString(clientId));
  EXPECT_EQ(Window().Manager(), nullptr);
  // The row added by SendLimitOrder must be gone after the reset.
  EXPECT_EQ(Window().PendingOrdersList()->GetItemCount(), 0);
}

TEST_F(EngineEventsSessionTest, ClosingWithOpenOrdersAsksAndNoKeepsTheSession) {
  LogIn();
  std::string clientId;
  ASSERT_NO_FATAL_FAILURE(SendLimitOrder(clientId));
  // Kept to compare identity: answering No must leave the same manager in place, not a new
  // session.
  const CKXExecutorOrderManager* manager = Window().Manager();
  std::vector<platform::ui::MessageBoxRequest> asked;
  // The responder reads this by reference, so changing it below changes the reply to the second
  // close.
  int answer = platform::ui::kIdNo;
  platform::ui::ScopedMessageBoxResponder responder([&](const platform::ui::MessageBoxRequest& request) {
    asked.push_back(request);
    return answer;
  });
  EXPECT_FALSE(Window().OnClose());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, QStringLiteral("Confirm Exit"));
  EXPECT_EQ(asked[0].text, QStringLiteral("You are about to exit with open orders.\r\nGTC Orders will remain live, all "
                                          "other orders will be canceled.\r\nDo you still want to exit QORD?"));
  EXPECT_EQ(Window().Manager(), manager);
  EXPECT_TRUE(Window().Manager()->Impl()->IsExecutorConnected());
  EXPECT_EQ(Window().PendingOrdersList()->GetItemCount(), 1);

  answer = platform::ui::kIdYes;
  EXPECT_TRUE(Window().OnClose());
  // Closing disconnects the executor but keeps the manager, unlike ResetSession, after which
  // Manager() is null.
  EXPECT_FALSE(Window().Manager()->Impl()->IsExecutorConnected());
}

}  // namespace
}  // namespace desktest
