// The quote link without a socket: what it sends (advises, unadvises, ECN
// advises, option requests, the advise-all sequence, test replies), what
// the dispatcher does with the link-control messages, the notices and log
// lines its owner gets, and the refusals of texts that cannot travel.
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "quote_test_support.h"
#include "support/param_names.h"

namespace {

using quote_test::CountOf;
using quote_test::QuoteDesk;
using quote_test::RecordingWire;
using testenv::Contains;
using Sent = std::vector<std::string>;

// A complete refresh of a symbol with its NASD bid and ask.
std::string Refresh(const std::string& symbol, const std::string& bid = "10.00", const std::string& ask = "10.10") {
  // The fields after the symbol are description, margin by firm (50 for HVPT), trading state, last
  // trade, four fillers, reference price, listing code, bid and ask.
  // TheBookAnswersTheManagersQueries reads most of them back.
  return "1R" + symbol + "|DESC|50:HVPT|U|10.05|o|h|l|v|10.01|Q|" + bid + "|" + ask + "|";
}

class QuoteLinkTest : public ::testing::Test {
 protected:
  // One string per send, so texts that were joined into a single send appear as one entry.
  Sent SentNow() { return desk.wire->Sent(); }
  std::vector<std::string> Texts(std::uint32_t kind) {
    std::vector<std::string> texts;
    for (const auto& call : desk.Notices(kind)) texts.emplace_back(call.info.text);
    return texts;
  }

