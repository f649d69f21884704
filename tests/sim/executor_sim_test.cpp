// The stand-in executor over loopback, driven by a raw client socket.
#include "sim/executor_sim.h"

#include <gtest/gtest.h>

#include "exec_test_support.h"

namespace {

using exec_test::At;
using exec_test::Shares;
using exec_test::Status;
using namespace std::chrono_literals;


// Runs one executor and one client per test. A test changes options_ first and then calls Connect,
// which builds the executor from them. client_ is declared last, so it is destroyed before the
// executor it talks to.
class ExecutorSimTest : public ::testing::Test {
 protected:
  // Starts the executor with options_ and connects the client.
  void Connect() {
    executor_.emplace(options_);
    ASSERT_TRUE(executor_->Start());
    ASSERT_NE(executor_->Port(), 0);
    ASSERT_TRUE(client_.Connect(executor_->Port()));
    // The client's connect can finish before the executor has taken the connection. Without this
    // wait, a scripted line or a drop right afterwards could find no client.
    ASSERT_TRUE(executor_->WaitForClient(10s));
  }
  // Reads the answer as well, so the next Reply belongs to whatever the test sends next.
  void LogOn() {
    ASSERT_TRUE(client_.Send(exec_test::LogonPacket("BROKR1", "secret")));
    const auto response = client_.ReadReply();
    ASSERT_TRUE(response.has_value());
    // At takes both end columns as included: 0 to 4 are the five letters of LOGON.
    ASSERT_EQ(At(*response, 0, 4), "LOGON");
  }
  std::string Reply() {
    const auto line = client_.ReadReply();
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a line.
    EXPECT_TRUE(line.has_value());
    if (line) {
      EXPECT_EQ(line->size(), sim::kReplyLineSize);
    }
    // A missing line has failed the test by now, but callers still get a blank one of full width,
    // so they can cut columns from it without running past its end.
    return line.value_or(std::string(sim::kReplyLineSize, ' '));
  }
  // Sends an order and returns its "SENT" line.
  std::string SendOrder(const exec_test::Order& order) {
    EXPECT_TRUE(client_.Send(exec_test::OrderPacket(order)));
    // Takes exactly one line. When the order also fills, its EXECUTED lines come after this one,
    // and the caller must read them before the next SendOrder.
    const std::string sent = Reply();
    EXPECT_EQ(Status(sent), "SENT");
    return sent;
  }

  // Orders fill in timed slices of ten shares; the first desk (client_)
  // logs on as BROKR1, a second one as BROKR2.
  void ConnectTwoDesksWithTimedSlices(exec_test::Client& second, int sliceIntervalMs) {
    options_.slice_shares = 10;
    options_.slice_interval_ms = sliceIntervalMs;
    Connect();
    LogOn();
    ASSERT_TRUE(second.Connect(executor_->Port()));
    ASSERT_TRUE(second.Send(exec_test::LogonPacket("BROKR2", "pw")));
    // Both logon answers are read by now, so only lines about orders remain to come on either
    // connection.
    ASSERT_TRUE(second.ReadReply().has_value());
  }

