// The order form by listing code: the markets, sides, order types,
// quantities and times in force offered, which fields each order type
// enables, the defaults a symbol gets, the listing code retries, and the
// "Desk Report Needed" box with the received date and time.
#include <cctype>

#include "form_test_support.h"
#include "platform/local_time.h"
#include "ui/message_box.h"
#include "ui/window_message.h"

namespace desktest {
namespace {

namespace colour = desk::colour;
namespace idc = desk::idc;
namespace ui = platform::ui;

// The sides are compared in order, and both side lists are in character code order: "SS Exempt"
// stands before "Sell" because capitals sort before small letters.
const QStringList kEquitySidesWithExempt{"Buy", "SS Exempt", "Sell", "Short Sell"};
const QStringList kOptionSides{"BC", "BO", "SC", "SO"};
// The order matters beyond the comparison: the first eight entries are the types without
// good-till-cancelled, and kNoGtcTypes below is cut from here by position.
const QStringList kAllTypes{"Market",     "MKT On Open", "MKT On Close", "Limit",    "LMT On Open",
                            "LMT On Close", "Stop",      "Stop Limit",   "GTC Limit", "GTC Stop",
                            "GTC Stop Limit"};
const QStringList kStandardTimesInForce{"IOC", "10 Secs", "1 Minute", "1 Hour", "Day"};

using OrderFormTest = FormFixture;

// A case name of letters, digits and '_' from the texts of a case.
std::string CaseName(std::initializer_list<std::string> parts) {
  // GoogleTest accepts only letters, digits and '_' in a parameterized test's name and needs the
  // names of one suite to differ. For example, "GTC Limit" and "Q" give "GTC_Limit_Q", and "$.10
  // Beyond Bid/Ask" gives "__10_Beyond_Bid_Ask".
  std::string name;
  for (const std::string& part : parts) {
    if (!name.empty()) name += '_';
    // The cast is needed because std::isalnum is undefined for negative values, which a plain char
    // can hold.
    for (const char c : part) name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
  }
  return name;
}

// ---------------------------------------------------------------------------
// A symbol's lists by its listing code

struct ListingCase {
  const char* name;
  const char* symbol;
  // The code handed to Know() before the symbol is chosen. The option row passes 0, as an option
  // is told by its symbol and not by a listing code.
  char listing;
  // Order counts here: the first market must also be the one shown in the box.
  QStringList markets;
  bool marketEnabled;
  QStringList sides;
  QString side;
  QStringList types;
  QString quantity;
};

// Adds the table row to the form fixture, so each listing runs as a test of its own with a fresh
// window.
class ListingCodeTest : public FormFixture, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(ListingCodeTest, SymbolGetsTheListsOfItsListing) {
  const ListingCase& c = GetParam();
  LogInAndSelectCustomer();
  // The symbol has to be known before it is chosen, since choosing it fills the lists from its
  // listing code at once.
  Know(c.symbol, c.listing);
  Window().SetCurrentSymbol(QString::fromLatin1(c.symbol));

