// "Send Order" through the window's controls against the stand-in servers:
// the form checks with their texts, orders of every type and side on the
// executor's book, the events of a sent order in the window, the buying
// power question, the confirmation card, a forced logout while the card
// is up, the closable option position and the short sale approval.
#include <QCheckBox>

#include <cmath>

#include "platform/local_time.h"

#include "order_entry_support.h"

namespace desktest {
namespace {

namespace colour = desk::colour;
namespace idc = desk::idc;
namespace ui = platform::ui;

// Choose runs the window's handler only for the order type, side and market boxes, and Type runs
// none, so a helper that changes another control with a handler has to call that handler itself,
// as the two desk report lines do.
class OrderEntryTest : public OrderEntryFixture {
 protected:
  // A limit buy of 10 AAPL at 149.50 on ARCA, every field chosen as the
  // broker would.
  void FillGoodForm() {
    // The type comes before the price because choosing it runs OnOrderTypeChanged; whatever that
    // does to the price boxes is over before the price is typed.
    Choose(idc::kOrderType, QStringLiteral("Limit"));
    Type(idc::kPrice, QStringLiteral("149.50"));
    Choose(idc::kSide, QStringLiteral("Buy"));
    Type(idc::kQuantity, QStringLiteral("10"));
    Choose(idc::kTimeInForce, QStringLiteral("Day"));
    Choose(idc::kMarket, QStringLiteral("ARCA"));
    Choose(idc::kAccount, QStringLiteral("MARGIN"));
    Choose(idc::kSolicited, QStringLiteral("Yes"));
    // Undoes what CheckDeskReport may have left from an earlier row. Without it the received date
    // and time would go on being checked in rows that test something else.
    Control<QCheckBox>(idc::kDeskReportNeeded)->setChecked(false);
    Window().OnDeskReportNeeded();
  }
  void CheckDeskReport(const QString& date, const QString& time) {
    // Ticked before the texts are typed, so that anything the handler puts into the date and time
    // boxes is replaced by the test's own values.
    Control<QCheckBox>(idc::kDeskReportNeeded)->setChecked(true);
    Window().OnDeskReportNeeded();
    Type(idc::kReceivedDate, date);
    Type(idc::kReceivedTime, time);
  }
  QString Today() {
    const platform::LocalTime now = platform::Now();
    // Zero padded, since the form wants two digits for month and day: the fifth of March 2026 must
    // read 03/05/2026, while 3/5/2026 would be refused as malformed.
    return QString::asprintf("%02d/%02d/%04d", now.month, now.day, now.year);
  }
};

// One refusal of the form: what the broker changed and the line he reads.
struct FormCase {
  const char* name;
  // Runs after FillGoodForm, so it has to break just the one field the row is about.
  std::function<void()> change;
  // Compared with the last log line in full, so for a refusal of several lines this is the final
  // one.
  QString line;
};

// Each row starts from the good form, spoils one thing and presses "Send Order". The refusal must
// come before the card and before the manager makes an order. The counts are not reset between
// rows, so a card or order from any row fails that row and those after it.
TEST_F(OrderEntryTest, EveryFormCheckRefusesWithItsTextAndLeavesTheForm) {
  // An ASSERT inside a helper leaves only the helper. The wrapper ends the test as well, so the
  // rows do not run on a window that never got its customer or quote.
  ASSERT_NO_FATAL_FAILURE(Prepare(QStringLiteral("C1001"), QStringLiteral("AAPL")));
  const platform::LocalTime now = platform::Now();
  // The first of January of next year lies in the future on whatever day the test runs. Such a
  // date gives a general line and then one naming the year, and the row expects the latter.
  const QString nextYear = QString::asprintf("01/01/%04d", now.year + 1);
  const std::vector<FormCase> cases = {
      {"no order type", [this] { Combo(idc::kOrderType)->setCurrentIndex(-1); },
       QStringLiteral("Error:Unknown Order Type")},
      {"limit without price", [this] { Type(idc::kPrice, QString()); },
       QStringLiteral("Error:Blank Price")},
      {"stop limit without stop",
       [this] {
         Choose(idc::kOrderType, QStringLiteral("Stop Limit"));
         Type(idc::kPrice, QStringLiteral("149.50"));
       },
       QStringLiteral("Error:Enter Stop Price")},
      {"no time in force", [this] { Combo(idc::kTimeInForce)->setCurrentIndex(-1); },
       QStringLiteral("Error:Time In Force Blank")},
      {"no market", [this] { Combo(idc::kMarket)->setCurrentIndex(-1); },
       QStringLiteral("Error:Network Blank")},
      {"customer typed, not chosen", [this] { Window().CustomerCombo()->setEditText("C1002"); },
       QStringLiteral("Error:On Behalf Of - C1002 is not the selected customer (C1001)")},
      {"no quantity", [this] { Type(idc::kQuantity, QString()); },
       QStringLiteral("Error:Quantity Blank")},
      {"quantity with a separator", [this] { Type(idc::kQuantity, QStringLiteral("1,000")); },
       QStringLiteral("Error:Quantity 1,000 is not a whole number of shares")},
      {"quantity with an exponent", [this] { Type(idc::kQuantity, QStringLiteral("1e3")); },
       QStringLiteral("Error:Quantity 1e3 is not a whole number of shares")},
      {"negative quantity", [this] { Type(idc::kQuantity, QStringLiteral("-5")); },
       QStringLiteral("Error:Quantity -5 is not a whole number of shares")},
      {"no side", [this] { Combo(idc::kSide)->setCurrentIndex(-1); },
       QStringLiteral("Error:Side Blank")},
      {"no account", [this] { Combo(idc::kAccount)->setCurrentIndex(-1); },
       QStringLiteral("Error:Account Type Blank")},
      {"no solicited", [this] { Combo(idc::kSolicited)->setCurrentIndex(-1); },
       QStringLiteral("Error:Solicited Blank")},
      {"over the maximum", [this] { Type(idc::kQuantity, QStringLiteral("6000")); },
       QStringLiteral("Error:6000 is over quantity max of 5000.")},
      {"received date malformed",
       [this] { CheckDeskReport(QStringLiteral("1/2/2026"), QStringLiteral("09:30:00")); },
       QStringLiteral("Error:Order Receive Date is missing or invalid")},
      {"received time left at zero",
       [this] { CheckDeskReport(Today(), QStringLiteral("00:00:00")); },
       QStringLiteral("Error:Order Receive Time is missing or invalid")},
      {"received next year",
       [this, nextYear] { CheckDeskReport(nextYear, QStringLiteral("09:30:00")); },
       QStringLiteral("Error: Inputted Order Receive Year (%1) > Current Year (%2)").arg(now.year + 1).arg(now.year)},
  };
  for (const FormCase& row : cases) {
    SCOPED_TRACE(row.name);
    FillGoodForm();
    row.change();
    // Read after the change, not before it: a refused "1,000" must still stand in the box for the
    // broker to correct, and must not be cleared or put back to 10.
    const QString quantityBefore = Text(idc::kQuantity);
    const QString priceBefore = Text(idc::kPrice);
    // The answer to the card is armed although no card is expected. If one does come it is
    // recorded and closed, and the test fails on cardsShown_ instead of hanging in the modal loop.
    ClickSend();
    EXPECT_EQ(LastLine(), row.line) << Dump().right(600).toStdString();
    EXPECT_EQ(LineColour(Window(), row.line), colour::kDarkRed);
    EXPECT_EQ(Text(idc::kQuantity), quantityBefore);
    EXPECT_EQ(Text(idc::kPrice), priceBefore);
    EXPECT_TRUE(cardsShown_.empty());
    EXPECT_EQ(OrdersInManager(), 0u);
    // FillGoodForm does not touch the customer box, so the typed "C1002" would stay for the rows
    // that follow. Setting the index writes the item's text back into the edit field even when the
    // index itself has not changed.
    Window().CustomerCombo()->setCurrentIndex(Window().CustomerCombo()->findText(QStringLiteral("C1001")));
  }
  // An order sent by mistake needs a moment to reach the executor. Without the wait the count
  // could be zero merely because the packet was still on its way.
  QTest::qWait(50);
  EXPECT_EQ(OrdersSent(), 0u);
}

// An order of one type and side, and the fields the executor must see.
struct SendCase {
  const char* name;
  const char* symbol;
  const char* type;
  const char* side;
  // An empty price or stop is not typed at all, which leaves the box as the form has it.
  const char* price;
  const char* stop;
  const char* market;
  // The one letter the executor gets for the side: B for a buy, S for a sell, T for a short sale
  // and E for an exempt one.
  char wireSide;
  // Empty means that the row does not check the field, not that the field must be empty on the
  // wire.
  const char* wirePrice;
  // A plain stop order leaves this empty because its trigger travels as the price: 125.00 typed
  // into the stop box arrives in packet->price. Only the stop limit row has both, 126.00 as price
  // and 125.50 as stop.
  const char* wireStop;
};

// C3001 is long 300 IBM, so the two IBM sells of 100 each stay within the holding, and the rows
// with a short side use other symbols.
TEST_F(OrderEntryTest, OrdersOfEveryTypeAndSideReachTheExecutorWithTheirFields) {
  ASSERT_NO_FATAL_FAILURE(Prepare(QStringLiteral("C3001"), QStringLiteral("IBM")));
  const std::vector<SendCase> cases = {
      {"market buy", "IBM", "Market", "Buy", "", "", "NYSE", 'B', "", ""},
      {"limit sell", "IBM", "Limit", "Sell", "121.00", "", "ARCA", 'S', "121.00", ""},
      {"stop buy", "IBM", "Stop", "Buy", "", "125.00", "NYSE", 'B', "125.00", ""},
      {"stop limit buy", "IBM", "Stop Limit", "Buy", "126.00", "125.50", "SIZE", 'B', "126.00", "125.50"},
      {"market on close sell", "IBM", "MKT On Close", "Sell", "", "", "NYSE", 'S', "", ""},
      {"limit on open buy", "IBM", "LMT On Open", "Buy", "119.00", "", "ARCA", 'B', "119.00", ""},
      {"short sale", "MSFT", "Limit", "Short Sell", "420.00", "", "ISLD", 'T', "420.00", ""},
      {"exempt short sale", "GE", "Limit", "SS Exempt", "180.00", "", "ARCA", 'E', "180.00", ""},
      {"gtc limit buy", "GE", "GTC Limit", "Buy", "160.00", "", "NITX", 'B', "160.00", ""},
  };
  MessageBoxes boxes(ui::kIdYes);
  std::size_t sent = 0;
  for (const SendCase& row : cases) {
    SCOPED_TRACE(row.name);
    // Prepare has already entered IBM and the rows are grouped by symbol, so a new symbol is
    // entered, and its quote awaited, only when the group changes.
    if (Window().CurrentSymbol() != QLatin1String(row.symbol)) {
      EnterSymbol(QString::fromLatin1(row.symbol));
      ASSERT_TRUE(WaitForQuote(row.symbol));
    }
    Choose(idc::kOrderType, QString::fromLatin1(row.type));
    if (*row.price != '\0') Type(idc::kPrice, QString::fromLatin1(row.price));
    if (*row.stop != '\0') Type(idc::kStopPrice, QString::fromLatin1(row.stop));
    Choose(idc::kSide, QString::fromLatin1(row.side));
    Type(idc::kQuantity, QStringLiteral("100"));
    // Setting an index by code works on a disabled box too. The test skips such a box, because a
    // broker could not choose anything there and the form's own choice must stand.
    if (Combo(idc::kTimeInForce)->isEnabled()) Choose(idc::kTimeInForce, QStringLiteral("Day"));
    if (Combo(idc::kMarket)->isEnabled()) Choose(idc::kMarket, QString::fromLatin1(row.market));
    ClickSend();
    // The count starts at one and grows with every row, so the third row reads the third packet.
    // An order sent twice would shift all later rows onto the wrong packet.
    const std::optional<sim::OrderPacket> packet = WaitForOrder(++sent);
    // Has to stop the test: the lines below dereference the packet, and a missing order would put
    // the count out of step for the remaining rows.
    ASSERT_TRUE(packet.has_value()) << Dump().right(800).toStdString();
    EXPECT_EQ(packet->symbol, row.symbol);
    EXPECT_EQ(packet->side, row.wireSide);
    EXPECT_EQ(packet->quantity, 100);
    // The network is the text of the market box as chosen, so SIZE arrives as SIZE, even though
    // the form check may derive a different preference from it.
    EXPECT_EQ(packet->network, row.market);
    EXPECT_EQ(packet->on_behalf_of, "C3001");
    if (*row.wirePrice != '\0') {
      EXPECT_EQ(packet->price, row.wirePrice);
    }
    if (*row.wireStop != '\0') {
      // Compared as numbers, so 125.5 and 125.50 are the same stop; the price above must match
      // character by character.
      EXPECT_DOUBLE_EQ(std::stod(packet->stop_price), std::stod(row.wireStop));
    }
    EXPECT_TRUE(profile_.SessionLogText().contains(QStringLiteral("Calling 'SendOrder' OK")));
  }
  // The list is never cleared, so equality means one card for each order sent.
  EXPECT_EQ(cardsShown_.size(), cases.size());
}

TEST_F(OrderEntryTest, TheCardShowsTheOrderAndNoDropsIt) {
  ASSERT_NO_FATAL_FAILURE(Prepare(QStringLiteral("C1001"), QStringLiteral("AAPL")));
  FillGoodForm();
  // Rejecting the card must end the order before the manager knows of it; the fields are recorded
  // before the answer is given, so they can be checked either way.
  ClickSend(false);
  ASSERT_EQ(cardsShown_.size(), 1u);
  const OrderConfirmFields& card = cardsShown_[0];
  EXPECT_EQ(card.symbol, QStringLiteral("AAPL"));
  EXPECT_EQ(card.quantity, QStringLiteral("10"));
  EXPECT_EQ(card.price, QStringLiteral("149.50"));
  EXPECT_EQ(card.orderType, QStringLiteral("Limit"));
  EXPECT_EQ(card.network, QStringLiteral("ARCA"));
  EXPECT_EQ(card.timeInForce, QStringLiteral("Day"));
  EXPECT_EQ(card.side, QStringLiteral("Buy"));
  EXPECT_EQ(card.customer, QStringLiteral("C1001"));
  EXPECT_EQ(card.accountType, QStringLiteral("MARGIN"));
  EXPECT_EQ(card.solicited, QStringLiteral("Yes"));
  EXPECT_EQ(LastLine(), QStringLiteral("Error: User Rejected Order"));
  EXPECT_EQ(OrdersInManager(), 0u);

  // The form is not filled again: the rejected order must have left it ready to send. One packet
  // in total then shows that the first click sent nothing.
  ClickSend(true);
  ASSERT_TRUE(WaitForOrder(1).has_value()) << Dump();
  EXPECT_EQ(OrdersSent(), 1u);
  EXPECT_EQ(OrdersInManager(), 1u);
}

TEST_F(OrderEntryTest, BuyingPowerQuestionAnsweredNoAndYes) {
  // C1002 has $1,000 of buying power: 100 AAPL exceed it.
  ASSERT_NO_FATAL_FAILURE(Prepare(QStringLiteral("C1002"), QStringLiteral("AAPL")));
  FillGoodForm();
  // Comes after FillGoodForm, which chooses MARGIN and a quantity of 10. At 149.50 the 100 shares
  // cost 14,950 against the 1,000 available.
  Choose(idc::kAccount, QStringLiteral("CASH"));
  Type(idc::kQuantity, QStringLiteral("100"));
  // Takes over from the fixture's own responder, which would answer Yes, and starts with an empty
  // list, so that the boxes counted are those of this test.
  MessageBoxes boxes(ui::kIdNo);
  ClickSend();
  ASSERT_EQ(boxes.Seen().size(), 1u);
  EXPECT_EQ(boxes.Seen()[0].text, QStringLiteral("Order Will Exceed Customer BuyingPower.\n\nSend order?"));
  EXPECT_EQ(boxes.Seen()[0].caption, QStringLiteral("QORD:Confirm Order"));
  EXPECT_EQ(LastLine(), QStringLiteral("Error: User Aborted Order"));
  // The buying power question is put before the card, so answering No means that the card never
  // appears.
  EXPECT_TRUE(cardsShown_.empty());
  EXPECT_EQ(OrdersInManager(), 0u);

  boxes.SetAnswer(ui::kIdYes);
  ClickSend();
  // Confirmed: the manager's own buying power test is skipped.
  ASSERT_TRUE(WaitForOrder(1).has_value()) << Dump();
  // One card for two clicks: the first click ended at the question, the second went through it.
  EXPECT_EQ(cardsShown_.size(), 1u);
}

TEST_F(OrderEntryTest, ForcedLogoutWhileTheCardIsUpSendsNothing) {
  ASSERT_NO_FATAL_FAILURE(Prepare(QStringLiteral("C1001"), QStringLiteral("AAPL")));
  FillGoodForm();
  // ClickSend would accept the card at once. Here the session has to end while the card is still
  // up, so the test supplies its own answer.
  AnswerNextModal<COrderConfirmDlg>(Owner(), [this](COrderConfirmDlg& card) {
    // The executor drops while the broker reads the card: the desk logs
    // off and deletes the manager with the order.
    Servers().Executor().DropClient();
    // EXPECT and not ASSERT: an early return would leave the card open, and the click that opened
    // it would never come back. The wait lets the logoff run inside the card's event loop.
    EXPECT_TRUE(WaitFor([&] { return Window().Manager() == nullptr; })) << Dump();
    // The broker says Yes to an order whose manager is already gone. The send must notice this
    // after the card closes and not go on with what it held before.
    card.accept();
  });
  QTest::mouseClick(Control<QPushButton>(idc::kSendOrder), Qt::LeftButton);
  // Searched in the whole log because the forced logoff is reported while the card is up, and the
  // refusal of the order comes after it as the last line.
  EXPECT_TRUE(LogLines(Window()).contains(QStringLiteral("Forced Logoff")));
  EXPECT_EQ(LastLine(),
            QStringLiteral("Order not sent: the session or the customer changed while it was being confirmed"));
  QTest::qWait(50);
  EXPECT_EQ(OrdersSent(), 0u);
}

TEST_F(OrderEntryTest, EventsOfASentOrderChangeThePendingRowPositionsAndLabels) {
  ASSERT_NO_FATAL_FAILURE(Prepare(QStringLiteral("C1001"), QStringLiteral("AAPL")));
  // Taken before the order exists, to show further down that a live order alone, without any fill,
  // changes the figure.
  const QString exposureBefore = LabelText(idc::kExposure);
  FillGoodForm();
  Type(idc::kQuantity, QStringLiteral("200"));
  ClickSend();
  ASSERT_TRUE(WaitForOrder(1).has_value()) << Dump();
  CListCtrlEx& pending = *Window().PendingOrdersList();
  ASSERT_GE(pending.GetItemCount(), 1);
  // The row's data is the order itself, not a copy. The test takes the new order to be in the
  // first row and keeps the pointer to find the row again later.
  auto* order = reinterpret_cast<CKXAutoTradingOrder*>(pending.GetRowData(0));
  ASSERT_NE(order, nullptr);
  const std::string executorId = ExecutorIdOf(order);
  ASSERT_TRUE(WaitFor([&] { return pending.GetCellText(0, 7) == QString::fromStdString(executorId); })) << Dump();
  // The live order counts in the exposure.
  EXPECT_NE(LabelText(idc::kExposure), exposureBefore);

  // Buys 50 of the 200: the pending row goes down to 150 left, and the position goes up to 150
  // because C1001 already held 100. The two equal figures are different counts.
  ASSERT_TRUE(Servers().Executor().Execute(executorId, 50, "149.50"));
  ASSERT_TRUE(WaitFor([&] { return pending.GetCellText(0, 4) == QStringLiteral("150"); })) << Dump();
  CListCtrlEx& positions = *Window().PositionsList();
  EXPECT_EQ(positions.GetCellText(PositionRow(QStringLiteral("AAPL")), 1), QStringLiteral("150"));
  // Calls the timer's handler directly instead of waiting for the timer, after which the
  // position's column 3 must have a text.
  Window().OnTimer(desk::timer::kQuotePanel);
  EXPECT_FALSE(positions.GetCellText(PositionRow(QStringLiteral("AAPL")), 3).isEmpty());

  // A second fill at another price brings the row to 100 left and the position to 200.
  ASSERT_TRUE(Servers().Executor().Execute(executorId, 50, "149.40"));
  ASSERT_TRUE(WaitFor([&] { return pending.GetCellText(0, 4) == QStringLiteral("100"); })) << Dump();
  // Selecting by code stands in for the mouse, so the click handler is called by hand before
  // Cancel, which needs to know the chosen row.
  pending.clearSelection();
  pending.SetRowSelected(0, true);
  Window().OnPendingOrdersClicked();
  QTest::mouseClick(Control<QPushButton>(idc::kCancel), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return PendingRow(order) < 0; })) << Dump();
  EXPECT_EQ(Servers().Executor().Cancels().size(), 1u);
  // The cancel takes back only the 100 shares still open; the 100 bought stay in the position. The
  // order leaves the list but remains in the manager's map, hence the count of one below.
  EXPECT_EQ(positions.GetCellText(PositionRow(QStringLiteral("AAPL")), 1), QStringLiteral("200"));
  EXPECT_EQ(OrdersInManager(), 1u);
}

