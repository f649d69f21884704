// Login: a session that comes up, each refused login with its texts in
// their order, the captions, and the configuration server login that runs
// off the UI thread while the window goes on.
#include <QLineEdit>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "desk/desk_ids.h"
#include "desk/window_messages.h"
#include "desk_test_support.h"
#include "sim/tls_front.h"
#include "support/silent_server.h"
#include "support/test_certificates.h"
#include "engine/order_manager_impl.h"
#include "ui/window_message.h"

namespace desktest {
namespace {

namespace colour = desk::colour;

using LoginTest = DeskFixture;

// These tests take a window through logins against local test servers and read the outcome from
// its log, caption, timers and About lines. The login waits off the UI thread and its continuation
// then writes the result on it, so a test starts a login, lets the event loop run until a line or
// state appears, and compares the positions of lines to check their order. Server behaviour,
// addresses and dialog answers must be set up before the login starts. A login that fails leaves
// the window without an order manager.
TEST_F(LoginTest, AcceptedLoginStartsTheSessionAndShowsTheLoginId) {
  LogIn();
  const QStringList lines = LogLines(Window());
  const qsizetype tellDb = IndexOf(lines, QStringLiteral("Tell DB Connect"));
  const qsizetype inProcess = IndexOf(lines, QStringLiteral("Login In Process"));
  const qsizetype caption = IndexOf(lines, QStringLiteral("2.1.29.0 [DEMO]"));
  const qsizetype initDone = IndexOf(lines, QStringLiteral("CfgSvr Init Done"));
  // Only the first index is compared with 0. Each later one must be larger than the one before it,
  // so a line that was not found would fail there.
  ASSERT_GE(tellDb, 0) << Dump();
  EXPECT_LT(tellDb, inProcess);
  EXPECT_LT(inProcess, caption);
  EXPECT_LT(caption, initDone);
  EXPECT_EQ(LineColour(Window(), QStringLiteral("2.1.29.0 [DEMO]")), colour::kNavy);
  EXPECT_EQ(LineColour(Window(), QStringLiteral("CfgSvr Init Done")), colour::kSeaGreen);
  // The executor is on 127.0.0.1.
  EXPECT_EQ(Window().windowTitle(), QStringLiteral("2.1.29.0 [DEMO] (Local Executor)"));
  EXPECT_TRUE(Window().DemoOrLocalExecutor());

  ASSERT_NE(Window().Manager(), nullptr);
  EXPECT_TRUE(Window().IsConnected());
  EXPECT_TRUE(Window().TimerRunning(desk::timer::kQuotePanel));
  EXPECT_EQ(Window().TimerPeriod(desk::timer::kQuotePanel), 2500);
  EXPECT_EQ(backoffice::SettingsKey::Root().Read(backoffice::setting::kLoginId), QStringLiteral("DEMO"));
  // QStringList::value gives an empty string when the list is empty, so a missing line fails the
  // comparison instead of crashing.
  EXPECT_EQ(Window().AboutLines().value(0), QStringLiteral("Config Server\t") + servers_.ConfigAddress());
  EXPECT_TRUE(Window().AboutLines().contains(QStringLiteral("SS Exempt\tYES")));
  EXPECT_TRUE(Window().AboutLines().contains(QStringLiteral("MaxOrderSize\t5000")));
  EXPECT_EQ(Window().EquityDestinations(), (QStringList{"ARCA", "ISLD", "NYSE"}));
  EXPECT_EQ(Window().OptionDestinations(), (QStringList{"KXRX", "CITI"}));
  EXPECT_TRUE(Window().SymbolEdit()->isEnabled());
  // The database part is not there yet: the window says so.
  EXPECT_TRUE(LogLines(Window()).contains(QStringLiteral("Database Failed: Orders will not forward.")));
  // Every log panel line is mirrored into the session log.
  EXPECT_TRUE(profile_.SessionLogText().contains(QStringLiteral("Login In Process")));
}

TEST_F(LoginTest, CaptionBeforeAnyLoginIsTheVersion) {
  // Must be arranged first: OnInitDialog opens the login dialog modally and would not return until
  // something answers it.
  CancelNextModal(Owner());
  Window().OnInitDialog();
  EXPECT_EQ(Window().windowTitle(), QStringLiteral("2.1.29.0"));
  // The exact list shows that a cancelled login adds no result and no "[Not Logged In]" line.
  EXPECT_EQ(LogLines(Window()), (QStringList{"Control Loaded", "2.1.29.0"}));
  // A cancelled login at start ends the program.
  EXPECT_TRUE(Window().QuitPosted());
  EXPECT_EQ(Window().Manager(), nullptr);
}

// One login the server does not accept: the name and password to send, and the line the log must
// then show. The answered flag decides whether the log must also name the server's address.
struct RefusedLogin {
  const char* login;
  const char* password;
  const char* resultLine;
  bool answered = true;  // the server answered with a refusal of its own
};

class RefusedLoginTest : public DeskFixture, public ::testing::WithParamInterface<RefusedLogin> {};

TEST_P(RefusedLoginTest, LogsTheResultEndsTheSessionAndOffersTheLoginAgain) {
  const RefusedLogin& refused = GetParam();
  StartFailingWith(QString::fromLatin1(refused.login), QString::fromLatin1(refused.password));
  // The small "f" tells this line from the "[Login Failed]" caption and the "Login Failed:"
  // address line.
  ASSERT_TRUE(WaitForLine(QStringLiteral("Login failed"))) << Dump();

  const QStringList lines = LogLines(Window());
  const qsizetype caption = IndexOf(lines, QStringLiteral("2.1.29.0 [Login Failed]"));
  // Each search starts where the previous one ended, so an equal line further up is not taken by
  // mistake. That matters for LOCKED, whose result line is empty.
  const qsizetype result = IndexOf(lines, QString::fromLatin1(refused.resultLine), caption);
  const qsizetype notLoggedIn = IndexOf(lines, QStringLiteral("2.1.29.0 [Not Logged In]"), result);
  ASSERT_GE(caption, 0) << Dump();
  EXPECT_GT(result, caption) << Dump();
  EXPECT_GT(notLoggedIn, result) << Dump();
  EXPECT_EQ(LineColour(Window(), QStringLiteral("Login failed")), colour::kDarkRed);
  // The server answered: no line blames its address when it refused.
  EXPECT_EQ(lines.contains(QStringLiteral("Login Failed:") + servers_.ConfigAddress()), !refused.answered) << Dump();

  EXPECT_EQ(Window().Manager(), nullptr);
  EXPECT_EQ(Window().ClientsState(), desk::kClientsFailed);
  EXPECT_EQ(Window().windowTitle(), QStringLiteral("2.1.29.0 [Not Logged In]"));
  EXPECT_FALSE(Window().TimerRunning(desk::timer::kQuotePanel));
  EXPECT_FALSE(Window().CustomerCombo()->isEnabled());
  EXPECT_TRUE(Window().AboutLines().contains(QStringLiteral("Login Failed")));
  // The login dialog comes back once.
  ASSERT_TRUE(WaitFor([&] { return loginReopened_ == 1; })) << Dump();
  // Waits a little longer after the dialog has come back, so that a second reopening would be
  // counted.
  QTest::qWait(50);
  EXPECT_EQ(loginReopened_, 1);
  // Unlike a login cancelled at start, a refused one leaves the program running.
  EXPECT_FALSE(Window().QuitPosted());
}

// The login name becomes the test's name, so each row needs a different one made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EachServerAnswer, RefusedLoginTest,
    ::testing::Values(RefusedLogin{"DEMO", "wrongpw1", "Login Err:Bad Password"},
                      RefusedLogin{"NOBODY", "whatever", "Login Err:Bad Username"},
                      RefusedLogin{"BUSY", "busy1234", "Login Err:Already Logged In"},
                      RefusedLogin{"VERS", "vers1234", "Login Err:Bad Version"},
                      RefusedLogin{"REMOTE", "remote12",
                                   "Login Err:CfgSvr Trader Is Trying to Login Remotely, but not configured to do so."},
                      // "D|L|" has no text of its own: an empty line.
                      RefusedLogin{"LOCKED", "locked12", "", false}),
    [](const ::testing::TestParamInfo<RefusedLogin>& param) { return std::string(param.param.login); });

TEST_F(LoginTest, UnreachableServerLogsTheAddressUsed) {
  // The refusal must be in place before the login starts and last until it gives up, or a
  // connection could still succeed.
  servers_.Config().RefuseConnectionsFor(20s);
  StartFailingWith(QStringLiteral("DEMO"), QStringLiteral("demo1234"));
  ASSERT_TRUE(WaitForLine(QStringLiteral("Login failed"))) << Dump();
  EXPECT_TRUE(LogLines(Window()).contains(QStringLiteral("Login Failed:") + servers_.ConfigAddress()));
  EXPECT_TRUE(LogLines(Window()).contains(QStringLiteral("Login Err:CfgSvr Addr CfgSvr Con Failed."))) << Dump();
}

// The settings turn TLS on for the configuration server link: the login
// goes through a TLS front before the stand-in, its certificate checked
// against the CA file the settings name.
TEST_F(LoginTest, CfgSvrTlsSettingLogsInThroughATlsFront) {
  const test_tls::Certificates certificates;
  ASSERT_TRUE(certificates.Valid());
  sim::TlsFront front({certificates.CertFile("server"), certificates.KeyFile("server"), 0, servers_.Config().Port(), {}});
  std::string error;
  ASSERT_TRUE(front.Start(&error)) << error;
  const QString address = QStringLiteral("127.0.0.1 %1").arg(front.Port());
  SetCfgSvrAddress(address);
  backoffice::SettingsKey::Root().Write(backoffice::setting::kCfgSvrTls, 1);
  backoffice::SettingsKey::Root().Write(backoffice::setting::kTlsCaFile, QString::fromStdString(certificates.CaFile()));
  LogIn();
  EXPECT_TRUE(profile_.SessionLogText().contains(QStringLiteral("CfgSvr TLS: ") + address + " certificate verified"));
  window_.reset();  // the links end before the front
}

// TLS asked for, a server that speaks the plain protocol: the handshake
// times out and the login fails as against an unreachable server.
TEST_F(LoginTest, CfgSvrTlsSettingAgainstAPlainServerFailsTheLogin) {
  backoffice::SettingsKey::Root().Write(backoffice::setting::kCfgSvrTls, 1);
  StartFailingWith(QStringLiteral("DEMO"), QStringLiteral("demo1234"));
  ASSERT_TRUE(WaitForLine(QStringLiteral("Login failed"), 30000)) << Dump();
  EXPECT_TRUE(LogLines(Window()).contains(QStringLiteral("Login Err:CfgSvr Addr CfgSvr Con Failed."))) << Dump();
  EXPECT_TRUE(profile_.SessionLogText().contains(QStringLiteral("CfgSvr TLS Failed: ") + servers_.ConfigAddress()));
}

TEST_F(LoginTest, RefusedLogFolderShowsWhyUnderTheResultLine) {
  // The QORD log folder is a symbolic link to somewhere else: refused.
  const std::string root = profile_.LogRoot().toStdString();
  const std::string elsewhere = root + "/elsewhere";
  const std::string qord = root + "/QORD";
  // The target is a real folder that can be written to, so the link is refused for being a link
  // and not because it leads nowhere. Both must exist before the login, which is when the log
  // folder is created.
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), qord.c_str()), 0);
  StartFailingWith(QStringLiteral("DEMO"), QStringLiteral("demo1234"));
  const QString result = QStringLiteral("Login Err:CfgSvr Login Create Dir Failed");
  ASSERT_TRUE(WaitForLine(result)) << Dump();
  const QStringList lines = LogLines(Window());
  const QString why = QStringLiteral("Folder %1 refused: not a folder (a file or a symbolic link)").arg(QString::fromStdString(qord));
  const qsizetype resultAt = IndexOf(lines, result);
  // The reason must be the very next line. If the result were the last line, value would give an
  // empty string and the check would fail without reading past the end.
  EXPECT_EQ(lines.value(resultAt + 1), why) << Dump();
  EXPECT_EQ(LineColour(Window(), why), colour::kRed);
  // The folder is dealt with before the network: when it is refused, the server never sees a
  // connection.
  EXPECT_EQ(servers_.Config().ConnectionsAccepted(), 0u);
}

