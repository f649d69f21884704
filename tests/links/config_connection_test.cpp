// ConnectConfigServer and ChangePassword of the manager handle, with the
// real configuration server link against a scripted server: every login
// result it reports and what it leaves behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/test_env.h"
#include "links/config_case_name.h"
#include "links/config_connection.h"
#include "links/config_fakes.h"
#include "links/config_scripted_server.h"
#include "links/executor_test_desk.h"

namespace {

using config_test::ScriptedServer;

// Logs a manager in to a scripted server and checks the return value, the callbacks, the log and
// the messages the server received. Reply is the script shared by the tests: it turns each
// received message into the answers to send, and a test picks the login answer. ConnectFixture
// joins a manager to a recording link factory, which also keeps the passwords given to executor
// links. ConnectConfigServer returns 1 for a login and 0 for a failure; a failure gives one login
// result, whose event code tells early refusals (14, 15) from failed logins (16), with the login
// state in its quantity.
std::vector<std::string> Reply(const std::string& message, const std::string& loginReply) {
  // The '@' ends a message on the wire and is added here, so a test names just the body: "D|E|3"
  // is sent as "D|E|3@".
  if (message.rfind("L|", 0) == 0) return {loginReply + "@"};
  if (message.rfind("P|", 0) == 0) return {"P|S@"};
  // Other messages, such as the "R|" that follows a login, get no answer.
  return {};
}

class ConnectFixture : public ::testing::Test {
 protected:
  ConnectFixture()
      : factory_(std::make_shared<config_fakes::RecordingLinkFactory>(
            config_fakes::RecordingLinkFactory::Options{true, true, true})),
        manager_("CONNTEST", factory_) {
    // Must be set before connecting, because the login message carries this text as its version
    // field.
    manager_.impl().SetBrokerMode("QORD 4.1");
  }
  CKXExecutorOrderManager& Handle() { return manager_.handle; }
  CKXExecutorOrderManagerImpl& Impl() { return manager_.impl(); }
  std::vector<testenv::RecordedCallback> LoginResults() {
    return manager_.recorder.OfKind(callback_kind::kLoginResult);
  }
  bool LoggedAs(const std::string& tag, const std::string& text) {
    for (const std::string& line : executor_test::LogTextsTagged(manager_.LogText(), tag)) {
      if (line == text) return true;
    }
    return false;
  }

  // Keep this above manager_: members are initialized in the order they are declared, and manager_
  // is built from factory_.
  std::shared_ptr<config_fakes::RecordingLinkFactory> factory_;
  testenv::InitedManager manager_;
};

TEST_F(ConnectFixture, LoginSucceedsAndKeepsTheExecutorPassword) {
  ScriptedServer server([](const std::string& m) { return Reply(m, "D|S|"); });
  ASSERT_EQ(manager_.inited, 1);
  EXPECT_EQ(config_link::ConnectConfigServer(Handle(), server.Address().c_str(), "BROKER", "longpassword99"), 1);
  EXPECT_TRUE(Impl().IsConfigServerUp());
  // The copy kept for the executor is cut to ten characters, so "longpassword99" becomes
  // "longpasswo". The configuration server still receives all fourteen, as the login below shows.
  EXPECT_STREQ(Impl().executorLogonPassword_, "longpasswo");
  EXPECT_TRUE(LoginResults().empty());
  EXPECT_TRUE(LoggedAs("EI", "CfgSvr Initialize Completed"));
  EXPECT_TRUE(server.WaitForMessage("R|BROKER|999999").has_value());
  const auto login = server.Received().front();
  EXPECT_EQ(login.rfind("L|BROKER|longpassword99|QORD 4.1|", 0), 0u);
  EXPECT_EQ(login.substr(login.size() - 4), ";|BO");
  // 40 is the result for the server's "P|S" answer. The old password is passed in full, not in the
  // cut form kept for the executor.
  EXPECT_EQ(Handle().ChangePassword("BROKER", "longpassword99", "next1234"), 40);
}

// The executor logon after a password change carries the new password.
TEST_F(ConnectFixture, ChangedPasswordIsTheNextExecutorLogonPassword) {
  ScriptedServer server([](const std::string& m) { return Reply(m, "D|S|"); });
  ASSERT_EQ(config_link::ConnectConfigServer(Handle(), server.Address().c_str(), "BROKER", "first123"), 1);
  // Connects once before and once after the change, so the factory's list shows which password
  // each logon used.
  ASSERT_EQ(Impl().ConnectExecutor(false), 1);
  ASSERT_EQ(Handle().ChangePassword("BROKER", "first123", "second456789"), 40);
  // The new password is cut to ten characters in the same way: "second456789" gives "second4567".
  EXPECT_STREQ(Impl().executorLogonPassword_, "second4567");
  ASSERT_EQ(Impl().ConnectExecutor(false), 1);
  EXPECT_EQ(factory_->ExecutorPasswords(), (std::vector<std::string>{"first123", "second4567"}));
}

// A refused change, or one for another user, keeps the logon password.
TEST_F(ConnectFixture, UnchangedPasswordKeepsTheExecutorLogonPassword) {
  ScriptedServer server([](const std::string& m) {
    // The longer prefix must be tested first; otherwise the general "P|" rule would refuse this
    // user as well.
    if (m.rfind("P|OTHER|", 0) == 0) return std::vector<std::string>{"P|S@"};
    if (m.rfind("P|", 0) == 0) return std::vector<std::string>{"P|O@"};
    return Reply(m, "D|S|");
  });
  ASSERT_EQ(config_link::ConnectConfigServer(Handle(), server.Address().c_str(), "BROKER", "first123"), 1);
  EXPECT_EQ(Handle().ChangePassword("BROKER", "wrong", "second456"), 45);
  // The server accepts this change, but it concerns another user than the one logged in, so the
  // stored password must not follow it.
  EXPECT_EQ(Handle().ChangePassword("OTHER", "first123", "second456"), 40);
  EXPECT_STREQ(Impl().executorLogonPassword_, "first123");
}

TEST_F(ConnectFixture, ExpiringPasswordIsAnnounced) {
  ScriptedServer server([](const std::string& m) { return Reply(m, "D|E|3"); });
  // An expiring password is still a successful login. The 3 in "D|E|3" comes back both as the
  // notice's quantity and in its text.
  EXPECT_EQ(config_link::ConnectConfigServer(Handle(), server.Address().c_str(), "BROKER", "pw"), 1);
  const auto notices = manager_.recorder.OfKind(callback_kind::kPasswordNotice);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].info.eventCode, 2);
  EXPECT_EQ(notices[0].info.quantity, 3u);
  EXPECT_STREQ(notices[0].info.text, "Password Expires in 3 Days!");
  EXPECT_TRUE(LoggedAs("EW", "Password Expires in 3 Days!"));
}

