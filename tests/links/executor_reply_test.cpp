// Reading executor replies: every status word and its text rule, when the
// executor order id is taken, price and share reading, matching an
// execution without a client id by executor id, and adopting an order for a
// client id the manager does not know.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "engine/wash_test.h"
#include "executor_test_desk.h"
#include "links/executor_line_handler.h"
#include "links/executor_reply.h"
#include "support/write_calls.h"

namespace {

using executor_test::ExecutorDesk;
using executor_test::Reply;

// Each test starts with one order the desk already knows. Replies carrying its client id should
// come back as that same order, and replies with another id are either matched by executor id,
// adopted or ignored.
class ExecutorReplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    order_ = desk_.MakeOrder();
    clientId_ = order_->GetClientId();
  }

  Reply ReplyForOrder(const char* status) const {
    Reply reply;
    reply.clientId = clientId_;
    reply.status = status;
    return reply;
  }

  CKXAutoTradingOrder* Convert(const std::string& line, std::uint32_t key = InternalAccessKey()) {
    // Resetting the event first keeps a field left by an earlier reply from passing for one set by
    // this conversion.
    event_ = MakeEmptyEvent();
    OrderRef keepAlive;
    CKXAutoTradingOrder* order = ConvertOrderFromExecutor(&desk_.Impl(), line.c_str(), event_, key, &keepAlive);
    // The reference and the returned pointer must agree, both null when nothing is converted. The
    // reference ends with this call, so tests that go on using the pointer rely on the desk still
    // holding the order.
    EXPECT_EQ(keepAlive.get(), order);
    return order;
  }

  ExecutorDesk desk_;
  CKXAutoTradingOrder* order_ = nullptr;
  std::string clientId_;
  OrderEventInfo event_ = MakeEmptyEvent();
};

// The first three fields go into the reply; the last two are what the event must hold after it.
struct StatusCase {
  const char* status;
  const char* network;
  const char* freeText;
  char code;
  const char* text;
};

// Keeps a failing case readable in gtest's output, with the free text in quotes so that blanks and
// an empty text can be seen.
void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.status << " " << c.network << " '" << c.freeText << "'"; }

class StatusWordTest : public ExecutorReplyTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusWordTest, GivesItsEventCodeAndText) {
  const StatusCase& c = GetParam();
  Reply reply = ReplyForOrder(c.status);
  reply.network = c.network;
  reply.text = c.freeText;
  ASSERT_EQ(Convert(reply.Line()), order_);
  EXPECT_EQ(event_.eventCode, c.code);
  EXPECT_STREQ(event_.text, c.text);
}

// Free text is trimmed and replaces the default text only for CANCELED, REJECTED, CXLREJECT and
// KILLED; SENT, EXECUTED and unknown words drop it. The SN3T network changes just the default.
// CXLREJECX differs from a known word in its last letter alone, so the whole word has to be
// compared, not its beginning.
INSTANTIATE_TEST_SUITE_P(
    Words, StatusWordTest,
    ::testing::Values(StatusCase{"SENT", "ARCA", "", 'O', ""}, StatusCase{"SENT", "ARCA", "ignored", 'O', ""},
                      StatusCase{"EXECUTED", "ARCA", "FILLED", 'E', ""},
                      StatusCase{"CANCELED", "ARCA", "", 'X', "Canceled"},
                      StatusCase{"CANCELED", "ARCA", "  By user request  ", 'X', "By user request"},
                      StatusCase{"REJECTED", "ARCA", "", 'J', "Rejected"},
                      StatusCase{"REJECTED", "SN3T", "", 'J', "Rejected SNET Redirect"},
                      StatusCase{"REJECTED", "SN3T", " Halted", 'J', "Halted"},
                      StatusCase{"CXLREJECT", "ARCA", "", 'R', "Cancel Error"},
                      StatusCase{"CXLREJECT", "ARCA", "Too late", 'R', "Too late"},
                      StatusCase{"CXLREJECX", "ARCA", "", '?', "Uknown Executor Type"},
                      StatusCase{"KILLED", "ARCA", "", 'J', "Killed"},
                      StatusCase{"KILLED", "SN3T", "", 'J', "Killed SNET Redirect"},
                      StatusCase{"KILLED", "ARCA", "Kill switch", 'J', "Kill switch"},
                      StatusCase{"PENDING", "ARCA", "", 'N', ""},
                      StatusCase{"BOGUS", "ARCA", "some text", '?', "Uknown Executor Type"},
                      StatusCase{"", "ARCA", "", '?', "Uknown Executor Type"}));

