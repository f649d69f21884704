// The configuration server link over loopback against a scripted server:
// login states, password change results, heartbeat answers, log masking,
// framing on the wire, reconnection and shutdown.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "links/config_case_name.h"
#include "engine/test_env.h"
#include "links/config_scripted_server.h"
#include "links/config_server_socket.h"
#include "links/executor_test_desk.h"
#include "platform/loopback_listener.h"

namespace {

using namespace std::chrono_literals;
using config_test::ScriptedServer;

// Its 25 characters are too many for a new password but within the 32 that a login and the old
// password of a change may have.
constexpr const char* kPassword = "pw-of-twenty-five-chars!!";  // longer than 19

// Replies "D|S|" to every login and answers nothing else.
std::vector<std::string> AcceptLogins(const std::string& message) {
  if (message.rfind("L|", 0) == 0 || message.rfind("W|", 0) == 0) return {"D|S|@"};
  return {};
}

// A manager with a recorder, and the link under test owned by it.
class LinkFixture : public ::testing::Test {
 protected:
  // A test's own server is gone by now, but manager_ is not: the link's threads, which report to
  // it, have to end first. Tests that made no link leave link_ null.
  void TearDown() override {
    if (link_) link_->Shutdown();
  }
  CKXExecutorOrderManagerImpl& Impl() { return manager_.impl(); }

  // Connects and logs in as BROKER with kPassword.
  int ConnectAndLogin(ScriptedServer& server, const char* password = kPassword, const char* loginId = "BROKER") {
    // A failed connection gives -1, which keeps it apart from the 0 of a refused login and the 1
    // of an accepted one.
    link_ = CKXConfigServerSocket::Create();
    if (!link_->Connect(server.Address().c_str(), &manager_.handle)) return -1;
    return link_->Login("BO", loginId, password);
  }
  // A queued message that marks "everything sent before has gone".
  bool Flush(ScriptedServer& server, const std::string& marker = "J|FLUSH") {
    // Taken before the marker is sent, so that the marker of an earlier flush is not mistaken for
    // this one. As messages leave in the order they were queued, its arrival lets a test assert
    // that something was not sent.
    const std::size_t from = server.Received().size();
    link_->SendMsg((marker + "@").c_str(), true);
    return server.WaitForMessage(marker, 10s, from).has_value();
  }
  // The count is of all calls of that kind since the recorder started, not of those after this
  // call: a test that has seen two texts and expects two more waits for four.
  bool WaitForCalls(std::uint32_t kind, std::size_t count,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return executor_test::WaitFor([&] { return manager_.recorder.OfKind(kind).size() >= count; }, timeout);
  }
  // "AH|AE": what the server sent before it was handled.
  bool WaitForAdminHistoryEnd() {
    // The wait is long because tests put this message behind thousands of others, and it is
    // reported after those ahead of it have been handled.
    return executor_test::WaitFor(
        [&] {
          const std::vector<std::string> texts = Texts(callback_kind::kAdminText);
          return std::find(texts.begin(), texts.end(), "End Admin History") != texts.end();
        },
        std::chrono::seconds(60));
  }
  std::vector<std::string> Texts(std::uint32_t kind) {
    std::vector<std::string> texts;
    for (const auto& call : manager_.recorder.OfKind(kind)) texts.emplace_back(call.info.text);
    return texts;
  }

  testenv::InitedManager manager_;
  std::shared_ptr<CKXConfigServerSocket> link_;
};

// ---- login states ----

struct LoginCase {
  const char* reply;
  int loggedIn;
  int state;
  // Compared for state 2 alone; the other rows carry -1 as a filler.
  int days;
  bool sendsRequest;  // "R|BROKER|999999"
};
void PrintTo(const LoginCase& c, std::ostream* os) { *os << config_test::CaseName(c.reply); }
// LinkFixture is a Test already, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class ConfigLinkLogin : public LinkFixture, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(ConfigLinkLogin, ReplyGivesTheState) {
  const std::string reply = std::string(GetParam().reply) + "@";
  // The server's thread uses reply by reference, so reply is declared before the server and
  // outlives it.
  ScriptedServer server([&](const std::string& m) {
    return m.rfind("L|", 0) == 0 ? std::vector<std::string>{reply} : std::vector<std::string>{};
  });
  EXPECT_EQ(ConnectAndLogin(server), GetParam().loggedIn);
  EXPECT_EQ(link_->LoginState(), GetParam().state);
  if (GetParam().state == 2) {
    EXPECT_EQ(link_->DaysToPasswordExpiry(), GetParam().days);
  }
  // With the marker in, a request queued by the login must be in the record too, so the rows that
  // expect none can be checked without a pause.
  ASSERT_TRUE(Flush(server));
  bool requested = false;
  for (const std::string& m : server.Received()) requested = requested || m == "R|BROKER|999999";
  EXPECT_EQ(requested, GetParam().sendsRequest);
  EXPECT_EQ(server.Received().front().rfind("L|BROKER|", 0), 0u);
}

