// The quote book on its own: price lists, every quote message's effect,
// the update limits for symbols that are not in the book, subscriptions
// and the queries.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "links/quote_book.h"
#include "quote_test_support.h"
#include "support/param_names.h"

namespace {

using links::BookSide;
using links::QuoteBook;
using links::QuoteRecord;
using quote_test::BookEventRecorder;

// The symbol and every field, each ended by '|'.
std::string Message(std::initializer_list<std::string> fields) {
  // The bar after the last field matters: the handlers take a field only when its closing bar has
  // come, so a text without it would test a truncated message instead.
  std::string text;
  for (const std::string& field : fields) text += field + "|";
  return text;
}

// A complete refresh: the symbol and 12 fields.
std::string Refresh(const std::string& symbol, const std::string& bid = "", const std::string& ask = "",
                    const std::string& margin = "", const std::string& letter = "") {
  // The order after the symbol is description, margin pairs, trading state letter, last trade,
  // four texts, reference price, listing letter, bid and ask. The one letter argument fills both
  // letter fields, and empty prices leave the lists as they are.
  return Message({symbol, "d", margin, letter, "", "", "", "", "", "", letter, bid, ask});
}

// The texts of one side's list, best first.
std::vector<std::string> Texts(const QuoteRecord& record, BookSide side) {
  std::vector<std::string> texts;
  // The lists hold positions in record.markets, not prices. A price is therefore stored once with
  // its market, and the list gives only the order.
  for (const std::uint8_t market : side == BookSide::kBid ? record.bids : record.asks) {
    const links::MarketPrices& prices = record.markets[market];
    texts.push_back((side == BookSide::kBid ? prices.bid : prices.ask).ToString());
  }
  return texts;
}

// Ties a book to a recorder and to counters of its own, so the update limits start from zero in
// each test and do not depend on what other tests sent.
class QuoteBookTest : public ::testing::Test {
 protected:
  // Advised and answered (as after its refresh).
  const QuoteRecord& Advised(const std::string& symbol) {
    // The nonzero value marks the record as waiting, and the empty refresh then answers it without
    // putting a price in. The notice this raises is cleared, so a test sees only notices caused by
    // its own messages.
    book.AddSubscription(symbol, 1000);
    book.OnLevel1Refresh(Refresh(symbol));
    events.quoted.clear();
    return *book.Find(symbol);
  }
  // Dereferences the lookup without a check, so the symbol must be in the book. Tests of unknown
  // symbols ask IsKnown or Size instead.
  const QuoteRecord& Record(const std::string& symbol) { return *book.Find(symbol); }

