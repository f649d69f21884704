// The executor link's own messages and what the receive thread does with
// each kind of line: LOGON and LOGOUT bytes, the logon response and the
// executor id, heartbeats, lines of odd length and order replies.
#include <gtest/gtest.h>

#include <string>

#include "executor_test_desk.h"
#include "links/executor_line_handler.h"
#include "links/executor_session_messages.h"

namespace {

using executor_test::ExecutorDesk;
using executor_test::FixedLine;

// Copies the message byte for byte, so comparisons cover its full length, blanks and line end
// included, and fields can be cut out by position.
std::string Text(const executor_session::Message& message) { return std::string(message.begin(), message.end()); }

TEST(ExecutorSessionMessages, LogonBytes) {
  executor_session::LogonFields fields;
  fields.loginId = "BROKER";
  fields.password = "s3cret!";
  fields.autoCancelAtLogoff = true;
  fields.sourceCode = "BO";
  fields.version = "1.30.24";
  // The line starts as 126 blanks and End() overwrites bytes 124 and 125 with CR LF, so the
  // comparison also proves that every position not put here stays blank.
  FixedLine expected(126);
  expected.Put(20, "BROKER").Put(50, "s3cret!").Put(72, "LOGON").Put(99, "Y").Put(100, "BO").Put(116, "1.30.24");
  EXPECT_EQ(Text(executor_session::BuildLogon(fields)), expected.End().Bytes());

  fields.autoCancelAtLogoff = false;
  fields.loginId = "TOOLONGID";        // up to 6 characters
  fields.password = "0123456789ABCD";  // up to 10 characters
  const std::string cut = Text(executor_session::BuildLogon(fields));
  // The cut runs past the field up to the password at 50: six characters kept and 24 blanks, so
  // the dropped "GID" must not spill into the gap. The password check does the same up to "LOGON"
  // at 72.
  EXPECT_EQ(cut.substr(20, 30), "TOOLON                        ");
  EXPECT_EQ(cut.substr(50, 22), "0123456789            ");
  EXPECT_EQ(cut[99], 'N');
}

TEST(ExecutorSessionMessages, MaskedLogonShowsStarsForThePassword) {
  executor_session::LogonFields fields;
  fields.loginId = "BROKER";
  fields.password = "0123456789";
  const std::string masked = Text(executor_session::MaskPassword(executor_session::BuildLogon(fields)));
  // Ten characters come back as five stars and five blanks, so the stars do not give the
  // password's length away.
  EXPECT_EQ(masked.substr(50, 10), "*****     ");
  EXPECT_EQ(masked.find("0123456789"), std::string::npos);
  EXPECT_EQ(masked.substr(72, 5), "LOGON");
}

TEST(ExecutorSessionMessages, LogoutBytes) {
  FixedLine expected(126);
  expected.Put(20, "BROKER").Put(72, "LOGOUT").Put(99, "N");
  EXPECT_EQ(Text(executor_session::BuildLogout("BROKER", 'N')), expected.End().Bytes());
}

TEST(ExecutorSessionMessages, LineKinds) {
  FixedLine response(134);
  response.Put(0, "LOGON").Put(72, "ACCEPTED").Put(100, "  EXEC000042");
  EXPECT_TRUE(executor_session::IsLogonResponse(response.End().Bytes()));
  EXPECT_TRUE(executor_session::IsLogonResponse("   LOGON ACCEPTED"));
  // "LOGON" counts when only blanks precede it; further into the line it needs the plus sign, as
  // the next check shows.
  EXPECT_TRUE(executor_session::IsLogonResponse("xxxx LOGON+ yyyy"));
  EXPECT_FALSE(executor_session::IsLogonResponse("xxxx LOGON yyyy"));
  EXPECT_EQ(executor_session::LogonResponseExecutorId(response.Bytes()), "EXEC000042");
  FixedLine blank(134);
  blank.Put(0, "LOGON");
  EXPECT_EQ(executor_session::LogonResponseExecutorId(blank.End().Bytes()), "");
  // This line ends long before position 100, where the id starts, and must give an empty id
  // instead of a read past its end.
  EXPECT_EQ(executor_session::LogonResponseExecutorId("LOGON short\r\n"), "");

  FixedLine ping(134);
  ping.Put(120, "PING");
  EXPECT_TRUE(executor_session::IsHeartbeat(ping.End().Bytes()));
  EXPECT_TRUE(executor_session::IsHeartbeat("xxxxPING\r\n"));
  // PING has to be the last text before the line end; blanks may follow it, as in the 134-byte
  // line above.
  EXPECT_FALSE(executor_session::IsHeartbeat("PINGxxxx\r\n"));
}

// Calls the line handler directly on the test's thread, with no socket or receive thread, so
// results are checked right after Handle returns, without waiting.
class ExecutorLineHandlerTest : public ::testing::Test {
 protected:
  void Handle(const std::string& text, bool toHandle = true) {
    ExecutorLine line;
    // The line only points into the caller's string, which therefore has to live until the handler
    // returns.
    line.text = text.c_str();
    line.length = text.size();
    line.toHandle = toHandle;
    HandleExecutorLine(desk_.Impl(), line);
  }