// Login returns 1 for D|S| and D|E| and 0 for the rest. The days decide on the request: D|E|5
// gives state 2 and is followed by it, while D|E|0 and D|E|-1 give state 2 as well but send
// nothing more.
INSTANTIATE_TEST_SUITE_P(Replies, ConfigLinkLogin,
                         ::testing::Values(LoginCase{"D|S|", 1, 1, -1, true}, LoginCase{"D|E|5", 1, 2, 5, true},
                                           LoginCase{"D|E|0", 1, 2, 0, false}, LoginCase{"D|E|-1", 1, 2, -1, false},
                                           LoginCase{"D|M|", 0, 3, -1, false}, LoginCase{"D|U|", 0, 4, -1, false},
                                           LoginCase{"D|P|", 0, 5, -1, false}, LoginCase{"D|V|", 0, 6, -1, false},
                                           LoginCase{"D|R|", 0, 17, -1, false}, LoginCase{"D|L|", 0, 20, -1, false}));

TEST_F(LinkFixture, RefusalLinesOfTheReplies) {
  for (const char* letter : {"M", "U", "P", "V", "R", "L"}) {
    const std::string reply = std::string("D|") + letter + "|@";
    ScriptedServer server([&](const std::string& m) {
      return m.rfind("L|", 0) == 0 ? std::vector<std::string>{reply} : std::vector<std::string>{};
    });
    // One manager serves all six turns and its log keeps growing, so the line looked for below
    // names the letter of this turn. Each turn replaces link_ with a new link, and the old one has
    // been shut down by then.
    ConnectAndLogin(server);
    link_->Shutdown();
    const auto lines = executor_test::LogTextsTagged(manager_.LogText(), "CJ");
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("D|") + letter + " Recv"), lines.end()) << letter;
  }
}

struct RefusedCase {
  const char* loginId;
  const char* password;
  int state;
};
void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << config_test::CaseName(std::string(c.loginId) + "_" + c.password);
}
class ConfigLinkRefused : public LinkFixture, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ConfigLinkRefused, NothingIsSent) {
  ScriptedServer server(AcceptLogins);
  EXPECT_EQ(ConnectAndLogin(server, GetParam().password, GetParam().loginId), 0);
  EXPECT_EQ(link_->LoginState(), GetParam().state);
  // A refused login leaves the connection up, so the marker still gets through; being the one
  // message received, it shows that no part of the login went out.
  ASSERT_TRUE(Flush(server));
  EXPECT_EQ(server.Received(), std::vector<std::string>{"J|FLUSH"});
}

// BROKERS has seven characters where the accepted BROKER has six. A login id that is too long or
// holds '/', '|' or ".." gives 18, a password of 33 characters gives 19, and one with '|', '@' or
// a line break gives 9.
INSTANTIATE_TEST_SUITE_P(Fields, ConfigLinkRefused,
                         ::testing::Values(RefusedCase{"BROKERS", "pw", 18}, RefusedCase{"BR/K", "pw", 18},
                                           RefusedCase{"BR|K", "pw", 18}, RefusedCase{"..", "pw", 18},
                                           RefusedCase{"BROKER", "123456789012345678901234567890123", 19},
                                           RefusedCase{"BROKER", "pa|ss", 9}, RefusedCase{"BROKER", "pa@ss", 9},
                                           RefusedCase{"BROKER", "pa\r\nss", 9}));

TEST_F(LinkFixture, PipeInPasswordIsLogged) {
  ScriptedServer server(AcceptLogins);
  ConnectAndLogin(server, "pa|ss");
  EXPECT_TRUE(testenv::Contains(manager_.LogText(), "| Pipe in Password not allowed"));
  // The refusal names the reason but must not quote the password that caused it.
  EXPECT_FALSE(testenv::Contains(manager_.LogText(), "pa|ss"));
}

TEST_F(LinkFixture, ConnectFailuresGiveStateEight) {
  link_ = CKXConfigServerSocket::Create();
  EXPECT_EQ(link_->Connect("127.0.0.1 1", nullptr), 0);
  EXPECT_EQ(link_->LoginState(), 0);  // no owner: nothing tried
  // Five ways to fail: a port where no server is expected, no port at all, a name in place of a
  // numeric address, a host of 20 characters and a port above 65535. A new link for each makes
  // sure that state 8 comes from this address and not from the one before.
  for (const char* address : {"127.0.0.1 1", "127.0.0.1", "localhost 17777", "12345678901234567890 17777",
                              "127.0.0.1 99999"}) {
    auto link = CKXConfigServerSocket::Create();
    EXPECT_EQ(link->Connect(address, &manager_.handle), 0) << address;
    EXPECT_EQ(link->LoginState(), 8) << address;
    EXPECT_EQ(link->ServerPort(), 0u);
    link->Shutdown();
  }
}

TEST_F(LinkFixture, ConnectionBrokenBeforeAnyReplyStopsTheLink) {
  // The drop is the answer to the login itself, so Login is still waiting for its reply when the
  // connection goes. It has to return 0 with state 22, and the accept count of 1 shows that no
  // reconnection was made, unlike a drop after a successful login.
  ScriptedServer server([](const std::string& m) {
    return m.rfind("L|", 0) == 0 ? std::vector<std::string>{ScriptedServer::kDrop} : std::vector<std::string>{};
  });
  EXPECT_EQ(ConnectAndLogin(server), 0);
  EXPECT_EQ(link_->LoginState(), 22);
  EXPECT_TRUE(link_->IsStopping());
  EXPECT_EQ(server.Accepted(), 1);
}

// ---- password changes ----

