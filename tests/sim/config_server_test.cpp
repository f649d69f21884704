// The stand-in configuration server over loopback, driven by raw clients.

#include <gtest/gtest.h>

#include <thread>

#include "sim/config_control.h"
#include "sim/config_messages.h"
#include "sim/config_server.h"
#include "scenario_test_support.h"

namespace {

using simtest::RawClient;
using namespace std::chrono_literals;

// Talks to a configuration server simulator from both ends: raw clients send pipe-separated
// messages over loopback and compare the replies, while the test calls the server object to change
// policies, send heartbeats and admin messages, or drop connections. Each fixture test gets its
// own server from SetUp, so a changed password or policy does not reach the next test. Most tests
// start from LoggedIn(), because data requests are refused on a connection that has not logged in.
// The duplicate login test builds its own server, since it needs a different option in place at
// construction.
class ConfigServerTest : public testing::Test {
 protected:
  // Scenario and addresses are overwritten whatever the caller passes; other options are kept. The
  // ASSERT needs a void function and only leaves this helper, but a fatal failure during SetUp
  // also makes gtest skip the test body.
  void StartServer(sim::ConfigServerOptions options = {}) {
    options.scenario = simtest::TestScenario();
    options.executor_address = "127.0.0.1:4100";
    options.quote_address = "127.0.0.1:4200";
    server_ = std::make_unique<sim::ConfigServerSim>(std::move(options));
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
  }
  void SetUp() override { StartServer(); }

  // Reads the login reply off the connection, so the next Read in a test sees the answer to that
  // test's own first message. It returns a value and so can use only EXPECT: after a failed login
  // the test is marked failed but still gets its client.
  std::unique_ptr<RawClient> LoggedIn(const char* login = "BROKER", const char* password = "secret1") {
    auto client = std::make_unique<RawClient>(server_->Port());
    EXPECT_TRUE(client->Connected());
    client->Send(std::string("L|") + login + "|" + password + "|2.1.29.0|10.0.0.5|HOST;|BO");
    EXPECT_EQ(client->Read(), "D|S|");
    return client;
  }

