// The positions list: its row order, the live P&L column with its colours
// and the pennies setting, executions that change the rows, the overnight
// lots toggle and the automatic refresh modes.
#include "panel_test_support.h"

namespace desktest {
namespace {

namespace colour = desk::colour;
namespace cmd = desk::cmd;

// Cell indexes of the positions list. Column 0 holds the symbol, by which PositionRow finds a row.
constexpr int kQuantityColumn = 1;
constexpr int kPriceColumn = 2;
constexpr int kPnlColumn = 3;

class PositionsListTest : public PanelFixture {
 protected:
  // Logged in with a customer that has no positions of its own.
  void LogInWithEmptyCustomer() {
    // The login comes first, as the customer box is filled from the session. C2001 has no
    // positions in the scenario, so the rows a test finds later are those its own executions made.
    LogIn();
    ChooseCustomer(QStringLiteral("C2001"));
  }

  // An execution of `shares` at `price` of the current customer's order.
  void Execute(const char* symbol, char side, std::uint32_t shares, const char* price, std::uint32_t remaining = 0,
               const char* clientId = "00000042") {
    // The order and the event are locals that end with this call, so a row must not depend on them
    // afterwards. With the default `remaining` of 0 the event is a completed fill; a value above 0
    // makes it a partial one.
    CKXAutoTradingOrder order;
    order.SetClientId(clientId);
    order.SetSymbol(symbol);
    order.SetSide(side);
    OrderEventInfo event = MakeEmptyEvent();
    event.eventCode = 'E';
    event.quantity = shares;
    event.remaining = remaining;
    SetEventPrice(event, price);
    Window().ApplyExecutionToPositions(order, event);
  }

  // The symbol needs a row: PositionRow gives -1 for an unknown one, and that goes on to the list
  // unchecked.
  QString Cell(const QString& symbol, int column) {
    return Window().PositionsList()->GetCellText(PositionRow(symbol), column);
  }
  // Dereferences the cell directly, so the symbol must have a row. Call it after the execution
  // that creates the row.
  platform::ui::ColorRef PnlColourOf(const QString& symbol) {
    return Window().PositionsList()->Model().Cell(PositionRow(symbol), kPnlColumn)->textColor;
  }
  // The list keeps a pointer to the summary as the row's data. It is good only while the row and
  // its record exist, so tests fetch it anew after each change instead of holding it.
  const PositionSummary* Record(const QString& symbol) {
    return reinterpret_cast<const PositionSummary*>(Window().PositionsList()->GetRowData(PositionRow(symbol)));
  }

