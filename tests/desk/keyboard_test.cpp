// The keyboard rules: Escape never closes the window, Enter acts only in
// the symbol edit and the customer box, and the symbol edit refuses
// blanks, '&', '*' and '@'.
#include <QComboBox>
#include <QLineEdit>

#include "desk/desk_ids.h"
#include "desk_test_support.h"

namespace desktest {
namespace {

namespace ui = platform::ui;

// These tests send key events to the main window's symbol edit, price edits and customer box, then
// check the text, the current symbol or customer, the log and whether the window is still up. They
// all log in first and use the real key path, so a key has to reach the widget that holds the
// focus. Switching the customer finishes later than the key press: the box stays disabled until
// the positions are in, so a test that types a second customer must wait for it to be enabled
// again.
QLineEdit* Edit(CQORDDlg& window, int id) { return window.findChild<QLineEdit*>(desk::ControlName(id)); }

class KeyboardTest : public DeskFixture {
 protected:
  // Keys go where the window system sends them: to the focus widget (for
  // the customer box, its line edit).
  QWidget* Focus(QWidget* widget) {
    widget->setFocus(Qt::OtherFocusReason);
    // Asks the window which of its children has the focus instead of returning the argument,
    // because a compound widget can pass the focus on to an inner one.
    return Window().focusWidget();
  }
  // Moves the focus again for each key, so it does not suit a test where an open drop-down should
  // receive the keys.
  void Press(QWidget* widget, Qt::Key key) { QTest::keyClick(Focus(widget), key); }
};

TEST_F(KeyboardTest, EscapeNeverClosesTheWindow) {
  LogIn();
  for (const int id : {desk::idc::kSymbol, desk::idc::kPrice, desk::idc::kStopPrice}) {
    QLineEdit* edit = Edit(Window(), id);
    // A disabled widget does not take the focus, so without this the key would go to whichever
    // widget had it before.
    edit->setEnabled(true);
    Press(edit, Qt::Key_Escape);
    EXPECT_TRUE(Window().isVisible()) << id;
  }
  Press(Window().CustomerCombo(), Qt::Key_Escape);
  // Lets the event loop run, so that a close that was only posted would take effect before the
  // last checks.
  QTest::qWait(10);
  EXPECT_TRUE(Window().isVisible());
  EXPECT_NE(Window().Manager(), nullptr);
}

TEST_F(KeyboardTest, EnterElsewhereDoesNothing) {
  LogIn();
  QLineEdit* price = Edit(Window(), desk::idc::kPrice);
  price->setEnabled(true);
  // The whole log is compared afterwards, so a line written by either key would fail the test. Qt
  // reports the main Enter key as Key_Return and the keypad one as Key_Enter, so both are pressed.
  const QStringList before = LogLines(Window());
  Press(price, Qt::Key_Return);
  Press(price, Qt::Key_Enter);
  EXPECT_TRUE(Window().isVisible());
  EXPECT_EQ(LogLines(Window()), before);
}

TEST_F(KeyboardTest, EnterInTheSymbolEditMakesTheSymbolCurrent) {
  LogIn();
  QLineEdit* symbol = Window().SymbolEdit();
  // Typed in lower case on purpose: the edit has to turn the letters into capitals before Enter
  // takes the symbol over.
  QTest::keyClicks(Focus(symbol), QStringLiteral("msft"));
  EXPECT_EQ(symbol->text(), QStringLiteral("MSFT"));
  QTest::keyClick(symbol, Qt::Key_Return);
  EXPECT_EQ(Window().CurrentSymbol(), QStringLiteral("MSFT"));
  EXPECT_TRUE(Window().isVisible());
}

// One case: typed holds a single refused character between two letters, shown is the text that
// must be left, and name becomes part of the test's name.
struct RefusedCharacter {
  const char* name;
  const char* typed;
  const char* shown;
};

class RefusedCharacterTest : public KeyboardTest, public ::testing::WithParamInterface<RefusedCharacter> {};

TEST_P(RefusedCharacterTest, IsSwallowedAndLogged) {
  LogIn();
  QLineEdit* symbol = Window().SymbolEdit();
  symbol->setFocus(Qt::OtherFocusReason);
  // Counted before typing, so that lines from the login do not matter. For "A@B" three keys go in,
  // "AB" stays and the count rises by exactly one.
  const qsizetype before = LogLines(Window()).count(QStringLiteral("Invalid Character"));
  QTest::keyClicks(symbol, QString::fromLatin1(GetParam().typed));
  EXPECT_EQ(symbol->text(), QString::fromLatin1(GetParam().shown));
  EXPECT_EQ(LogLines(Window()).count(QStringLiteral("Invalid Character")), before + 1);
  EXPECT_EQ(LineColour(Window(), QStringLiteral("Invalid Character")), desk::colour::kBlack);
}

// The names are spelled out because GoogleTest accepts only letters, digits and underscores in
// them, which rules out the typed text.
INSTANTIATE_TEST_SUITE_P(BlankAmpersandAsteriskAt, RefusedCharacterTest,
                         ::testing::Values(RefusedCharacter{"At", "A@B", "AB"}, RefusedCharacter{"Blank", "A B", "AB"},
                                           RefusedCharacter{"Ampersand", "A&B", "AB"},
                                           RefusedCharacter{"Asterisk", "A*B", "AB"}),
                         [](const ::testing::TestParamInfo<RefusedCharacter>& param) { return std::string(param.param.name); });

TEST_F(KeyboardTest, EnterInTheCustomerBoxSwitchesToTheTypedCustomer) {
  LogIn();
  QComboBox* combo = Window().CustomerCombo();
  ASSERT_TRUE(combo->isEnabled());
  // Both C1001 and C1002 begin with this text, so the check also settles which of several matches
  // wins.
  combo->setEditText(QStringLiteral("c10"));
  Press(combo, Qt::Key_Return);
  // The first customer the typed text begins with, in any case. The box
  // waits for the customer's positions.
  EXPECT_EQ(Window().CurrentCustomer(), QStringLiteral("C1001"));
  EXPECT_FALSE(combo->isEnabled());
  // The second customer can be entered only now: while disabled, the box would take neither the
  // focus nor the key.
  ASSERT_TRUE(WaitFor([&] { return combo->isEnabled(); })) << Dump();
  combo->setEditText(QStringLiteral("C1002"));
  Press(combo, Qt::Key_Return);
  EXPECT_EQ(Window().CurrentCustomer(), QStringLiteral("C1002"));
  EXPECT_TRUE(Window().isVisible());
}

TEST_F(KeyboardTest, EnterWithAnUnknownTraderTellsAndRestoresTheCurrentCustomer) {
  LogIn();
  QComboBox* combo = Window().CustomerCombo();
  // Makes C1002 current first. As it is not the first match in the list, finding it again later
  // shows that the current customer was restored and not simply the first entry.
  combo->setEditText(QStringLiteral("C1002"));
  Press(combo, Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return combo->isEnabled(); })) << Dump();
  ui::MessageBoxRequest shown;
  // Answers the message box in place of the broker and keeps its request. The box is raised while
  // the key press is being handled, so its text can be checked right after Press returns.
  ui::ScopedMessageBoxResponder responder([&](const ui::MessageBoxRequest& request) {
    shown = request;
    return ui::kIdOk;
  });
  combo->setEditText(QStringLiteral("ZZZ"));
  Press(combo, Qt::Key_Return);
  EXPECT_EQ(shown.text, QStringLiteral("Trader id not found!"));
  EXPECT_EQ(shown.caption, QStringLiteral("ZZZ"));
  EXPECT_EQ(combo->currentText(), QStringLiteral("C1002"));
  EXPECT_EQ(Window().CurrentCustomer(), QStringLiteral("C1002"));
}