  std::unique_ptr<sim::ConfigServerSim> server_;
};

struct LoginCase {
  const char* login;
  const char* password;
  const char* reply;
};

TEST_F(ConfigServerTest, AnswersEveryKindOfLogin) {
  const LoginCase cases[] = {
      {"BROKER", "secret1", "D|S|"}, {"BROKER", "nope", "D|P|"},   {"GHOST", "x", "D|U|"},
      {"PETE", "peterpw1", "D|E|5"}, {"OLD", "oldpw12", "D|E|0"},  {"FRESH", "fresh12", "D|E|-1"},
      {"BUSY", "busy123", "D|M|"},   {"FAR", "far1234", "D|R|"},   {"VERS", "vers123", "D|V|"},
      {"LOCK", "lock123", "D|L|"},
  };
  // A new connection for each case keeps one login's outcome from affecting the next.
  for (const auto& c : cases) {
    RawClient client(server_->Port());
    client.Send(std::string("L|") + c.login + "|" + c.password + "|2.1.29.0|10.0.0.5|HOST;|BO");
    EXPECT_EQ(client.Read(), c.reply) << c.login;
  }
  RawClient short_login(server_->Port());
  // BROKER exists, but a login cut off after the user name gets the same D|U| as the unknown user
  // GHOST.
  short_login.Send("L|BROKER");
  EXPECT_EQ(short_login.Read(), "D|U|");
}

TEST_F(ConfigServerTest, InitialDownloadAfterTheRequest) {
  auto client = LoggedIn();
  client->Send("R|BROKER|999999");
  const auto download = client->ReadThrough("E");
  // Stops here on an empty download, since front() and back() below need at least one element.
  ASSERT_FALSE(download.empty());
  EXPECT_EQ(download.front(), "U|0|DSK_Executor|127.0.0.1:4100");
  EXPECT_EQ(download.back(), "E");
  // Compares the wire output with what InitialDownload returns for the same scenario, user and
  // addresses. The literal checks above do not depend on that function, so they would still catch
  // a mistake shared by both sides.
  EXPECT_EQ(download, sim::InitialDownload(simtest::TestScenario(), *simtest::TestScenario().FindUser("BROKER"),
                                           {"127.0.0.1:4100", "127.0.0.1:4200"}, sim::LocalNow()));
}

TEST_F(ConfigServerTest, AddressesCanChangeAtRunTime) {
  // Set after Start but before the request, so the download must use these rather than the
  // addresses given in the options.
  server_->SetAddresses("127.0.0.1:5555", "127.0.0.1:6666");
  auto client = LoggedIn();
  client->Send("R|BROKER|999999");
  const auto download = client->ReadThrough("E");
  EXPECT_NE(std::find(download.begin(), download.end(), "U|0|DSK_Executor|127.0.0.1:5555"), download.end());
  EXPECT_NE(std::find(download.begin(), download.end(), "U|0|DSK_QuoteServer|127.0.0.1:6666"), download.end());
}

TEST_F(ConfigServerTest, CustomerListAndPositionsRequests) {
  auto client = LoggedIn();
  client->Send("J|BROKER");
  // Whole-vector equality pins the order of the accounts and the closing E, and rules out extra
  // messages.
  EXPECT_EQ(client->ReadThrough("E"),
            (std::vector<std::string>{"J|ACC1|25000.50|HVPS|B|7|1.5|", "J|ACC2|1000|HVPT|A|0|0|", "E"}));
  client->Send("I|BROKER|ACC2");
  EXPECT_EQ(client->ReadThrough("E"),
            (std::vector<std::string>{"B|1000", "FB|0", "C|0", "TS|AccountType|1", "E"}));
}

TEST_F(ConfigServerTest, RefusedRequestsAnswerZ) {
  RawClient anonymous(server_->Port());
  // All requests go over one connection, so a refusal must leave it open and answering.
  for (const char* request : {"R|BROKER|999999", "J|BROKER", "I|BROKER|ACC1"}) {
    anonymous.Send(request);
    EXPECT_EQ(anonymous.Read(), "Z|") << "before login: " << request;
  }
  auto client = LoggedIn();
  // A valid login is not enough: the user named in the request must be the one logged in, so
  // J|PETE fails even though PETE exists. I|BROKER is refused because it names no account.
  for (const char* request : {"J|PETE", "I|PETE|ACC1", "I|BROKER|OTHER", "I|BROKER|NOSUCH", "I|BROKER",
                              "R|PETE|999999"}) {
    client->Send(request);
    EXPECT_EQ(client->Read(), "Z|") << request;
  }
}

// The order of the steps matters. The refused attempts must leave secret1 in force, or the later
// change that gives it as the old password would fail.
TEST_F(ConfigServerTest, PasswordChangeOverTheLink) {
  auto client = LoggedIn();
  client->Send("P|BROKER|wrong|Better77");
  EXPECT_EQ(client->Read(), "P|O");
  client->Send("P|BROKER|secret1|short");
  EXPECT_EQ(client->Read(), "P|X|-2");
  // PETE's old password is correct here, so the refusal comes from BROKER being the user logged in
  // on this connection.
  client->Send("P|PETE|peterpw1|Better77");
  EXPECT_EQ(client->Read(), "P|X|-1") << "another user's password";
  client->Send("P|BROKER|secret1|Better77");
  EXPECT_EQ(client->Read(), "P|S");
  RawClient again(server_->Port());
  again.Send("L|BROKER|secret1|v|a|h;|BO");
  EXPECT_EQ(again.Read(), "D|P|");
  // Sent on the connection that was just refused, which shows that a wrong password does not end
  // it.
  again.Send("L|BROKER|Better77|v|a|h;|BO");
  EXPECT_EQ(again.Read(), "D|S|");
  // The quote password check must follow the change as well, not just the login on this link.
  EXPECT_TRUE(server_->CheckQuotePassword("BROKER", "Better77"));
}

TEST_F(ConfigServerTest, UserPolicyCanChangeWhileRunning) {
  // This is a copy of the policy, so the edit takes effect only once SetUserPolicy hands it back.
  sim::UserPolicy policy = *server_->GetUserPolicy("BROKER");
  policy.expiry_days = 2;
  server_->SetUserPolicy("BROKER", policy);
  RawClient client(server_->Port());
  client.Send("L|BROKER|secret1|v|a|h;|BO");
  EXPECT_EQ(client.Read(), "D|E|2");
}

TEST_F(ConfigServerTest, HeartbeatsAreSentAndTheirAnswersChecked) {
  server_->SetHeartbeatInterval(20ms);
  auto client = LoggedIn();
  const auto request = client->ReadStartingWith("1|");
  ASSERT_TRUE(request);
  // Further heartbeats may already have gone out before this call, which is why the sent count
  // below is checked as at least one and not exactly one.
  server_->SetHeartbeatInterval(0ms);
  // substr(2) strips the leading "1|" and leaves the date text from which the answer is computed.
  const auto answer = sim::ExpectedHeartbeatAnswer(request->substr(2));
  ASSERT_TRUE(answer);
  // Taken before sending, so that the wait below looks only at messages arriving from here on.
  const size_t before = server_->ReceivedCount();
  client->Send("0|" + std::to_string(*answer));
  client->Send("0|12345");
  // Messages on one connection arrive in order, so once the wrong answer has been received the
  // right one before it has been too, and both can be counted.
  ASSERT_TRUE(server_->WaitForMessage("0|12345", simtest::kWait, before));
  const sim::HeartbeatStats stats = server_->Heartbeats();
  EXPECT_GE(stats.sent, 1u);
  EXPECT_EQ(stats.answered_ok, 1u);
  EXPECT_EQ(stats.answered_wrong, 1u);
}

TEST_F(ConfigServerTest, HeartbeatOnDemandWithAnyDate) {
  auto client = LoggedIn();
  // The return value is the number of connections reached. The text goes out for either date, but
  // only the 2024 one adds to the outstanding count, which stays at 1 because the client never
  // answers.
  EXPECT_EQ(server_->SendHeartbeatText("2014:01:02:03:04:05"), 1);
  EXPECT_EQ(client->Read(), "1|2014:01:02:03:04:05");
  EXPECT_EQ(server_->Heartbeats().outstanding, 0u) << "a 2014 date expects no answer";
  EXPECT_EQ(server_->SendHeartbeatText("2024:03:05:00:10:00"), 1);
  EXPECT_EQ(client->Read(), "1|2024:03:05:00:10:00");
  EXPECT_EQ(server_->Heartbeats().outstanding, 1u);
}

TEST_F(ConfigServerTest, AdminMessagesReachLoggedInConnections) {
  RawClient anonymous(server_->Port());
  auto client = LoggedIn();
  const std::pair<const char*, const char*> cases[] = {
      {"BP", "25000"}, {"FP", "1500"}, {"CA", ""}, {"EX", "ON"}, {"EX", "OFF"}, {"EX", "On"},
      {"LD", "0"},     {"LO", ""},     {"SM", "Markets close early today"},  {"AE", ""},
  };
  for (const auto& [type, value] : cases) {
    // Two clients are connected but the count is 1: the anonymous one is left out, as the silence
    // check at the end confirms.
    EXPECT_EQ(server_->SendAdmin(type, value), 1);
    EXPECT_EQ(client->Read(), "AH|" + std::string(type) + "|" + value);
  }
  EXPECT_EQ(server_->SendAdmin("sm", "x"), -1);
  // '@' ends a message on the wire, so this text would otherwise reach the client as two messages,
  // the second being AH|LO|.
  EXPECT_EQ(server_->SendAdmin("SM", "x@AH|LO|"), -1);
  EXPECT_TRUE(anonymous.Silent(50ms));
}

TEST_F(ConfigServerTest, ConsoleCommandsSendAdminMessages) {
  auto client = LoggedIn();
  // The console takes a lower-case "fp", although SendAdmin refuses a lower-case type. The double
  // space in the SM text must survive the command parsing.
  const std::pair<const char*, const char*> cases[] = {
      {"BP 25000", "AH|BP|25000"}, {"fp 1500.75", "AH|FP|1500.75"}, {"CA", "AH|CA|"},
      {"EX ON", "AH|EX|ON"},       {"EX OFF", "AH|EX|OFF"},           {"LD 1", "AH|LD|1"},
      {"LO", "AH|LO|"},            {"SM Hello  there", "AH|SM|Hello  there"},
      {"admin XC 1.2.3.4", "AH|XC|1.2.3.4"},
  };
  for (const auto& [command, message] : cases) {
    EXPECT_EQ(sim::RunConfigCommand(*server_, command), "OK sent to 1") << command;
    EXPECT_EQ(client->Read(), message) << command;
  }
  EXPECT_EQ(sim::RunConfigCommand(*server_, "nonsense").substr(0, 3), "ERR");
  EXPECT_EQ(sim::RunConfigCommand(*server_, "user BROKER expires=3"), "OK");
  EXPECT_EQ(server_->GetUserPolicy("BROKER")->expiry_days, 3);
  // NEWBIE is not known yet, and creating a user needs a password. The same command succeeds below
  // once it carries one.
  EXPECT_EQ(sim::RunConfigCommand(*server_, "user NEWBIE refuse=remote").substr(0, 3), "ERR");
  EXPECT_EQ(sim::RunConfigCommand(*server_, "user NEWBIE password=abc123 refuse=remote"), "OK");
  EXPECT_EQ(server_->GetUserPolicy("NEWBIE")->refusal, sim::LoginRefusal::kRemote);
}

TEST_F(ConfigServerTest, ControlListsReceivedMessagesWithPasswordsMasked) {
  auto client = LoggedIn();
  // The login was answered before this command runs, so wait must also find messages that have
  // already been received.
  EXPECT_EQ(sim::RunConfigCommand(*server_, "wait L| 5000"), "L|BROKER|*****|2.1.29.0|10.0.0.5|HOST;|BO\nOK");
  const std::string listing = sim::RunConfigCommand(*server_, "received");
  EXPECT_EQ(listing, "1 L|BROKER|*****|2.1.29.0|10.0.0.5|HOST;|BO\nOK 1");
  EXPECT_EQ(sim::RunConfigCommand(*server_, "wait J| 10"), "ERR timeout");
}

TEST_F(ConfigServerTest, DropClosesEveryConnection) {
  auto first = LoggedIn();
  RawClient second(server_->Port());
  // A refused login leaves this connection open, so the drop has to close connections without a
  // session as well.
  second.Send("L|PETE|wrong|v|a|h;|BO");
  ASSERT_EQ(second.Read(), "D|P|");  // served, so known to the server
  server_->DropConnections();
  EXPECT_TRUE(first->WaitClosed());
  EXPECT_TRUE(second.WaitClosed());
  auto after = LoggedIn();  // still accepting
}

TEST_F(ConfigServerTest, RefusesConnectionsForAWhile) {
  server_->RefuseConnectionsFor(300ms);
  EXPECT_TRUE(server_->Refusing());
  bool refused = false;
  // At most 50 probes with 5 ms pauses, about 250 ms of sleeping, so the sleeps alone stay inside
  // the 300 ms refusal.
  for (int i = 0; i < 50 && !refused; ++i) {
    RawClient probe(server_->Port());
    refused = !probe.Connected();
    if (!refused) std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(refused);
  bool accepted = false;
  for (int i = 0; i < 200 && !accepted; ++i) {
    std::this_thread::sleep_for(20ms);
    RawClient probe(server_->Port());
    // A connection alone is not taken as proof; the probe must also get a login answered. The &&
    // chain sends only when connected and reads only when the send worked.
    accepted = probe.Connected() && probe.Send("L|BROKER|secret1|v|a|h;|BO") && probe.Read() == "D|S|";
  }
  EXPECT_TRUE(accepted);
  EXPECT_FALSE(server_->Refusing());
}

// A desk reconnects the moment its connection drops: by then the server
// must already refuse it, and hold no session of the dropped connections.
TEST_F(ConfigServerTest, RefusalAndDropTakeEffectBeforeTheCallsReturn) {
  auto client = LoggedIn();
  server_->RefuseConnectionsFor(10s);  // outlasts the test; stopping ends it
  // A single probe without retries, since the refusal must already hold when RefuseConnectionsFor
  // returns.
  EXPECT_FALSE(RawClient(server_->Port()).Connected());
  server_->DropConnections();
  EXPECT_TRUE(server_->Connections().empty());
  EXPECT_FALSE(server_->WaitForLoggedIn(1, 0ms));
  EXPECT_TRUE(client->WaitClosed());
  EXPECT_FALSE(RawClient(server_->Port()).Connected());
  EXPECT_TRUE(server_->Refusing());
}

TEST_F(ConfigServerTest, FramingAcrossReads) {
  RawClient client(server_->Port());
  // The first read carries a whole login and the start of a second message; "KER@" then completes
  // J|BROKER. Its answer has 3 messages: two accounts and the closing E.
  client.SendRaw("L|BROKER|secret1|v|a|h;|BO@J|BRO");
  EXPECT_EQ(client.Read(), "D|S|");
  client.SendRaw("KER@");
  EXPECT_EQ(client.ReadThrough("E").size(), 3u);
  // The 5000 characters are discarded up to their '@', and the request behind them is still
  // answered on the same connection.
  client.SendRaw(std::string(5000, 'x') + "@J|BROKER@");
  EXPECT_EQ(client.Read(), "J|ACC1|25000.50|HVPS|B|7|1.5|") << "the oversized message is dropped";
}

TEST(ConfigServerDuplicates, SecondLoginOfALoggedInUserIsRefused) {
  sim::ConfigServerOptions options;
  options.scenario = simtest::TestScenario();
  options.refuse_duplicate_logins = true;
  sim::ConfigServerSim server(std::move(options));
  ASSERT_TRUE(server.Start());
  RawClient first(server.Port());
  first.Send("L|BROKER|secret1|v|a|h;|BO");
  ASSERT_EQ(first.Read(), "D|S|");
  RawClient second(server.Port());
  second.Send("L|BROKER|secret1|v|a|h;|BO");
  EXPECT_EQ(second.Read(), "D|M|");
  RawClient relogin(server.Port());
  // W carries the same fields as L, but takes the session over where L was refused with D|M|, and
  // the first connection is closed.
  relogin.Send("W|BROKER|secret1|v|a|h;|BO");
  EXPECT_EQ(relogin.Read(), "D|S|");
  EXPECT_TRUE(first.WaitClosed()) << "a re-login takes over";
}

}  // namespace
