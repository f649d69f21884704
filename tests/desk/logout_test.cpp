// Logout: voluntary (asked first) and the settings each kind saves.
#include <QComboBox>

#include "desk_test_support.h"
#include "dialogs/order_entry_defaults.h"

namespace desktest {
namespace {

namespace ui = platform::ui;

// These tests end a session by the logout command, by a forced logoff and by closing the window,
// then read the settings store to see what each way saved. Answering stands in for the broker at
// the question box and records what was asked. The settings are read after the session is over,
// since ending it is what writes them.
class LogoutTest : public DeskFixture {
 protected:
  // Counts the boxes shown, so a value of 0 proves that a forced logoff asks nothing.
  int asked_ = 0;
  ui::MessageBoxRequest question_;
  // The answer holds only while the returned object lives, which is why the tests keep it in an
  // inner block around the command. It refers to the fixture and must not outlive it.
  std::unique_ptr<ui::ScopedMessageBoxResponder> Answering(int answer) {
    return std::make_unique<ui::ScopedMessageBoxResponder>([this, answer](const ui::MessageBoxRequest& request) {
      ++asked_;
      question_ = request;
      return answer;
    });
  }
};

TEST_F(LogoutTest, AnsweredNoKeepsTheSession) {
  LogIn();
  const CKXExecutorOrderManager* manager = Window().Manager();
  const QStringList before = LogLines(Window());
  {
    auto responder = Answering(ui::kIdNo);
    Window().OnLogoutCommand();
  }
  EXPECT_EQ(asked_, 1);
  EXPECT_EQ(question_.text, QStringLiteral("Are you sure you wish to logout?"));
  EXPECT_EQ(question_.caption, QStringLiteral("QORD"));
  EXPECT_EQ(question_.buttons, ui::MessageButtons::YesNo);
  EXPECT_EQ(question_.icon, ui::MessageIcon::Question);
  EXPECT_EQ(Window().Manager(), manager);
  EXPECT_TRUE(Window().TimerRunning(desk::timer::kQuotePanel));
  // An unchanged log shows that declining leaves no trace, not even a caption line.
  EXPECT_EQ(LogLines(Window()), before);
}

TEST_F(LogoutTest, AnsweredYesEndsTheSessionAndSavesTheBrokersChoices) {
  LogIn();
  Window().CustomerCombo()->setEditText(QStringLiteral("C1001"));
  {
    auto responder = Answering(ui::kIdYes);
    Window().OnLogoutCommand();
  }
  EXPECT_EQ(Window().Manager(), nullptr);
  EXPECT_TRUE(LogLines(Window()).contains(QStringLiteral("Disconnected")));
  // The caption no longer names the login, and the log says what to do.
  EXPECT_EQ(Window().windowTitle(), QStringLiteral("2.1.29.0 [Not Logged In]"));
  EXPECT_TRUE(LogLines(Window()).back().contains(QStringLiteral("Login...")));
  EXPECT_FALSE(Window().TimerRunning(desk::timer::kQuotePanel));
  EXPECT_TRUE(Window().AboutLines().isEmpty());
  EXPECT_EQ(Window().CustomerCombo()->count(), 0);
  // The box is already empty at this point, so its customer must have been saved before it was
  // cleared.
  EXPECT_EQ(backoffice::ReadLastCustomer(u"DEMO"), QStringLiteral("C1001"));
  const auto orderEntry = backoffice::SettingsKey::OrderEntry(u"DEMO");
  ASSERT_TRUE(orderEntry.has_value());
  // Only the presence of a market is checked, not which one. The same goes for the refresh mode
  // below, whose value is read but not compared.
  EXPECT_TRUE(orderEntry->Read(backoffice::setting::kMarket).has_value());
  std::uint32_t mode = 0;
  EXPECT_TRUE(backoffice::SettingsKey::User(u"DEMO")->ReadDword(u"AutoRefresh Positions", mode));
}

TEST_F(LogoutTest, ForcedLogoffSavesTheLastCustomerButNotTheOrderDefaults) {
  LogIn();
  const auto orderEntry = backoffice::SettingsKey::OrderEntry(u"DEMO");
  ASSERT_TRUE(orderEntry.has_value());
  // A marker: if the forced logoff saved the order defaults, the form's own market would be
  // written over it.
  orderEntry->Write(backoffice::setting::kMarket, u"ISLD");
  // Sets just the text, without Enter, and that text is what must be saved as the last customer.
  Window().CustomerCombo()->setEditText(QStringLiteral("C1002"));
  Window().Logout(true);
  EXPECT_EQ(asked_, 0);
  EXPECT_EQ(Window().Manager(), nullptr);
  EXPECT_TRUE(LogLines(Window()).contains(QStringLiteral("Forced Logoff")));
  EXPECT_EQ(Window().windowTitle(), QStringLiteral("2.1.29.0 [Not Logged In]"));
  EXPECT_EQ(backoffice::ReadLastCustomer(u"DEMO"), QStringLiteral("C1002"));
  EXPECT_EQ(orderEntry->Read(backoffice::setting::kMarket), QStringLiteral("ISLD"));
}

TEST_F(LogoutTest, ClosingWithoutOpenOrdersEndsTheModalRun) {
  LogIn();
  EXPECT_TRUE(Window().OnClose());
  // The executor is dropped at close; the destruction saves the settings.
  window_.reset();
  // The window no longer exists, so the value can only come from the settings store.
  EXPECT_TRUE(backoffice::ReadLastCustomer(u"DEMO").has_value());
}

}  // namespace
}  // namespace desktest
