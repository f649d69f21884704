// Password expiry notices and the password change with each result's text.
#include <QLabel>
#include <QLineEdit>

#include <vector>

#include "desk_test_support.h"

namespace desktest {
namespace {

namespace colour = desk::colour;
namespace ui = platform::ui;

using PasswordTest = DeskFixture;

// Answers every message box with `answer` and keeps the requests shown.
class MessageBoxes {
 public:
  // The callback keeps a pointer to this object, so it has to stay where it was built: a copy's
  // callback would still write to the first object's list. Each request is recorded before the
  // answer is returned.
  explicit MessageBoxes(int answer)
      : responder_([this, answer](const ui::MessageBoxRequest& request) {
          shown.push_back(request);
          return answer;
        }) {}
  // Declared before the responder on purpose: members are built in order and destroyed in reverse,
  // so the list exists for as long as the callback can run.
  std::vector<ui::MessageBoxRequest> shown;

 private:
  ui::ScopedMessageBoxResponder responder_;
};

struct ExpiryNotice {
  const char* login;
  const char* password;
  const char* text;
};

class ExpiryNoticeTest : public DeskFixture, public ::testing::WithParamInterface<ExpiryNotice> {};

// Answering No must leave the session running, which shows as a manager that is still there. The
// notice goes to the session log as well as to the box.
TEST_P(ExpiryNoticeTest, AsksWhetherToChangeAndKeepsTheSessionOnNo) {
  MessageBoxes boxes(ui::kIdNo);
  LogIn(QString::fromLatin1(GetParam().login), QString::fromLatin1(GetParam().password));
  // The box comes after the login has started, so front() may be read only once this wait has seen
  // a request.
  ASSERT_TRUE(WaitFor([&] { return !boxes.shown.empty(); })) << Dump();
  EXPECT_EQ(boxes.shown.front().text, QString::fromLatin1(GetParam().text) + "\nWould you like to change it now?");
  EXPECT_EQ(boxes.shown.front().buttons, ui::MessageButtons::YesNo);
  EXPECT_TRUE(profile_.SessionLogText().contains(QString::fromLatin1(GetParam().text)));
  EXPECT_NE(Window().Manager(), nullptr);
}

// The two cases cover the singular "1 day" and the plural "5 days". The login becomes the test's
// name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(DayOrDays, ExpiryNoticeTest,
                         ::testing::Values(ExpiryNotice{"ONEDAY", "oneday12", "Your password will expire in 1 day."},
                                           ExpiryNotice{"FIVE", "fivedays", "Your password will expire in 5 days."}),
                         [](const ::testing::TestParamInfo<ExpiryNotice>& param) { return std::string(param.param.login); });

// The dialog's answer is set up before the login starts, so it is in place whenever the dialog
// opens.
TEST_F(PasswordTest, ExpiredPasswordIsChangedAndTheLoginRunsAgain) {
  QString prompt;
  QString oldShown;
  AnswerModalsInTurn<CChangePasswordDlg>(
      Owner(), {Answer(PasswordAnswer::Typing(QStringLiteral("Brand9new")).Keeping(&prompt, &oldShown))});
  StartWith(QStringLiteral("OLDPW"), QStringLiteral("oldpass1"));
  ASSERT_TRUE(WaitForLine(QStringLiteral("Password Changed Successfully."))) << Dump();
  EXPECT_EQ(prompt, QStringLiteral("Password Expired: Change Password"));
  EXPECT_EQ(oldShown, QStringLiteral("oldpass1"));
  EXPECT_EQ(LineColour(Window(), QStringLiteral("Password Expired.")), colour::kMaroon);
  // The continuation runs again with the new password and the session
  // comes up with its initial download.
  ASSERT_TRUE(WaitForLine(QStringLiteral("CQORDDlg::OnProcessCfgSvrInitDone"))) << Dump();
  // Two logins are expected: one with oldpass1, which is found expired, and one with Brand9new
  // after the change.
  EXPECT_EQ(LogLines(Window()).count(QStringLiteral("Login In Process")), 2);
  EXPECT_TRUE(servers_.Config().CheckQuotePassword("OLDPW", "Brand9new"));
  EXPECT_FALSE(Window().QuitPosted());
  // A new password must not reach the session log in clear text.
  EXPECT_FALSE(profile_.SessionLogText().contains(QStringLiteral("Brand9new")));
}

// Cancelling is no way around a required change: the window posts its quit instead of going on
// with the old password.
TEST_F(PasswordTest, NewPasswordRequiredAndRefusedEndsTheProgram) {
  QString prompt;
  AnswerModalsInTurn<CChangePasswordDlg>(Owner(), {Answer(PasswordAnswer::Cancelling().Keeping(&prompt))});
  StartWith(QStringLiteral("NEWPW"), QStringLiteral("newpass1"));
  ASSERT_TRUE(WaitFor([&] { return Window().QuitPosted(); })) << Dump();
  EXPECT_EQ(prompt, QStringLiteral("Security Notice: New Password is Required."));
  EXPECT_TRUE(LogLines(Window()).contains(
      QStringLiteral("Security requires you enter a new password. Please create your password now.")));
}

TEST_F(PasswordTest, TooShortPasswordRetriesPreFilledUntilTheChangeSucceeds) {
  LogIn();
  QString firstPrompt;
  QString firstOld;
  QString retryPrompt;
  QString retryOld;
  AnswerModalsInTurn<CChangePasswordDlg>(
      Owner(), {Answer(PasswordAnswer::Typing(QStringLiteral("abc")).Keeping(&firstPrompt, &firstOld)),
                Answer(PasswordAnswer::Typing(QStringLiteral("Better77x")).Keeping(&retryPrompt, &retryOld)),
                Answer(PasswordAnswer::Cancelling())});  // only when a step went wrong
  // One call runs through both dialogs and returns 1 for the final outcome. The first try, "abc",
  // has three characters and is refused for its length; the old password was right, so the retry
  // shows it again.
  EXPECT_EQ(Window().ChangePassword(std::nullopt, true), 1) << Dump();
  EXPECT_EQ(firstPrompt, CChangePasswordDlg::kInitialTopText);
  EXPECT_EQ(firstOld, QStringLiteral("demo1234"));
  EXPECT_EQ(retryPrompt, QStringLiteral("Change Failed. Minimum Password Length Error. Please Try Another Password."));
  EXPECT_EQ(retryOld, QStringLiteral("demo1234"));
  EXPECT_TRUE(LogLines(Window()).contains(QStringLiteral("Password Changed Successfully.")));
  EXPECT_TRUE(servers_.Config().CheckQuotePassword("DEMO", "Better77x"));
}

TEST_F(PasswordTest, WrongOldPasswordRetriesWithoutPreFill) {
  LogIn();
  QString retryPrompt;
  // Starts as "unset" so that the empty text expected below proves the retry dialog was read and
  // had no old password in it.
  QString retryOld = QStringLiteral("unset");
  AnswerModalsInTurn<CChangePasswordDlg>(
      Owner(), {Answer(PasswordAnswer::Typing(QStringLiteral("Better77x")).WithOldPassword(QStringLiteral("notmine1"))),
                Answer(PasswordAnswer::Cancelling().Keeping(&retryPrompt, &retryOld))});
  EXPECT_EQ(Window().ChangePassword(std::nullopt, true), 0);
  EXPECT_EQ(retryPrompt, QStringLiteral("Change Failed. Old Password Wrong. Please Try Again."));
  EXPECT_EQ(retryOld, QString());
  EXPECT_TRUE(servers_.Config().CheckQuotePassword("DEMO", "demo1234"));
}

// There is no login here and no dialog answer is set up: the call has to return 0 by itself and
// leave its reason in the log.
TEST_F(PasswordTest, ChangeWithoutAConnectedSessionAsksForANewLogin) {
  EXPECT_EQ(Window().ChangePassword(std::nullopt, false), 0);
  EXPECT_EQ(LineColour(Window(), QStringLiteral("Previous Login Attempt Failed with Invalid Password. Relogin.")),
            colour::kMaroon);
}

}  // namespace
}  // namespace desktest