struct IdCase {
  const char* status;
  const char* orderIdBefore;  // "?" when not yet acknowledged
  const char* replyId;        // 0-9 of the reply
  const char* orderIdAfter;
};

void PrintTo(const IdCase& c, std::ostream* out) { *out << c.status << " " << c.orderIdBefore << " " << c.replyId; }

class ExecutorIdTest : public ExecutorReplyTest, public ::testing::WithParamInterface<IdCase> {};

TEST_P(ExecutorIdTest, IsTakenAsTheTableSays) {
  const IdCase& c = GetParam();
  // The id is set before the reply comes, so "?" shows whether it is filled in and a real id shows
  // whether it is replaced.
  order_->SetExecutorOrderId(c.orderIdBefore);
  Reply reply = ReplyForOrder(c.status);
  reply.executorId = c.replyId;
  ASSERT_EQ(Convert(reply.Line()), order_);
  EXPECT_STREQ(order_->GetExecutorOrderId(), c.orderIdAfter);
}

// SENT replaces an id already held. CANCELED, REJECTED and PENDING only fill in a missing one, and
// a REJECTED id starting with 'Y' is not taken. EXECUTED, CXLREJECT, KILLED and unknown words
// leave the id as it was. The ten characters are kept untrimmed, so "12345" stays padded to ten.
INSTANTIATE_TEST_SUITE_P(
    Words, ExecutorIdTest,
    ::testing::Values(IdCase{"SENT", "?", "1000000001", "1000000001"},
                      IdCase{"SENT", "1000000001", "1000000002", "1000000002"},
                      IdCase{"SENT", "?", "12345", "     12345"},
                      IdCase{"EXECUTED", "?", "1000000001", "?"},
                      IdCase{"CANCELED", "?", "1000000001", "1000000001"},
                      IdCase{"CANCELED", "1000000001", "1000000002", "1000000001"},
                      IdCase{"REJECTED", "?", "1000000001", "1000000001"},
                      IdCase{"REJECTED", "?", "Y000000001", "?"},
                      IdCase{"REJECTED", "1000000001", "1000000002", "1000000001"},
                      IdCase{"CXLREJECT", "?", "1000000001", "?"}, IdCase{"KILLED", "?", "1000000001", "?"},
                      IdCase{"PENDING", "?", "1000000001", "1000000001"},
                      IdCase{"PENDING", "1000000001", "1000000002", "1000000001"},
                      IdCase{"BOGUS", "?", "1000000001", "?"}));

TEST_F(ExecutorReplyTest, PriceReading) {
  struct Case {
    const char* whole;
    const char* fraction;
    const char* price;
  };
  // Leading zeros go, even a lone zero before the dot, and at least two decimals stay: 0 and 5
  // give ".50", while 12 and 125 give "12.125". A price of zero or a blank one reads as "MKT", the
  // reverse of what the packet does with a market order.
  for (const Case& c : {Case{"0", "5", ".50"}, Case{"12", "25", "12.25"}, Case{"0", "", "MKT"}, Case{"", "", "MKT"},
                        Case{"100", "", "100.00"}, Case{"0", "05", ".05"}, Case{"000000012", "125", "12.125"},
                        Case{"7", "1234567891", "7.1234567891"}}) {
    Reply reply = ReplyForOrder("EXECUTED");
    reply.whole = c.whole;
    reply.fraction = c.fraction;
    ASSERT_NE(Convert(reply.Line()), nullptr);
    EXPECT_STREQ(event_.price, c.price) << c.whole << "." << c.fraction;
  }
}

TEST_F(ExecutorReplyTest, TwentyCharacterPriceFitsTheEventField) {
  Reply reply = ReplyForOrder("EXECUTED");
  // Nine digits, the dot and ten digits make 20 characters, one more than the event can hold
  // beside its terminator, so the last decimal is dropped.
  reply.whole = "123456789";
  reply.fraction = "1234567891";
  ASSERT_NE(Convert(reply.Line()), nullptr);
  EXPECT_STREQ(event_.price, "123456789.123456789");  // 19 characters and the terminator

  std::string line = reply.Line();
  // The replacement covers 42-61 and with it the dot at 51, which the reader needs to accept the
  // field as a price.
  line.replace(42, 20, "99999999999999999999");  // no '.' at all: not a price
  EXPECT_EQ(Convert(line), nullptr);
}