struct PasswordCase {
  const char* reply;  // null: no reply
  int result;
};
void PrintTo(const PasswordCase& c, std::ostream* os) {
  *os << config_test::CaseName(c.reply ? c.reply : "no_reply");
}
class ConfigLinkPassword : public LinkFixture, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(ConfigLinkPassword, ReplyGivesTheResult) {
  // A null reply makes the server stay silent on the change, and ChangePassword has to give up by
  // itself with 41.
  const char* reply = GetParam().reply;
  ScriptedServer server([&](const std::string& m) {
    if (m.rfind("P|", 0) == 0) {
      return reply ? std::vector<std::string>{std::string(reply) + "@"} : std::vector<std::string>{};
    }
    // Logins are still accepted, since the change is tried on a link that is logged in.
    return AcceptLogins(m);
  });
  ASSERT_EQ(ConnectAndLogin(server), 1);
  EXPECT_EQ(link_->ChangePassword("BROKER", kPassword, "newpass1"), GetParam().result);
  // The server gets both passwords in clear, old before new; the masking tested further down
  // concerns the log alone.
  EXPECT_TRUE(server.WaitForMessage(std::string("P|BROKER|") + kPassword + "|newpass1").has_value());
}

// For P|X|-1 to P|X|-6 the result is 45 minus the number, so -3 gives 48. A number outside that
// range, such as -9 or 2, gives 52.
INSTANTIATE_TEST_SUITE_P(
    Replies, ConfigLinkPassword,
    ::testing::Values(PasswordCase{"P|S", 40}, PasswordCase{"P|O", 45}, PasswordCase{"P|X|-1", 46},
                      PasswordCase{"P|X|-2", 47}, PasswordCase{"P|X|-3", 48}, PasswordCase{"P|X|-4", 49},
                      PasswordCase{"P|X|-5", 50}, PasswordCase{"P|X|-6", 51}, PasswordCase{"P|X|-9", 52},
                      PasswordCase{"P|X|2", 52}, PasswordCase{nullptr, 41}));

struct LocalPasswordCase {
  const char* user;
  const char* oldPassword;
  const char* newPassword;
  int result;
  const char* logged;
};
void PrintTo(const LocalPasswordCase& c, std::ostream* os) {
  *os << config_test::CaseName(std::string(c.user) + "_" + c.newPassword);
}
class ConfigLinkPasswordRefused : public LinkFixture, public ::testing::WithParamInterface<LocalPasswordCase> {};

TEST_P(ConfigLinkPasswordRefused, RefusedBeforeSending) {
  ScriptedServer server(AcceptLogins);
  ASSERT_EQ(ConnectAndLogin(server), 1);
  const LocalPasswordCase& c = GetParam();
  EXPECT_EQ(link_->ChangePassword(c.user, c.oldPassword, c.newPassword), c.result);
  // The marker follows anything the change might have queued, so once it is in, a record without
  // "P|" shows that the refusal came before sending.
  ASSERT_TRUE(Flush(server));
  for (const std::string& m : server.Received()) EXPECT_NE(m.rfind("P|", 0), 0u) << m;
  EXPECT_TRUE(testenv::Contains(manager_.LogText(), c.logged));
}

// The limits are 6 characters for the user, 32 for the old password and 19 for the new one, each
// exceeded here by one. A new password that is too long gives 19, the state a login gives for its
// own over-long password. A '|' or '@' gives 44, in the user as well as in the new password.
INSTANTIATE_TEST_SUITE_P(
    Fields, ConfigLinkPasswordRefused,
    ::testing::Values(LocalPasswordCase{"BROKERS", "a", "b", 42, "PW Change User > 6 chars"},
                      LocalPasswordCase{"BROKER", "123456789012345678901234567890123", "b", 43,
                                        "PW Change Old Password > 32 chars"},
                      LocalPasswordCase{"BROKER", "a", "12345678901234567890", 19, "PW Change New Password > 19 chars"},
                      LocalPasswordCase{"BROKER", "a", "new|pass", 44, "PW Change Invalid Character"},
                      LocalPasswordCase{"BRO@K", "a", "b", 44, "PW Change Invalid Character"}));

TEST_F(LinkFixture, PasswordChangeWithoutOwnerIsMinusOne) {
  // The owner is handed over by Connect, which is not called here.
  link_ = CKXConfigServerSocket::Create();
  EXPECT_EQ(link_->ChangePassword("BROKER", "a", "b"), -1);
}

// ---- heartbeat ----

