// Customer selection: the customer list arriving after the login, the last
// customer selected again, the switch to a customer with its positions,
// P&L and buying power labels, and the texts the window shows for the
// parts (databases, forwarding) that are not there yet.
#include <cmath>

#include "panel_test_support.h"
#include "ui/money.h"

namespace desktest {
namespace {

namespace colour = desk::colour;
namespace idc = desk::idc;
using platform::ui::Money;

using CustomerSelectionTest = PanelFixture;

// The scenario names three customers, and the whole list is compared, so a missing, extra or
// misplaced entry fails. The checks follow LogIn directly, which relies on it coming back with the
// list already handled.
TEST_F(CustomerSelectionTest, CustomerListArrivesSortedAndEnablesTheBox) {
  LogIn();
  EXPECT_EQ(Items(idc::kCustomer), (QStringList{"C1001", "C1002", "C2001"}));
  EXPECT_TRUE(Window().CustomerCombo()->isEnabled());
  EXPECT_EQ(Window().ClientsState(), desk::kClientsLoaded);
  EXPECT_EQ(LineColour(Window(), QStringLiteral("Clients Updated")), colour::kSeaGreen);
  // No last customer stored yet: nothing is selected.
  EXPECT_EQ(Window().CustomerCombo()->currentIndex(), -1);
  // The box's selection and the window's current customer are held apart, so both have to be empty
  // here.
  EXPECT_TRUE(Window().CurrentCustomer().isEmpty());
}

TEST_F(CustomerSelectionTest, BrokerWithoutCustomersGetsHisOwnIdOnly) {
  StartWith(QStringLiteral("LONE"), QStringLiteral("lone1234"));
  // This log line shows that the empty list has been handled; reading the state before it would
  // only show the values from before the list came.
  ASSERT_TRUE(WaitForLine(QStringLiteral("Blank Client Map"))) << Dump();
  // The list arrived empty: the clients state stays as it was.
  EXPECT_EQ(Window().ClientsState(), desk::kClientsNotLoaded);
  EXPECT_EQ(LineColour(Window(), QStringLiteral("Blank Client Map")), colour::kDarkRed);
  // The box is not left empty: the broker's own id is its one entry, which the test on choosing
  // that id relies on.
  EXPECT_EQ(Items(idc::kCustomer), QStringList{"LONE"});
  EXPECT_FALSE(LogLines(Window()).contains(QStringLiteral("Clients Updated")));
}

TEST_F(CustomerSelectionTest, LastCustomerIsSelectedAgainWhenTheListArrives) {
  // The name has to be stored before the login, because it is looked up when the list arrives. It
  // is stored in lower case on purpose: "c1002" must find "C1002", and the box and the window then
  // use the list's spelling.
  backoffice::SaveLastCustomer(QStringLiteral("DEMO"), QStringLiteral("c1002"));
  LogIn();
  // The argument is the log position to search from. The selection happens during the login
  // itself, so no later starting point exists and the whole log counts.
  ASSERT_TRUE(WaitForPositionsResponse(0)) << Dump();
  EXPECT_EQ(Window().CustomerCombo()->currentText(), QStringLiteral("C1002"));
  EXPECT_EQ(Window().CurrentCustomer(), QStringLiteral("C1002"));
  EXPECT_STREQ(Impl().GetCustomerAccount(), "C1002");
  EXPECT_EQ(PositionSymbols(), QStringList{"IBM"});
  const QStringList lines = LogLines(Window());
  const qsizetype updated = IndexOf(lines, QStringLiteral("Clients Updated"));
  const qsizetype offline = IndexOf(lines, QStringLiteral("Customer C1002 is Offline."));
  // A missing line gives -1, and any found "Offline" line would then pass the order check below.
  // With this guard, a missing "Offline" line fails there too, as -1 is not above a real index.
  ASSERT_GE(updated, 0) << Dump();
  EXPECT_GT(offline, updated);
  // The empty old name shows that the restored customer was the first switch of this session, not
  // a second one.
  EXPECT_TRUE(profile_.SessionLogText().contains(QStringLiteral("Switching trader: '' -> 'C1002'.")));
}

TEST_F(CustomerSelectionTest, LastCustomerNoLongerInTheListSelectsNothing) {
  backoffice::SaveLastCustomer(QStringLiteral("DEMO"), QStringLiteral("C9999"));
  LogIn();
  // There is no event to wait for when nothing should happen, so the event loop runs for a moment
  // to let a wrong selection show itself.
  QTest::qWait(50);
  EXPECT_EQ(Window().CustomerCombo()->currentIndex(), -1);
  EXPECT_TRUE(Window().CurrentCustomer().isEmpty());
  EXPECT_EQ(Window().PositionsList()->GetItemCount(), 0);
}

TEST_F(CustomerSelectionTest, SwitchShowsTheCustomersPositionsCaptionAndTexts) {
  LogIn();
  // The log size before the selection lets the checks look at the lines this selection added,
  // without those of the login.
  const qsizetype before = LogLines(Window()).size();
  ChooseCustomer(QStringLiteral("C1001"));
  const QStringList lines = LogLines(Window()).mid(before);

  // The database and forwarding parts are not there yet: the window says
  // the customer is offline and has no short position limits.
  EXPECT_TRUE(lines.contains(QStringLiteral("Customer C1001 is Offline."))) << Dump();
  EXPECT_EQ(LineColour(Window(), QStringLiteral("Customer C1001 is Offline.")), colour::kRed);
  const QString noLimit = QStringLiteral("Customer C1001 has no 'short pos. size limit'.");
  EXPECT_TRUE(lines.contains(noLimit));
  EXPECT_EQ(LineColour(Window(), noLimit), colour::kSeaGreen);
  EXPECT_EQ(LineColour(Window(), QStringLiteral("Positions Retrieved")), colour::kGreen);

  // Long above short.
  EXPECT_EQ(PositionSymbols(), (QStringList{"AAPL", "MSFT"}));
  CListCtrlEx& positions = *Window().PositionsList();
  // Column 1 is the signed quantity and column 2 the price: row 0 is AAPL, 100 at 150.00, and row
  // 1 is MSFT, short 50 at 410.10.
  EXPECT_EQ(positions.GetCellText(0, 1), QStringLiteral("100"));
  EXPECT_EQ(positions.GetCellText(0, 2), QStringLiteral("150.00"));
  EXPECT_EQ(positions.GetCellText(1, 1), QStringLiteral("-50"));
  EXPECT_EQ(positions.GetCellText(1, 2), QStringLiteral("410.10"));
  // Every position symbol is advised, so its quote is held.
  EXPECT_TRUE(Impl().IsSymbolKnown("AAPL"));
  EXPECT_TRUE(Impl().IsSymbolKnown("MSFT"));

  // The text between the brackets is left open; the caption's start and end are fixed, including
  // the trailing space.
  EXPECT_TRUE(GroupTitle(idc::kPositionsGroup).startsWith(QStringLiteral("Positions (C1001) [")));
  EXPECT_TRUE(GroupTitle(idc::kPositionsGroup).endsWith(QStringLiteral("] ")));
  EXPECT_EQ(GroupTitle(idc::kOrderEntryGroup), QStringLiteral("Order Entry (Customer=C1001 MPID=HVPT)"));
  const QString log = profile_.SessionLogText();
  EXPECT_TRUE(log.contains(QStringLiteral("BrokerRequestClientPositions...")));
  EXPECT_TRUE(log.contains(QStringLiteral("Customer C1001 is Offline.")));
}

TEST_F(CustomerSelectionTest, SwitchingAgainReplacesRowsAndUnadvisesTheOldSymbols) {
  LogIn();
  ChooseCustomer(QStringLiteral("C1001"));
  ChooseCustomer(QStringLiteral("C1002"));
  EXPECT_EQ(PositionSymbols(), QStringList{"IBM"});
  EXPECT_EQ(Window().PositionsList()->GetCellText(0, 2), QStringLiteral("120.50"));
  // AAPL stays in the book only for the server's pending order rows of
  // C1001, which are gone with the new customer's reload.
  EXPECT_FALSE(Impl().IsSymbolKnown("MSFT"));
  EXPECT_TRUE(profile_.SessionLogText().contains(QStringLiteral("Switching trader: 'C1001' -> 'C1002'.")));
}

TEST_F(CustomerSelectionTest, CustomerWithoutPositionsSaysSo) {
  LogIn();
  const qsizetype before = LogLines(Window()).size();
  ChooseCustomer(QStringLiteral("C2001"));
  // The search starts at the lines of this selection, so a "No Position" logged earlier could not
  // satisfy it.
  EXPECT_TRUE(LogLines(Window()).mid(before).contains(QStringLiteral("No Position")));
  EXPECT_EQ(LineColour(Window(), QStringLiteral("No Position")), colour::kBlack);
  EXPECT_EQ(Window().PositionsList()->GetItemCount(), 0);
}

// The buying power labels: BP, what today's positions and the pending
// orders hold, and what remains, each as United States currency.
TEST_F(CustomerSelectionTest, BuyingPowerLabelsShowMoneyAndRemainingIsBpLessExposure) {
  LogIn();
  ChooseCustomer(QStringLiteral("C1001"));
  ASSERT_TRUE(WaitFor([&] { return !LabelText(idc::kBuyingPower).isEmpty(); }));
  // Turns a label back into an amount by dropping the dollar sign and the commas: "$50,000.00"
  // parses as 50000.00, and "-$12.50" as -12.50. The result is empty when the rest is not a
  // number.
  const auto money = [](const QString& label) {
    QString text = label;
    text.remove(u'$').remove(u',');
    return Money::Parse(QStringView(text));
  };
  const QString bp = LabelText(idc::kBuyingPower);
  const QString exposure = LabelText(idc::kExposure);
  const QString remaining = LabelText(idc::kRemaining);
  for (const QString& label : {bp, exposure, remaining}) {
    EXPECT_TRUE(label.startsWith(u'$') || label.startsWith(QStringLiteral("-$"))) << label.toStdString();
    // Two digits must follow the point: in "$50,000.00" it stands at index 7, so the text from
    // index 8 is "00".
    EXPECT_EQ(label.mid(label.indexOf(u'.') + 1).size(), 2) << label.toStdString();
    EXPECT_TRUE(money(label).has_value()) << label.toStdString();
  }
  EXPECT_EQ(bp, QStringLiteral("$50,000.00"));
  // With no exposure, remaining would equal the buying power and the subtraction below would prove
  // little.
  EXPECT_NE(exposure, QStringLiteral("$0.00"));
  // C1001's AAPL lot is an overnight one: Exp counts today's lots only.
  const RequirementFigures today = Impl().PositionRequirement(false);
  const RequirementFigures allLots = Impl().PositionRequirement(true);
  const RequirementFigures pending = Impl().PendingRequirement();
  const double todaysExposure = today.equity + today.options + pending.equity + pending.options;
  const double allLotsExposure = allLots.equity + allLots.options + pending.equity + pending.options;
  // Pending orders are in both sums, so the difference comes from the overnight lots alone. It
  // must exceed a dollar, or the label could match either sum and the next check could not tell
  // which lots were counted.
  ASSERT_GT(std::fabs(allLotsExposure - todaysExposure), 1.0);
  // Money counts in ten-thousandths, so $1.25 is 12500 and the division gives 1.25. The label is
  // rounded to cents, hence the tolerance of half a cent.
  EXPECT_NEAR(static_cast<double>(money(exposure)->TenThousandths()) / 10000.0, todaysExposure, 0.005);
  // Compares the amounts as shown, without floating point: with $50,000.00 and an exposure of
  // $1,200.00, remaining must read $48,800.00 to the cent.
  EXPECT_EQ(*money(bp) - *money(exposure), *money(remaining)) << bp.toStdString() << " " << exposure.toStdString()
                                                              << " " << remaining.toStdString();
}

TEST_F(CustomerSelectionTest, LabelsAreEmptyWithoutASelectedCustomer) {
  LogIn();
  // Called directly so that the labels are empty because the update found no customer, not because
  // no update had run.
  Window().UpdateBuyingPowerLabels();
  EXPECT_TRUE(LabelText(idc::kBuyingPower).isEmpty());
  EXPECT_TRUE(LabelText(idc::kExposure).isEmpty());
  EXPECT_TRUE(LabelText(idc::kRemaining).isEmpty());
  ChooseCustomer(QStringLiteral("C1001"));
  EXPECT_FALSE(LabelText(idc::kBuyingPower).isEmpty());
  // Logging out empties them again.
  Window().Logout(true);
  EXPECT_TRUE(LabelText(idc::kBuyingPower).isEmpty());
  EXPECT_EQ(GroupTitle(idc::kPositionsGroup), QStringLiteral("Positions"));
  EXPECT_EQ(Window().PositionsList()->GetItemCount(), 0);
}

TEST_F(CustomerSelectionTest, BrokerChoosingHisOwnIdIsToldThereIsNoExecutor) {
  StartWith(QStringLiteral("LONE"), QStringLiteral("lone1234"));
  ASSERT_TRUE(WaitForLine(QStringLiteral("Blank Client Map"))) << Dump();
  // Index 0 is the broker's own id, the sole entry after an empty list.
  Window().CustomerCombo()->setCurrentIndex(0);
  Window().SelectCustomer(true, false);
  EXPECT_EQ(LineColour(Window(), QStringLiteral("Executor Not Found: Broker and Trader ID Identical!")), colour::kRed);
  // The session log spells this text differently from the window ("not found" against "Not
  // Found"), so the two checks cannot share one string.
  EXPECT_TRUE(profile_.SessionLogText().contains(QStringLiteral("Executor not found: Broker and Trader ID Identical!")));
  EXPECT_FALSE(LogLines(Window()).contains(QStringLiteral("Customer LONE is Offline.")));
}

TEST_F(CustomerSelectionTest, RefreshReloadsTheSameCustomerWithoutChangingIt) {
  LogIn();
  ChooseCustomer(QStringLiteral("C1001"));
  const qsizetype before = LogLines(Window()).size();
  // Choosing the customer has already sent a positions request. This count, like the log size
  // above, is taken before the refresh so that the earlier request and response are not mistaken
  // for the new ones.
  const std::size_t requests = Servers().Config().ReceivedCount();
  Window().OnRefreshPositionsNow();
  // Has to be checked before the wait below, which runs until the response has come and the box
  // may be enabled again.
  EXPECT_FALSE(Window().CustomerCombo()->isEnabled());  // until the response
  ASSERT_TRUE(WaitForPositionsResponse(before)) << Dump();
  EXPECT_EQ(PositionSymbols(), (QStringList{"AAPL", "MSFT"}));
  // The search begins after the messages counted earlier, so a match proves that the refresh asked
  // the server again instead of redrawing the rows it had.
  EXPECT_TRUE(Servers().Config().WaitForMessage("I|DEMO|C1001", 1s, requests).has_value());
  EXPECT_EQ(Window().CurrentCustomer(), QStringLiteral("C1001"));
}

}  // namespace
}  // namespace desktest