TEST_F(ExecutorReplyTest, SharesSymbolSideAndTime) {
  Reply reply = ReplyForOrder("EXECUTED");
  reply.shares = 300;
  reply.contra = "GSCO";
  ASSERT_EQ(Convert(reply.Line()), order_);
  EXPECT_EQ(event_.quantity, 300u);
  EXPECT_EQ(event_.remaining, 0u);  // UpdateOrder sets it
  EXPECT_STREQ(order_->GetContra(), "GSCO");
  EXPECT_STREQ(order_->GetNetwork(), "ARCA");  // kept when set
  EXPECT_STREQ(event_.time, order_->GetOrderTime());
  EXPECT_EQ(std::strlen(event_.time), 8u);
}

TEST_F(ExecutorReplyTest, ExecutionWithoutClientIdIsMatchedByExecutorId) {
  order_->SetExecutorOrderId("1000000001");
  // A second order with its own executor id makes sure the match goes by that id and does not just
  // take the first order on the desk.
  CKXAutoTradingOrder* other = desk_.MakeOrder();
  other->SetExecutorOrderId("2000000002");
  Reply reply = ReplyForOrder("EXECUTED");
  reply.clientId = "";
  reply.executorId = "2000000002";
  ASSERT_EQ(Convert(reply.Line()), other);

  const std::string log = desk_.LogText();
  const auto before = executor_test::LogTextsTagged(log, "B1");
  const auto after = executor_test::LogTextsTagged(log, "B2");
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(after.size(), 1u);
  // B1 holds the reply as it came, with the client id blank, and B2 the same line with the matched
  // order's id put in. The last check makes sure nothing behind that field was changed.
  EXPECT_EQ(before[0].substr(11, 9), "         ");
  EXPECT_EQ(after[0].substr(11, 9), std::string(" ") + other->GetClientId());
  EXPECT_EQ(before[0].substr(20), after[0].substr(20));
}

TEST_F(ExecutorReplyTest, ExecutionForAnUnknownClientIdIsMatchedByExecutorId) {
  order_->SetExecutorOrderId("1000000001");
  Reply reply = ReplyForOrder("EXECUTED");
  // The client id is filled in but unknown. For an execution the executor id is tried before an
  // order is adopted, so the shares go to the order that is already there and not to a second one.
  reply.clientId = "99999999";
  ASSERT_EQ(Convert(reply.Line()), order_);
  const auto matched = executor_test::LogTextsTagged(desk_.LogText(), "BM");
  ASSERT_EQ(matched.size(), 1u);
  EXPECT_EQ(matched[0].substr(11, 9), " " + clientId_);
}

TEST_F(ExecutorReplyTest, UnknownClientIdAdoptsAnOrder) {
  Reply reply;
  // The blanks around the id are removed before the order is stored, so it is found as "X42". The
  // star before the symbol is dropped and the side 'T' becomes 's', which undoes what the packet
  // builder does on the way out.
  reply.clientId = "  X42  ";
  reply.status = "SENT";
  reply.symbol = "*MSFT";
  reply.side = 'T';
  reply.shares = 250;
  reply.whole = "31";
  reply.fraction = "5";
  reply.onBehalfOf = "C00002";
  reply.network = "ISLD";
  const std::size_t before = desk_.Impl().mapOrder_.size();
  CKXAutoTradingOrder* adopted = Convert(reply.Line());
  ASSERT_NE(adopted, nullptr);
  EXPECT_NE(adopted, order_);
  EXPECT_EQ(desk_.Impl().mapOrder_.size(), before + 1);
  EXPECT_EQ(desk_.Impl().FindOrder("X42"), adopted);
  EXPECT_EQ(adopted->IsActivated(), 1u);
  EXPECT_STREQ(adopted->GetOnBehalfOf(), "C00002");
  EXPECT_STREQ(adopted->GetSymbol(), "MSFT");
  EXPECT_EQ(adopted->GetSide(), 's');
  EXPECT_STREQ(adopted->GetNetwork(), "ISLD");
  EXPECT_STREQ(adopted->GetContra(), "NITE");
  EXPECT_EQ(adopted->GetQuantity(), 250u);
  // An adopted order has no shares remaining, although its quantity is the reply's 250.
  EXPECT_EQ(adopted->GetRemaining(), 0u);
  EXPECT_STREQ(adopted->GetPrice(), "31.50");
  EXPECT_STREQ(adopted->GetExecutorOrderId(), "1000000001");
  EXPECT_EQ(adopted->LogOwner(), &desk_.Impl());
  EXPECT_TRUE(desk_.Logged("(    X42  ) Trim (X42) Unknown to Manager. New Object Created"));
  EXPECT_TRUE(desk_.Logged("ConvertOrderFromExecutor new CKXAutoTradingOrder"));
}