TEST_F(OrderEntryTest, TheQuantityStaysWhenTheFocusLeavesTheSymbol) {
  ASSERT_NO_FATAL_FAILURE(Prepare(QStringLiteral("C1001"), QStringLiteral("AAPL")));
  FillGoodForm();
  // Differs from the 10 of FillGoodForm, so a quantity put back while the focus moves would show
  // in the packet.
  Type(idc::kQuantity, QStringLiteral("300"));
  // Typing by code does not move the focus, so it is set here; otherwise the click might not take
  // it away from the symbol box, which is the step under test.
  Window().SymbolEdit()->setFocus(Qt::OtherFocusReason);
  // The click moves the focus from the symbol to the button.
  ClickSend();
  const std::optional<sim::OrderPacket> packet = WaitForOrder(1);
  ASSERT_TRUE(packet.has_value()) << Dump();
  EXPECT_EQ(packet->quantity, 300);
}

TEST_F(OrderEntryTest, BuyToCloseNeedsASellToOpenPositionLargeEnough) {
  ASSERT_NO_FATAL_FAILURE(Prepare(QStringLiteral("C3001"), QStringLiteral("!AAPL270115C150")));
  // A responder of its own, so that the list of seen boxes starts empty and the first entry is the
  // refusal.
  MessageBoxes boxes(ui::kIdYes);
  Choose(idc::kOrderType, QStringLiteral("Limit"));
  Type(idc::kPrice, QStringLiteral("3.00"));
  Choose(idc::kSide, QStringLiteral("BC"));
  // One more than the five contracts C3001 has sold to open. A position that is too small is
  // refused with the same text as none at all.
  Type(idc::kQuantity, QStringLiteral("6"));
  ClickSend();
  ASSERT_EQ(boxes.Seen().size(), 1u);
  EXPECT_EQ(boxes.Seen()[0].text,
            QStringLiteral("Unable to process 'buy to close' order - No position for 'sell to open'."));
  EXPECT_EQ(boxes.Seen()[0].caption, QStringLiteral("QORD: Order Error"));
  EXPECT_EQ(LastLine(), QStringLiteral("Error: Unable to process 'BC' order - No position for 'SO'"));
  EXPECT_EQ(OrdersInManager(), 0u);

  // Exactly the size of the position, the largest quantity that may be closed. Only the quantity
  // is changed; the other fields must have survived the refusal.
  Type(idc::kQuantity, QStringLiteral("5"));
  ClickSend();
  const std::optional<sim::OrderPacket> packet = WaitForOrder(1);
  ASSERT_TRUE(packet.has_value()) << Dump();
  EXPECT_EQ(packet->quantity, 5);
  // The executor sees "BC" as a plain B; the order also has to carry its option part.
  EXPECT_EQ(packet->side, 'B');
  ASSERT_TRUE(packet->option.has_value());
}

