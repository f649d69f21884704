// The log panel: its line limit, the colour of each line, and the mirror
// of every line into the session log.
#include "desk_test_support.h"

namespace desktest {
namespace {

namespace colour = desk::colour;

// These tests put lines into the log panel of a window that has not logged in and read back their
// text, colour and position. Lines added directly can be read at once, while a line queued from
// another thread appears only when the event loop runs. The session fixture further down logs in
// as well, because the broker's own line limit is read at login.
class LogPanelTest : public ::testing::Test {
 protected:
  // Declared before the window so that it is built first and destroyed last, and is there for the
  // window's whole life.
  DeskProfile profile_;
  CQORDDlg window_{kClientVersion};
};

TEST_F(LogPanelTest, HoldsAtMostTheMaximumPlusOneLines) {
  // The maximum is 50 until a login reads the broker's setting.
  for (int i = 1; i <= 51; ++i) window_.AddLogLine(QStringLiteral("line %1").arg(i), colour::kBlack);
  EXPECT_EQ(window_.LogPanel()->GetCount(), 51);
  EXPECT_EQ(window_.LogPanel()->GetText(0), QStringLiteral("line 1"));
  window_.AddLogLine(QStringLiteral("line 52"), colour::kBlack);
  EXPECT_EQ(window_.LogPanel()->GetCount(), 51);
  EXPECT_EQ(window_.LogPanel()->GetText(0), QStringLiteral("line 2"));
  EXPECT_EQ(window_.LogPanel()->GetText(50), QStringLiteral("line 52"));
}

TEST_F(LogPanelTest, EachLineKeepsItsColourOnWhite) {
  const std::pair<const char*, platform::ui::ColorRef> lines[] = {
      {"black", colour::kBlack}, {"red", colour::kRed},     {"dark red", colour::kDarkRed},
      {"maroon", colour::kMaroon}, {"navy", colour::kNavy}, {"blue", colour::kBlue},
      {"green", colour::kGreen}, {"bright green", colour::kBrightGreen}, {"sea green", colour::kSeaGreen},
  };
  // All lines go in before any is read, so a later line that changed the colour of an earlier one
  // would be noticed.
  for (const auto& [text, lineColour] : lines) window_.AddLogLine(QString::fromLatin1(text), lineColour);
  int index = 0;
  for (const auto& [text, lineColour] : lines) {
    const auto line = window_.LogPanel()->GetLine(index++);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->text, QString::fromLatin1(text));
    EXPECT_EQ(line->textColor, lineColour) << text;
    EXPECT_EQ(line->backColor, colour::kWhite) << text;
  }
  // The loop compares the constants with themselves, so two of them are also pinned to their
  // actual red, green and blue values.
  EXPECT_EQ(colour::kDarkRed, platform::ui::Rgb(130, 0, 0));
  EXPECT_EQ(colour::kSeaGreen, platform::ui::Rgb(0, 130, 50));
}

TEST_F(LogPanelTest, TheNewestLineIsScrolledIntoView) {
  // Item positions mean something only once the panel is laid out, hence the show and the short
  // wait. The 40 lines stay under the limit, so the newest is at index 39.
  window_.show();
  for (int i = 0; i < 40; ++i) window_.AddLogLine(QStringLiteral("line %1").arg(i), colour::kBlack);
  QTest::qWait(10);
  const QRect last = window_.LogPanel()->visualItemRect(window_.LogPanel()->item(39));
  EXPECT_TRUE(window_.LogPanel()->viewport()->rect().intersects(last));
}

TEST_F(LogPanelTest, QueuedLinesFromAnotherThreadArriveInOrder) {
  std::thread forwarding([&] {
    window_.QueueLogLine(QStringLiteral("first"), colour::kGreen);
    window_.QueueLogLine(QStringLiteral("second"), colour::kRed);
  });
  // Joining while the UI thread is not running its event loop shows that queueing does not wait
  // for that thread; otherwise the test would hang here. Both lines are queued by then, so waiting
  // for the second is enough.
  forwarding.join();
  ASSERT_TRUE(WaitFor([&] { return LogLines(window_).contains(QStringLiteral("second")); }));
  EXPECT_EQ(LogLines(window_), (QStringList{"first", "second"}));
  EXPECT_EQ(LineColour(window_, QStringLiteral("second")), colour::kRed);
}

TEST_F(LogPanelTest, CaptionStatusSetsTheTitleAndLogsItInNavy) {
  window_.SetCaptionStatus(QStringLiteral("Login Failed"));
  EXPECT_EQ(window_.windowTitle(), QStringLiteral("2.1.29.0 [Login Failed]"));
  // Without a status the title goes back to the bare version, and this call adds a log line of its
  // own too.
  window_.SetCaptionStatus();
  EXPECT_EQ(window_.windowTitle(), QStringLiteral("2.1.29.0"));
  EXPECT_EQ(LogLines(window_), (QStringList{"2.1.29.0 [Login Failed]", "2.1.29.0"}));
  EXPECT_EQ(LineColour(window_, QStringLiteral("2.1.29.0")), colour::kNavy);
}

class LogPanelSessionTest : public DeskFixture {};

TEST_F(LogPanelSessionTest, TheBrokersMaximumAppliesAfterLogin) {
  const auto user = backoffice::SettingsKey::User(u"DEMO");
  ASSERT_TRUE(user.has_value());
  // Has to be written before LogIn, because the login is what reads the setting.
  user->Write(backoffice::setting::kMaxLogLines, 5);
  LogIn();
  EXPECT_EQ(Window().ViewSettings().maxLogLines, 5u);
  // A maximum of 5 allows 5 + 1 = 6 lines. The login may leave fewer, but after one more line the
  // panel must hold exactly 6.
  EXPECT_LE(Window().LogPanel()->GetCount(), 6);
  Window().AddLogLine(QStringLiteral("the newest"), colour::kBlue);
  EXPECT_EQ(Window().LogPanel()->GetCount(), 6);
  // Mirrored into the session log with category and level D.
  ASSERT_TRUE(WaitFor([&] { return profile_.SessionLogText().contains(QStringLiteral("DD><")); }));
  EXPECT_TRUE(profile_.SessionLogText().contains(QStringLiteral("the newest")));
}

}  // namespace
}  // namespace desktest