  // Sets the symbol's quote at the stand-in and waits until the book has it.
  void Quote(const char* symbol, const char* bid, const char* ask) {
    // The symbol's first quote has to be in the book before a new one is set; otherwise the first
    // quote could arrive later and replace the test's. The final wait compares text, so bid and
    // ask must be written as the book gives them, such as "150.00".
    ASSERT_TRUE(WaitForQuote(symbol)) << symbol;
    ASSERT_GE(Servers().Quotes().SetQuote(symbol, bid, ask), 1);
    ASSERT_TRUE(WaitFor([&] { return Impl().GetBidText(symbol) == bid && Impl().GetAskText(symbol) == ask; }));
  }
};

// Executions in the order they arrive and the symbols expected from top to bottom. A positive
// quantity is a buy, a negative one a sale.
struct RowOrderCase {
  const char* name;
  std::vector<std::pair<const char*, std::int32_t>> arrivals;  // symbol, signed quantity
  QStringList expected;
};

class PositionsRowOrderTest : public PositionsListTest, public ::testing::WithParamInterface<RowOrderCase> {};

TEST_P(PositionsRowOrderTest, LongRowsStayAboveTheOthers) {
  LogInWithEmptyCustomer();
  for (const auto& [symbol, quantity] : GetParam().arrivals) {
    // The sign picks the side and the size goes in unsigned: -50 becomes a sale of 50. A quantity
    // of 0 would count as a sale, so the cases use none. The price plays no part in the order of
    // the rows.
    Execute(symbol, quantity > 0 ? 'B' : 'S', static_cast<std::uint32_t>(std::abs(quantity)), "10.00");
  }
  EXPECT_EQ(PositionSymbols(), GetParam().expected);
}

// The third case mixes the groups: S1, L1, S2, L2, L3 must end as L1, L2, L3, S1, S2. A new long
// row therefore goes below the last long one, not to the top, and a new short row goes to the end.
INSTANTIATE_TEST_SUITE_P(
    Arrivals, PositionsRowOrderTest,
    ::testing::Values(RowOrderCase{"LongThenShort", {{"AAPL", 100}, {"MSFT", -50}}, {"AAPL", "MSFT"}},
                      RowOrderCase{"ShortThenLong", {{"MSFT", -50}, {"AAPL", 100}}, {"AAPL", "MSFT"}},
                      RowOrderCase{"EachGroupInArrivalOrder",
                                   {{"S1", -1}, {"L1", 1}, {"S2", -2}, {"L2", 2}, {"L3", 3}},
                                   {"L1", "L2", "L3", "S1", "S2"}}),
    [](const ::testing::TestParamInfo<RowOrderCase>& param) { return std::string(param.param.name); });

TEST_F(PositionsListTest, NewRowShowsItsFigures) {
  LogInWithEmptyCustomer();
  Execute("AAPL", 'B', 40, "150");
  EXPECT_EQ(Cell(QStringLiteral("AAPL"), kQuantityColumn), QStringLiteral("40"));
  // A price without decimals gets ".00".
  EXPECT_EQ(Cell(QStringLiteral("AAPL"), kPriceColumn), QStringLiteral("150.00"));
  // A price that ends in its point is completed to "411.00" without a second point. The sale
  // starts from no position, so the row opens short at -10.
  Execute("MSFT", 'S', 10, "411.");
  EXPECT_EQ(Cell(QStringLiteral("MSFT"), kQuantityColumn), QStringLiteral("-10"));
  EXPECT_EQ(Cell(QStringLiteral("MSFT"), kPriceColumn), QStringLiteral("411.00"));
  // The row owns a copy of the summary and its symbol is advised.
  ASSERT_NE(Record(QStringLiteral("MSFT")), nullptr);
  EXPECT_EQ(Record(QStringLiteral("MSFT"))->quantity, -10);
  EXPECT_TRUE(Impl().IsSymbolKnown("MSFT"));
}

// One position, the quote it is marked against, and the text and colour its P&L cell should then
// have. With `pennies` false the amount is shown in whole dollars.
struct PnlCase {
  const char* name;
  const char* symbol;
  char side;
  std::uint32_t shares;
  const char* price;
  const char* bid;
  const char* ask;
  bool pennies;
  const char* text;
  platform::ui::ColorRef colour;
};

class PnlTest : public PositionsListTest, public ::testing::WithParamInterface<PnlCase> {};

// The execution must come before the quote, because it is what makes the window ask for the
// symbol. RefreshPnl is then called directly, so the test need not wait for the timer.
TEST_P(PnlTest, ShowsTheMarkAgainstThePrice) {
  const PnlCase& c = GetParam();
  LogInWithEmptyCustomer();
  Execute(c.symbol, c.side, c.shares, c.price);
  Quote(c.symbol, c.bid, c.ask);
  // This call toggles the setting, so it is made only for the cases without pennies; a fresh
  // window shows them.
  if (!c.pennies) Window().OnPnlDecimals();
  Window().RefreshPnl();
  EXPECT_EQ(Cell(QString::fromLatin1(c.symbol), kPnlColumn), QString::fromLatin1(c.text));
  EXPECT_EQ(PnlColourOf(QString::fromLatin1(c.symbol)), c.colour);
}

// The long loss is (150.00 - 150.31) x 40 = -12.40, shown as -$12 without pennies. The short gain
// is (412.00 - 410.00) x 1000 = 2,000.00. A bid of 0.00 counts as no quote for a long row even
// though the ask is 150.05, and its text stays black.
INSTANTIATE_TEST_SUITE_P(
    Marks, PnlTest,
    ::testing::Values(
        // A long row is marked at the bid, a short one at the ask.
        PnlCase{"LossWithPennies", "AAPL", 'B', 40, "150.31", "150.00", "150.02", true, "-$12.40", colour::kMaroon},
        PnlCase{"LossWithoutPennies", "AAPL", 'B', 40, "150.31", "150.00", "150.02", false, "-$12", colour::kMaroon},
        PnlCase{"GainOfAShort", "MSFT", 'S', 1000, "412.00", "409.98", "410.00", true, "$2,000.00", colour::kGreen},
        PnlCase{"EvenIsBlack", "AAPL", 'B', 10, "150.00", "150.00", "150.05", true, "$0.00", colour::kBlack},
        PnlCase{"NoBidIsNoQuote", "AAPL", 'B', 10, "150.00", "0.00", "150.05", true, "No Quote", colour::kBlack}),
    [](const ::testing::TestParamInfo<PnlCase>& param) { return std::string(param.param.name); });

TEST_F(PositionsListTest, PnlDecimalsTogglesThePenniesAndRedraws) {
  LogInWithEmptyCustomer();
  Execute("AAPL", 'B', 3, "150.00");
  // Three shares bought at 150.00 and marked at 150.33 gain 0.99. Without pennies this must read
  // $1, so the amount is rounded and not cut off to $0.
  Quote("AAPL", "150.33", "150.35");
  Window().RefreshPnl();
  EXPECT_EQ(Cell(QStringLiteral("AAPL"), kPnlColumn), QStringLiteral("$0.99"));
  // No RefreshPnl follows either toggle: the command has to redraw the column itself.
  Window().OnPnlDecimals();
  EXPECT_EQ(Window().ViewSettings().showPenniesOnPnl, 0u);
  EXPECT_EQ(Cell(QStringLiteral("AAPL"), kPnlColumn), QStringLiteral("$1"));
  Window().OnPnlDecimals();
  EXPECT_EQ(Cell(QStringLiteral("AAPL"), kPnlColumn), QStringLiteral("$0.99"));
}

// The scenario has no such symbol, so its quote never arrives. The cell stays empty, unlike the
// "No Quote" of a symbol whose quote has a zero bid.
TEST_F(PositionsListTest, SymbolWithoutAnyQuoteLeavesItsPnlAlone) {
  LogInWithEmptyCustomer();
  Execute("NOSUCH", 'B', 10, "5.00");
  // Gives an answer from the quote server time to come in, so the empty cell is not just the
  // result of looking too early.
  QTest::qWait(50);
  Window().RefreshPnl();
  EXPECT_TRUE(Cell(QStringLiteral("NOSUCH"), kPnlColumn).isEmpty());
}

// C1001 holds 100 AAPL at 150.00, so a bid of 151.00 is worth $100.00. The test never calls
// RefreshPnl; the change can come only from the window itself.
TEST_F(PositionsListTest, QuotePanelTimerRecomputesThePnl) {
  LogIn();
  ChooseCustomer(QStringLiteral("C1001"));
  Quote("AAPL", "151.00", "151.02");
  // The 2.5 s timer refreshes the column.
  ASSERT_TRUE(WaitFor([&] { return Cell(QStringLiteral("AAPL"), kPnlColumn) == QStringLiteral("$100.00"); }))
      << Cell(QStringLiteral("AAPL"), kPnlColumn).toStdString();
}

TEST_F(PositionsListTest, PartialFillShowsTheNewQuantityAndPrice) {
  LogIn();
  ChooseCustomer(QStringLiteral("C1001"));
  // Buys 30 more on top of the 100 held overnight, with 70 of the order still open.
  Execute("AAPL", 'B', 30, "149.10", 70, "00000077");
  EXPECT_EQ(Cell(QStringLiteral("AAPL"), kQuantityColumn), QStringLiteral("130"));
  EXPECT_EQ(Cell(QStringLiteral("AAPL"), kPriceColumn), QStringLiteral("149.10"));
  EXPECT_EQ(Record(QStringLiteral("AAPL"))->quantity, 130);
  // The price becomes that of the latest fill, 149.10, in the record as in the cell. It is not
  // weighted over the lots, which would give about 149.79.
  EXPECT_STREQ(Record(QStringLiteral("AAPL"))->averagePrice, "149.10");
  // The two numbers at the end are the position after the fill and the shares still open on the
  // order: 130 held, 70 to go.
  const QString line = QStringLiteral("0 (00000077)00000077:AAPL 130/70");
  EXPECT_EQ(LineColour(Window(), line), colour::kRed) << Dump();
  EXPECT_FALSE(LogLines(Window()).contains(QStringLiteral("Exec Complete!")));
}

TEST_F(PositionsListTest, CompletedFillShowsTheNewQuantityAndBringsTheReloadCloser) {
  LogIn();
  ChooseCustomer(QStringLiteral("C1001"));
  EXPECT_FALSE(Window().TimerRunning(desk::timer::kAutoRefresh));  // "Disabled"
  // Nothing remains open, so this sale completes its order: 100 - 40 leaves 60. It starts the
  // refresh timer at 10 seconds even though automatic refresh is switched off, so that the
  // server's figures soon replace the local ones.
  Execute("AAPL", 'S', 40, "151.00");
  EXPECT_EQ(Record(QStringLiteral("AAPL"))->quantity, 60);
  EXPECT_EQ(Cell(QStringLiteral("AAPL"), kQuantityColumn), QStringLiteral("60"));
  EXPECT_EQ(LineColour(Window(), QStringLiteral("Exec Complete!")), colour::kBlue);
  EXPECT_TRUE(Window().TimerRunning(desk::timer::kAutoRefresh));
  EXPECT_EQ(Window().TimerPeriod(desk::timer::kAutoRefresh), 10000);
}

// Every selling side lowers the position: a long sale, a short sale and an
// exempt short sale alike.
TEST_F(PositionsListTest, EverySellingSideLowersThePosition) {
  LogIn();
  ChooseCustomer(QStringLiteral("C1001"));
  // The sales run one after the other on the same row, so the figures build on each other: 100
  // less 10 each time gives 90, 80 and 70. Changing the order of the entries means changing their
  // expected quantities.
  const std::pair<char, std::int32_t> sales[] = {{'S', 90}, {'s', 80}, {'E', 70}};
  for (const auto& [side, left] : sales) {
    SCOPED_TRACE(std::string(1, side));
    Execute("AAPL", side, 10, "151.00");
    EXPECT_EQ(Record(QStringLiteral("AAPL"))->quantity, left);
    EXPECT_EQ(Cell(QStringLiteral("AAPL"), kQuantityColumn), QString::number(left));
  }
}

TEST_F(PositionsListTest, BuyThatClosesTheShortRemovesItsRow) {
  LogIn();
  ChooseCustomer(QStringLiteral("C1001"));
  // MSFT is short 50, so it stands below the long AAPL row.
  ASSERT_EQ(PositionRow(QStringLiteral("MSFT")), 1);
  // Buying 50 brings -50 to exactly 0. A flat position has no row, so MSFT disappears instead of
  // showing 0, and the closer reload is still set.
  Execute("MSFT", 'B', 50, "409.00");
  EXPECT_EQ(PositionSymbols(), QStringList{"AAPL"});
  EXPECT_EQ(LineColour(Window(), QStringLiteral("Exec Complete!")), colour::kBlue);
  EXPECT_EQ(Window().TimerPeriod(desk::timer::kAutoRefresh), 10000);
}

TEST_F(PositionsListTest, AutoRefreshAfterAnExecutionReloadsAndFallsBackToTheMode) {
  LogIn();
  ChooseCustomer(QStringLiteral("C1001"));
  // The mode is chosen before the execution, so there is a normal period of 300000 ms to fall back
  // to once the short one of 10000 ms has been used.
  Window().OnAutoRefreshMode(cmd::kAutoRefreshNormal);
  Execute("AAPL", 'S', 40, "151.00");
  ASSERT_EQ(Window().TimerPeriod(desk::timer::kAutoRefresh), 10000);
  // Taken before the timer runs: the log already has a "Positions Retrieved" from choosing the
  // customer, and the later wait must not take that line for the reload's answer.
  const qsizetype before = LogLines(Window()).size();
  Window().OnTimer(desk::timer::kAutoRefresh);
  EXPECT_EQ(LineColour(Window(), QStringLiteral("AutoRefresh Positions")), colour::kGreen);
  // One execution counted down: the mode's own period again.
  EXPECT_EQ(Window().TimerPeriod(desk::timer::kAutoRefresh), 300000);
  ASSERT_TRUE(WaitForPositionsResponse(before)) << Dump();
  // The reload shows the server's positions again.
  EXPECT_EQ(Cell(QStringLiteral("AAPL"), kQuantityColumn), QStringLiteral("100"));
}

// A menu command and the timer period it should give. The command's number is also the value
// stored in the view settings.
struct ModeCase {
  const char* name;
  int command;
  int periodMs;  // 0: not running
};

class AutoRefreshModeTest : public PositionsListTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(AutoRefreshModeTest, ModeSetsThePeriod) {
  LogIn();
  // Starts from a running timer, so that "Disabled" has to stop it and the slower modes have to
  // replace its period. Without this step "Disabled" would pass on a timer that never ran.
  Window().OnAutoRefreshMode(cmd::kAutoRefreshUltraFast);
  Window().OnAutoRefreshMode(GetParam().command);
  EXPECT_EQ(Window().ViewSettings().autoRefreshMode, static_cast<std::uint32_t>(GetParam().command));
  if (GetParam().periodMs == 0) {
    EXPECT_FALSE(Window().TimerRunning(desk::timer::kAutoRefresh));
  } else {
    EXPECT_EQ(Window().TimerPeriod(desk::timer::kAutoRefresh), GetParam().periodMs);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryMode, AutoRefreshModeTest,
                         ::testing::Values(ModeCase{"Disabled", cmd::kAutoRefreshDisabled, 0},
                                           ModeCase{"Slow", cmd::kAutoRefreshSlow, 600000},
                                           ModeCase{"Normal", cmd::kAutoRefreshNormal, 300000},
                                           ModeCase{"Fast", cmd::kAutoRefreshFast, 60000},
                                           ModeCase{"UltraFast", cmd::kAutoRefreshUltraFast, 30000}),
                         [](const ::testing::TestParamInfo<ModeCase>& param) { return std::string(param.param.name); });

// AAPL is C1001's overnight lot and MSFT was traded today, so hiding the overnight lots takes away
// AAPL alone. The rows are read right after each call, without a wait, so the toggle must take
// effect at once.
TEST_F(PositionsListTest, ShowOvernightsTogglesTheOvernightLots) {
  LogIn();
  ChooseCustomer(QStringLiteral("C1001"));
  ASSERT_EQ(PositionSymbols(), (QStringList{"AAPL", "MSFT"}));
  Window().OnShowOvernights();
  EXPECT_EQ(Window().ViewSettings().showOvernights, 0u);
  EXPECT_EQ(PositionSymbols(), QStringList{"MSFT"});
  Window().OnShowOvernights();
  EXPECT_EQ(PositionSymbols(), (QStringList{"AAPL", "MSFT"}));
}

TEST_F(PositionsListTest, ClickOnAPositionFillsTheFormToCloseIt) {
  LogIn();
  ChooseCustomer(QStringLiteral("C1001"));
  // The click copies the quote into the form, and the bid label is read straight after it, so the
  // quote has to be in the book first.
  ASSERT_TRUE(WaitForQuote("MSFT"));
  CListCtrlEx& positions = *Window().PositionsList();
  positions.SetRowSelected(PositionRow(QStringLiteral("MSFT")), true);
  Window().OnPositionsClicked();
  EXPECT_EQ(Window().CurrentSymbol(), QStringLiteral("MSFT"));
  EXPECT_EQ(Window().SymbolEdit()->text(), QStringLiteral("MSFT"));
  // A short position is bought back, all of it.
  EXPECT_EQ(Combo(desk::idc::kSide)->currentText(), QStringLiteral("Buy"));
  EXPECT_EQ(Combo(desk::idc::kQuantity)->currentText(), QStringLiteral("50"));
  // The position's size is also the first entry of the drop-down list, not just the text in its
  // edit field.
  EXPECT_EQ(Combo(desk::idc::kQuantity)->itemText(0), QStringLiteral("50"));
  EXPECT_EQ(Combo(desk::idc::kOrderType)->currentText(), QStringLiteral("Market"));
  EXPECT_EQ(Combo(desk::idc::kAccount)->currentText(), QStringLiteral("MARGIN"));
  EXPECT_EQ(LabelText(desk::idc::kBid), QStringLiteral("411.29"));
  EXPECT_TRUE(Control<QPushButton>(desk::idc::kSendOrder)->isEnabled());

  // MSFT is deselected first, so AAPL is the one selected row when the click is handled. A long
  // position gives the opposite side: sell, all 100.
  positions.SetRowSelected(PositionRow(QStringLiteral("MSFT")), false);
  positions.SetRowSelected(PositionRow(QStringLiteral("AAPL")), true);
  Window().OnPositionsClicked();
  EXPECT_EQ(Window().CurrentSymbol(), QStringLiteral("AAPL"));
  EXPECT_EQ(Combo(desk::idc::kSide)->currentText(), QStringLiteral("Sell"));
  EXPECT_EQ(Combo(desk::idc::kQuantity)->currentText(), QStringLiteral("100"));

  // A click beside the rows clears the form.
  positions.clearSelection();
  Window().OnPositionsClicked();
  EXPECT_TRUE(Window().CurrentSymbol().isEmpty());
  EXPECT_TRUE(Combo(desk::idc::kSide)->currentText().isEmpty());
  EXPECT_FALSE(Control<QPushButton>(desk::idc::kSendOrder)->isEnabled());
}

// The records go while the rows stay, so each row's data must be set to 0. A pointer left behind
// would be used after its release by the P&L refresh or the clearing that follow.
TEST_F(PositionsListTest, ClosingTheWindowFreesTheRowRecords) {
  LogIn();
  ChooseCustomer(QStringLiteral("C1001"));
  Window().FreePositionRecords();
  for (int row = 0; row < Window().PositionsList()->GetItemCount(); ++row) {
    EXPECT_EQ(Window().PositionsList()->GetRowData(row), 0u);
  }
  // Rows without a record still clear, and the P&L passes them by.
  Window().RefreshPnl();
  Window().ClearPositions();
  EXPECT_EQ(Window().PositionsList()->GetItemCount(), 0);
}

}  // namespace
}  // namespace desktest