TEST_F(LoginTest, AddressWithoutPortIsRefusedBeforeAnySocket) {
  SetCfgSvrAddress(QStringLiteral("127.0.0.1:17777"));
  StartFailingWith(QStringLiteral("DEMO"), QStringLiteral("demo1234"));
  ASSERT_TRUE(WaitForLine(QStringLiteral("Login failed"))) << Dump();
  EXPECT_TRUE(LogLines(Window()).contains(QStringLiteral("Login Failed:127.0.0.1:17777")));
  EXPECT_TRUE(LogLines(Window()).contains(QStringLiteral("Login Err:CfgSvr Login Bad Addr Used"))) << Dump();
  EXPECT_EQ(servers_.Config().ConnectionsAccepted(), 0u);
}

TEST_F(LoginTest, MessagesPostedDuringTheLoginWaitComeAfterTheContinuation) {
  AnswerLogin(Owner(), QStringLiteral("DEMO"), QStringLiteral("demo1234"));
  // Returns while the login is still under way. The event loop must not run between this call and
  // the queued line, or the line would no longer be certain to arrive during the wait.
  Window().OnInitDialog();
  // Posted behind the login continuation: handled only once the login
  // continuation's own lines are out.
  Window().QueueLogLine(QStringLiteral("queued while logging in"), colour::kBlue);
  ASSERT_TRUE(WaitForLine(QStringLiteral("queued while logging in"))) << Dump();
  const QStringList lines = LogLines(Window());
  EXPECT_LT(IndexOf(lines, QStringLiteral("2.1.29.0 [DEMO]")), IndexOf(lines, QStringLiteral("queued while logging in")))
      << Dump();
}