  BookEventRecorder events;
  links::UpdateLimitCounters counters;
  // Declared after the recorder and the counters because it is built from them: members are
  // constructed in the order of declaration and destroyed in reverse, so both outlive the book.
  QuoteBook book{events, counters};
};

// ---------------------------------------------------------------------------
// Price lists.

struct LevelStep {
  const char* market;
  const char* price;
  // Zero takes the market's price off this side. A size above zero puts the price in or moves it.
  long long size;
  BookSide side;
};

struct LevelCase {
  const char* name;
  std::vector<LevelStep> steps;
  // Expected texts after the last step, from the highest bid down. The asks run from the lowest
  // up.
  std::vector<std::string> bids;
  std::vector<std::string> asks;
};

class UpdateLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(UpdateLevelTest, ListsAfterSteps) {
  QuoteRecord record;
  // The steps build on one record and only the final lists are compared, so a case shows the
  // combined effect of its steps and not the state between them.
  for (const LevelStep& step : GetParam().steps) {
    links::UpdateLevel(record, step.market, step.price, step.size, step.side);
  }
  EXPECT_EQ(Texts(record, BookSide::kBid), GetParam().bids);
  EXPECT_EQ(Texts(record, BookSide::kAsk), GetParam().asks);
}

// Short names that keep the tables of steps below readable.
constexpr BookSide B = BookSide::kBid;
constexpr BookSide A = BookSide::kAsk;

// Three rules carry these cases. Order goes by numeric value: "10.1" and "10.10" are equal, the
// newer goes first, and both keep the text they came with. An entry belongs to its market, so a
// second size zero from ISLD must not take out ARCA's equal 10.05. Prices are cut to 11 characters
// before they are stored and compared: 123456789012345 and 123456789012399 both become 12345678901
// and stay one entry, which a later 9.5 still replaces.
INSTANTIATE_TEST_SUITE_P(
    Steps, UpdateLevelTest,
    ::testing::Values(
        LevelCase{"BestBidAcrossNasdAndEcns",
                  {{"NASD", "10.00", 6868, B}, {"ISLD", "10.05", 100, B}, {"ARCA", "10.10", 100, B}},
                  {"10.10", "10.05", "10.00"},
                  {}},
        LevelCase{"EcnSizeZeroLeavesTheNextBest",
                  {{"NASD", "10.00", 6868, B}, {"ISLD", "10.05", 100, B}, {"ARCA", "10.10", 100, B},
                   {"ARCA", "10.10", 0, B}},
                  {"10.05", "10.00"},
                  {}},
        LevelCase{"AsksRunFromTheLowest",
                  {{"NASD", "10.20", 6868, A}, {"ISLD", "10.15", 100, A}, {"ARCA", "10.25", 100, A}},
                  {},
                  {"10.15", "10.20", "10.25"}},
        LevelCase{"ANewPriceGoesAheadOfEqualOnes",
                  {{"NASD", "10.10", 6868, B}, {"ISLD", "10.1", 100, B}, {"NASD", "10.10", 6868, A},
                   {"ISLD", "10.1", 100, A}},
                  {"10.1", "10.10"},
                  {"10.1", "10.10"}},
        LevelCase{"TheSamePriceAgainIsUnchanged",
                  {{"NASD", "10.00", 6868, B}, {"NASD", "10.00", 6868, B}},
                  {"10.00"},
                  {}},
        LevelCase{"AMovedPriceReplacesTheMarketsOld",
                  {{"NASD", "10.00", 6868, B}, {"ISLD", "10.10", 100, B}, {"NASD", "10.20", 6868, B}},
                  {"10.20", "10.10"},
                  {}},
        LevelCase{"SizeZeroOfAnUnknownMarketDoesNothing", {{"ISLD", "10.00", 0, B}}, {}, {}},
        LevelCase{"APriceTakenOffComesBackWhenShownAgain",
                  {{"ISLD", "10.05", 100, B}, {"ISLD", "10.05", 0, B}, {"ISLD", "10.05", 100, B}},
                  {"10.05"},
                  {}},
        LevelCase{"ASecondSizeZeroLeavesAnotherMarketsEqualPrice",
                  {{"ISLD", "10.05", 100, B}, {"ARCA", "10.05", 100, B}, {"ISLD", "10.05", 0, B},
                   {"ISLD", "10.05", 0, B}},
                  {"10.05"},
                  {}},
        LevelCase{"ANewPriceAfterSizeZeroRemovesNothingElse",
                  {{"ISLD", "10.05", 100, B}, {"ARCA", "10.05", 100, B}, {"ISLD", "10.05", 0, B},
                   {"ISLD", "10.01", 100, B}},
                  {"10.05", "10.01"},
                  {}},
        LevelCase{"BothSidesAreKeptApart",
                  {{"NASD", "10.00", 6868, B}, {"NASD", "10.02", 6868, A}, {"NASD", "10.00", 0, A}},
                  {"10.00"},
                  {}},
        LevelCase{"AnEmptyPriceOnAFreshSideStaysOut", {{"ISLD", "", 100, A}}, {}, {}},
        LevelCase{"ALongPriceIsCutAndStaysOneEntry",
                  {{"NASD", "123456789012345", 6868, B}, {"NASD", "123456789012399", 6868, B}},
                  {"12345678901"},
                  {}},
        LevelCase{"ALongPriceLeavesWhenItMoves",
                  {{"NASD", "123456789012345", 6868, B}, {"NASD", "9.5", 6868, B}},
                  {"9.5"},
                  {}}),
    [](const ::testing::TestParamInfo<LevelCase>& param) { return std::string(param.param.name); });

// Inserts twelve prices in mixed order on both sides, so new entries land at the front, in the
// middle and at the end of the lists.
TEST(QuoteBookLists, ManyMarketsStayInOrder) {
  QuoteRecord record;
  const std::vector<std::string> prices = {"10.03", "10.11", "9.99", "10.07", "10.01", "10.05",
                                           "10.10", "10.02", "10.00", "10.09", "10.04", "10.06"};
  for (std::size_t i = 0; i < prices.size(); ++i) {
    links::UpdateLevel(record, "M" + std::to_string(i), prices[i], 100, B);
    links::UpdateLevel(record, "M" + std::to_string(i), prices[i], 100, A);
  }
  // Compares as numbers, because as text "9.99" would sort above "10.11".
  const auto byValue = [](const std::string& a, const std::string& b) { return std::stod(a) < std::stod(b); };
  std::vector<std::string> highestFirst = prices;
  // Sorting through reverse iterators with an ascending comparison leaves the highest price first.
  std::sort(highestFirst.rbegin(), highestFirst.rend(), byValue);
  EXPECT_EQ(Texts(record, B), highestFirst);
  std::vector<std::string> lowestFirst = prices;
  std::sort(lowestFirst.begin(), lowestFirst.end(), byValue);
  EXPECT_EQ(Texts(record, A), lowestFirst);

  // M1 sent prices[1], which is 10.11, and M2 sent prices[2], which is 9.99. With them gone the
  // next in line must move up: 10.10 for the bids and 10.00 for the asks.
  links::UpdateLevel(record, "M1", "10.11", 0, B);  // the best bid leaves
  links::UpdateLevel(record, "M2", "9.99", 0, A);   // the best ask leaves
  EXPECT_EQ(record.BestBid(), "10.10");
  EXPECT_EQ(record.BestAsk(), "10.00");
}

// Unlike a long price, a long market id is not cut. The twelve-character id is refused whole and
// leaves no entry in markets, while eleven characters still fit.
TEST(QuoteBookLists, AMarketIdOverElevenCharactersIsRefused) {
  QuoteRecord record;
  links::UpdateLevel(record, "ABCDEFGHIJKL", "10.00", 100, B);
  links::UpdateLevel(record, "ABCDEFGHIJK", "10.01", 100, B);
  EXPECT_EQ(Texts(record, B), std::vector<std::string>{"10.01"});
  EXPECT_EQ(record.markets.size(), 1u);
}

// ---------------------------------------------------------------------------
// "1R" level-1 refresh.

TEST_F(QuoteBookTest, RefreshFillsTheRecordAndNotifies) {
  book.AddSubscription("IBM", 1234);
  // The margin field holds pairs of figure and firm code, so 1.5:HVPT gives HVPT the figure 1.5.
  // The letter U sets trading state 2, and the N near the end is the listing letter. The 1234 set
  // by the subscription drops to 0 because the symbol is now answered.
  book.OnLevel1Refresh(
      "IBM|INTERNATIONAL BUSINESS MACHINES CORP|1.5:HVPT:2.5:HVPS:3.5:HVPE|U|101.25|o|h|l|v|100.50|N|101.20|101.30|");
  const QuoteRecord& record = Record("IBM");
  EXPECT_EQ(record.awaitingResponse, 0u);
  EXPECT_EQ(record.description.ToString(), "INTERNATIONAL BUSINESS MACHINES");  // 31 characters
  EXPECT_EQ(record.tradingState, 2);
  EXPECT_EQ(record.lastTrade.ToString(), "101.25");
  EXPECT_EQ(record.referencePrice.ToString(), "100.50");
  EXPECT_EQ(record.listingCode, 'N');
  EXPECT_EQ(book.BidText("IBM"), "101.20");
  EXPECT_EQ(book.AskText("IBM"), "101.30");
  EXPECT_DOUBLE_EQ(book.MarginFigure("IBM", "HVPT"), 1.5);
  EXPECT_DOUBLE_EQ(book.MarginFigure("IBM", "HVPS"), 2.5);
  EXPECT_DOUBLE_EQ(book.MarginFigure("IBM", "HVPE"), 3.5);
  EXPECT_EQ(events.quoted, std::vector<std::string>{"IBM"});
}

// A late answer, after the last subscription was removed, must not bring the symbol back. It
// leaves one warning, no record and no quoted notice.
TEST_F(QuoteBookTest, RefreshForASymbolNotInTheBookIsOnlyLogged) {
  book.OnLevel1Refresh("XYZ|d|||||||||10|11|");
  EXPECT_FALSE(book.IsKnown("XYZ"));
  EXPECT_EQ(events.logs, std::vector<std::string>{"W:XYZ Quotes Stopped, Got Response. Timing."});
  EXPECT_TRUE(events.quoted.empty());
}

// Fields are stored as they are read, so those before the break stay. The record also stops
// waiting, although the quoted notice is raised only for a complete refresh. Code that relies on
// the notice alone would not learn of this answer.
TEST_F(QuoteBookTest, ATruncatedRefreshKeepsWhatCameAndDoesNotNotify) {
  book.AddSubscription("IBM", 1234);
  book.OnLevel1Refresh("IBM|DESC||D|99.5|o|h");
  const QuoteRecord& record = Record("IBM");
  EXPECT_EQ(record.awaitingResponse, 0u);
  EXPECT_EQ(record.description.ToString(), "DESC");
  EXPECT_EQ(record.tradingState, 1);
  EXPECT_EQ(record.lastTrade.ToString(), "99.5");
  EXPECT_TRUE(events.quoted.empty());
}

TEST_F(QuoteBookTest, AZeroPriceInARefreshLeavesTheListButAnUpdatePutsItIn) {
  Advised("IBM");
  book.OnLevel1Refresh(Refresh("IBM", "10.00", "10.10"));
  book.OnLevel1Refresh(Refresh("IBM", "0", "0"));
  EXPECT_EQ(book.BidText("IBM"), "10.00");
  EXPECT_EQ(book.AskText("IBM"), "10.10");

  book.OnLevel1Update("IBM|U|0|0|");
  EXPECT_EQ(book.BidText("IBM"), "0");
  EXPECT_EQ(book.AskText("IBM"), "0");
  EXPECT_EQ(Record("IBM").tradingState, 2);
}

struct LetterCase {
  char letter;
  int state;     // after a refresh with this trading state letter (0: unchanged from 0)
  char listing;  // after a refresh with this listing letter
};

// The case as a failure and the case's name show it.
void PrintTo(const LetterCase& c, std::ostream* out) {
  std::ostream& os = *out;
  os << "letter '" << c.letter << "'";
}

class RefreshLetterTest : public QuoteBookTest, public ::testing::WithParamInterface<LetterCase> {};

// Refresh puts the letter into the trading state field and the listing field alike, so one message
// checks both readings of it.
TEST_P(RefreshLetterTest, StateAndListingLetters) {
  book.AddSubscription("IBM", 1);
  book.OnLevel1Refresh(Refresh("IBM", "", "", "", std::string(1, GetParam().letter)));
  EXPECT_EQ(book.TradingState("IBM"), GetParam().state);
  EXPECT_EQ(book.ListingCode("IBM"), GetParam().listing);
}

// The state knows D as 1, U as 2, and N or a blank as 3. Other letters leave it alone, the small u
// included. The listing letter is kept as it came except that U and u become O, and S becomes Q.
INSTANTIATE_TEST_SUITE_P(Letters, RefreshLetterTest,
                         ::testing::Values(LetterCase{'D', 1, 'D'}, LetterCase{'U', 2, 'O'}, LetterCase{' ', 3, ' '},
                                           LetterCase{'N', 3, 'N'}, LetterCase{'O', 0, 'O'},
                                           LetterCase{'u', 0, 'O'}, LetterCase{'Q', 0, 'Q'},
                                           LetterCase{'S', 0, 'Q'}, LetterCase{'X', 0, 'X'}),
                         testenv::PrintedName());

struct MarginCase {
  // The margin field of the refresh, written as figure:firm pairs joined by colons.
  const char* field;
  const char* firm;
  double figure;
};

// The case as a failure and the case's name show it.
void PrintTo(const MarginCase& c, std::ostream* out) {
  std::ostream& os = *out;
  os << testenv::Shown(c.field) << " firm " << testenv::Shown(c.firm);
}

class MarginFigureTest : public QuoteBookTest, public ::testing::WithParamInterface<MarginCase> {};

// The figure is looked up by firm after a full refresh, so a case covers both the splitting of the
// field and the choice of the firm's figure.
TEST_P(MarginFigureTest, FigureForFirm) {
  book.AddSubscription("IBM", 1);
  book.OnLevel1Refresh(Refresh("IBM", "", "", GetParam().field));
  EXPECT_DOUBLE_EQ(book.MarginFigure("IBM", GetParam().firm), GetParam().figure);
}

// HVPT, HVPS and HVPE have figures of their own, which stay 0 when the field brings none for them.
// A firm outside these three gets 25 whatever the field says. A field with an odd number of parts
// is dropped whole: in 50:HVPT:7 even the complete first pair does not count.
INSTANTIATE_TEST_SUITE_P(Fields, MarginFigureTest,
                         ::testing::Values(MarginCase{"50:HVPT", "HVPT", 50}, MarginCase{"50:HVPT:75:HVPE", "HVPE", 75},
                                           MarginCase{"50:HVPT", "HVPS", 0},      // no pair for the firm
                                           MarginCase{"50:HVPT:7", "HVPT", 0},    // odd count: ignored
                                           MarginCase{"50", "HVPT", 0},           // a single text: ignored
                                           MarginCase{"50:HVPX", "HVPT", 0},      // unknown code: ignored
                                           MarginCase{"50:HVPTT", "HVPT", 0},     // exact four characters
                                           MarginCase{"50:HVPT", "ABCD", 25.0},   // another firm id
                                           MarginCase{"", "HVPT", 0}),
                         testenv::PrintedName());

// ---------------------------------------------------------------------------
// Updates of records in the book.

TEST_F(QuoteBookTest, LevelOneUpdateMovesNasdPricesAndState) {
  Advised("IBM");
  book.OnLevel1Update("IBM|D|10.00|10.05|");
  // The second update replaces NASD's own entries instead of adding to them, so one price is left
  // on each side. The letter N moves the state from 1 to 3.
  book.OnLevel1Update("IBM|N|10.01|10.04|");
  EXPECT_EQ(Record("IBM").tradingState, 3);
  EXPECT_EQ(Texts(Record("IBM"), BookSide::kBid), std::vector<std::string>{"10.01"});
  EXPECT_EQ(Texts(Record("IBM"), BookSide::kAsk), std::vector<std::string>{"10.04"});
  EXPECT_TRUE(events.quoted.empty());  // updates raise no notice
}

// The bid is applied before the ask is looked at. The 10.09 has no closing bar, so NASD's ask
// stays 10.05 while the bid has already moved to 10.02.
TEST_F(QuoteBookTest, ALevelOneUpdateWithoutItsAskChangesOnlyTheBid) {
  Advised("IBM");
  book.OnLevel1Update("IBM|D|10.00|10.05|");
  book.OnLevel1Update("IBM|U|10.02|10.09");
  EXPECT_EQ(book.BidText("IBM"), "10.02");
  EXPECT_EQ(book.AskText("IBM"), "10.05");
}

// As in a level-1 update and unlike in a refresh, a zero is taken as a price: it replaces the
// 20.00.
TEST_F(QuoteBookTest, BidAskUpdateMovesNasdPrices) {
  Advised("IBM");
  book.OnBidAskUpdate("IBM|20.00|20.10|");
  book.OnBidAskUpdate("IBM|0|20.20|");
  EXPECT_EQ(book.BidText("IBM"), "0");
  EXPECT_EQ(book.AskText("IBM"), "20.20");
}

// Both trade messages write the same field. Its text is cut to 11 characters, so 123456789012345
// is kept as 12345678901.
TEST_F(QuoteBookTest, TradeUpdatesStoreTheLastTradeCut) {
  Advised("IBM");
  book.OnTradeUpdate("IBM|101.5|");
  EXPECT_EQ(book.LastTrade("IBM"), "101.5");
  book.OnTradeUpdateM("IBM|123456789012345|");
  EXPECT_EQ(book.LastTrade("IBM"), "12345678901");
  book.OnTradeUpdate("IBM|99");  // no '|': nothing
  EXPECT_EQ(book.LastTrade("IBM"), "12345678901");
}

// An option quote answers the subscription just as a refresh does: the 55 becomes 0 and the quoted
// notice goes out. It also skips a zero price, so the bid stays empty while the ask goes in. The
// listing code becomes C although the message carries no letter.
TEST_F(QuoteBookTest, OptionQuoteAnswersAndMarksTheListing) {
  book.AddSubscription("!IBM", 55);
  book.OnOptionQuote("!IBM|0|2.50|");
  const QuoteRecord& record = Record("!IBM");
  EXPECT_EQ(record.awaitingResponse, 0u);
  EXPECT_EQ(book.BidText("!IBM"), "");
  EXPECT_EQ(book.AskText("!IBM"), "2.50");
  EXPECT_EQ(record.listingCode, 'C');
  EXPECT_EQ(events.quoted, std::vector<std::string>{"!IBM"});

  book.OnOptionQuote("XYZ|1|2|");
  EXPECT_EQ(events.logs.back(), "W:XYZ Quotes Stopped, Got Response. Timing.");
}

// After the symbol come the root, description, type, strike text and contract figure, with the
// expiry as the eighth field. Only the first letter of CALL is kept. The message fills the texts
// but does not count as the answer to the request, so the record goes on waiting with its mark.
TEST_F(QuoteBookTest, OptionInformationFillsTheOptionTextsAndReportsTheRoot) {
  book.AddOptionRecord("!IBM");
  book.OnOptionInformation("!IBM|IBM|IBM JAN 100 CALL|CALL|100|100|USD|AMER|20250117|0|0|0|0|0|");
  EXPECT_EQ(book.OptionRoot("!IBM"), "IBM");
  EXPECT_EQ(book.PutCall("!IBM"), 'C');
  EXPECT_EQ(book.StrikeText("!IBM"), "100");
  EXPECT_DOUBLE_EQ(book.StrikeValue("!IBM"), 100.0);
  EXPECT_EQ(book.ContractFigure("!IBM"), 100);
  EXPECT_EQ(book.ExpiryText("!IBM"), "20250117");
  EXPECT_EQ(Record("!IBM").awaitingResponse, QuoteRecord::kOptionRequestMark);  // unchanged
  EXPECT_EQ(events.options, std::vector<std::string>{"!IBM|IBM"});
}

// The stored blank makes a field that came empty differ from one that never came, and the contract
// figure depends on this. The message has all its fields, so the root is reported too.
TEST_F(QuoteBookTest, AnEmptyOptionFieldIsStoredAsABlank) {
  book.AddOptionRecord("!IBM");
  book.OnOptionInformation("!IBM|IBM|DESC|P|||||||||||");  // 13 fields, 4 to 13 empty
  EXPECT_EQ(book.StrikeText("!IBM"), " ");
  EXPECT_DOUBLE_EQ(book.StrikeValue("!IBM"), 0.0);
  EXPECT_EQ(book.ContractFigure("!IBM"), 0);  // a blank reads as 0; only an empty text gives 1
  EXPECT_EQ(book.PutCall("!IBM"), 'P');
  EXPECT_EQ(events.options.size(), 1u);
}

// The strike is the last field to arrive, so it is stored and the contract text stays untouched.
// That untouched text gives the figure 1, where a blank would give 0. The report waits for a
// complete message and is not made here.
TEST_F(QuoteBookTest, IncompleteOptionInformationKeepsItsFieldsWithoutReport) {
  book.AddOptionRecord("!IBM");
  book.OnOptionInformation("!IBM|IBM|DESC|C|55|");
  EXPECT_EQ(book.StrikeText("!IBM"), "55");
  EXPECT_EQ(book.ContractFigure("!IBM"), 1);  // text 5 empty
  EXPECT_TRUE(events.options.empty());

  book.OnOptionInformation("XYZ|R|D|C|1|1|U|A|E|0|0|0|0|0|");
  EXPECT_EQ(events.logs.back(), "W:XYZ Quotes Stopped, Got Response. Timing.");
  EXPECT_FALSE(book.IsKnown("XYZ"));
}

// ECN prices share the lists with NASD's. With NASD at 10.00 and 10.20, ISLD at 10.05 and ARCA at
// 10.10, the best bid is ARCA's; once ARCA sends size 0 it falls back to 10.05. A size that is no
// number acts as 0 and takes the ask off, but a message with no size field changes nothing, so
// ISLD's bid does not move to 10.30.
TEST_F(QuoteBookTest, EcnTopOfBookJoinsTheLists) {
  Advised("IBM");
  book.OnLevel1Update("IBM|U|10.00|10.20|");
  book.OnEcnTopOfBook("IBM|ISLD|B|10.05|100|");
  book.OnEcnTopOfBook("IBM|ARCA|B|10.10|300|");
  book.OnEcnTopOfBook("IBM|ARCA|A|10.15|200|");
  EXPECT_EQ(book.BidText("IBM"), "10.10");
  EXPECT_EQ(book.AskText("IBM"), "10.15");
  book.OnEcnTopOfBook("IBM|ARCA|B|10.10|0|");
  EXPECT_EQ(book.BidText("IBM"), "10.05");
  book.OnEcnTopOfBook("IBM|ARCA|A|10.15|x|");  // a size that reads as 0
  EXPECT_EQ(book.AskText("IBM"), "10.20");
  book.OnEcnTopOfBook("IBM|ISLD|B|10.30|");  // no size: nothing
  EXPECT_EQ(book.BidText("IBM"), "10.05");
}

// The drop message names no symbol, so the book has to go through its records. IBM loses ISLD on
// both sides and falls back to NASD's prices, and MSFT falls back to ARCA's 29.00.
TEST_F(QuoteBookTest, EcnDroppedLeavesEverySymbolsLists) {
  Advised("IBM");
  Advised("MSFT");
  book.OnLevel1Update("IBM|U|10.00|10.20|");
  book.OnEcnTopOfBook("IBM|ISLD|B|10.05|100|");
  book.OnEcnTopOfBook("IBM|ISLD|A|10.10|100|");
  book.OnEcnTopOfBook("MSFT|ISLD|B|30.00|100|");
  book.OnEcnTopOfBook("MSFT|ARCA|B|29.00|100|");
  book.OnEcnMarketDropped("ISLD");
  EXPECT_EQ(book.BidText("IBM"), "10.00");
  EXPECT_EQ(book.AskText("IBM"), "10.20");
  EXPECT_EQ(book.BidText("MSFT"), "29.00");
  for (const char* symbol : {"IBM", "MSFT"}) {
    // The market's own entry must be gone, not just its places in the two lists.
    for (const links::MarketPrices& prices : Record(symbol).markets) EXPECT_NE(prices.market, "ISLD");
  }
  EXPECT_EQ(events.logs.back(), "W:ECN Drop = ISLD");
  // ISLD showing the same price again is back in.
  book.OnEcnTopOfBook("IBM|ISLD|B|10.05|100|");
  EXPECT_EQ(book.BidText("IBM"), "10.05");
}

// Since the lists hold positions in markets, taking ARCA's entry out must not leave a position
// that points to the wrong market. The updates after the drop check this: BATS gives up only its
// bid, ISLD moves from 10.01 to 10.04, and BATS's ask of 10.15 is still found until BATS is
// dropped as well.
TEST_F(QuoteBookTest, DroppingAMarketKeepsTheOthersInPlace) {
  Advised("IBM");
  book.OnLevel1Update("IBM|U|10.00|10.20|");
  book.OnEcnTopOfBook("IBM|ISLD|B|10.01|100|");
  book.OnEcnTopOfBook("IBM|ARCA|B|10.03|100|");
  book.OnEcnTopOfBook("IBM|BATS|B|10.02|100|");
  book.OnEcnTopOfBook("IBM|BATS|A|10.15|100|");
  book.OnEcnMarketDropped("ARCA");
  EXPECT_EQ(Texts(Record("IBM"), B), (std::vector<std::string>{"10.02", "10.01", "10.00"}));
  book.OnEcnTopOfBook("IBM|BATS|B|10.02|0|");
  book.OnEcnTopOfBook("IBM|ISLD|B|10.04|100|");
  EXPECT_EQ(Texts(Record("IBM"), B), (std::vector<std::string>{"10.04", "10.00"}));
  EXPECT_EQ(book.AskText("IBM"), "10.15");
  book.OnEcnMarketDropped("BATS");
  EXPECT_EQ(book.AskText("IBM"), "10.20");
}

struct SymbolErrorCase {
  const char* name;
  const char* message;
  // Whether IBM is subscribed before the message. This decides if a not-found text has a record to
  // act on.
  bool inBook;
  // Whether the text marks the record invalid. The record itself stays in the book.
  bool invalidAfter;
  std::vector<std::string> errors;
};

class SymbolErrorTest : public QuoteBookTest, public ::testing::WithParamInterface<SymbolErrorCase> {};

TEST_P(SymbolErrorTest, Effect) {
  if (GetParam().inBook) book.AddSubscription("IBM", 77);
  book.OnSymbolError(GetParam().message);
  // The raw message is logged first in all cases, even when it is incomplete and has no further
  // effect.
  EXPECT_EQ(events.logs.front(), std::string("J:") + GetParam().message);
  EXPECT_EQ(events.errors, GetParam().errors);
  // IsValid is also false for a symbol with no record, so both flags are needed for the expected
  // value.
  EXPECT_EQ(book.IsValid("IBM"), GetParam().inBook && !GetParam().invalidAfter);
  if (GetParam().invalidAfter) {
    // Marking a symbol invalid also ends its wait, from 77 to 0, since the error is the answer to
    // the request.
    EXPECT_EQ(Record("IBM").awaitingResponse, 0u);
  }
}

// A not-found text, in capitals or not, and an unknown-request text make the symbol invalid and
// are reported only if it is in the book. Other texts are reported either way and leave the symbol
// valid. A text without its closing bar is neither reported nor applied.
INSTANTIATE_TEST_SUITE_P(
    Texts, SymbolErrorTest,
    ::testing::Values(
        SymbolErrorCase{"NotFound", "IBM|SYMBOL NOT FOUND|", true, true, {"IBM|SYMBOL NOT FOUND"}},
        SymbolErrorCase{"NotFoundAnyCase", "IBM|Symbol Not Found|", true, true, {"IBM|Symbol Not Found"}},
        SymbolErrorCase{"UnknownRequest", "IBM|ERR UNKNOWN REQUEST 7|", true, true, {"IBM|ERR UNKNOWN REQUEST 7"}},
        SymbolErrorCase{"NotFoundNotInBook", "IBM|SYMBOL NOT FOUND|", false, false, {}},
        SymbolErrorCase{"OtherText", "IBM|TRADING HALTED|", true, false, {"IBM|TRADING HALTED"}},
        SymbolErrorCase{"OtherTextNotInBook", "IBM|TRADING HALTED|", false, false, {"IBM|TRADING HALTED"}},
        SymbolErrorCase{"NoBarAfterText", "IBM|SYMBOL NOT FOUND", true, false, {}},
        SymbolErrorCase{"NoBarAfterSymbol", "IBM", true, false, {}}),
    [](const ::testing::TestParamInfo<SymbolErrorCase>& param) { return std::string(param.param.name); });

// The invalid record stays in the book, so a repeated answer finds it already marked and must not
// report the error again.
TEST_F(QuoteBookTest, ASecondNotFoundIsIgnored) {
  book.AddSubscription("IBM", 77);
  book.OnSymbolError("IBM|SYMBOL NOT FOUND|");
  book.OnSymbolError("IBM|SYMBOL NOT FOUND|");
  EXPECT_EQ(events.errors.size(), 1u);
  EXPECT_FALSE(book.IsValid("IBM"));
}

// ---------------------------------------------------------------------------
// Updates for symbols that are not in the book.

TEST_F(QuoteBookTest, RuleAUnadvisesAtTheHundredthAndCountsAgain) {
  // Ninety-nine updates give ninety-nine warnings. The hundredth gives the limit line in place of
  // a warning, asks for the symbol to be stopped and sets the counter to 0, so the next update is
  // counted as 1 and warns again. If the stop does not take effect, it is asked for again after
  // another hundred.
  for (int i = 0; i < 99; ++i) book.OnLevel1Update("XYZ|U|1|2|");
  EXPECT_EQ(events.logs.size(), 99u);
  EXPECT_EQ(events.logs.back(), "W:XYZ Quotes Stopped, Still Updating.");
  EXPECT_TRUE(events.stopped.empty());

  book.OnLevel1Update("XYZ|U|1|2|");
  EXPECT_EQ(events.logs.back(), "J:PQU Still Updating Max Hit - Re-unsubcribing...");
  EXPECT_EQ(events.stopped, std::vector<std::string>{"XYZ"});
  EXPECT_EQ(counters.level1Update.load(), 0);

  book.OnLevel1Update("XYZ|U|1|2|");
  EXPECT_EQ(events.logs.back(), "W:XYZ Quotes Stopped, Still Updating.");
  EXPECT_EQ(counters.level1Update.load(), 1);
  EXPECT_FALSE(book.IsKnown("XYZ"));
}

// Level-1 updates and trades have separate counters. The first trade after 99 updates is therefore
// only a warning, and it takes 99 more trades to reach the limit. The level-1 counter stays at 99
// throughout.
TEST_F(QuoteBookTest, RuleAKeepsTradesApart) {
  for (int i = 0; i < 99; ++i) book.OnLevel1Update("XYZ|U|1|2|");
  book.OnTradeUpdate("XYZ|1|");
  EXPECT_EQ(events.logs.back(), "W:XYZ Quotes Stopped, Still Updating Trades.");
  for (int i = 0; i < 99; ++i) book.OnTradeUpdate("XYZ|1|");
  EXPECT_EQ(events.logs.back(), "J:PTU Still Updating Max Hit - Re-unsubcribing...");
  EXPECT_EQ(events.stopped, std::vector<std::string>{"XYZ"});
  EXPECT_EQ(counters.level1Update.load(), 99);
}

// This limit differs from the one above: a hundred warnings, one limit line at the 101st update,
// then silence, with no request to stop the symbol and no reset. After 151 updates the counter
// stands at 102, so it stops rising once the limit line is out.
TEST_F(QuoteBookTest, RuleBLogsTheHundredAndFirstAndThenNothing) {
  for (int i = 0; i < 100; ++i) book.OnBidAskUpdate("XYZ|1|2|");
  EXPECT_EQ(events.logs.size(), 100u);
  EXPECT_EQ(events.logs.back(), "W:XYZ Quotes Stopped, Still Updating.");
  book.OnBidAskUpdate("XYZ|1|2|");
  EXPECT_EQ(events.logs.back(), "J:PQU Still Updating Max Hit");
  for (int i = 0; i < 50; ++i) book.OnBidAskUpdate("XYZ|1|2|");
  EXPECT_EQ(events.logs.size(), 101u);
  EXPECT_EQ(counters.bidAskUpdate.load(), 102);
  EXPECT_TRUE(events.stopped.empty());
}

// Trades and ECN updates are counted apart here too. The hundred ECN updates in the first loop
// bring only their own count to 101, and the trades need their own hundred to get there.
TEST_F(QuoteBookTest, RuleBTextsOfTradesAndEcnUpdates) {
  book.OnTradeUpdateM("XYZ|1|");
  EXPECT_EQ(events.logs.back(), "W:XYZ Quotes Stopped, Still Updating Trades.");
  book.OnEcnTopOfBook("XYZ|ISLD|B|1|100|");
  EXPECT_EQ(events.logs.back(), "W:XYZ ISLD Quotes(ECNTOB) Stopped, Still Updating.");
  for (int i = 0; i < 100; ++i) book.OnEcnTopOfBook("XYZ|ISLD|B|1|100|");
  EXPECT_EQ(events.logs.back(), "J:ECN Still Updating Max Hit");
  for (int i = 0; i < 100; ++i) book.OnTradeUpdateM("XYZ|1|");
  EXPECT_EQ(events.logs.back(), "J:PTU Still Updating Max Hit");
}

// The limits can count across books only if Process returns the same object on each call, so the
// addresses are compared and not the values.
TEST(QuoteBookCounters, TheDeskKeepsOneSetForTheProcess) {
  EXPECT_EQ(&links::UpdateLimitCounters::Process(), &links::UpdateLimitCounters::Process());
}

// ---------------------------------------------------------------------------
// Subscriptions.

TEST_F(QuoteBookTest, AdviseCountsAndAnswer) {
  // The count tells the caller how many subscriptions share the record, and answered tells whether
  // a response has already come. It is false for the second subscription and true for the third,
  // after the refresh. Removal counts back to 2, 1 and 0, and the record leaves the book at 0. A
  // further removal gives -1, which sets an unknown symbol apart from a last subscription.
  EXPECT_EQ(book.AddSubscription("IBM", 500).count, 1);
  EXPECT_EQ(Record("IBM").awaitingResponse, 500u);
  const QuoteBook::Subscription second = book.AddSubscription("IBM", 501);
  EXPECT_EQ(second.count, 2);
  EXPECT_FALSE(second.answered);
  book.OnLevel1Refresh(Refresh("IBM", "1", "2"));
  const QuoteBook::Subscription third = book.AddSubscription("IBM", 502);
  EXPECT_EQ(third.count, 3);
  EXPECT_TRUE(third.answered);

  EXPECT_EQ(book.RemoveSubscription("IBM"), 2);
  EXPECT_EQ(book.RemoveSubscription("IBM"), 1);
  EXPECT_EQ(book.RemoveSubscription("IBM"), 0);
  EXPECT_FALSE(book.IsKnown("IBM"));
  EXPECT_EQ(book.RemoveSubscription("IBM"), -1);
}

// Asking again for an option that is already in the book adds nothing to its count, unlike
// AddSubscription, which raises it with each call. The fixed mark takes the place of the value
// that a subscription would store as waiting.
TEST_F(QuoteBookTest, AnOptionAskedForByHandWaitsWithItsMark) {
  book.AddOptionRecord("!IBM");
  EXPECT_EQ(Record("!IBM").adviseCount, 1);
  EXPECT_EQ(Record("!IBM").awaitingResponse, QuoteRecord::kOptionRequestMark);
  book.AddOptionRecord("!IBM");
  EXPECT_EQ(Record("!IBM").adviseCount, 1);
  EXPECT_EQ(book.AddSubscription("!IBM", 9).count, 2);  // the manager's advise that follows
}

// Records come from AddSubscription and AddOptionRecord. If one of these messages made a record, a
// stopped symbol would come back with no subscription to remove it.
TEST_F(QuoteBookTest, MessagesNeverMakeRecords) {
  book.OnLevel1Update("XYZ|U|1|2|");
  book.OnTradeUpdate("XYZ|1|");
  book.OnBidAskUpdate("XYZ|1|2|");
  book.OnTradeUpdateM("XYZ|1|");
  book.OnOptionQuote("XYZ|1|2|");
  book.OnOptionInformation("XYZ|a|b|c|d|e|f|g|h|i|j|k|l|m|");
  book.OnEcnTopOfBook("XYZ|ISLD|B|1|1|");
  book.OnSymbolError("XYZ|SYMBOL NOT FOUND|");
  EXPECT_EQ(book.Size(), 0u);
}

// ---------------------------------------------------------------------------
// Queries of a symbol that is not in the book.

TEST_F(QuoteBookTest, QueriesOfAnUnknownSymbolGiveTheQuietAnswers) {
  // The queries can be used without asking IsKnown first: texts come back empty, letters as the
  // null character and the trading state as 0. Two answers are not zero, the margin figure of 25
  // and the contract figure of 1.
  EXPECT_FALSE(book.IsKnown("NONE"));
  EXPECT_EQ(book.AskText("NONE"), "");
  EXPECT_EQ(book.BidText("NONE"), "");
  EXPECT_EQ(book.LastTrade("NONE"), "");
  EXPECT_EQ(book.Description("NONE"), "");
  EXPECT_EQ(book.TradingState("NONE"), 0);
  EXPECT_EQ(book.ListingCode("NONE"), '\0');
  EXPECT_FALSE(book.IsValid("NONE"));
  EXPECT_DOUBLE_EQ(book.MarginFigure("NONE", "HVPT"), 25.0);
  EXPECT_EQ(book.ContractFigure("NONE"), 1);
  EXPECT_EQ(book.StrikeText("NONE"), "");
  EXPECT_DOUBLE_EQ(book.StrikeValue("NONE"), 0.0);
  EXPECT_EQ(book.ExpiryText("NONE"), "");
  EXPECT_EQ(book.PutCall("NONE"), '\0');
  EXPECT_EQ(book.OptionRoot("NONE"), "");
  EXPECT_EQ(book.ReferencePrice("NONE"), "");
}

// A symbol is valid from its subscription until an error says otherwise, so callers need not wait
// for the first answer. Having a record changes the margin: HVPT now gives its own unset figure of
// 0, where an unknown symbol gives 25.
TEST_F(QuoteBookTest, AFreshRecordAnswersEmptyButValid) {
  book.AddSubscription("IBM", 3);
  EXPECT_TRUE(book.IsKnown("IBM"));
  EXPECT_TRUE(book.IsValid("IBM"));
  EXPECT_EQ(book.BidText("IBM"), "");
  EXPECT_DOUBLE_EQ(book.MarginFigure("IBM", "HVPT"), 0.0);
  EXPECT_DOUBLE_EQ(book.MarginFigure("IBM", "OTHR"), 25.0);
  EXPECT_EQ(book.ContractFigure("IBM"), 1);
}

// The book does not fold case, so callers must use the same spelling when they subscribe and when
// they ask.
TEST_F(QuoteBookTest, SymbolsCompareAsByteStrings) {
  book.AddSubscription("ibm", 1);
  EXPECT_FALSE(book.IsKnown("IBM"));
  EXPECT_TRUE(book.IsKnown("ibm"));
}

}  // namespace