TEST_F(KeyboardTest, TypingInTheCustomerBoxOpensItsDropDown) {
  LogIn();
  QComboBox* combo = Window().CustomerCombo();
  combo->setEditText(QString());
  QTest::keyClicks(Focus(combo), QStringLiteral("c1"));
  EXPECT_TRUE(combo->view()->isVisible());
  EXPECT_EQ(combo->currentText(), QStringLiteral("C1"));
  // Closes the drop-down, which would otherwise still be open and hold the input when the window
  // is destroyed.
  combo->hidePopup();
}

// A customer id typed key by key, each key where the window system sends
// it (to the open drop-down once it is up), then Enter.
TEST_F(KeyboardTest, ACustomerIdTypedKeyByKeyIsLookedUpWithEnter) {
  LogIn();
  QComboBox* combo = Window().CustomerCombo();
  combo->setEditText(QString());
  Focus(combo);
  // Looked up anew for every key, because typing can open the drop-down, and from then on the keys
  // belong to the popup or the widget focused inside it.
  auto keyTarget = [] {
    QWidget* popup = QApplication::activePopupWidget();
    if (popup == nullptr) return QApplication::focusWidget();
    return popup->focusWidget() != nullptr ? popup->focusWidget() : popup;
  };
  for (const QChar key : QStringLiteral("c1002")) QTest::keyClick(keyTarget(), key.toLatin1());
  // Compares just the five characters of the id, so any text the box shows after it makes no
  // difference.
  EXPECT_EQ(combo->currentText().left(5), QStringLiteral("C1002"));
  QTest::keyClick(keyTarget(), Qt::Key_Return);
  EXPECT_EQ(Window().CurrentCustomer(), QStringLiteral("C1002"));
  EXPECT_FALSE(combo->view()->isVisible());
}

}  // namespace
}  // namespace desktest