TEST_F(LoginTest, WindowStaysResponsiveWhileTheLoginWaitsAndClosesAfterIt) {
  test_support::SilentServer silent;
  ASSERT_NE(silent.Port(), 0);
  // The port is known only once the server exists, and the address must be set before the login
  // reads it. A server that does not reply keeps the login waiting long enough for the steps
  // below.
  SetCfgSvrAddress(QStringLiteral("127.0.0.1 %1").arg(silent.Port()));
  StartWith(QStringLiteral("DEMO"), QStringLiteral("demo1234"));
  ASSERT_TRUE(WaitFor([&] { return Window().LoginWaitRunning(); }));
  EXPECT_EQ(Window().windowTitle(), QStringLiteral("2.1.29.0 [Logging In...]"));
  EXPECT_NE(Window().Manager(), nullptr);

  // The event loop runs: a queued line is taken in (and held).
  Window().QueueLogLine(QStringLiteral("held line"), colour::kBlue);
  // Gives the queued line time to be handled, so its absence from the log means that it was held
  // and not merely that it had not arrived.
  QTest::qWait(50);
  EXPECT_TRUE(Window().EngineWaitRunning());
  EXPECT_FALSE(LogLines(Window()).contains(QStringLiteral("held line")));

  // Neither a close nor a second login takes the order manager away now.
  Window().close();
  // The close is put off, not forgotten: nothing asks again, yet the window closes by itself once
  // the login has ended.
  EXPECT_TRUE(Window().isVisible());
  // No dialog answer is arranged here, so the call must return false without opening the dialog,
  // which would block the test.
  EXPECT_FALSE(Window().ShowLoginDialog(false));
  EXPECT_NE(Window().Manager(), nullptr);

  // The login gives up after the link's wait; its texts come, then the
  // held line, then the window closes.
  ASSERT_TRUE(WaitFor([&] { return !Window().isVisible(); }, 20000)) << Dump();
  // The log can still be read because closing only hides the window; the object lives until the
  // fixture lets it go.
  const QStringList lines = LogLines(Window());
  EXPECT_LT(IndexOf(lines, QStringLiteral("2.1.29.0 [Login Failed]")), IndexOf(lines, QStringLiteral("held line")))
      << Dump();
  EXPECT_EQ(Window().Manager(), nullptr);
}

