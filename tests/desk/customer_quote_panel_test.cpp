// The symbol field and the quote panel: bid, ask, last trade, the
// description in the group's caption, the quote light, the order entry
// caption, and the 2.5 s refresh.
#include "panel_test_support.h"

namespace desktest {
namespace {

namespace colour = desk::colour;
namespace idc = desk::idc;

class QuotePanelTest : public PanelFixture {
 protected:
  void LogInWith(const QString& customer) {
    LogIn();
    ChooseCustomer(customer);
  }
  // Enters the symbol and waits until its first quote is in the panel.
  void ShowSymbol(const char* symbol) {
    EnterSymbol(QString::fromLatin1(symbol));
    ASSERT_EQ(Window().CurrentSymbol(), QString::fromLatin1(symbol));
    ASSERT_TRUE(WaitForQuote(symbol)) << Dump();
    Window().RefreshQuotePanel();
  }
  // A trade, then a quote that carries its tick to the book.
  void Tick(const char* symbol, const char* trade, const char* bid, const char* ask) {
    // The trade subscription may reach the server after the first quote.
    ASSERT_TRUE(WaitFor([&] {
      const std::vector<std::string> trades = Servers().Quotes().Subscriptions().trades;
      return std::find(trades.begin(), trades.end(), symbol) != trades.end();
    }));
    ASSERT_GE(Servers().Quotes().Trade(symbol, trade), 1);
    ASSERT_GE(Servers().Quotes().SetQuote(symbol, bid, ask), 1);
    ASSERT_TRUE(WaitFor([&] { return Impl().GetBidText(symbol) == bid; }));
  }
};

TEST_F(QuotePanelTest, EnteredSymbolShowsItsQuoteAndCaptions) {
  LogInWith(QStringLiteral("C1001"));
  ShowSymbol("AAPL");
  EXPECT_EQ(LabelText(idc::kBid), QStringLiteral("150.24"));
  EXPECT_EQ(LabelText(idc::kAsk), QStringLiteral("150.26"));
  EXPECT_EQ(LabelText(idc::kLastTrade), QStringLiteral("150.25"));
  EXPECT_EQ(GroupTitle(idc::kQuoteGroup), QStringLiteral("Quote (APPLE INC)"));
  EXPECT_EQ(GroupTitle(idc::kOrderEntryGroup), QStringLiteral("Order Entry (Customer=C1001 MPID=HVPT Symbol=AAPL)"));
  EXPECT_EQ(Window().SymbolEdit()->text(), QStringLiteral("AAPL"));
  EXPECT_EQ(Window().SymbolEdit()->selectedText(), QStringLiteral("AAPL"));
  // No tick yet: the light is blank.
  EXPECT_EQ(Window().QuoteLightState(), desk::kLightBlank);
}

TEST_F(QuotePanelTest, SymbolWithoutACustomerHasOnlyTheSymbolInTheCaption) {
  LogIn();
  ShowSymbol("MSFT");
  EXPECT_EQ(GroupTitle(idc::kOrderEntryGroup), QStringLiteral("Order Entry (Symbol=MSFT)"));
  EXPECT_EQ(GroupTitle(idc::kQuoteGroup), QStringLiteral("Quote (MICROSOFT CORP)"));
  // Without a customer the order form stays off.
  EXPECT_FALSE(Control<QPushButton>(idc::kSendOrder)->isEnabled());
}

TEST_F(QuotePanelTest, LightFollowsTheTicksOnTheTimer) {
  LogInWith(QStringLiteral("C2001"));
  ShowSymbol("AAPL");
  Tick("AAPL", "151.00", "150.99", "151.01");
  // The 2.5 s timer redraws the panel.
  ASSERT_TRUE(WaitFor([&] { return Window().QuoteLightState() == desk::kLightGreen; })) << Dump();
  EXPECT_EQ(LabelText(idc::kBid), QStringLiteral("150.99"));
  EXPECT_EQ(LabelText(idc::kLastTrade), QStringLiteral("151.00"));
  EXPECT_FALSE(Control<QLabel>(idc::kQuoteLight)->pixmap().isNull());
  const QImage green = Control<QLabel>(idc::kQuoteLight)->pixmap().toImage();

  Tick("AAPL", "150.50", "150.49", "150.51");
  Window().OnTimer(desk::timer::kQuotePanel);
  EXPECT_EQ(Window().QuoteLightState(), desk::kLightRed);
  EXPECT_EQ(LabelText(idc::kAsk), QStringLiteral("150.51"));
  EXPECT_NE(Control<QLabel>(idc::kQuoteLight)->pixmap().toImage(), green);
}

TEST_F(QuotePanelTest, ChangingTheSymbolUnadvisesTheOldOne) {
  LogInWith(QStringLiteral("C2001"));
  ShowSymbol("AAPL");
  ShowSymbol("MSFT");
  EXPECT_FALSE(Impl().IsSymbolKnown("AAPL"));
  EXPECT_TRUE(Impl().IsSymbolKnown("MSFT"));
  EXPECT_EQ(GroupTitle(idc::kQuoteGroup), QStringLiteral("Quote (MICROSOFT CORP)"));
  // Entering the same symbol again changes nothing.
  const QStringList before = LogLines(Window());
  EnterSymbol(QStringLiteral("MSFT"));
  EXPECT_TRUE(Impl().IsSymbolKnown("MSFT"));
  EXPECT_EQ(LogLines(Window()), before);
}

TEST_F(QuotePanelTest, SymbolTheServerDoesNotKnowIsClearedWithItsPanel) {
  LogInWith(QStringLiteral("C2001"));
  ShowSymbol("AAPL");
  EnterSymbol(QStringLiteral("NOSUCH"));
  // The quote server's "SYMBOL NOT FOUND" clears the current symbol.
  ASSERT_TRUE(WaitFor([&] { return Window().CurrentSymbol().isEmpty(); })) << Dump();
  EXPECT_TRUE(LabelText(idc::kBid).isEmpty());
  EXPECT_TRUE(LabelText(idc::kAsk).isEmpty());
  EXPECT_TRUE(LabelText(idc::kLastTrade).isEmpty());
  EXPECT_EQ(GroupTitle(idc::kQuoteGroup), QStringLiteral("Quote"));
  EXPECT_EQ(Window().QuoteLightState(), desk::kLightBlank);
  EXPECT_EQ(GroupTitle(idc::kOrderEntryGroup), QStringLiteral("Order Entry (Customer=C2001 MPID=HVPT)"));
  EXPECT_FALSE(Control<QPushButton>(idc::kSendOrder)->isEnabled());
}

TEST_F(QuotePanelTest, OptionQuoteHasBidAndAskButNoDescriptionOrLight) {
  LogInWith(QStringLiteral("C2001"));
  ShowSymbol("!AAPL270115C150");
  // An option's quote ("MA") carries no description.
  EXPECT_EQ(GroupTitle(idc::kQuoteGroup), QStringLiteral("Quote"));
  EXPECT_EQ(LabelText(idc::kBid), QStringLiteral("3.19"));
  // An option quote carries no trading state.
  EXPECT_EQ(Window().QuoteLightState(), desk::kLightBlank);
}

TEST_F(QuotePanelTest, LogoutLeavesNoQuoteBehind) {
  LogInWith(QStringLiteral("C2001"));
  ShowSymbol("AAPL");
  Window().Logout(true);
  EXPECT_TRUE(Window().CurrentSymbol().isEmpty());
  EXPECT_TRUE(LabelText(idc::kBid).isEmpty());
  EXPECT_EQ(GroupTitle(idc::kQuoteGroup), QStringLiteral("Quote"));
  EXPECT_EQ(GroupTitle(idc::kOrderEntryGroup), QStringLiteral("Order Entry"));
  EXPECT_FALSE(Window().SymbolEdit()->isEnabled());
}

TEST_F(QuotePanelTest, LeavingTheSymbolFieldTakesTheTypedSymbol) {
  LogInWith(QStringLiteral("C2001"));
  QLineEdit* edit = Window().SymbolEdit();
  edit->setFocus(Qt::OtherFocusReason);
  edit->setText(QStringLiteral("  MSFT "));
  Combo(idc::kSide)->setEnabled(true);
  Combo(idc::kSide)->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(WaitFor([&] { return Window().CurrentSymbol() == QStringLiteral("MSFT"); })) << Dump();
  EXPECT_EQ(Items(idc::kQuantity).value(0), QStringLiteral("100"));
}

}  // namespace
}  // namespace desktest