  ExecutorDesk desk_;
};

TEST_F(ExecutorLineHandlerTest, LogonResponseRecordsTheExecutorId) {
  // "0" is the id before any logon response, distinct from the "-1" recorded for a blank one.
  EXPECT_EQ(desk_.Impl().ExecutorId(), "0");
  FixedLine response(134);
  Handle(response.Put(0, "LOGON").Put(100, "  EXEC000042").End().Bytes());
  EXPECT_EQ(desk_.Impl().ExecutorId(), "EXEC000042");
  EXPECT_TRUE(desk_.Logged("Received login response message"));
  EXPECT_TRUE(desk_.Logged("Executor ID is: EXEC000042"));
  EXPECT_EQ(desk_.LogLinesWith("ms BR>").size(), 3u);
}

TEST_F(ExecutorLineHandlerTest, BlankExecutorIdRecordsMinusOne) {
  FixedLine response(134);
  Handle(response.Put(3, "LOGON").End().Bytes());
  EXPECT_EQ(desk_.Impl().ExecutorId(), "-1");
  EXPECT_TRUE(desk_.Logged(
      "Executor ID is blank - must be an older version of C++ executor or possibly the old VB Executor.  "
      "Setting executor ID to -1"));
}

TEST_F(ExecutorLineHandlerTest, HeartbeatDoesNothing) {
  // The whole log is compared with this snapshot, so even one added line for a heartbeat fails the
  // test.
  const std::string before = desk_.LogText();
  FixedLine ping(134);
  Handle(ping.Put(100, "PING").End().Bytes());
  EXPECT_EQ(desk_.LogText(), before);
  EXPECT_TRUE(desk_.OrderEvents().empty());
}

TEST_F(ExecutorLineHandlerTest, OddLinesAreOnlyLogged) {
  CKXAutoTradingOrder* order = desk_.MakeOrder();
  executor_test::Reply reply;
  reply.clientId = order->GetClientId();
  // The reply is well formed and names a live order, so only the flag keeps it from being applied.
  Handle(reply.Line(), /*toHandle=*/false);
  EXPECT_TRUE(desk_.OrderEvents().empty());
  EXPECT_STREQ(order->GetExecutorOrderId(), "?");
  const auto logged = executor_test::LogTextsTagged(desk_.LogText(), "Br");
  ASSERT_EQ(logged.size(), 1u);
  // LogTextsTagged cuts at the line feed but keeps the carriage return, so adding "\n" restores
  // all 134 bytes.
  EXPECT_EQ(logged[0] + "\n", reply.Line());
}

TEST_F(ExecutorLineHandlerTest, OrderReplyBecomesAnOrderEvent) {
  CKXAutoTradingOrder* order = desk_.MakeOrder();
  executor_test::Reply reply;
  reply.clientId = order->GetClientId();
  Handle(reply.Line());
  ASSERT_EQ(desk_.OrderEvents().size(), 1u);
  EXPECT_EQ(desk_.OrderEvents()[0].info.eventCode, 'O');
  // The reply carries only the client id, and the event must point to the very order object that
  // has it.
  EXPECT_EQ(desk_.OrderEvents()[0].order, order);
  EXPECT_STREQ(order->GetExecutorOrderId(), "1000000001");
  EXPECT_EQ(executor_test::LogTextsTagged(desk_.LogText(), "BR").at(0) + "\n", reply.Line());
  EXPECT_TRUE(desk_.Logged("ms ER><"));
}

}  // namespace