TEST_F(LoginTest, DestroyingTheWindowDuringTheLoginWaitsForIt) {
  test_support::SilentServer silent;
  SetCfgSvrAddress(QStringLiteral("127.0.0.1 %1").arg(silent.Port()));
  StartWith(QStringLiteral("DEMO"), QStringLiteral("demo1234"));
  // Makes sure the login is really in its wait, so that the destructor meets a running one.
  ASSERT_TRUE(WaitFor([&] { return Window().LoginWaitRunning(); }));
  window_.reset();  // joins the login before the order manager goes
  // Reaching this line is the result: a destructor that did not join properly would hang or crash
  // above.
  SUCCEED();
}

TEST_F(LoginTest, LoginAgainFromTheCommandReplacesTheSession) {
  LogIn();
  // Kept only to compare addresses. It must not be dereferenced after the second login, which
  // replaces that order manager.
  const CKXExecutorOrderManager* first = Window().Manager();
  AnswerLogin(Owner(), QStringLiteral("DEMO"), QStringLiteral("demo1234"));
  EXPECT_TRUE(Window().ShowLoginDialog(false));
  // The log keeps the lines of the first session, so the second login shows as a count of 2 and
  // not as a new text.
  ASSERT_TRUE(WaitFor([&] { return LogLines(Window()).count(QStringLiteral("Login In Process")) == 2; })) << Dump();
  EXPECT_NE(Window().Manager(), nullptr);
  EXPECT_NE(Window().Manager(), first);
  EXPECT_TRUE(LogLines(Window()).contains(QStringLiteral("Disconnected")));
}