class ConfigLinkHeartbeat : public LinkFixture {
 protected:
  void SetUp() override {
    const char* zone = getenv("TZ");
    // Copied, because the text getenv points to may change with the setenv below.
    if (zone != nullptr) zone_ = zone;
    hadZone_ = zone != nullptr;
    // The answer expected in the test is the request's time read as UTC. Where the conversion goes
    // by local time, another zone would shift it by that zone's offset, so the zone is fixed
    // before the link's threads start.
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    // The link's threads end first: changing the environment while another thread may be reading
    // it is not allowed.
    LinkFixture::TearDown();
    if (hadZone_) {
      setenv("TZ", zone_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  bool hadZone_ = false;
  std::string zone_;
};

TEST_F(ConfigLinkHeartbeat, RequestIsAnsweredWithItsSecondsAnd2014GetsNone) {
  ScriptedServer server(AcceptLogins);
  ASSERT_EQ(ConnectAndLogin(server), 1);
  // Both requests go in one write with the 2014 one first, so an answer to it would be the first
  // "0|" message and fail the comparison below.
  server.Send("1|2014:06:01:00:00:00@1|2024:03:05:00:10:00@");
  const auto answer = server.WaitForMessage("0|");
  ASSERT_TRUE(answer.has_value());
  // 2024-03-05 00:10:00 UTC is 1709597400 seconds after the start of 1970.
  EXPECT_EQ(*answer, "0|1709597400");
  ASSERT_TRUE(Flush(server));
  int answers = 0;
  for (const std::string& m : server.Received()) answers += m.rfind("0|", 0) == 0 ? 1 : 0;
  EXPECT_EQ(answers, 1);
  // The first answer of the process is logged (by whichever test ran first).
  const auto lines = executor_test::LogTextsTagged(manager_.LogText(), "Ch");
  for (const std::string& line : lines) {
    EXPECT_EQ(line, "CfgSvr Heartbeat: sending first response 0|1709597400@ for request 1|2024:03:05:00:10:00");
  }
  EXPECT_TRUE(manager_.recorder.Calls().empty());  // heartbeats never reach the dispatcher
}

// ---- the session log never shows a password ----

TEST_F(LinkFixture, PasswordsAreMaskedInTheSessionLog) {
  ScriptedServer server([](const std::string& m) {
    if (m.rfind("P|", 0) == 0) return std::vector<std::string>{"P|S@"};
    return AcceptLogins(m);
  });
  ASSERT_EQ(ConnectAndLogin(server), 1);
  ASSERT_EQ(link_->ChangePassword("BROKER", kPassword, "second99"), 40);
  server.DropClient();  // the re-login carries the new password
  ASSERT_TRUE(server.WaitForMessage("W|BROKER|second99|").has_value());
  // Two calls make up one reconnection: the first says it has begun, the second that it is done.
  ASSERT_TRUE(WaitForCalls(callback_kind::kCfgSvrReconnect, 2));
  // The log is read after the link has ended, so that lines written by its threads up to the end
  // are searched too.
  link_->Shutdown();
  const std::string log = manager_.LogText();
  EXPECT_FALSE(testenv::Contains(log, kPassword));
  EXPECT_FALSE(testenv::Contains(log, "second99"));
  const auto sent = executor_test::LogTextsTagged(log, "Cs");
  auto has = [&](const std::string& prefix) {
    for (const std::string& line : sent) {
      // Compared by prefix, because a login has more fields after the password.
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("L|BROKER|*****|"));
  EXPECT_TRUE(has("W|BROKER|*****|"));
  EXPECT_TRUE(has("P|BROKER|*****|*****"));
  // The mask takes in the end mark of the message: the line ends with the second mask. The prefix
  // check above would also pass with an '@' behind it, so the whole line is compared here.
  for (const std::string& line : sent) EXPECT_NE(line, "P|BROKER|*****|*****@");
}

// ---- framing on the wire ----

TEST_F(LinkFixture, MessagesAreFramedAtTheMark) {
  ScriptedServer server(AcceptLogins);
  ASSERT_EQ(ConnectAndLogin(server), 1);
  // Three framings in turn: two messages in one write, one message split over two writes, and a
  // 600-character message that is dropped without harming the one behind it.
  server.Send("AH|SM|one@AH|SM|two@");
  ASSERT_TRUE(WaitForCalls(callback_kind::kAdminText, 2));
  server.Send("AH|SM|thr");
  // Gives the link time to read the first half by itself, so that the message has to be put
  // together from two reads.
  std::this_thread::sleep_for(50ms);
  server.Send("ee@" + std::string(600, 'L') + "@AH|SM|after@");
  ASSERT_TRUE(WaitForCalls(callback_kind::kAdminText, 4));
  EXPECT_EQ(Texts(callback_kind::kAdminText), (std::vector<std::string>{"one", "two", "three", "after"}));
  const auto dropped = executor_test::LogTextsTagged(manager_.LogText(), "CJ");
  // The dropped message is still logged, cut from 600 characters to its first 498.
  EXPECT_NE(std::find(dropped.begin(), dropped.end(), std::string(498, 'L')), dropped.end());
}

TEST_F(LinkFixture, FullBufferWithoutMarkIsOneBrokenConnection) {
  ScriptedServer server(AcceptLogins);
  ASSERT_EQ(ConnectAndLogin(server), 1);
  // With no '@' in 9999 bytes the link can take no message out to make room. It treats that as a
  // read error and reconnects, and the drop must be reported once, not for each failed read.
  server.Send(std::string(9999, 'x'));
  ASSERT_TRUE(WaitForCalls(callback_kind::kCfgSvrReconnect, 2));  // reconnecting, reconnected
  EXPECT_EQ(Texts(callback_kind::kLinkDropped), std::vector<std::string>{"CfgSvr Socket Drop."});
  EXPECT_TRUE(server.WaitForAccepted(2));
  EXPECT_TRUE(server.WaitForMessage("W|BROKER|").has_value());
  EXPECT_TRUE(testenv::Contains(manager_.LogText(), "Recv Thread:Read Error"));
}

// ---- protocol noise ----

// One kind of noise: the message of the flood (numbered, or the same each
// time) and the kind named in the "left out" lines.
struct NoiseCase {
  const char* name;
  const char* message;
  // A number makes each text new, so such a message is left out for its kind and not as a repeat.
  // Message(7) is "K|no such kind|7" for the first case, but plain "C|125.50" for the repeated
  // figure.
  bool numbered;  // the message's number follows it
  const char* leftOutKind;
};
void PrintTo(const NoiseCase& c, std::ostream* os) { *os << c.name; }
class ConfigLinkNoise : public LinkFixture, public ::testing::WithParamInterface<NoiseCase> {
 protected:
  static std::string Message(int number) {
    return GetParam().message + (GetParam().numbered ? std::to_string(number) : std::string());
  }
  // A flood of the case's messages, in server writes of a hundred.
  void Flood(ScriptedServer& server, int first, int count) {
    // ASSERT_TRUE needs a function that returns void, and a failed send ends this flood but not
    // the test that called it.
    std::string burst;
    for (int i = first; i < first + count; ++i) {
      burst += Message(i) + "@";
      if (burst.size() > 2000) {
        ASSERT_TRUE(server.Send(burst));
        burst.clear();
      }
    }
    if (!burst.empty()) {
      ASSERT_TRUE(server.Send(burst));
    }
  }
  // The number in every "<kind>: <n> messages left out of the log" line.
  static std::size_t LeftOut(const std::vector<std::string>& lines, const std::string& kind) {
    std::size_t total = 0;
    const std::string prefix = kind + ": ";
    for (const std::string& line : lines) {
      if (line.rfind(prefix, 0) == 0 && testenv::Contains(line, " messages left out of the log")) {
        // stoul stops at the first character that is no digit, so "2 messages left out of the log"
        // gives 2.
        total += std::stoul(line.substr(prefix.size()));
      }
    }
    return total;
  }
};

// Every message of the flood is either in the log or counted in a "left
// out" line (a message that is always logged tells the counts so far);
// at most ten a second of each kind go in; the setting and the position
// sent in the middle of the flood are logged whole.
TEST_P(ConfigLinkNoise, FloodIsCountedNotLoggedAndRecordsStayWhole) {
  constexpr int kHalf = 3000;
  constexpr const char* kSetting = "U|0|DSK_MaxSharesPerOrder|4321";
  constexpr const char* kPosition = "G|2020:01:02:10:00:00|IBM|-200|10.25|2|AB|";
  const executor_test::Leftovers leftovers(std::string("flood of noise, ") + GetParam().name);
  // Held by pointer so that the server can be destroyed before the leftovers are checked at the
  // end of the test.
  auto server = std::make_unique<ScriptedServer>(AcceptLogins);
  ASSERT_EQ(ConnectAndLogin(*server), 1);
  Impl().SetBrokerMode("QORD test desk");
  Impl().initialDownloadEnded_ = true;  // an "E" now answers nothing
  const auto start = std::chrono::steady_clock::now();
  Flood(*server, 0, kHalf);
  // Placed between the halves, when the limit for noise is likely used up already: a record must
  // get in all the same.
  ASSERT_TRUE(server->Send(std::string(kSetting) + "@" + kPosition + "@"));
  Flood(*server, kHalf, kHalf);
  ASSERT_TRUE(server->Send("AH|AE@"));  // always logged: tells the counts
  ASSERT_TRUE(WaitForAdminHistoryEnd());
  // Rounded down to whole seconds, which the limit below makes up for with two more. A flood of
  // 1.4 seconds counts as 1 and allows 10 * 3 + 2 = 32 logged messages.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  link_->Shutdown();
  link_.reset();
  server.reset();
  // The setting was not just logged but also carried out, in the middle of the noise.
  EXPECT_EQ(Impl().maxSharesPerOrder_.load(), 4321);

  const std::string log = manager_.LogText();
  const std::vector<std::string> received = executor_test::LogTextsTagged(log, "CC");
  std::size_t logged = 0;
  for (int i = 0; i < 2 * kHalf; ++i) {
    logged += static_cast<std::size_t>(std::count(received.begin(), received.end(), Message(i)));
  }
  // Without numbers each of the 6000 turns counts the same lines again: 20 logged lines add up to
  // 120000, and the division brings back 20.
  if (!GetParam().numbered) logged /= 2 * kHalf;
  const std::size_t leftOut = LeftOut(executor_test::LogTextsTagged(log, "CW"), GetParam().leftOutKind);
  // No message may vanish or be counted twice: those logged and those reported as left out have to
  // add up to the 6000 sent.
  EXPECT_EQ(logged + leftOut, static_cast<std::size_t>(2 * kHalf));
  EXPECT_GT(leftOut, 0u);
  // Ten a second, and the unchanged message once more after the records.
  EXPECT_LE(logged, 10u * static_cast<std::size_t>(seconds.count() + 2) + 2u);
  EXPECT_NE(std::find(received.begin(), received.end(), kSetting), received.end());
  EXPECT_NE(std::find(received.begin(), received.end(), kPosition), received.end());
  const auto settings = executor_test::LogTextsTagged(log, "EI");
  EXPECT_NE(std::find(settings.begin(), settings.end(), "DSK_MaxSharesPerOrder|4321"), settings.end());
  leftovers.Check(log.size());
  EXPECT_LT(log.size(), 64u * 1024u) << "the session log stays small";
}

// Unknown kinds and unknown admin types share one name in the "left out" lines, and so do the
// repeated figure and the repeated notice.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ConfigLinkNoise,
    ::testing::Values(NoiseCase{"UnknownKinds", "K|no such kind|", true, "CfgSvr Messages Of Unknown Kind"},
                      NoiseCase{"UnknownAdminTypes", "AH|ZZ|", true, "CfgSvr Messages Of Unknown Kind"},
                      NoiseCase{"EndsAnsweringNoRequest", "E", false, "CfgSvr Replies To No Request"},
                      NoiseCase{"RepeatedFigure", "C|125.50", false, "CfgSvr Messages Repeated Unchanged"},
                      NoiseCase{"RepeatedNotice", "AH|SM|Desk office note", false,
                                "CfgSvr Messages Repeated Unchanged"}),
    [](const ::testing::TestParamInfo<NoiseCase>& c) { return std::string(c.param.name); });

// Messages about settings, positions, orders and executions are logged
// whole however often the same one comes.
TEST_F(LinkFixture, RepeatedRecordsAreAllLogged) {
  constexpr int kCopies = 500;
  constexpr const char* kRecords[] = {"U|0|QORD_MARKETS|ARCA|ISLD", "G|2020:01:02:10:00:00|IBM|100|10.5|2|AB|",
                                      "N|5000|FIRM1|A", "AH|EX|ON"};
  ScriptedServer server(AcceptLogins);
  ASSERT_EQ(ConnectAndLogin(server), 1);
  Impl().SetBrokerMode("QORD test desk");
  std::string burst;
  for (const char* record : kRecords) {
    for (int i = 0; i < kCopies; ++i) burst += std::string(record) + "@";
  }
  // The end mark of the admin history comes behind all 2000 records, so once it is reported they
  // have been handled.
  ASSERT_TRUE(server.Send(burst + "AH|AE@"));
  ASSERT_TRUE(WaitForAdminHistoryEnd());
  link_->Shutdown();
  const std::vector<std::string> received = executor_test::LogTextsTagged(manager_.LogText(), "CC");
  for (const char* record : kRecords) {
    // An exact count: one copy left out as a repeat, or logged twice, would fail.
    EXPECT_EQ(std::count(received.begin(), received.end(), record), kCopies) << record;
  }
}

// Over-long messages are dropped; ten a second of them are logged cut,
// the others counted (told when the link ends at the latest).
TEST_F(LinkFixture, FloodOfOverlongMessagesIsCounted) {
  constexpr int kMessages = 300;
  ScriptedServer server(AcceptLogins);
  ASSERT_EQ(ConnectAndLogin(server), 1);
  std::string burst;
  for (int i = 0; i < kMessages; ++i) burst += std::string(600, 'L') + "@";
  ASSERT_TRUE(server.Send(burst + "AH|AE@"));
  ASSERT_TRUE(WaitForAdminHistoryEnd());
  // Counts not told yet are written when the link ends, so the log is read after this; before it
  // the sum below could fall short of 300.
  link_->Shutdown();
  const std::string log = manager_.LogText();
  const auto cut = executor_test::LogTextsTagged(log, "CJ");
  const auto logged = static_cast<std::size_t>(std::count(cut.begin(), cut.end(), std::string(498, 'L')));
  std::size_t leftOut = 0;
  for (const std::string& line : executor_test::LogTextsTagged(log, "CW")) {
    const std::string prefix = "CfgSvr Messages Too Long: ";
    if (line.rfind(prefix, 0) == 0) leftOut += std::stoul(line.substr(prefix.size()));
  }
  EXPECT_GE(logged, 1u);
  // With ten messages logged, for example, the "left out" lines have to account for the other 290.
  EXPECT_EQ(logged + leftOut, static_cast<std::size_t>(kMessages));
}

// ---- a server that floods and does not read ----

// Answers the login, then sends heartbeat requests without end and never
// reads again: the desk's answers pile up.
class FloodingServer {
 public:
  FloodingServer() {
    thread_ = std::thread([this] { Run(); });
  }
  ~FloodingServer() {
    // The flag is looked at between sends, and a send to a peer that reads nothing may block. The
    // link therefore has to be shut down before this server is destroyed, or the join could wait
    // without end.
    stop_ = true;
    thread_.join();
  }
  std::string Address() const { return "127.0.0.1 " + std::to_string(listener_.Port()); }

 private:
  void Run() {
    const platform_test::Descriptor peer = listener_.Accept();
    if (!peer.Valid()) return;
    // One byte at a time up to the '@', so that no more than the login is taken from the socket; a
    // closed connection ends the loop as well.
    for (char c = 0; c != '@' && ::read(peer.Get(), &c, 1) == 1;) {
    }
    const std::string login = "D|S|@";
    if (::send(peer.Get(), login.data(), login.size(), MSG_NOSIGNAL) < 0) return;
    std::string burst;
    // Each of the hundred requests in a burst calls for an answer. As this server does not read
    // them, they fill the sockets first and the link's writer queue after that.
    for (int i = 0; i < 100; ++i) burst += "1|2026:03:02:10:00:00@";
    while (!stop_ && ::send(peer.Get(), burst.data(), burst.size(), MSG_NOSIGNAL) > 0) {
    }
  }

  platform_test::LoopbackListener listener_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(LinkFixture, HeartbeatFloodOfAServerThatDoesNotReadBreaksTheConnection) {
  const executor_test::Leftovers leftovers("heartbeat flood, server never reads");
  {
    FloodingServer server;
    // Counted with the server's thread running but before the link exists, so the two threads of
    // the link are not in it.
    const std::size_t threadsWithServer = executor_test::ThreadCount();
    link_ = CKXConfigServerSocket::Create();
    ASSERT_TRUE(link_->Connect(server.Address().c_str(), &manager_.handle));
    ASSERT_EQ(link_->Login("BO", "BROKER", kPassword), 1);
    // It is the link that has to give up here, since the server neither closes nor stops sending.
    // Filling the sockets and the queue can take a while, hence the long wait.
    ASSERT_TRUE(WaitForCalls(callback_kind::kLinkDropped, 1, std::chrono::seconds(60)));
    EXPECT_EQ(Texts(callback_kind::kLinkDropped).front(), "CfgSvr Socket Drop.");
    link_->Shutdown();
    // At most, not exactly: the server's own thread may have ended too, once its send failed on
    // the broken connection.
    EXPECT_TRUE(executor_test::WaitFor([&] { return executor_test::ThreadCount() <= threadsWithServer; }));
    link_.reset();
  }
  const std::string log = manager_.LogText();
  leftovers.Check(log.size());
  const auto lines = [&](const std::string& part) {
    std::size_t count = 0;
    // Counts places in the whole log text, so the part may stand anywhere in a line.
    for (std::size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++count;
    return count;
  };
  EXPECT_EQ(lines("CfgSvr Not Reading: Writer Queue Full. Connection Dropped"), 1u);
  // Thousands of answers, a handful of lines: one per second at most.
  EXPECT_LT(lines("0|"), 100u);
  EXPECT_GE(lines("answers left out of the log"), 1u);
  EXPECT_LT(log.size(), 64u * 1024u) << "the session log stays small";
}

// ---- reconnection ----

// The connection goes before the initial download ended, and after the
// re-login nothing brings the login up: a while later it ends, saying why,
// and the link reconnects no more.
TEST_F(LinkFixture, ReloginThatNeverCompletesTheDownloadEndsTheLogin) {
  const executor_test::Leftovers leftovers("re-login that never completes the download");
  {
    // Accepts the first login and leaves the "W|" of the re-login unanswered, nor does it ever
    // send the end of the download.
    ScriptedServer server([](const std::string& m) {
      if (m.rfind("L|", 0) == 0) return std::vector<std::string>{"D|S|@"};
      return std::vector<std::string>{};
    });
    ASSERT_EQ(ConnectAndLogin(server), 1);
    server.DropClient();
    ASSERT_TRUE(server.WaitForMessage("W|").has_value());
    // The first report is for the dropped connection and comes soon; the second comes when the
    // link stops waiting for the download.
    ASSERT_TRUE(WaitForCalls(callback_kind::kLinkDropped, 2, std::chrono::seconds(60)));
    EXPECT_EQ(Texts(callback_kind::kLinkDropped),
              (std::vector<std::string>{"CfgSvr Socket Drop.", "CfgSvr Lost During The Initial Download."}));
    // Index 1 is the second report, the one that ends the login.
    EXPECT_EQ(manager_.recorder.OfKind(callback_kind::kLinkDropped)[1].info.eventCode, 5);
    link_->Shutdown();
    link_.reset();
  }
  leftovers.Check(manager_.LogText().size());
}

TEST_F(LinkFixture, DroppedConnectionReconnectsWithTheWholePasswordAndAnEmptyBuffer) {
  ScriptedServer server([](const std::string& m) {
    if (m.rfind("L|", 0) == 0) return std::vector<std::string>{"D|S|@"};
    if (m.rfind("W|", 0) == 0) return std::vector<std::string>{"D|P|@"};  // does not change the state
    return std::vector<std::string>{};
  });
  ASSERT_EQ(ConnectAndLogin(server), 1);
  // Without its '@' this stays in the link's receive buffer. If it were kept over the
  // reconnection, the next message would begin with it and the text reported would not be "fresh".
  server.Send("AH|SM|stale");
  std::this_thread::sleep_for(50ms);
  server.DropClient();
  const auto relogin = server.WaitForMessage("W|");
  ASSERT_TRUE(relogin.has_value());
  EXPECT_EQ(relogin->rfind(std::string("W|BROKER|") + kPassword + "|", 0), 0u);
  ASSERT_TRUE(WaitForCalls(callback_kind::kCfgSvrReconnect, 2));
  EXPECT_EQ(Texts(callback_kind::kCfgSvrReconnect),
            (std::vector<std::string>{"CfgSvr Socket Reconnecting...", "CfgSvr Socket Reconnected."}));
  EXPECT_EQ(Texts(callback_kind::kLinkDropped), std::vector<std::string>{"CfgSvr Socket Drop."});
  server.Send("AH|SM|fresh@");
  ASSERT_TRUE(WaitForCalls(callback_kind::kAdminText, 1));
  EXPECT_EQ(Texts(callback_kind::kAdminText), std::vector<std::string>{"fresh"});
  // In a first login "D|P|" gives state 5; as the answer to a re-login it leaves the state at 1.
  EXPECT_EQ(link_->LoginState(), 1);
  EXPECT_FALSE(link_->IsReconnecting());
}

// What is queued for the writer belongs to the connection it was queued
// for. While the link reconnects nothing is queued: a request would reach
// the new connection after the reconnection ended the pending request, so
// its reply would answer nothing. The sender is told it did not go.
class ConfigLinkReconnectQueue : public LinkFixture {
 protected:
  // Sends a request the moment the desk hears of the reconnection (on the
  // writer thread, before the link takes messages again).
  static void SendOnReconnected(std::uint32_t kind, void* cookie, CKXExecutorOrderManager* manager,
                                CKXAutoTradingOrder* order, OrderEventInfo* info) {
    // The cookie is the test object here, not the recorder that the recorder's own callback
    // expects; that one is passed on explicitly below.
    auto* self = static_cast<ConfigLinkReconnectQueue*>(cookie);
    if (kind == callback_kind::kCfgSvrReconnect && info != nullptr &&
        std::string_view(info->text) == "CfgSvr Socket Reconnected.") {
      self->sentWhileReconnecting_ = self->link_->SendMsg("J|DURING@", true);
    }
    // Recorded after the send was tried, so a test that has waited for the second call finds the
    // result already stored.
    testenv::CallbackRecorder::Callback(kind, &self->manager_.recorder, manager, order, info);
  }

  // Starts at -1 to tell "not tried" from the 0 of a refused send.
  std::atomic<int> sentWhileReconnecting_{-1};
};

TEST_F(ConfigLinkReconnectQueue, NothingIsQueuedWhileReconnecting) {
  // Set before the link's threads start; every call still reaches the recorder.
  Impl().callback_ = &SendOnReconnected;
  // SendOnReconnected casts the cookie back to the fixture, so the two have to be set together.
  Impl().cookie_ = this;
  ScriptedServer server(AcceptLogins);
  ASSERT_EQ(ConnectAndLogin(server), 1);
  server.DropClient();
  ASSERT_TRUE(WaitForCalls(callback_kind::kCfgSvrReconnect, 2));
  EXPECT_EQ(sentWhileReconnecting_.load(), 0);
  EXPECT_TRUE(testenv::Contains(manager_.LogText(), "CfgSvr Reconnecting: Message Not Sent"));
  // Had the refused request been queued after all, it would have left ahead of this marker and
  // would be in the record by now.
  ASSERT_TRUE(Flush(server, "J|AFTER"));  // the reconnected link takes messages again
  for (const std::string& message : server.Received()) EXPECT_NE(message, "J|DURING");
}

// A server that stops reading holds the writer on one message while more
// wait behind it; when the connection goes, they go with it.
TEST_F(ConfigLinkReconnectQueue, MessagesQueuedForALostConnectionAreNotSentOnTheNext) {
  ScriptedServer server(AcceptLogins);
  ASSERT_EQ(ConnectAndLogin(server), 1);
  server.PauseReading(true);
  // More bytes than the sockets hold, in fewer messages than the bound.
  const std::string big = "S|" + std::string(8000, 'x') + "@";
  // About 8 MB in all, 1000 times 8003 bytes. SendMsg returns 1 once a message is queued, so it
  // keeps succeeding while the writer is stuck on one of the first.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(link_->SendMsg(big.c_str(), true), 1) << i;
  ASSERT_EQ(link_->SendMsg("J|BEFORE@", true), 1);
  // Dropped while still paused, so that the server does not read on and make room for J|BEFORE.
  // After that the pause has to end, because a paused server neither notices the end of the
  // connection nor accepts the next one.
  server.DropClient();
  server.PauseReading(false);
  ASSERT_TRUE(WaitForCalls(callback_kind::kCfgSvrReconnect, 2, 60s));
  ASSERT_TRUE(Flush(server, "J|AFTER"));
  for (const std::string& message : server.Received()) EXPECT_NE(message, "J|BEFORE");
  // Shut down before the log is read, so that lines written by the link's threads are in it.
  link_->Shutdown();
  EXPECT_TRUE(testenv::Contains(manager_.LogText(), "Queued Messages Not Sent"));
}

TEST_F(LinkFixture, AdministratorLogOffStopsTheLinkForGood) {
  ScriptedServer server(AcceptLogins);
  ASSERT_EQ(ConnectAndLogin(server), 1);
  manager_.impl().InstallConfigServerLink(link_);
  server.Send("AH|LO@");
  ASSERT_TRUE(WaitForCalls(callback_kind::kAdminLogoff, 1));
  // The log off stops the link by itself, before any drop, and from then on a send is refused with
  // 0.
  EXPECT_TRUE(link_->IsStopping());
  EXPECT_EQ(link_->SendMsg("J|BROKER@", true), 0);
  server.DropClient();
  // Time for a reconnection to show itself: a link that tried one would bring the accept count to
  // 2.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(server.Accepted(), 1);
  manager_.impl().InstallConfigServerLink(nullptr);
}

TEST_F(LinkFixture, ShutdownEndsBothThreads) {
  const std::size_t before = executor_test::ThreadCount();
  ScriptedServer server(AcceptLogins);
  // Taken again after the server has started its thread, so that the difference below is the
  // link's alone: exactly two threads.
  const std::size_t withServer = executor_test::ThreadCount();
  ASSERT_EQ(ConnectAndLogin(server), 1);
  EXPECT_EQ(executor_test::ThreadCount(), withServer + 2);
  link_->Shutdown();
  // Polled, as a thread that has ended may still be counted for a moment.
  EXPECT_TRUE(executor_test::WaitFor([&] { return executor_test::ThreadCount() == withServer; }));
  EXPECT_GE(withServer, before);
}

}  // namespace