  sim::ExecutorSimOptions options_;
  std::optional<sim::ExecutorSim> executor_;
  exec_test::Client client_;
};

TEST_F(ExecutorSimTest, LogonIsAnsweredWithTheExecutorId) {
  options_.executor_id = "EXEC7";
  Connect();
  const std::string logon = exec_test::LogonPacket("BROKR1", "secret", 'Y');
  ASSERT_TRUE(client_.Send(logon));
  const std::string response = Reply();
  EXPECT_EQ(At(response, 0, 4), "LOGON");
  // The id is right-aligned in twelve columns: seven blanks and the five characters of EXEC7.
  EXPECT_EQ(At(response, 100, 111), "       EXEC7");
  // With the line end in columns 132 and 133, a reply is 134 characters long.
  EXPECT_EQ(response.substr(132), "\r\n");

  const auto packets = executor_->Packets();
  ASSERT_EQ(packets.size(), 1U);
  EXPECT_EQ(packets[0].kind, sim::PacketKind::kLogon);
  EXPECT_EQ(packets[0].bytes, logon);
  const auto logons = executor_->Logons();
  ASSERT_EQ(logons.size(), 1U);
  EXPECT_EQ(logons[0].login_id, "BROKR1");
  EXPECT_EQ(logons[0].auto_cancel, 'Y');
}

TEST_F(ExecutorSimTest, LogonCanBeLeftUnanswered) {
  options_.answer_logon = false;
  Connect();
  ASSERT_TRUE(client_.Send(exec_test::LogonPacket("BROKR1", "secret")));
  // Waiting for the packet first gives the silence that follows its meaning: the executor has the
  // logon by then and still sends nothing.
  ASSERT_TRUE(executor_->WaitForPackets(1, 10s));
  EXPECT_FALSE(client_.ReadLine(200ms).has_value());
  ASSERT_TRUE(executor_->SendLogonResponse("   "));
  const std::string response = Reply();
  EXPECT_EQ(At(response, 100, 111), std::string(12, ' '));
}

TEST_F(ExecutorSimTest, NewOrderGetsSentWithAFreshId) {
  Connect();
  LogOn();
  exec_test::Order order;
  // Below the default fill price, so the order rests. If it filled, an EXECUTED line would come
  // between the two SENT lines and the second SendOrder would read that instead.
  order.price = "9.5";
  const std::string sent = SendOrder(order);
  EXPECT_EQ(At(sent, 0, 9), "1000000001");
  EXPECT_EQ(At(sent, 11, 19), " 00000007");
  EXPECT_EQ(At(sent, 26, 31), "IBM   ");
  EXPECT_EQ(At(sent, 32, 40), "      100");
  EXPECT_EQ(sent[41], 'B');
  // The price takes twenty columns, right-aligned with ten decimals, so 9.5 becomes 9.5000000000
  // after eight blanks.
  EXPECT_EQ(At(sent, 42, 61), "        9.5000000000");
  EXPECT_EQ(At(sent, 62, 65), "ARCA");
  EXPECT_EQ(At(sent, 72, 80), "SENT     ");
  EXPECT_EQ(At(sent, 100, 130), std::string(31, ' '));
  order.client_id = "00000008";
  EXPECT_EQ(At(SendOrder(order), 0, 9), "1000000002");
  EXPECT_EQ(executor_->ExecutorOrderIdFor("00000008"), "1000000002");
  EXPECT_EQ(executor_->Orders().size(), 2U);
}

TEST_F(ExecutorSimTest, MarketOrderFillsInSlices) {
  options_.slice_shares = 30;
  options_.fill_price = "10.25";
  Connect();
  exec_test::Order order;
  order.price = "MKT";
  order.side = 's';
  const std::string id = At(SendOrder(order), 0, 9);
  long total = 0;
  // 100 shares in slices of 30 leave 10 for the last, which is cut to what is still open.
  for (long expected : {30, 30, 30, 10}) {
    const std::string fill = Reply();
    EXPECT_EQ(Status(fill), "EXECUTED");
    EXPECT_EQ(At(fill, 0, 9), id);
    EXPECT_EQ(At(fill, 11, 19), " 00000007");
    EXPECT_EQ(Shares(fill), expected);
    // The side sent as 's' comes back as 'T'.
    EXPECT_EQ(fill[41], 'T');
    EXPECT_EQ(At(fill, 42, 61), "       10.2500000000");
    total += Shares(fill);
  }
  EXPECT_EQ(total, 100);
  EXPECT_FALSE(client_.ReadLine(200ms).has_value());
}

TEST_F(ExecutorSimTest, TimedSlicesLeaveRoomForACancel) {
  options_.slice_shares = 10;
  options_.slice_interval_ms = 100;
  Connect();
  exec_test::Order order;
  order.price = "MKT";
  const std::string id = At(SendOrder(order), 0, 9);
  // At 10 shares every 100 ms the order needs about a second to fill, so a cancel sent at once
  // finds shares still open.
  ASSERT_TRUE(client_.Send(exec_test::CancelPacket(id)));
  long filled = 0;
  for (;;) {
    const std::string line = Reply();
    // Some slices may come before the cancel takes hold. After two of them filled is 20, and
    // CANCELED has to report 80.
    if (Status(line) != "EXECUTED") {
      EXPECT_EQ(Status(line), "CANCELED");
      EXPECT_EQ(Shares(line), 100 - filled);
      break;
    }
    EXPECT_EQ(Shares(line), 10);
    filled += Shares(line);
    // Ends the loop once all 100 shares have filled, which would mean that the cancel had no
    // effect.
    ASSERT_LT(filled, 100);
  }
  // Three slice intervals of silence show that the canceled order fills no further.
  EXPECT_FALSE(client_.ReadLine(300ms).has_value());
}

TEST_F(ExecutorSimTest, LimitOrderFillsOnlyWhenCrossing) {
  Connect();
  exec_test::Order crossing;
  // Exactly the default fill price already counts as crossing for a buy; one cent less, as in the
  // second order, does not.
  crossing.price = "10.00";
  SendOrder(crossing);
  const std::string fill = Reply();
  EXPECT_EQ(Status(fill), "EXECUTED");
  EXPECT_EQ(Shares(fill), 100);

  exec_test::Order resting;
  resting.client_id = "00000008";
  resting.price = "9.99";
  SendOrder(resting);
  EXPECT_FALSE(client_.ReadLine(200ms).has_value());
}

TEST_F(ExecutorSimTest, CancelReportsTheRemainingShares) {
  Connect();
  exec_test::Order order;
  order.price = "9";
  const std::string id = At(SendOrder(order), 0, 9);
  // The limit of 9 rests, so this is the only fill: 35 of 100 shares, which leaves 65 for the
  // cancel to report.
  ASSERT_TRUE(executor_->Execute(id, 35));
  EXPECT_EQ(Shares(Reply()), 35);
  ASSERT_TRUE(client_.Send(exec_test::CancelPacket(id)));
  const std::string canceled = Reply();
  EXPECT_EQ(Status(canceled), "CANCELED");
  EXPECT_EQ(At(canceled, 0, 9), id);
  EXPECT_EQ(At(canceled, 11, 19), " 00000007");
  EXPECT_EQ(Shares(canceled), 65);
  const auto cancels = executor_->Cancels();
  ASSERT_EQ(cancels.size(), 1U);
  EXPECT_EQ(cancels[0].executor_order_id, id);
  EXPECT_FALSE(executor_->FindOrder(id)->open);
}

TEST_F(ExecutorSimTest, CancelOfAFilledOrderIsRejected) {
  Connect();
  exec_test::Order order;
  order.price = "MKT";
  const std::string id = At(SendOrder(order), 0, 9);
  // With no slice size set the whole order fills in one line. Reading it first makes sure the
  // order is finished before the cancel goes out.
  EXPECT_EQ(Status(Reply()), "EXECUTED");
  ASSERT_TRUE(client_.Send(exec_test::CancelPacket(id)));
  const std::string rejected = Reply();
  EXPECT_EQ(Status(rejected), "CXLREJECT");
  EXPECT_EQ(At(rejected, 0, 9), id);
  EXPECT_EQ(Shares(rejected), 0);
}

TEST_F(ExecutorSimTest, CancelReplaceWithLetterCodedId) {
  Connect();
  exec_test::Order original;
  original.price = "9";
  original.network = "BTRD";
  const std::string original_id = At(SendOrder(original), 0, 9);
  ASSERT_EQ(original_id, "1000000001");

  exec_test::Order replacement = original;
  replacement.client_id = "00000008";
  replacement.quantity = 200;
  replacement.price = "9.50";
  replacement.replaced_executor_order_id = original_id;
  const std::string packet = exec_test::OrderPacket(replacement);
  // On the wire the id's four digits after the first two travel as letters, here 0 as A, so
  // 1000000001 becomes 10AAAA0001. The executor has to turn them back to find the order being
  // replaced; the last check compares the decoded id.
  ASSERT_EQ(At(packet, 129, 138), "10AAAA0001");
  ASSERT_TRUE(client_.Send(packet));
  // The old order is closed first, under its own client id and with all 100 shares. The new one is
  // acknowledged after that, with the next executor id.
  const std::string canceled = Reply();
  EXPECT_EQ(Status(canceled), "CANCELED");
  EXPECT_EQ(At(canceled, 0, 9), original_id);
  EXPECT_EQ(At(canceled, 11, 19), " 00000007");
  EXPECT_EQ(Shares(canceled), 100);
  const std::string sent = Reply();
  EXPECT_EQ(Status(sent), "SENT");
  EXPECT_EQ(At(sent, 0, 9), "1000000002");
  EXPECT_EQ(At(sent, 11, 19), " 00000008");
  EXPECT_EQ(Shares(sent), 200);
  EXPECT_EQ(executor_->Orders().back().replaced_executor_order_id, original_id);
}

TEST_F(ExecutorSimTest, RejectsUnknownNetworkAndBlankSymbol) {
  options_.networks = {"ARCA"};
  Connect();
  exec_test::Order order;
  order.network = "NYSE";
  ASSERT_TRUE(client_.Send(exec_test::OrderPacket(order)));
  std::string rejected = Reply();
  EXPECT_EQ(Status(rejected), "REJECTED");
  EXPECT_EQ(At(rejected, 11, 19), " 00000007");
  // The reason fills columns 100 to 130: 20 characters of text and 11 blanks make 31.
  EXPECT_EQ(At(rejected, 100, 130), "Unknown Network NYSE" + std::string(11, ' '));

  // Set to an accepted network again, so the blank symbol is the only reason left for the second
  // rejection.
  order.network = "ARCA";
  order.symbol = "";
  ASSERT_TRUE(client_.Send(exec_test::OrderPacket(order)));
  rejected = Reply();
  EXPECT_EQ(Status(rejected), "REJECTED");
  EXPECT_EQ(exec_test::Trimmed(At(rejected, 100, 130)), "Blank Symbol");
}

TEST_F(ExecutorSimTest, ExtensionsAreParsedFromTheWire) {
  Connect();
  exec_test::Order option;
  option.symbol = "!IBM  240119C00150000";
  option.option_root = "IBM";
  option.strike = "150";
  option.expiry = "011924";
  // Far below the fill price, so nothing fills and the second SendOrder reads its own SENT line.
  option.price = "1";
  SendOrder(option);
  exec_test::Order long_symbol;
  long_symbol.client_id = "00000008";
  long_symbol.symbol = "BRKA.PR";
  long_symbol.price = "1";
  SendOrder(long_symbol);

  const auto packets = executor_->Packets();
  ASSERT_EQ(packets.size(), 2U);
  // An extension changes the packet's length, so the recorded sizes show that each packet was
  // framed by its own form.
  EXPECT_EQ(packets[0].bytes.size(), sim::kOptionOrderPacketSize);
  EXPECT_EQ(packets[1].bytes.size(), sim::kLongSymbolOrderPacketSize);
  const auto orders = executor_->Orders();
  ASSERT_TRUE(orders[0].option.has_value());
  EXPECT_EQ(orders[0].option->root, "IBM");
  EXPECT_EQ(orders[0].option->strike, "150");
  EXPECT_EQ(orders[0].symbol, "!IBM  240119C00150000");
  EXPECT_EQ(orders[1].long_symbol, "BRKA.PR");
  // The long symbol is kept in its own field and also becomes the order's symbol.
  EXPECT_EQ(orders[1].symbol, "BRKA.PR");
}

TEST_F(ExecutorSimTest, PacketsSplitAcrossAndWithinReadsAreFramed) {
  options_.auto_reply = false;
  Connect();
  const std::string first = exec_test::OrderPacket({});
  const std::string second = exec_test::CancelPacket("1000000001");
  const std::string both = first + second + exec_test::LogoutPacket("BROKR1");
  // The order packet is longer than 70 bytes, so the first write ends inside it and the second
  // holds its rest and two whole packets. However TCP groups the writes, the same three packets
  // have to come out.
  ASSERT_TRUE(client_.Send(both.substr(0, 70)));
  ASSERT_TRUE(client_.Send(both.substr(70)));
  ASSERT_TRUE(executor_->WaitForPackets(3, 10s));
  const auto packets = executor_->Packets();
  EXPECT_EQ(packets[0].bytes, first);
  EXPECT_EQ(packets[0].kind, sim::PacketKind::kNewOrder);
  EXPECT_EQ(packets[1].bytes, second);
  EXPECT_EQ(packets[1].kind, sim::PacketKind::kCancel);
  EXPECT_EQ(packets[2].kind, sim::PacketKind::kLogout);
  // Manual mode answers nothing.
  EXPECT_FALSE(client_.ReadLine(200ms).has_value());
}

TEST_F(ExecutorSimTest, HeartbeatLinesArrive) {
  options_.heartbeat_ms = 20;
  Connect();
  for (int i = 0; i < 3; ++i) {
    const auto line = client_.ReadLine();
    ASSERT_TRUE(line.has_value());
    // 128 blanks, PING and the line end make 134 characters, the width of a reply line.
    EXPECT_EQ(*line, std::string(128, ' ') + "PING\r\n");
  }
}

TEST_F(ExecutorSimTest, ScriptedLinesGoOutAsGiven) {
  options_.auto_reply = false;
  Connect();
  // SendRaw sends the bytes unchanged, so the line end is part of the text. SendLine adds its own:
  // 1200 characters arrive as 1202.
  ASSERT_TRUE(executor_->SendRaw("SHORT\r\n"));
  EXPECT_EQ(client_.ReadLine(), "SHORT\r\n");
  ASSERT_TRUE(executor_->SendLine(std::string(1200, 'x')));
  EXPECT_EQ(client_.ReadLine()->size(), 1202U);
  sim::ReplyFields killed;
  killed.executor_order_id = "1000000005";
  killed.client_id = "00000099";
  killed.status = "KILLED";
  ASSERT_TRUE(executor_->SendReply(killed));
  const std::string line = Reply();
  EXPECT_EQ(At(line, 72, 80), "KILLED   ");
  EXPECT_EQ(At(line, 11, 19), " 00000099");
  // Raw text, a plain line and a formatted reply each count as one sent line, which makes three.
  ASSERT_TRUE(executor_->WaitForSentLines(3, 10s));
  EXPECT_EQ(executor_->SentLines()[0], "SHORT\r\n");
}

TEST_F(ExecutorSimTest, DropThenAcceptTheNextClient) {
  Connect();
  executor_->DropClient();
  EXPECT_TRUE(client_.WaitClosed());
  // The client may see the close before the executor has finished with the connection, so its side
  // is waited for too before SendRaw is expected to fail.
  ASSERT_TRUE(executor_->WaitForNoClient(10s));
  EXPECT_FALSE(executor_->SendRaw("x\r\n"));

  exec_test::Client second;
  ASSERT_TRUE(second.Connect(executor_->Port()));
  ASSERT_TRUE(executor_->WaitForClient(10s));
  // Counts connections accepted since the start, not those open now: the dropped one and its
  // successor make 2.
  EXPECT_EQ(executor_->ClientsAccepted(), 2);
  ASSERT_TRUE(second.Send(exec_test::LogonPacket("BROKR2", "pw")));
  EXPECT_EQ(At(*second.ReadLine(), 0, 4), "LOGON");
}

// A second desk is served while the first stays connected: each gets its
// own answers, and scripted lines go to the latest.
TEST_F(ExecutorSimTest, EveryConnectionIsServed) {
  Connect();
  LogOn();
  exec_test::Client second;
  ASSERT_TRUE(second.Connect(executor_->Port()));
  ASSERT_TRUE(second.Send(exec_test::LogonPacket("BROKR2", "pw")));
  const auto secondLogon = second.ReadLine();
  ASSERT_TRUE(secondLogon.has_value());
  EXPECT_EQ(At(*secondLogon, 0, 4), "LOGON");
  EXPECT_EQ(executor_->ClientCount(), 2u);

  const std::string sent = SendOrder({});
  EXPECT_EQ(Status(sent), "SENT");
  EXPECT_EQ(Status(Reply()), "EXECUTED");  // on the first desk's own connection
  ASSERT_TRUE(executor_->SendLine("to the latest"));
  EXPECT_EQ(second.ReadLine(), std::optional<std::string>("to the latest\r\n"));

  second.Close();
  // The executor notices the close in its own time; a scripted line sent before that could still
  // be meant for the second desk.
  ASSERT_TRUE(executor_->WaitUntilClientCount(1, 10s));
  EXPECT_TRUE(executor_->HasClient()) << "the first desk is current again";
  ASSERT_TRUE(executor_->SendLine("to the first"));
  EXPECT_EQ(client_.ReadLine(), std::optional<std::string>("to the first\r\n"));
}

// Two desks with market orders filling in timed slices: every line about
// an order goes out on the connection of the desk that sent it, however
// the slices of the two interleave.
TEST_F(ExecutorSimTest, TimedFillsGoToTheDeskThatSentTheOrder) {
  exec_test::Client second;
  // 100 shares in tens every 5 ms take ten slices, about 50 ms, so the two orders fill side by
  // side.
  ConnectTwoDesksWithTimedSlices(second, 5);

  struct Desk {
    exec_test::Client& client;
    const char* clientId;
  };
  Desk desks[] = {{client_, "00000001"}, {second, "00000002"}};
  for (Desk& desk : desks) {
    exec_test::Order order;
    order.client_id = desk.clientId;
    order.price = "MKT";
    ASSERT_TRUE(desk.client.Send(exec_test::OrderPacket(order)));
  }
  for (Desk& desk : desks) {
    SCOPED_TRACE(desk.clientId);
    long filled = 0;
    // One desk is read to the end before the other, whose lines wait in its socket meanwhile. The
    // SENT line passes the id check too but adds no shares.
    while (filled < 100) {
      const auto line = desk.client.ReadReply();
      ASSERT_TRUE(line.has_value());
      EXPECT_EQ(exec_test::Trimmed(At(*line, 11, 19)), desk.clientId);
      if (Status(*line) == "EXECUTED") filled += Shares(*line);
    }
    EXPECT_EQ(filled, 100);
  }
  // A line left over here would be a fill beyond the 100 shares or one that belongs to the other
  // desk.
  EXPECT_FALSE(client_.ReadLine(100ms).has_value());
  EXPECT_FALSE(second.ReadLine(100ms).has_value());
}

// A desk that loses its connection gets the rest of its fills on its
// re-login, not on the connection of another desk.
TEST_F(ExecutorSimTest, FillsOfADroppedDeskWaitForItsRelogin) {
  exec_test::Client other;
  ConnectTwoDesksWithTimedSlices(other, 20);

  exec_test::Order order;
  order.price = "MKT";
  ASSERT_TRUE(client_.Send(exec_test::OrderPacket(order)));
  ASSERT_EQ(Status(Reply()), "SENT");
  // Closed before a fill has been read, so the new connection has to deliver all 100 shares.
  client_.Close();
  ASSERT_TRUE(executor_->WaitUntilClientCount(1, 10s));
  // Ten slices at 20 ms come due within about 200 ms, so this silence spans the time in which
  // fills could go astray.
  EXPECT_FALSE(other.ReadLine(200ms).has_value()) << "a fill went to another desk";

  exec_test::Client relogin;
  ASSERT_TRUE(relogin.Connect(executor_->Port()));
  // Logs on with the id of the lost connection, while BROKR2 stays connected throughout. SENT was
  // read on the old connection, so after the logon answer only fills should follow.
  ASSERT_TRUE(relogin.Send(exec_test::LogonPacket("BROKR1", "secret")));
  ASSERT_TRUE(relogin.ReadReply().has_value());
  long filled = 0;
  while (filled < 100) {
    const auto line = relogin.ReadReply();
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(Status(*line), "EXECUTED");
    filled += Shares(*line);
  }
  EXPECT_FALSE(other.ReadLine(100ms).has_value());
}

TEST_F(ExecutorSimTest, ClientLeavingIsNoticed) {
  Connect();
  client_.Close();
  EXPECT_TRUE(executor_->WaitForNoClient(10s));
}

TEST_F(ExecutorSimTest, RefusedClientsAreClosed) {
  Connect();
  // Set before the drop, so there is no moment in between when a new client would still be
  // accepted.
  executor_->SetRefuseClients(true);
  executor_->DropClient();
  ASSERT_TRUE(executor_->WaitForNoClient(10s));
  exec_test::Client refused;
  // Connecting works even for a refused client, since the kernel completes the handshake. The
  // refusal shows as a close afterwards, and the accepted count stays at 1.
  ASSERT_TRUE(refused.Connect(executor_->Port()));
  EXPECT_TRUE(refused.WaitClosed());
  EXPECT_EQ(executor_->ClientsAccepted(), 1);
}

TEST_F(ExecutorSimTest, StopWithAClientConnectedEndsTheConnection) {
  Connect();
  executor_->Stop();
  EXPECT_TRUE(client_.WaitClosed());
  // An executor that was stopped doesn't start again; another run needs a new object.
  EXPECT_FALSE(executor_->Start());
}

TEST(ExecutorSimStart, SecondExecutorOnTheSamePortFails) {
  sim::ExecutorSim first;
  ASSERT_TRUE(first.Start());
  sim::ExecutorSimOptions options;
  // Asks for the very port that first is listening on, so first has to stay running during the
  // attempt.
  options.port = first.Port();
  sim::ExecutorSim second(options);
  EXPECT_FALSE(second.Start());
}

TEST(ExecutorSimLog, PasswordIsMaskedInTheTrafficLog) {
  std::mutex mutex;
  std::vector<std::string> lines;
  sim::ExecutorSimOptions options;
  options.log = [&](std::string_view line) {
    // The callback can run on a thread of the executor, so the mutex guards lines. Both are
    // declared before the executor and outlive it, which the lambda's references need.
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
  };
  sim::ExecutorSim executor(options);
  ASSERT_TRUE(executor.Start());
  exec_test::Client client;
  ASSERT_TRUE(client.Connect(executor.Port()));
  ASSERT_TRUE(client.Send(exec_test::LogonPacket("BROKR1", "topsecret")));
  ASSERT_TRUE(client.ReadLine().has_value());
  // Stopped before the lines are read, so no more traffic is logged during the check.
  executor.Stop();
  std::lock_guard lock(mutex);
  // Keeps the test from passing on an empty log, where the search for the password would find
  // nothing and prove nothing.
  bool logged_logon = false;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("topsecret"), std::string::npos) << line;
    if (line.find("recv LOGON") != std::string::npos) {
      logged_logon = true;
      EXPECT_NE(line.find("*****"), std::string::npos);
    }
  }
  EXPECT_TRUE(logged_logon);
}

}  // namespace