TEST_F(LoginTest, LoginResultsOfTheExecutorAndQuoteServerAddAboutLines) {
  LogIn();
  // Code 7 keeps the session; code 10 ends it.
  Window().OnProcessLoginResult(7, QStringLiteral("Executor Con Failed: 10.1.2.3 7100"));
  EXPECT_NE(Window().Manager(), nullptr);
  // The About line takes the address after "Con Failed: " and puts a label and tabs in front of
  // it, while the log line keeps the text whole.
  EXPECT_TRUE(Window().AboutLines().contains(QStringLiteral("Executor\t\t10.1.2.3 7100")));
  EXPECT_TRUE(LogLines(Window()).contains(QStringLiteral("Executor Con Failed: 10.1.2.3 7100")));

  // Comes second because this code takes the order manager away, and the check for code 7 needs it
  // still to be there.
  Window().OnProcessLoginResult(10, QStringLiteral("QuoteSvr Con Failed: 10.1.2.4 7200"));
  EXPECT_EQ(Window().Manager(), nullptr);
  EXPECT_TRUE(Window().AboutLines().contains(QStringLiteral("QuoteServer\t10.1.2.4 7200")));
  EXPECT_EQ(Window().windowTitle(), QStringLiteral("2.1.29.0 [Not Logged In]"));
}

}  // namespace
}  // namespace desktest