TEST_F(OrderEntryTest, ShortSalesTogetherStayWithinTheApprovedShares) {
  ASSERT_NO_FATAL_FAILURE(Prepare(QStringLiteral("C1001"), QStringLiteral("MSFT")));
  // C1001 is short 50 MSFT today: 450 of the 500 approved are left.
  Window().SetShortPositionSizeLimits({{"MSFT", 500}});
  MessageBoxes boxes(ui::kIdYes);
  // Fills the whole form each time, since FillGoodForm sets a buy at 149.50; side, price and
  // quantity are then replaced for the short sale.
  auto shortSell = [&](const QString& quantity) {
    FillGoodForm();
    Choose(idc::kSide, QStringLiteral("Short Sell"));
    Type(idc::kPrice, QStringLiteral("420.00"));
    Type(idc::kQuantity, quantity);
    ClickSend();
  };
  auto warnings = [&] {
    QStringList texts;
    for (const ui::MessageBoxRequest& box : boxes.Seen()) {
      // Picks the warnings by caption, so other boxes that come up during the sends do not disturb
      // the comparison.
      if (box.caption == QStringLiteral("QORD:Warning!")) texts.append(box.text);
    }
    return texts;
  };
  // 300 of the 450 left, so it passes without a warning and keeps working on the executor, which
  // leaves 150.
  shortSell(QStringLiteral("300"));
  ASSERT_TRUE(WaitForOrder(1).has_value()) << Dump();
  EXPECT_TRUE(warnings().isEmpty());
  // The first still works: 150 are left for the second.
  shortSell(QStringLiteral("200"));
  // 200 is over the 150 left. The list covers the whole test, so a single entry also shows that
  // the first sale gave no warning.
  EXPECT_EQ(warnings(), QStringList{"No Share Approved For Short!\n"});
  EXPECT_EQ(OrdersInManager(), 1u);
  // 100 fits into the 150. It is the third attempt but the second packet, as the refused sale was
  // never sent.
  shortSell(QStringLiteral("100"));
  EXPECT_TRUE(WaitForOrder(2).has_value()) << Dump();
}