// The adopted order's account comes right-justified in 82-87; it is kept
// trimmed, as the desk's own orders hold theirs, so an execution for the
// selected customer is booked into the positions, and the account matches
// the desk's orders in the wash rule. The adopted order is never on the
// live list, though, so the send's wash search does not see it.
TEST_F(ExecutorReplyTest, AdoptedOrdersAccountIsTrimmedAndBooksForTheSelectedCustomer) {
  {
    // The braces end the map lock before SetCurrentCustomer is called; the positions lock further
    // down is held just as briefly, for reading the book.
    platform::LockGuard map(desk_.Impl().OrderMapLock());
    desk_.Impl().customers_["C01"] = CustomerRecord{1000000.0, 0, 0, "HVPT", 'A'};
  }
  desk_.Impl().SetCurrentCustomer("C01");
  Reply reply;
  reply.clientId = "66666667";
  reply.status = "EXECUTED";
  reply.symbol = "MSFT";
  reply.side = 'S';
  reply.shares = 40;
  reply.onBehalfOf = "C01";  // "   C01" on the wire
  CKXAutoTradingOrder* adopted = Convert(reply.Line());
  ASSERT_NE(adopted, nullptr);
  EXPECT_STREQ(adopted->GetOnBehalfOf(), "C01");
  // Convert only fills the event; the booking happens in UpdateOrder, which needs the event and
  // the order from the same reply.
  desk_.Impl().UpdateOrder(event_, adopted);
  {
    platform::LockGuard positions(desk_.Impl().PositionsLock());
    const auto& book = desk_.Impl().openPositions_;
    ASSERT_EQ(book.count("MSFT"), 1u);
    // A sale of 40 with no earlier MSFT position leaves the book short, hence the minus sign. Were
    // the account still "   C01", it would not equal the selected customer.
    EXPECT_EQ(book.at("MSFT").front().quantity, -40);
  }
  EXPECT_FALSE(desk_.Impl().IsLive(adopted));
  CKXAutoTradingOrder* buy = desk_.MakeOrder(executor_test::OrderSpec{.symbol = "MSFT", .side = 'B', .price = "20.00"});
  buy->SetOnBehalfOf("C01");
  // Compared directly, the two orders do conflict. The search below finds nothing because it walks
  // the live orders, and the adopted one is not among them.
  EXPECT_TRUE(wash_trade::Conflicts(*buy, *adopted, 0));
  EXPECT_EQ(wash_trade::FindConflict(*buy, desk_.Impl().liveOrders_, 0), nullptr);
}

// The lines one reply makes the manager log (the reply, the conversion's,
// the update's and the callback's) go to the file with one write.
TEST_F(ExecutorReplyTest, AReplyLineIsLoggedWithOneWrite) {
  Reply reply = ReplyForOrder("EXECUTED");
  reply.shares = 10;
  const std::string text = reply.Line();
  // The line points into text without owning it, so text has to stay alive and unchanged until the
  // handler returns.
  const ExecutorLine line{text.c_str(), text.size(), true};
  const auto before = testenv::ThreadWriteCalls();
  // Where the count cannot be had, the test is skipped, because reading it below would have no
  // value to work with.
  if (!before) GTEST_SKIP() << "write calls cannot be counted in this build";
  HandleExecutorLine(desk_.Impl(), line);
  EXPECT_EQ(*testenv::ThreadWriteCalls() - *before, 1u);
  // 100 shares less the 10 executed leave 90, which proves the line was really handled and the
  // single write is not that of an ignored line.
  EXPECT_EQ(order_->GetRemaining(), 90u);
  EXPECT_TRUE(desk_.Logged("Callback With Order " + clientId_));
}

TEST_F(ExecutorReplyTest, AdoptedSymbolStopsAtTheFirstBlank) {
  Reply reply;
  reply.clientId = "77";
  // The blank lies inside the six-character field, so it ends the symbol there and "CD" is
  // dropped, not joined on.
  reply.symbol = "AB CD";
  CKXAutoTradingOrder* adopted = Convert(reply.Line());
  ASSERT_NE(adopted, nullptr);
  EXPECT_STREQ(adopted->GetSymbol(), "AB");
}

TEST_F(ExecutorReplyTest, NoOrderWithoutTheKey) {
  // Flipping bits with a nonzero mask gives a key that is sure to differ from the right one. The
  // executor id is still "?" afterwards, so the key is checked before the reply can change the
  // order, and trading is switched off as in the packet builder.
  EXPECT_EQ(Convert(ReplyForOrder("SENT").Line(), InternalAccessKey() ^ 0x5a5a5a5au), nullptr);
  EXPECT_EQ(desk_.Impl().tradingEnabled_.load(), 0);
  EXPECT_EQ(desk_.Impl().canSendOrders_.load(), 0);
  EXPECT_STREQ(order_->GetExecutorOrderId(), "?");
}