TEST_F(ConnectFixture, RefusedLoginReportsTheStateAndLeavesNoLink) {
  ScriptedServer server([](const std::string& m) { return Reply(m, "D|P|"); });
  EXPECT_EQ(config_link::ConnectConfigServer(Handle(), server.Address().c_str(), "BROKER", "wrong"), 0);
  ASSERT_EQ(LoginResults().size(), 1u);
  EXPECT_EQ(LoginResults()[0].info.eventCode, 16);
  // The server's "P" answer becomes state 5, which appears in the callback's quantity and in the
  // logged reason.
  EXPECT_EQ(LoginResults()[0].info.quantity, 5u);
  EXPECT_STREQ(LoginResults()[0].info.text, "CfgSvr Con Failed.");
  EXPECT_TRUE(LoggedAs("EJ", "CfgSvr Con Failed Reason:5"));
  EXPECT_TRUE(LoggedAs("EJ", "CfgSvr Initialize Completed With Errors"));
  EXPECT_EQ(Impl().ConfigServerLink(), nullptr);
  // The failed login has removed the link, so a password change ends with -1 and has no server to
  // ask.
  EXPECT_EQ(Handle().ChangePassword("BROKER", "a", "b"), -1);
}

TEST_F(ConnectFixture, PasswordWithAPipeTakesThePipePath) {
  ScriptedServer server([](const std::string& m) { return Reply(m, "D|S|"); });
  EXPECT_EQ(config_link::ConnectConfigServer(Handle(), server.Address().c_str(), "BROKER", "pw|x"), 0);
  ASSERT_EQ(LoginResults().size(), 1u);
  EXPECT_EQ(LoginResults()[0].info.eventCode, 16);
  EXPECT_EQ(LoginResults()[0].info.quantity, 9u);
  // The '|' separates the fields of a login, so such a password would shift the ones after it. The
  // login ends in state 9 with nothing sent.
  EXPECT_TRUE(server.Received().empty());
}

TEST_F(ConnectFixture, ServerThatCannotBeReachedIsStateEight) {
  std::uint16_t port = 0;
  {
    // A server is started and destroyed just to obtain a port on which nothing listens any more.
    ScriptedServer gone;
    port = gone.Port();
  }
  EXPECT_EQ(config_link::ConnectConfigServer(Handle(), ("127.0.0.1 " + std::to_string(port)).c_str(), "BROKER", "pw"), 0);
  ASSERT_EQ(LoginResults().size(), 1u);
  EXPECT_EQ(LoginResults()[0].info.quantity, 8u);
}

// A null address stands for the running server's own address, so that the login name is the one
// thing wrong with the case.
struct EarlyFailure {
  const char* address;
  const char* loginId;
  int eventCode;
  const char* text;
  const char* logged;
};
// The null check comes first because building a std::string from a null pointer is undefined.
void PrintTo(const EarlyFailure& c, std::ostream* os) {
  *os << config_test::CaseName(std::string(c.loginId) + (c.address ? std::string("_") + c.address : ""));
}
class ConnectRefused : public ConnectFixture, public ::testing::WithParamInterface<EarlyFailure> {};