TEST_F(OrderEntryTest, ExposureOfAnOptionPositionIsTheSameAfterARefresh) {
  LogIn();
  ChooseCustomer(QStringLiteral("C3001"));
  const char* option = "!AAPL270115C150";
  // The option's information has come: its contract figure is known.
  // Its root's price counts in the requirement of the sold contracts.
  ASSERT_TRUE(WaitFor([&] {
    return !Impl().QuoteLink()->OptionRoot(option).empty() && !Impl().GetReferencePrice("AAPL").empty() &&
           !Impl().GetBidText(option).empty();
  })) << Dump();
  EXPECT_EQ(Impl().GetContractFigure(option), 1);
  // Brings the label up to date once all quotes are in, so that the refresh is compared with a
  // complete figure and not with an early one.
  Window().UpdateBuyingPowerLabels();
  const QString firstLoad = LabelText(idc::kExposure);
  // Noted before the refresh is asked for, so that the wait can tell the answer's log lines from
  // older ones.
  const qsizetype before = LogLines(Window()).size();
  Window().OnRefreshPositionsNow();
  ASSERT_TRUE(WaitForPositionsResponse(before)) << Dump();
  EXPECT_EQ(LabelText(idc::kExposure), firstLoad);
  // Two empty labels would also be equal, so the figure has to be there at all.
  EXPECT_FALSE(firstLoad.isEmpty());
}