// Lines that are not replies: noise of one letter, blanks, a status word
// the table does not know, numbers that are not numbers. None of them may
// make an order (and so book an execution nobody made).
TEST_F(ExecutorReplyTest, LinesThatAreNotRepliesChangeNothing) {
  // Starts from an execution that would be adopted as it stands and spoils one part of it, so each
  // of these lines has to be refused for that part alone.
  auto unknownClient = [](auto change) {
    Reply reply;
    reply.clientId = "55555555";
    reply.status = "EXECUTED";
    std::string line = reply.Line();
    change(line);
    return line;
  };
  // The runs of 'A' and 'Z' make lines of 50 and 999 bytes with CR LF, the shortest and longest
  // the line splitter passes on for handling. The last entry is cut at 70, ahead of the status
  // word at 72.
  const std::string lines[] = {
      "",
      "x",
      std::string(50, ' ') + "\r\n",
      std::string(48, 'A') + "\r\n",
      std::string(997, 'Z') + "\r\n",
      std::string(132, '9') + "\r\n",
      unknownClient([](std::string& l) { l.replace(72, 9, "FILLEDXX "); }),
      unknownClient([](std::string& l) { l.replace(32, 9, "   12X456"); }),
      unknownClient([](std::string& l) { l.replace(32, 9, "         "); }),
      unknownClient([](std::string& l) { l.replace(51, 1, "5"); }),
      unknownClient([](std::string& l) { l.replace(52, 10, "5000-00000"); }),
      unknownClient([](std::string& l) { l.replace(26, 6, "      "); }),
      unknownClient([](std::string& l) { l.resize(70); }),
  };
  const std::size_t ordersBefore = desk_.Impl().mapOrder_.size();
  for (const std::string& line : lines) {
    EXPECT_EQ(Convert(line), nullptr) << line;
  }
  EXPECT_EQ(desk_.Impl().mapOrder_.size(), ordersBefore);
  // One log entry for each line shows that every one was refused as unreadable, and not dropped
  // silently or for another reason.
  EXPECT_EQ(desk_.LogLinesWith("Executor Reply Unreadable. Ignored").size(), std::size(lines));
  EXPECT_FALSE(desk_.Logged("New Object Created"));
}

// For an order the desk knows, an execution books shares and a price: both
// must read as numbers. Other replies still follow the status word table.
TEST_F(ExecutorReplyTest, KnownOrderExecutionWithoutNumbersIsIgnored) {
  Reply reply = ReplyForOrder("EXECUTED");
  std::string line = reply.Line();
  line.replace(32, 9, "999999ZZZ");
  EXPECT_EQ(Convert(line), nullptr);
  EXPECT_TRUE(desk_.Logged("Executor Reply Unreadable. Ignored"));

  // The same bad share count does no harm under an unknown status word, since nothing is booked
  // from it, so the order is still returned with the event code '?'.
  line = ReplyForOrder("BOGUS").Line();
  line.replace(32, 9, "999999ZZZ");
  ASSERT_EQ(Convert(line), order_);
  EXPECT_EQ(event_.eventCode, '?');
  // A short line of a known order still reads as far as it goes.
  EXPECT_EQ(Convert("1000000001  " + clientId_ + "      IBM         100B       12.5000000000ARCANITE  SENT"),
            order_);
  // The line ends right after SENT, without the blanks that fill the status field and without any
  // free text, and the word is still recognised.
  EXPECT_EQ(event_.eventCode, 'O');
}

// A genuine reply for an order entered elsewhere is adopted, execution too.
TEST_F(ExecutorReplyTest, GenuineExecutionForAnOrderEnteredElsewhereIsAdopted) {
  // The counterpart to the refused lines above: neither the client id nor the executor id belongs
  // to an order on the desk, but every field reads properly, so a new order is made and the event
  // carries the 40 shares.
  Reply reply;
  reply.clientId = "66666666";
  reply.executorId = "3000000003";
  reply.status = "EXECUTED";
  reply.shares = 40;
  CKXAutoTradingOrder* adopted = Convert(reply.Line());
  ASSERT_NE(adopted, nullptr);
  EXPECT_EQ(desk_.Impl().FindOrder("66666666"), adopted);
  EXPECT_EQ(event_.eventCode, 'E');
  EXPECT_EQ(event_.quantity, 40u);
  EXPECT_FALSE(desk_.Logged("Unreadable"));
}

}  // namespace