TEST_P(ConnectRefused, ReportedOnceAndNothingIsSent) {
  ScriptedServer server([](const std::string& m) { return Reply(m, "D|S|"); });
  const std::string address = GetParam().address ? std::string(GetParam().address) : server.Address();
  EXPECT_EQ(config_link::ConnectConfigServer(Handle(), address.c_str(), GetParam().loginId, "pw"), 0);
  ASSERT_EQ(LoginResults().size(), 1u);
  EXPECT_EQ(LoginResults()[0].info.eventCode, GetParam().eventCode);
  EXPECT_STREQ(LoginResults()[0].info.text, GetParam().text);
  EXPECT_TRUE(LoggedAs("EJ", GetParam().logged));
  // No connection was accepted, so a bad login name is refused before the network is touched.
  EXPECT_EQ(server.Accepted(), 0);
  EXPECT_EQ(Impl().ConfigServerLink(), nullptr);
}

// The address needs a space between host and port, so a colon is refused. "BROKER" with six
// letters passes elsewhere in these tests and "BROKERS" with seven is too long. The other names
// hold path characters, the field separator or a tab.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ConnectRefused,
    ::testing::Values(
        EarlyFailure{"127.0.0.1:17777", "BROKER", 14, "Invalid Cfg or Admn Addr.",
                     "CfgSvr Con Failed Reason: CfgAddr=127.0.0.1:17777"},
        EarlyFailure{nullptr, "BROKERS", 15, "Login Name Too Long.", "CfgSvr Con Failed Reason: Login Name Too Long"},
        EarlyFailure{nullptr, "../x", 15, "Login Name Invalid.", "CfgSvr Con Failed Reason: Login Name Invalid"},
        EarlyFailure{nullptr, "B|K", 15, "Login Name Invalid.", "CfgSvr Con Failed Reason: Login Name Invalid"},
        EarlyFailure{nullptr, "B\tK", 15, "Login Name Invalid.", "CfgSvr Con Failed Reason: Login Name Invalid"}));

TEST(ConnectWithoutLinkObject, FactoryThatMakesNoLinkIsReported) {
  // The factory's default options produce no link. The address is well formed, so the failure
  // comes from the absent link; it shares event code 14 with a bad address and differs by its
  // text.
  testenv::InitedManager manager("CONNTEST", std::make_shared<config_fakes::RecordingLinkFactory>());
  EXPECT_EQ(config_link::ConnectConfigServer(manager.handle, "127.0.0.1 1", "BROKER", "pw"), 0);
  const auto results = manager.recorder.OfKind(callback_kind::kLoginResult);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].info.eventCode, 14);
  EXPECT_STREQ(results[0].info.text, "Invalid Cfg Socket Obj.");
}

TEST_F(ConnectFixture, LowerCaseLoginIsStoredInUpperCase) {
  ScriptedServer server([](const std::string& m) { return Reply(m, "D|S|"); });
  EXPECT_EQ(config_link::ConnectConfigServer(Handle(), server.Address().c_str(), "broker", "pw"), 1);
  EXPECT_STREQ(Impl().GetLoginId(), "BROKER");
  // The name is changed before the login goes out, so the server never sees the lower-case form.
  EXPECT_EQ(server.Received().front().rfind("L|BROKER|", 0), 0u);
  const auto notices = manager_.recorder.OfKind(callback_kind::kBuyingPowerMaxed);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_STREQ(notices[0].info.text, "Lower Case LoginName Changed.");
}

TEST_F(ConnectFixture, SecondConnectionTakesThePreviousLinkDown) {
  ScriptedServer first([](const std::string& m) { return Reply(m, "D|S|"); });
  ScriptedServer second([](const std::string& m) { return Reply(m, "D|S|"); });
  ASSERT_EQ(config_link::ConnectConfigServer(Handle(), first.Address().c_str(), "BROKER", "pw"), 1);
  // Holding this pointer keeps the old link alive after the manager lets it go. It also keeps its
  // memory from being reused, so the comparison of addresses below is meaningful.
  const auto previous = Impl().ConfigServerLink();
  ASSERT_EQ(config_link::ConnectConfigServer(Handle(), second.Address().c_str(), "BROKER", "pw"), 1);
  EXPECT_NE(Impl().ConfigServerLink(), previous);
  // The static cast relies on the factory having made a real configuration server link.
  EXPECT_TRUE(static_cast<CKXConfigServerSocket*>(previous.get())->IsStopping());
}

TEST(ConnectTeardown, DestroyingTheManagerEndsTheLinkThreads) {
  ScriptedServer server([](const std::string& m) { return Reply(m, "D|S|"); });
  // Counted after the server has started, so that the server's own threads are in both figures.
  const std::size_t before = executor_test::ThreadCount();
  {
    testenv::InitedManager manager("CONNTEST", std::make_shared<config_fakes::RecordingLinkFactory>(
                                                   config_fakes::RecordingLinkFactory::Options{true, true, true}));
    ASSERT_EQ(config_link::ConnectConfigServer(manager.handle, server.Address().c_str(), "BROKER", "pw"), 1);
    // A connected manager adds two threads. The inner scope then destroys it while the server is
    // still running.
    EXPECT_EQ(executor_test::ThreadCount(), before + 2);
  }
  // Polls, because the thread count may take a moment to fall.
  EXPECT_TRUE(executor_test::WaitFor([&] { return executor_test::ThreadCount() == before; }));
}

}  // namespace