// The money text of a label read back as a number.
double LabelAmount(const QString& text) {
  // A copy, because remove changes the string in place. "$36,150.00" becomes 36150.00.
  QString digits = text;
  digits.remove(QLatin1Char('$')).remove(QLatin1Char(','));
  bool ok = false;
  const double amount = digits.toDouble(&ok);
  // A label without a readable number gives -1, which no exposure in these tests comes near, so
  // the wait goes on instead of matching by chance.
  return ok ? amount : -1;
}

// The first figures are shown before the quotes come: the requirement of
// the sold contracts takes their root's price, which arrives later. When it
// does, Exp must show it without any further refresh or order.
TEST_F(OrderEntryTest, ExposureTakesTheOptionRootsPriceWhenItsQuoteArrives) {
  LogIn();
  ChooseCustomer(QStringLiteral("C3001"));
  const char* option = "!AAPL270115C150";
  ASSERT_TRUE(WaitFor([&] {
    return !Impl().QuoteLink()->OptionRoot(option).empty() && !Impl().GetReferencePrice("AAPL").empty();
  })) << Dump();
  // Asks the engine anew on each call, so a quote that moves during the wait changes both sides of
  // the comparison.
  const auto engineExposure = [&] {
    const RequirementFigures positions = Impl().PositionRequirement(false);
    const RequirementFigures pending = Impl().PendingRequirement();
    return positions.equity + positions.options + pending.equity + pending.options;
  };
  // 0.15 x the root's price enters the sold contracts' requirement.
  const double withoutRoot = 300 * 120.50 + 200 * 410.10 + 100 * 2 * 5 * 3.10;
  // Makes sure that the engine's figure already holds the root's part; otherwise a label without
  // it would pass too. The extra 1 keeps rounding from deciding.
  ASSERT_GT(engineExposure(), withoutRoot + 1);
  // No label update is called here, unlike in the test above: the window has to show the new
  // figure by itself. Half a cent of difference is allowed for the label's rounding.
  EXPECT_TRUE(WaitFor([&] { return std::abs(LabelAmount(LabelText(idc::kExposure)) - engineExposure()) < 0.005; }))
      << LabelText(idc::kExposure).toStdString() << " shown, " << engineExposure() << " held";
  const QString beforeRefresh = LabelText(idc::kExposure);
  const qsizetype before = LogLines(Window()).size();
  Window().OnRefreshPositionsNow();
  ASSERT_TRUE(WaitForPositionsResponse(before)) << Dump();
  EXPECT_EQ(LabelText(idc::kExposure), beforeRefresh);
}

}  // namespace
}  // namespace desktest