  QuoteDesk desk;
};

// ---------------------------------------------------------------------------
// Subscriptions.

TEST_F(QuoteLinkTest, AdviseSendsUntilAnsweredThenCounts) {
  // Until the server has answered, a repeated advise is sent again and returns 1. The second one
  // wants trades, so the "1D" and "TD" messages travel together in one send. After the refresh,
  // the third advise only raises the count and returns it: 3.
  EXPECT_EQ(desk.link->Advise("IBM", false), 1);
  EXPECT_EQ(desk.link->Advise("IBM", true), 1);
  EXPECT_EQ(SentNow(), (Sent{"1DIBM|@", "1DIBM|@TDIBM|@"}));

  desk.Feed(Refresh("IBM"));
  ASSERT_EQ(desk.Notices(callback_kind::kValue).size(), 1u);
  const OrderEventInfo quoted = desk.Notices(callback_kind::kValue)[0].info;
  EXPECT_STREQ(quoted.price, "IBM");
  // Quantity 0 and an empty text mark a good quote; the symbol itself is in the price field.
  EXPECT_EQ(quoted.quantity, 0u);
  EXPECT_STREQ(quoted.text, "");

  EXPECT_EQ(desk.link->Advise("IBM", false), 3);  // answered: nothing sent, the notice again
  EXPECT_EQ(SentNow().size(), 2u);
  EXPECT_EQ(desk.Notices(callback_kind::kValue).size(), 2u);
}

// Two advises need two unadvises. The first returns the 1 that remains and sends nothing, the
// second returns 0 and sends. A further one finds no record and returns -1.
TEST_F(QuoteLinkTest, UnadviseSendsWhenTheLastSubscriptionGoes) {
  desk.link->Advise("IBM", false);
  desk.link->Advise("IBM", false);
  desk.wire->Clear();
  EXPECT_EQ(desk.link->UnAdviseSymbolL1("IBM", true), 1);
  EXPECT_TRUE(SentNow().empty());
  EXPECT_EQ(desk.link->UnAdviseSymbolL1("IBM", true), 0);
  EXPECT_EQ(SentNow(), Sent{"TXIBM@1XIBM@"});
  EXPECT_FALSE(desk.link->IsKnown("IBM"));
  EXPECT_EQ(desk.link->UnAdviseSymbolL1("IBM", true), -1);

  desk.link->Advise("MSFT", false);
  desk.wire->Clear();
  // With the trades flag false the "TX" part is left out and just the "1X" message goes.
  EXPECT_EQ(desk.link->UnAdviseSymbolL1("MSFT", false), 0);
  EXPECT_EQ(SentNow(), Sent{"1XMSFT@"});
}

TEST_F(QuoteLinkTest, EcnMarketsAreAdvisedAndUnadvisedWithTheSymbol) {
  // Of the four names only ISLD and ARCA are kept. The list is fed before it is requested, so
  // RequestEcnList finds it there and returns without waiting.
  desk.Feed("LRISLD|GBEX|ARCA|OPEN|");
  EXPECT_EQ(desk.link->RequestEcnList(), 1);  // the list has come: no wait
  EXPECT_EQ(desk.link->Core().EcnMarkets(), (std::vector<std::string>{"ISLD", "ARCA"}));
  desk.wire->Clear();

  desk.link->Advise("IBM", false);
  // Advising sends one ECN message per market after the symbol's own. Unadvising joins the markets
  // into a single send and puts it before the symbol's "1X".
  EXPECT_EQ(SentNow(), (Sent{"1DIBM|@", "JDIBM|ISLD@", "JDIBM|ARCA@"}));
  desk.wire->Clear();
  desk.link->UnAdviseSymbolL1("IBM", false);
  EXPECT_EQ(SentNow(), (Sent{"JXIBM|ISLD@JXIBM|ARCA@", "1XIBM@"}));

  desk.wire->Clear();
  desk.link->Advise("!IBM", false);
  desk.link->Advise(".DJI", false);
  EXPECT_EQ(SentNow(), (Sent{"1D!IBM|@", "1D.DJI|@"}));  // options and indexes have no ECN prices
}

// The second list is added behind the first without removing repeats, which is why ISLD appears
// twice. The name with a carriage return is refused, and "tail" has no closing bar and does not
// count.
TEST_F(QuoteLinkTest, ASecondEcnListAppendsAndBadNamesAreLeftOut) {
  desk.Feed("LRISLD|ARCA|");
  desk.Feed("LRISLD|NI\rTE|BATS|tail");
  EXPECT_EQ(desk.link->Core().EcnMarkets(), (std::vector<std::string>{"ISLD", "ARCA", "ISLD", "BATS"}));
}

TEST(QuoteEcnList, TheRequestCountsAsMadeWhenNoListComes) {
  links::QuoteLinkCore core;
  auto wire = std::make_shared<RecordingWire>();
  core.Attach(wire);
  // The wait is cut to 20 ms so that the test ends quickly. A request that went out counts as made
  // even if no list arrives, and the ECN prices are switched on with an empty market list.
  EXPECT_EQ(core.RequestEcnList(std::chrono::milliseconds(20)), 1);
  EXPECT_TRUE(core.EcnTopOfBook());
  EXPECT_TRUE(core.EcnMarkets().empty());
  EXPECT_EQ(wire->Sent(), Sent{"LQ@"});
}

// Unlike a missing answer, a failed send leaves the ECN prices switched off.
TEST_F(QuoteLinkTest, EcnListRequestFailsWhenItCannotBeSent) {
  desk.wire->SetFailing(true);
  EXPECT_EQ(desk.link->RequestEcnList(), 0);
  EXPECT_FALSE(desk.link->Core().EcnTopOfBook());
  EXPECT_TRUE(Contains(desk.Log(), "Advise Status Failed Closing Socket"));
}

TEST_F(QuoteLinkTest, ManualAdviseOfAnOptionAsksForItsInformationFirst) {
  EXPECT_EQ(desk.impl().ManualAdvise("!IBM"), 1);
  // The information request goes before the advise. This one call leaves a count of 2, so a single
  // unadvise returns 1 and the option stays subscribed.
  EXPECT_EQ(SentNow(), (Sent{"MQ!IBM|@", "1D!IBM|@"}));
  EXPECT_EQ(desk.impl().ManualUnadvise("!IBM"), 1);  // the count was 2

  // The complete information makes the manager advise the root.
  desk.wire->Clear();
  // The second field is the root. The link reports the information to the manager, which advises
  // the root back through the same link while the message is still being handled.
  desk.Feed("MR!IBM|IBM|IBM JAN 100 CALL|C|100|100|USD|AMER|20250117|0|0|0|0|0|");
  EXPECT_EQ(SentNow(), Sent{"1DIBM|@"});
  EXPECT_TRUE(desk.link->IsKnown("IBM"));
  EXPECT_EQ(desk.impl().GetStrikeText("!IBM"), "100");
}

TEST_F(QuoteLinkTest, TheBookAnswersTheManagersQueries) {
  desk.link->Advise("IBM", false);
  desk.Feed(Refresh("IBM", "10.00", "10.10"));
  // The ISLD bid of 10.05 beats the NASD bid of 10.00 and becomes the best bid. The ask has no ECN
  // price and stays at 10.10. The last trade of 10.05 comes from the refresh and equals the ECN
  // bid by chance.
  desk.Feed("JUIBM|ISLD|B|10.05|100|");
  EXPECT_EQ(desk.impl().GetBidText("IBM"), "10.05");
  EXPECT_EQ(desk.impl().GetAskText("IBM"), "10.10");
  EXPECT_EQ(desk.impl().GetLastTrade("IBM"), "10.05");
  EXPECT_EQ(desk.impl().GetDescription("IBM"), "DESC");
  EXPECT_EQ(desk.impl().GetTradingState("IBM"), 2);
  EXPECT_EQ(desk.impl().GetListingCode("IBM"), 'Q');
  EXPECT_EQ(desk.impl().GetReferencePrice("IBM"), "10.01");
  EXPECT_DOUBLE_EQ(desk.impl().GetMarginFigure("IBM"), 50.0);  // the manager's firm id HVPT
  EXPECT_TRUE(desk.impl().IsSymbolKnown("IBM"));
}

// ---------------------------------------------------------------------------
// The advise-all sequence.

TEST_F(QuoteLinkTest, AdviseAllRunsNasdThenNyseAndMakesTheLinkReady) {
  // The sequence moves on when two things have happened: the "&2" message has ended the request,
  // and the last listed symbol has been refreshed. NASD runs through this first, then NYSE the
  // same way, and after that the link reports itself ready.
  ASSERT_EQ(desk.link->AdviseAllNasd(), 1);
  EXPECT_EQ(SentNow(), (Sent{"VD@", "SQcorrelator|NASD|1|@"}));
  desk.wire->Clear();

  desk.Feed("SRNASD|2|AAA|BBB|");
  EXPECT_EQ(SentNow(), (Sent{"1DAAA|@", "1DBBB|@"}));
  EXPECT_EQ(desk.link->Core().LastListedSymbol(), "BBB");
  desk.Feed("&2NASD|");
  // AAA is not the last listed symbol, so its refresh must not move the sequence on. The wire is
  // cleared after it, which leaves the NYSE request as the answer to BBB alone.
  desk.Feed(Refresh("AAA"));
  desk.wire->Clear();
  desk.Feed(Refresh("BBB"));
  EXPECT_EQ(SentNow(), Sent{"SQcorrelator|NYSE|1|@"});
  // The last symbol is cleared for the NYSE list, so that a late BBB refresh cannot end the new
  // round.
  EXPECT_EQ(desk.link->Core().LastListedSymbol(), "");

  desk.Feed("SRNYSE|1|CCC|");
  desk.Feed("&2NYSE|");
  EXPECT_TRUE(desk.Notices(callback_kind::kQuoteLinkReady).empty());
  desk.Feed(Refresh("CCC"));
  EXPECT_EQ(desk.Notices(callback_kind::kQuoteLinkReady).size(), 1u);
  EXPECT_EQ(desk.impl().quoteLinkReady_.load(), 1);
  EXPECT_EQ(desk.config->Sent(), Sent{"C|BROKER|Q|@"});

  EXPECT_EQ(Texts(callback_kind::kText),
            (std::vector<std::string>{"Advise NASD Begin", "Sym Req Done: Last BBB", "Advise NASD End",
                                      "Advise NYSE Begin", "Sym Req Done: Last CCC", "Advise NYSE End"}));
  const std::string log = desk.Log();
  for (const char* line : {"Sym Req Done: Last BBB", "Advise All NASD Symbols DONE", "Advise All NYSE Symbols Sent",
                           "Advise All NYSE Symbols DONE"}) {
    EXPECT_TRUE(Contains(log, line)) << line;
  }

  // A later refresh of the last symbol reports the link ready again; the
  // NYSE request went once.
  desk.Feed(Refresh("CCC"));
  EXPECT_EQ(desk.Notices(callback_kind::kQuoteLinkReady).size(), 2u);
  EXPECT_EQ(CountOf(desk.wire->Joined(), "SQcorrelator|NYSE"), 1u);
}

// The first list announces 2 symbols, so CCC is not advised. The second announces 3, but EEE lacks
// its closing bar and the reading stops there. DDD was advised by then, while the last listed
// symbol remains BBB from the complete list.
TEST_F(QuoteLinkTest, ASymbolListStopsAtItsCountOrItsFirstMissingBar) {
  desk.Feed("SRNASD|2|AAA|BBB|CCC|");
  desk.Feed("SRNASD|3|DDD|EEE");
  EXPECT_EQ(SentNow(), (Sent{"1DAAA|@", "1DBBB|@", "1DDDD|@"}));
  EXPECT_EQ(desk.link->Core().LastListedSymbol(), "BBB");
}

// "&2NASD|" is left out, so the refresh of the last symbol alone must not start the NYSE request.
TEST_F(QuoteLinkTest, TheRefreshBeforeTheRequestIsDoneEndsNothing) {
  desk.link->AdviseAllNasd();
  desk.Feed("SRNASD|1|AAA|");
  desk.Feed(Refresh("AAA"));
  EXPECT_EQ(CountOf(desk.wire->Joined(), "SQcorrelator|NYSE"), 0u);
}

TEST_F(QuoteLinkTest, AdviseAllFailuresAreLogged) {
  desk.wire->SetFailing(true);
  EXPECT_EQ(desk.link->AdviseAllNasd(), 0);
  EXPECT_EQ(desk.link->RequestStatus(), 0);
  EXPECT_TRUE(Contains(desk.Log(), "Advise Status Failed Closing Socket"));
  EXPECT_TRUE(Contains(desk.Log(), "Socket Send Failed: VD@ WSAErr=32"));

  desk.wire->SetFailing(false);
  desk.link->AdviseAllNasd();
  desk.Feed("SRNASD|1|AAA|");
  desk.Feed("&2NASD|");
  // The wire fails only from here, after the NASD part has gone through, so the NYSE request is
  // the send that fails.
  desk.wire->SetFailing(true);
  desk.Feed(Refresh("AAA"));
  EXPECT_TRUE(Contains(desk.Log(), "Advise All NYSE Failed Closing Socket"));
}

// ---------------------------------------------------------------------------
// Link-control messages.

TEST_F(QuoteLinkTest, TestRequestsAreAnsweredWithTheirId) {
  // The id ends at the bar and is sent back twice. The second request has no bar, hence no
  // complete id, and gets no answer.
  desk.Feed("FQT123|");
  desk.Feed("FQnobar");
  EXPECT_EQ(SentNow(), Sent{"FRT123|T123|@"});
}

TEST_F(QuoteLinkTest, ATestReplyThatWouldNotFitIsNotSentCut) {
  const std::string fits(29, 'a');  // "FR" + 29 + "|" + 29 + "|@" = 63
  desk.Feed("FQ" + fits + "|");
  EXPECT_EQ(SentNow(), Sent{"FR" + fits + "|" + fits + "|@"});
  desk.wire->Clear();
  // One more character counts twice in the reply: 2 + 30 + 1 + 30 + 2 = 65. Cutting it would lose
  // the closing '@' and run the reply into the next message, so nothing is sent.
  desk.Feed("FQ" + fits + "b|");
  EXPECT_TRUE(SentNow().empty());
  EXPECT_TRUE(Contains(desk.Log(), "HandleTestRequest Failed"));
}

// The reject alone does not produce a drop notice; that comes when the connection itself ends.
TEST_F(QuoteLinkTest, LoginRejectIsLogged) {
  desk.Feed("OSBROKER|INVALID LOGIN OR PASSWORD|");
  const std::string log = desk.Log();
  EXPECT_TRUE(Contains(log, "QJ><") && Contains(log, "Login Reject\n"));
  EXPECT_TRUE(Contains(log, "BROKER|INVALID LOGIN OR PASSWORD|"));
  EXPECT_TRUE(desk.Notices(callback_kind::kLinkDropped).empty());
}

TEST_F(QuoteLinkTest, MarketOpenAndClosed) {
  desk.Feed("&F");  // shorter than 5: ignored
  EXPECT_FALSE(desk.link->IsMarketOpen());
  // Five characters is the shortest length that is handled, and the text after "&F" does not
  // matter.
  desk.Feed("&FABC");
  EXPECT_TRUE(desk.link->IsMarketOpen());
  desk.Feed("&GMARKET CLOSED|");
  EXPECT_FALSE(desk.link->IsMarketOpen());
  EXPECT_TRUE(Contains(desk.Log(), "Market Open\n"));
  EXPECT_TRUE(Contains(desk.Log(), "Market Closed\n"));
}

TEST_F(QuoteLinkTest, SymbolErrorsAreLoggedWholeAndReported) {
  desk.link->Advise("IBM", false);
  desk.Feed("&EIBM|SYMBOL NOT FOUND|");
  EXPECT_TRUE(Contains(desk.Log(), "&EIBM|SYMBOL NOT FOUND|"));
  const auto notices = desk.Notices(callback_kind::kValue);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_STREQ(notices[0].info.price, "IBM");
  EXPECT_STREQ(notices[0].info.text, "SYMBOL NOT FOUND");
  // Quantity 1 marks the notice as an error; a good refresh reports 0. The symbol is invalid from
  // then on.
  EXPECT_EQ(notices[0].info.quantity, 1u);
  EXPECT_FALSE(desk.link->IsValid("IBM"));
}

TEST_F(QuoteLinkTest, ShortAndUnknownMessagesChangeNothing) {
  desk.link->Advise("IBM", false);
  desk.wire->Clear();
  // The book is read inside ReadBook, and only the number leaves the lambda. Find is used without
  // a null check because the test has advised IBM just before.
  const auto awaiting = [this] {
    return desk.link->Core().ReadBook([](const links::QuoteBook& book) { return book.Find("IBM")->awaitingResponse; });
  };
  const std::uint32_t before = awaiting();
  // The list mixes a refresh that is too short, an empty message, an unknown type and known types
  // with unfit contents. None may touch the wait counter, send anything or notify.
  for (const char* message : {"1RIB", "", "ZZIBM|1|2|", "MCIBM|1|", "SUIBM|1|2|", "ORBROKER|"}) desk.Feed(message);
  // The counter must start above 0, otherwise the comparison with the earlier value would also
  // hold if it had been cleared.
  EXPECT_NE(before, 0u);
  EXPECT_EQ(awaiting(), before);
  EXPECT_TRUE(SentNow().empty());
  EXPECT_TRUE(desk.Notices(callback_kind::kValue).empty());
}

TEST_F(QuoteLinkTest, TheHundredthUpdateOfAnUnknownSymbolUnadvisesIt) {
  // The counters are the process's: whatever they hold, one of any hundred
  // updates in a row reaches the maximum.
  for (int i = 0; i < 100; ++i) desk.Feed("1UXYZ|U|1|2|");
  // A hundred updates lead to exactly one unadvise. It covers trades and quotes in one send,
  // although the symbol was never advised here.
  EXPECT_EQ(SentNow(), Sent{"TXXYZ@1XXYZ@"});
  EXPECT_TRUE(Contains(desk.Log(), "PQU Still Updating Max Hit - Re-unsubcribing..."));
}

// The record is made before the send is tried, so the symbol is known even though the advise
// returned -1. The refresh that follows is ignored, which the empty bid shows.
TEST(QuoteLinkNotConnected, MessagesAreIgnoredUntilConnected) {
  CQuoteServerSocket link;
  EXPECT_EQ(link.Advise("IBM", false), -1);  // no connection: the send fails
  EXPECT_TRUE(link.IsKnown("IBM"));          // the record stays
  link.ProcessQuoteMsg(Refresh("IBM"));
  EXPECT_EQ(link.BidText("IBM"), "");
  EXPECT_FALSE(link.IsConnected());
}

// ---------------------------------------------------------------------------
// Failed sends.

TEST_F(QuoteLinkTest, FailedSendsAreLoggedAndReturnFailure) {
  desk.wire->SetFailing(true);
  EXPECT_EQ(desk.link->Advise("IBM", false), -1);
  EXPECT_TRUE(desk.link->IsKnown("IBM"));
  EXPECT_EQ(desk.link->RequestOptionInfo("!IBM"), -1);
  // MSFT has to be advised with a working wire first, because an unadvise of an unknown symbol
  // returns -1 without trying to send.
  desk.wire->SetFailing(false);
  desk.link->Advise("MSFT", false);
  desk.wire->SetFailing(true);
  EXPECT_EQ(desk.link->UnAdviseSymbolL1("MSFT", false), -1);
  EXPECT_EQ(desk.link->SendMsg("VD@"), 0);

  const std::string log = desk.Log();
  for (const char* line : {"Socket Send Failed: 1DIBM|@ WSAErr=32", "Send L1 Advise Failed on 1DIBM|@ Closing Socket. ",
                           "Send Option Info Request Failed on MQ!IBM|@ Closing Socket. ",
                           "UnAdviseSymbolL1 Failed on 1XMSFT@ Closing Socket."}) {
    EXPECT_TRUE(Contains(log, line)) << line;
  }
}

TEST_F(QuoteLinkTest, AFailedEcnAdviseStopsAtTheFirstMarket) {
  desk.Feed("LRISLD|ARCA|");
  desk.link->RequestEcnList();
  desk.link->Advise("IBM", false);  // all sent
  desk.wire->SetFailing(true);
  // The unadvise for both markets is a single send, so the log line shows them together.
  desk.link->UnAdviseSymbolL1("IBM", false);
  EXPECT_TRUE(Contains(desk.Log(), "Send ECN Advise Failed on JXIBM|ISLD@JXIBM|ARCA@ Closing Socket. "));
}

// ---------------------------------------------------------------------------
// Texts that cannot travel in a '|'-separated, '@'-ended message.

class UnsafeSymbolTest : public QuoteLinkTest, public ::testing::WithParamInterface<std::string> {};

// The texts are refused before a record is made, so the symbol stays unknown. That differs from a
// failed send, after which the record remains.
TEST_P(UnsafeSymbolTest, IsRefusedBeforeAnythingIsSent) {
  EXPECT_EQ(desk.link->Advise(GetParam(), false), -1);
  EXPECT_EQ(desk.link->RequestOptionInfo(GetParam()), -1);
  EXPECT_EQ(desk.link->UnAdviseSymbolL1(GetParam(), false), -1);
  EXPECT_TRUE(SentNow().empty());
  EXPECT_FALSE(desk.link->IsKnown(GetParam()));
}

// The last value is built with its length of 4; without it the string would end at the zero byte
// and be the harmless "IB".
INSTANTIATE_TEST_SUITE_P(Characters, UnsafeSymbolTest,
                         ::testing::Values("IB|M", "IB@M", "IBM\r", "IBM\n", std::string("IB\0M", 4)));

// ---------------------------------------------------------------------------
// The login correlator.

struct CorrelatorCase {
  // The source code given to the link, and the client type that must appear in the message in its
  // place.
  const char* sourceCode;
  const char* clientType;
};

// The case as a failure and the case's name show it.
void PrintTo(const CorrelatorCase& c, std::ostream* out) {
  // GoogleTest finds this function by its parameter type and uses it to show the case.
  std::ostream& os = *out;
  os << "source '" << testenv::Shown(c.sourceCode) << "'";
}

class CorrelatorTest : public ::testing::TestWithParam<CorrelatorCase> {};

TEST_P(CorrelatorTest, ClientTypeBySourceCode) {
  links::QuoteLinkCore core;
  auto wire = std::make_shared<RecordingWire>();
  core.Attach(wire);
  EXPECT_EQ(core.SendCorrelator("BROKER", "pass1", GetParam().sourceCode, "1.30.24"), 1);
  EXPECT_EQ(wire->Sent(), Sent{std::string("OQKXOManCorr|BROKER|pass1|") + GetParam().clientType + "|1.30.24|0@"});
}

// An empty source code and an unlisted one both end in the same "Unknown KXOMan Type" text, and
// the correlator is still sent.
INSTANTIATE_TEST_SUITE_P(SourceCodes, CorrelatorTest,
                         ::testing::Values(CorrelatorCase{"BO", "QORD"}, CorrelatorCase{"AT", "AutoTrading KXOMan"},
                                           CorrelatorCase{"", "Unknown KXOMan Type"},
                                           CorrelatorCase{"XX", "Unknown KXOMan Type"}),
                         testenv::PrintedName());

TEST(QuoteCorrelator, AFailedSendIsLoggedWithoutThePassword) {
  testenv::InitedManager desk;
  links::QuoteLinkCore core;
  auto wire = std::make_shared<RecordingWire>();
  wire->SetFailing(true);
  core.Attach(wire);
  // The core gets an owner because the log line is written to the manager's session log, which the
  // test then reads.
  core.SetOwner(&desk.handle);
  EXPECT_EQ(core.SendCorrelator("BROKER", "Secret9", "BO", "1.30.24"), 0);
  const std::string log = desk.LogText();
  // The log shows five stars for a password of seven characters, so its length is not given away
  // either.
  EXPECT_TRUE(Contains(log, "Socket Send Failed: OQKXOManCorr|BROKER|*****|QORD|1.30.24|0@ WSAErr=32")) << log;
  EXPECT_FALSE(Contains(log, "Secret9"));
}

// The login id, the password and the version are each tried with a character that separates or
// ends something in the stream. Any of them makes the call return 0 with nothing sent.
TEST(QuoteCorrelator, FieldsThatCannotTravelAreRefused) {
  links::QuoteLinkCore core;
  auto wire = std::make_shared<RecordingWire>();
  core.Attach(wire);
  EXPECT_EQ(core.SendCorrelator("BRO|KER", "pass", "BO", "1.30.24"), 0);
  EXPECT_EQ(core.SendCorrelator("BROKER", "pa@ss", "BO", "1.30.24"), 0);
  EXPECT_EQ(core.SendCorrelator("BROKER", "pass", "BO", "1.30\n"), 0);
  EXPECT_TRUE(wire->Sent().empty());
}

}  // namespace