  EXPECT_EQ(Items(idc::kMarket), c.markets) << Dump();
  // QStringList::value gives an empty string for a list without entries, so the line would hold
  // for an empty box as well.
  EXPECT_EQ(Text(idc::kMarket), c.markets.value(0));
  EXPECT_EQ(Enabled(idc::kMarket), c.marketEnabled);
  EXPECT_EQ(Items(idc::kSide), c.sides);
  // The expected side is not always the first of the list: an option starts on "BO", the second
  // entry.
  EXPECT_EQ(Text(idc::kSide), c.side);
  EXPECT_EQ(Items(idc::kOrderType), c.types);
  EXPECT_EQ(Text(idc::kOrderType), QStringLiteral("Market"));
  EXPECT_EQ(Text(idc::kQuantity), c.quantity);
  EXPECT_EQ(Text(idc::kAccount), QStringLiteral("MARGIN"));
  // The grey account type flag (set by default) keeps the account fixed.
  EXPECT_FALSE(Enabled(idc::kAccount));
  EXPECT_EQ(Text(idc::kSolicited), QStringLiteral("No"));
  EXPECT_EQ(Text(idc::kTimeInForce), QStringLiteral("Day"));
  EXPECT_EQ(Text(idc::kVisible), QStringLiteral("100"));
  EXPECT_TRUE(Enabled(idc::kSendOrder));
  // A market order has no prices.
  EXPECT_FALSE(Enabled(idc::kPrice));
  EXPECT_FALSE(Enabled(idc::kStopPrice));
  EXPECT_TRUE(Text(idc::kPrice).isEmpty());
}

// Keeps entries 0 to 7, "Market" to "Stop Limit", and drops the three GTC types. kAllTypes is
// defined earlier in the same source, so it is already built when this line runs.
const QStringList kNoGtcTypes = kAllTypes.mid(0, 8);

INSTANTIATE_TEST_SUITE_P(
    Listings, ListingCodeTest,
    ::testing::Values(
        // NASD: the default market first.
        ListingCase{"Nasdaq", "AAPL", 'Q', {"ARCA", "ISLD", "NYSE", "SDOT", "SIZE", "CITI"}, true,
                    kEquitySidesWithExempt, "Buy", kAllTypes, "100"},
        // Listed: "NYSE" first while "Default NYSE for Listed" is set.
        ListingCase{"Nyse", "IBM", 'N', {"NYSE", "ARCA", "ISLD", "SDOT", "SIZE", "CITI"}, true,
                    kEquitySidesWithExempt, "Buy", kAllTypes, "100"},
        ListingCase{"Amex", "GE", 'A', {"NYSE", "ARCA", "ISLD", "SDOT", "SIZE", "CITI"}, true,
                    kEquitySidesWithExempt, "Buy", kAllTypes, "100"},
        // OTC: the option destinations, no good-till-cancelled types.
        ListingCase{"Otc", "PINK", 'O', {"KXRX", "CITI"}, true, kEquitySidesWithExempt, "Buy", kNoGtcTypes, "100"},
        // An option goes to "CITI" only and trades the open and close sides.
        ListingCase{"Option", "!AAPL270115C150", 0, {"CITI"}, false, kOptionSides, "BO", kAllTypes, "1"}),
    [](const ::testing::TestParamInfo<ListingCase>& param) { return std::string(param.param.name); });

TEST_F(OrderFormTest, ExemptShortSaleIsAnEquitySideAndOnlyWithTheRight) {
  // The right is given with the log-in, so this test needs a session of its own instead of a row
  // in the table.
  LogInAndSelectCustomer({.exemptShortSale = false});
  Know("AAPL", 'Q');
  Window().SetCurrentSymbol(QStringLiteral("AAPL"));
  EXPECT_EQ(Items(idc::kSide), (QStringList{"Buy", "Sell", "Short Sell"}));
  // The same session then moves to an option, whose sides do not depend on the right.
  Know("!AAPL270115C150", 0);
  Window().SetCurrentSymbol(QStringLiteral("!AAPL270115C150"));
  EXPECT_EQ(Items(idc::kSide), kOptionSides);
}

TEST_F(OrderFormTest, FuturesCannotBeTraded) {
  LogInAndSelectCustomer();
  Know("/ESZ6", 'F');
  Window().SetCurrentSymbol(QStringLiteral("/ESZ6"));
  // The refusal is found by its exact text in the log and recognised by its colour.
  EXPECT_EQ(LineColour(Window(), QStringLiteral("Can Not Trade Futures")), colour::kDarkRed);
  EXPECT_FALSE(Enabled(idc::kSendOrder));
  EXPECT_FALSE(Enabled(idc::kSide));
  // No markets are offered, yet the order types are still filled, as the next check shows.
  EXPECT_TRUE(Items(idc::kMarket).isEmpty());
  // Futures get "Stop Limit" but no "Stop" and no good-till-cancelled types.
  EXPECT_EQ(Items(idc::kOrderType), (QStringList{"Market", "MKT On Open", "MKT On Close", "Limit", "LMT On Open",
                                                 "LMT On Close", "Stop Limit"}));
}

TEST_F(OrderFormTest, UnknownListingIsSaidAndLeavesTheFormOn) {
  LogInAndSelectCustomer();
  // 'Z' is none of the codes the other tests use. It is reported, but the markets come out in the
  // same order as for a 'Q' listing and the order can still be sent.
  Know("ODD", 'Z');
  Window().SetCurrentSymbol(QStringLiteral("ODD"));
  EXPECT_EQ(LineColour(Window(), QStringLiteral("Unknown/Unsupported Exchange")), colour::kMaroon);
  EXPECT_TRUE(Enabled(idc::kSendOrder));
  EXPECT_EQ(Items(idc::kMarket), (QStringList{"ARCA", "ISLD", "NYSE", "SDOT", "SIZE", "CITI"}));
}

TEST_F(OrderFormTest, EmptySymbolTurnsTheFormOff) {
  LogInAndSelectCustomer();
  Know("AAPL", 'Q');
  Window().SetCurrentSymbol(QStringLiteral("AAPL"));
  // The form must be on first, or the checks after the empty symbol would prove nothing.
  ASSERT_TRUE(Enabled(idc::kSendOrder));
  // An empty symbol has to clear what the previous one filled in, not just grey it.
  Window().SetCurrentSymbol(QString());
  EXPECT_FALSE(Enabled(idc::kSendOrder));
  EXPECT_TRUE(Items(idc::kMarket).isEmpty());
  EXPECT_TRUE(Items(idc::kSide).isEmpty());
  EXPECT_TRUE(Text(idc::kOrderType).isEmpty());
  EXPECT_TRUE(Text(idc::kAccount).isEmpty());
  EXPECT_FALSE(Enabled(idc::kReceivedDate));
}

TEST_F(OrderFormTest, InvalidAccountTypeSelectsNoAccount) {
  // Type 7 matches no account, so the box stays empty instead of falling back to "MARGIN".
  LogInAndSelectCustomer({.accountType = 7});
  Know("AAPL", 'Q');
  Window().SetCurrentSymbol(QStringLiteral("AAPL"));
  EXPECT_TRUE(Text(idc::kAccount).isEmpty());
  EXPECT_EQ(LineColour(Window(), QStringLiteral("CUSTOMER HAS INVALID ACCOUNT TYPE (user must not be in va_trader).")),
            colour::kRed);
  // Two separate lines are logged with nearly the same text; they differ in punctuation and in the
  // capital of "Must", so each needs its own check.
  EXPECT_EQ(LineColour(Window(), QStringLiteral("CUSTOMER HAS INVALID ACCOUNT TYPE. User Must not be in va_trader.")),
            colour::kRed);
}

// ---------------------------------------------------------------------------
// Order types

struct TypeCase {
  const char* type;
  char listing;
  // The three flags say whether the price, stop price and time in force boxes are enabled once the
  // type is chosen.
  bool price;
  bool stop;
  bool timeInForce;
  QStringList markets;
  // In the rows below the market box is enabled exactly when the type leaves more than one market
  // to choose from.
  bool marketEnabled;
};

// Runs each order type on a fresh form, so no type sees the fields left by another.
class OrderTypeTest : public FormFixture, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(OrderTypeTest, TypeSetsTheFieldsAndMarkets) {
  const TypeCase& c = GetParam();
  LogInAndSelectCustomer();
  // The symbol just has to suit the listing: "IBM" for the 'N' rows and "AAPL" for the 'Q' rows.
  const char* symbol = c.listing == 'N' ? "IBM" : "AAPL";
  Know(symbol, c.listing);
  Window().SetCurrentSymbol(QString::fromLatin1(symbol));
  // The type is chosen after the symbol, so the market list checked below is the one refilled by
  // the type change and no longer the one the symbol gave.
  Choose(idc::kOrderType, QString::fromLatin1(c.type));
  EXPECT_EQ(Enabled(idc::kPrice), c.price);
  EXPECT_EQ(Enabled(idc::kStopPrice), c.stop);
  EXPECT_EQ(Enabled(idc::kTimeInForce), c.timeInForce);
  EXPECT_EQ(Items(idc::kMarket), c.markets);
  EXPECT_EQ(Enabled(idc::kMarket), c.marketEnabled);
  EXPECT_EQ(Text(idc::kMarket), c.markets.value(0));
}

const QStringList kNasdaqMarkets{"ARCA", "ISLD", "NYSE", "SDOT", "SIZE", "CITI"};

INSTANTIATE_TEST_SUITE_P(
    Types, OrderTypeTest,
    ::testing::Values(TypeCase{"Limit", 'Q', true, false, true, kNasdaqMarkets, true},
                      // Listed limit orders put the default market first, whatever the NYSE flag.
                      TypeCase{"Limit", 'N', true, false, true, {"ARCA", "ISLD", "NYSE", "SDOT", "SIZE", "CITI"}, true},
                      TypeCase{"Stop Limit", 'Q', true, true, true, {"SIZE"}, false},
                      TypeCase{"Stop", 'Q', false, true, true, {"STOP"}, false},
                      TypeCase{"Stop", 'N', false, true, true, {"STOP", "NYSE"}, true},
                      TypeCase{"MKT On Close", 'Q', false, false, false, {"SIZE", "ARCA"}, true},
                      TypeCase{"LMT On Open", 'N', true, false, false, {"NYSE", "ARCA"}, true},
                      TypeCase{"GTC Limit", 'Q', true, false, false, {"NITX"}, false},
                      TypeCase{"GTC Stop", 'Q', false, true, false, {"NITX"}, false},
                      TypeCase{"GTC Stop Limit", 'Q', true, true, false, {"NITX"}, false}),
    [](const ::testing::TestParamInfo<TypeCase>& param) {
      // The listing is part of the name because "Limit" and "Stop" appear once for each listing;
      // the type alone would give the same name twice.
      return CaseName({param.param.type, std::string(1, param.param.listing)});
    });

TEST_F(OrderFormTest, GoodTillCancelledShowsOnlyGtcAndGivesBackTheTimeInForce) {
  LogInAndSelectCustomer();
  Know("AAPL", 'Q');
  Window().SetCurrentSymbol(QStringLiteral("AAPL"));
  Choose(idc::kOrderType, QStringLiteral("Limit"));
  // "1 Hour" is chosen because it is not the default "Day"; coming back to "Day" would not show
  // that the choice was remembered.
  Choose(idc::kTimeInForce, QStringLiteral("1 Hour"));
  Choose(idc::kOrderType, QStringLiteral("GTC Limit"));
  EXPECT_EQ(Items(idc::kTimeInForce), QStringList{"GTC"});
  EXPECT_EQ(Text(idc::kTimeInForce), QStringLiteral("GTC"));
  EXPECT_FALSE(Enabled(idc::kTimeInForce));
  // Going from one GTC type to another must not replace the remembered "1 Hour" with "GTC".
  Choose(idc::kOrderType, QStringLiteral("GTC Stop"));
  EXPECT_EQ(Items(idc::kTimeInForce), QStringList{"GTC"});
  Choose(idc::kOrderType, QStringLiteral("Limit"));
  EXPECT_EQ(Items(idc::kTimeInForce), kStandardTimesInForce);
  EXPECT_EQ(Text(idc::kTimeInForce), QStringLiteral("1 Hour"));
  EXPECT_TRUE(Enabled(idc::kTimeInForce));
}

// The match is exact and sensitive to case: "market" is not "Market". Any text that is no order
// type, the empty one and the bare "GTC" included, gives 11, one past the last real code.
TEST_F(OrderFormTest, OrderTypeCodes) {
  const std::pair<const char*, int> codes[] = {
      {"Market", 0},      {"Limit", 1},       {"Stop Limit", 2},  {"Stop", 3},       {"MKT On Close", 4},
      {"LMT On Close", 5}, {"LMT On Open", 6}, {"MKT On Open", 7}, {"GTC Limit", 8},  {"GTC Stop", 9},
      {"GTC Stop Limit", 10}, {"GTC", 11},    {"", 11},           {"market", 11},
  };
  for (const auto& [text, code] : codes) EXPECT_EQ(CQORDDlg::OrderTypeCode(QString::fromLatin1(text)), code) << text;
}

// ---------------------------------------------------------------------------
// Prices

struct PriceCase {
  // The two rules are the texts stored in the order entry settings, and price and stop are what
  // the boxes must then show. An empty result means the order type does not use that box.
  const char* priceRule;
  const char* stopRule;
  const char* type;
  const char* side;
  const char* price;
  const char* stop;
};

// Each pair of rules gets its own log-in, as the rules are written to the settings first.
class PriceDefaultsTest : public FormFixture, public ::testing::WithParamInterface<PriceCase> {};

TEST_P(PriceDefaultsTest, PriceAndStopFollowTheRules) {
  const PriceCase& c = GetParam();
  const auto key = backoffice::SettingsKey::OrderEntry(QStringLiteral("DEMO"));
  // The key comes back as an optional, and the writes below dereference it, so the test stops here
  // when there is none.
  ASSERT_TRUE(key.has_value());
  // Both rules are stored before the log-in, so they are in place when the form is first filled.
  key->Write(backoffice::setting::kPrice, QString::fromLatin1(c.priceRule));
  key->Write(backoffice::setting::kStop, QString::fromLatin1(c.stopRule));
  LogInAndSelectCustomer();
  // Bid 20.40, ask 20.50 and last trade 20.45. The three differ, so each expected price shows
  // which one it was taken from.
  Know("AAPL", 'Q', "20.40", "20.50", "20.45");
  Window().SetCurrentSymbol(QStringLiteral("AAPL"));
  Choose(idc::kOrderType, QString::fromLatin1(c.type));
  Choose(idc::kSide, QString::fromLatin1(c.side));
  // Called once type and side are both set, since the result depends on each of them.
  Window().ApplyPriceDefaults();
  EXPECT_EQ(Text(idc::kPrice), QString::fromLatin1(c.price));
  EXPECT_EQ(Text(idc::kStopPrice), QString::fromLatin1(c.stop));
}

// A buy going beyond the quote adds to the ask, 20.50 + 0.10 = 20.60, and a sell takes from the
// bid, 20.40 - 0.10 = 20.30. "Hit" takes the opposite side of the quote, the ask for a buy; "Join"
// takes the own side, the bid for a buy. As a stop rule, "Limit Price" repeats the limit price, as
// in 20.40 and 20.40 for the stop limit sell.
INSTANTIATE_TEST_SUITE_P(
    Rules, PriceDefaultsTest,
    ::testing::Values(PriceCase{"$.10 Beyond Bid/Ask", "Limit Price", "Limit", "Buy", "20.60", ""},
                      PriceCase{"$.10 Beyond Bid/Ask", "Limit Price", "Limit", "Sell", "20.30", ""},
                      PriceCase{"$.05 Beyond Bid/Ask", "Limit Price", "Limit", "Buy", "20.55", ""},
                      PriceCase{"$.25 Beyond Bid/Ask", "Limit Price", "Limit", "Sell", "20.15", ""},
                      PriceCase{"Hit Bid/Ask", "Limit Price", "Limit", "Buy", "20.50", ""},
                      PriceCase{"Hit Bid/Ask", "Limit Price", "Limit", "Short Sell", "20.40", ""},
                      PriceCase{"Join Bid/Ask", "Limit Price", "Limit", "Buy", "20.40", ""},
                      PriceCase{"Join Bid/Ask", "Limit Price", "Limit", "Sell", "20.50", ""},
                      PriceCase{"MKT", "Limit Price", "Limit", "Buy", "MKT", ""},
                      // A stop limit takes no "MKT": the quote itself.
                      PriceCase{"MKT", "Hit Bid/Ask", "Stop Limit", "Buy", "20.50", "20.50"},
                      PriceCase{"Hit Bid/Ask", "Limit Price", "Stop Limit", "Sell", "20.40", "20.40"},
                      PriceCase{"Join Bid/Ask", "$.25 Beyond Bid/Ask", "Stop Limit", "Buy", "20.40", "20.75"},
                      PriceCase{"Hit Bid/Ask", "Join Bid/Ask", "Stop", "Buy", "", "20.40"}),
    [](const ::testing::TestParamInfo<PriceCase>& param) {
      // All four texts are needed: rows share type and side, and some differ in a single rule.
      return CaseName({param.param.type, param.param.side, param.param.priceRule, param.param.stopRule});
    });

TEST_F(OrderFormTest, WithoutAQuoteThePricesAreTheLastTrade) {
  LogInAndSelectCustomer();
  // Bid and ask are empty and only the last trade is given, so both prices must fall back to
  // 20.45.
  Know("AAPL", 'Q', "", "", "20.45");
  Window().SetCurrentSymbol(QStringLiteral("AAPL"));
  Choose(idc::kOrderType, QStringLiteral("Stop Limit"));
  Choose(idc::kSide, QStringLiteral("Buy"));
  Window().ApplyPriceDefaults();
  EXPECT_EQ(Text(idc::kPrice), QStringLiteral("20.45"));
  EXPECT_EQ(Text(idc::kStopPrice), QStringLiteral("20.45"));
}

// ---------------------------------------------------------------------------
// Sides and quantities

TEST_F(OrderFormTest, OptionSideForAnEquityIsRefused) {
  LogInAndSelectCustomer();
  Know("AAPL", 'Q');
  Window().SetCurrentSymbol(QStringLiteral("AAPL"));
  ui::MessageBoxRequest shown;
  // The responder answers the box in place of a user and keeps the request, so its text can be
  // checked after the choice.
  ui::ScopedMessageBoxResponder responder([&](const ui::MessageBoxRequest& request) {
    shown = request;
    return ui::kIdOk;
  });
  // The list of an option's symbol offers the option sides.
  Combo(idc::kSide)->addItem(QStringLiteral("BO"));
  Choose(idc::kSide, QStringLiteral("BO"));
  EXPECT_EQ(shown.text, QStringLiteral("Invalid action for equity!"));
  // A refused side leaves no quantities to pick from.
  EXPECT_TRUE(Items(idc::kQuantity).isEmpty());
}

TEST_F(OrderFormTest, EquitySideForAnOptionIsRefused) {
  LogInAndSelectCustomer();
  Know("!AAPL270115C150", 0);
  Window().SetCurrentSymbol(QStringLiteral("!AAPL270115C150"));
  ui::MessageBoxRequest shown;
  ui::ScopedMessageBoxResponder responder([&](const ui::MessageBoxRequest& request) {
    shown = request;
    return ui::kIdOk;
  });
  // The reverse case: "Short Sell" is not among an option's sides and has to be added first.
  Combo(idc::kSide)->addItem(QStringLiteral("Short Sell"));
  Choose(idc::kSide, QStringLiteral("Short Sell"));
  EXPECT_EQ(shown.text, QStringLiteral("Invalid action for option!"));
  EXPECT_TRUE(Items(idc::kQuantity).isEmpty());
}

TEST_F(OrderFormTest, SideChangeRefillsTheQuantitiesAndKeepsTheQuantity) {
  LogInAndSelectCustomer();
  Know("!AAPL270115C150", 0);
  Window().SetCurrentSymbol(QStringLiteral("!AAPL270115C150"));
  // "7" differs from the option's default quantity "1", so the last check tells keeping the entry
  // from resetting it.
  Combo(idc::kQuantity)->setEditText(QStringLiteral("7"));
  Choose(idc::kSide, QStringLiteral("SO"));
  EXPECT_EQ(Items(idc::kQuantity), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
  EXPECT_EQ(Text(idc::kQuantity), QStringLiteral("7"));
}

TEST_F(OrderFormTest, EnteredSymbolGetsItsQuantityList) {
  LogInAndSelectCustomer();
  Know("AAPL", 'Q');
  Know("!AAPL270115C150", 0);
  // Here the symbol goes in through the edit box and the Return key, as a user enters it, and not
  // through SetCurrentSymbol.
  QLineEdit* edit = Window().SymbolEdit();
  edit->setFocus(Qt::OtherFocusReason);
  edit->setText(QStringLiteral("!AAPL270115C150"));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(Items(idc::kQuantity), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
  // The second symbol has to replace the option's list of 1 to 10, not add to it; the size check
  // below covers that.
  edit->setText(QStringLiteral("AAPL"));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(Items(idc::kQuantity).value(0), QStringLiteral("100"));
  EXPECT_EQ(Items(idc::kQuantity).size(), 10);
}

TEST_F(OrderFormTest, TypedQuantityStaysAtTheTopOfTheSymbolsList) {
  LogInAndSelectCustomer();
  Know("!AAPL270115C150", 0);
  Window().SetCurrentSymbol(QStringLiteral("!AAPL270115C150"));
  // The spaces around the number are trimmed before it is compared or added.
  Combo(idc::kQuantity)->setEditText(QStringLiteral(" 25 "));
  // The handler is called directly, so the test does not depend on the window system moving the
  // focus.
  Window().OnQuantityKillFocus();
  // An option keeps its contract quantities.
  EXPECT_EQ(Items(idc::kQuantity), (QStringList{"25", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
  EXPECT_EQ(Text(idc::kQuantity), QStringLiteral("25"));
  Combo(idc::kQuantity)->setEditText(QStringLiteral("3"));
  Window().OnQuantityKillFocus();
  // "3" is already in the list, so nothing is added and the earlier "25" is gone, which leaves ten
  // entries. Index 2 is where "3" stands in 1 to 10.
  EXPECT_EQ(Items(idc::kQuantity).size(), 10);
  EXPECT_EQ(Combo(idc::kQuantity)->currentIndex(), 2);
}

// ---------------------------------------------------------------------------
// Listing code retries

TEST_F(OrderFormTest, ListingCodeArrivingLaterIsWaitedForWhileTheWindowGoesOn) {
  LogInAndSelectCustomer();
  Know("IBM", 0);  // known, its first quote not in yet
  bool timerRan = false;
  // The timer can fire during SetCurrentSymbol only if that call lets the event loop run while it
  // waits, which is what timerRan proves.
  QTimer::singleShot(150, &owner_, [&] {
    timerRan = true;
    // An engine event meanwhile waits for the handler that asked.
    OrderEventInfo info = MakeEmptyEvent();
    SetEventText(info, "during the wait");
    // The event arrives through the same callback the engine uses, while the symbol's handler is
    // still waiting.
    CQORDDlg::MyOrderCallback(callback_kind::kAdminText, &Window(), nullptr, nullptr, &info);
    // The code is supplied by a further timer, so the event above is already in before the wait
    // can end.
    QTimer::singleShot(0, &owner_, [&] { Know("IBM", 'N'); });
  });
  // Returns once the code has arrived and the remaining steps are done, so the lists can be
  // checked right after it.
  Window().SetCurrentSymbol(QStringLiteral("IBM"));
  EXPECT_TRUE(timerRan);
  // The steps after the market list ran with the code: listed markets and
  // the order types.
  EXPECT_EQ(Items(idc::kMarket).value(0), QStringLiteral("NYSE")) << Dump();
  EXPECT_EQ(Items(idc::kOrderType), kAllTypes);
  // Just after the call the event must still be unhandled; the wait that follows shows that it was
  // put off and not lost.
  EXPECT_FALSE(LogLines(Window()).contains(QStringLiteral("Admn Msg: during the wait")));
  ASSERT_TRUE(WaitFor([&] { return LogLines(Window()).contains(QStringLiteral("Admn Msg: during the wait")); }));
}

TEST_F(OrderFormTest, ListingCodeThatNeverComesEndsTheTries) {
  LogInAndSelectCustomer();
  Know("AAPL", 'Q');
  Window().SetCurrentSymbol(QStringLiteral("AAPL"));
  // The code is taken away after the symbol was set up normally, so the retries come from the
  // order type change alone.
  Know("AAPL", 0);
  // The order type change asks 5 more times, then goes on as for an
  // unlisted symbol.
  Choose(idc::kOrderType, QStringLiteral("Limit"));
  EXPECT_EQ(Items(idc::kMarket), (QStringList{"ARCA", "ISLD", "NYSE", "SDOT", "SIZE", "CITI"}));
  // The field is enabled as for any limit order, which shows that the handler ran to its end after
  // the tries gave out.
  EXPECT_TRUE(Enabled(idc::kPrice));
}

TEST_F(OrderFormTest, CustomerReloadAskedForDuringAWaitFollowsIt) {
  LogInAndSelectCustomer();
  Know("IBM", 0);
  const auto offlineLines = [&] {
    const QStringList lines = LogLines(Window());
    // Loading the customer logs this line, so counting it tells how often the customer was loaded.
    return std::count(lines.begin(), lines.end(), QStringLiteral("Customer C1001 is Offline."));
  };
  // The log-in has already loaded the customer, so the checks compare with this count instead of
  // with zero.
  const auto before = offlineLines();
  QTimer::singleShot(100, &owner_, [&] {
    // The auto refresh reloads the customer while the code is awaited.
    Window().OnRefreshPositionsNow();
    QTimer::singleShot(0, &owner_, [&] { Know("IBM", 'N'); });
  });
  Window().SetCurrentSymbol(QStringLiteral("IBM"));
  EXPECT_EQ(Items(idc::kMarket).value(0), QStringLiteral("NYSE"));
  // The reload runs once the symbol's steps are done.
  EXPECT_EQ(offlineLines(), before);
  // Waits for exactly one more line.
  ASSERT_TRUE(WaitFor([&] { return offlineLines() == before + 1; })) << Dump();
  // The late reload keeps the symbol that was chosen while it was pending.
  EXPECT_EQ(Window().CurrentSymbol(), QStringLiteral("IBM"));
}

// ---------------------------------------------------------------------------
// Desk report and the received date and time

TEST_F(OrderFormTest, DeskReportNeededEnablesAndResetsTheReceivedDateAndTime) {
  LogInAndSelectCustomer();
  Know("AAPL", 'Q');
  Window().SetCurrentSymbol(QStringLiteral("AAPL"));
  QCheckBox* box = Control<QCheckBox>(idc::kDeskReportNeeded);
  ASSERT_TRUE(box->isEnabled());
  // A time left from before; turning the box on has to overwrite it with "00:00:00".
  Control<QLineEdit>(idc::kReceivedTime)->setText(QStringLiteral("09:31:00"));
  box->click();
  EXPECT_TRUE(Enabled(idc::kReceivedDate));
  EXPECT_TRUE(Enabled(idc::kReceivedTime));
  const platform::LocalTime today = platform::Now();
  // "MM/DD/YYYY" takes ten characters and the closing zero, so sixteen bytes are enough.
  char date[16];
  std::snprintf(date, sizeof date, "%02d/%02d/%04d", today.month, today.day, today.year);
  EXPECT_EQ(Text(idc::kReceivedDate), QString::fromLatin1(date));
  EXPECT_EQ(Text(idc::kReceivedTime), QStringLiteral("00:00:00"));
  // The second click disables both fields again; their texts are not checked after it.
  box->click();
  EXPECT_FALSE(Enabled(idc::kReceivedDate));
  EXPECT_FALSE(Enabled(idc::kReceivedTime));
}

TEST_F(OrderFormTest, OptionDestinationTurnsTheDeskReportBoxOff) {
  LogInAndSelectCustomer();
  Know("!AAPL270115C150", 0);
  Window().SetCurrentSymbol(QStringLiteral("!AAPL270115C150"));
  // The box depends on where the order goes, and an option goes to "CITI" alone.
  EXPECT_FALSE(Enabled(idc::kDeskReportNeeded));
  Know("AAPL", 'Q');
  Window().SetCurrentSymbol(QStringLiteral("AAPL"));
  // Moving back to an equity must enable the box again without a new log-in.
  EXPECT_TRUE(Enabled(idc::kDeskReportNeeded));
}

}  // namespace
}  // namespace desktest
