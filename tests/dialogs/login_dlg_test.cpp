/*
 * Checks how the login dialog takes a login id and a password, where the caret starts, what each
 * way of closing it returns and which ids it refuses. OK tests the id first: a refused one brings
 * up a message box and leaves the dialog open, an accepted one closes it and makes both texts
 * readable through LoginId and Password. Modal runs and message boxes are answered by actions
 * queued beforehand.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "dialogs/login_dlg.h"
#include "modal_helpers.h"
#include "test_printers.h"
#include "ui/message_box.h"

namespace {

using dialogs_test::AnswerNextMessageBox;
using dialogs_test::WhenModal;

QLineEdit* LoginIdEdit(CLoginDlg& dlg) { return dlg.findChild<QLineEdit*>("loginIdEdit"); }
QLineEdit* PasswordEdit(CLoginDlg& dlg) { return dlg.findChild<QLineEdit*>("passwordEdit"); }
QPushButton* OkButton(CLoginDlg& dlg) { return dlg.findChild<QPushButton*>("okButton"); }
QPushButton* CancelButton(CLoginDlg& dlg) { return dlg.findChild<QPushButton*>("cancelButton"); }

TEST(LoginDlg, CaptionStaysOnTopAndMasksThePassword) {
  CLoginDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "2.1.29.0 - Login");
  EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(PasswordEdit(dlg)->echoMode(), QLineEdit::Password);
  EXPECT_EQ(LoginIdEdit(dlg)->echoMode(), QLineEdit::Normal);
  EXPECT_TRUE(OkButton(dlg)->isDefault());
  // The '&' that marks a shortcut key is removed, so the check holds with or without one.
  EXPECT_EQ(OkButton(dlg)->text().remove('&'), "OK");
  EXPECT_EQ(CancelButton(dlg)->text().remove('&'), "Cancel");
}

// The next widget that Tab moves to.
QWidget* NextTabStop(QWidget* from) {
  // The focus chain is a ring, so the walk ends when it is back at its start. Widgets that are
  // disabled or that Tab does not stop at are passed over; if no other stop exists, the start
  // itself is returned.
  for (QWidget* w = from->nextInFocusChain(); w != from; w = w->nextInFocusChain()) {
    if ((w->focusPolicy() & Qt::TabFocus) != 0 && w->isEnabled()) return w;
  }
  return from;
}

TEST(LoginDlg, TabOrderIsLoginIdPasswordOkCancel) {
  CLoginDlg dlg;
  EXPECT_EQ(NextTabStop(LoginIdEdit(dlg)), PasswordEdit(dlg));
  EXPECT_EQ(NextTabStop(PasswordEdit(dlg)), OkButton(dlg));
  EXPECT_EQ(NextTabStop(OkButton(dlg)), CancelButton(dlg));
  // The order wraps round from the last button to the first edit.
  EXPECT_EQ(NextTabStop(CancelButton(dlg)), LoginIdEdit(dlg));
}

TEST(LoginDlg, IconBecomesTheWindowIcon) {
  CLoginDlg dlg;
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::green);
  const QIcon icon(pixmap);
  dlg.SetIcon(icon);
  // QIcon has no equality operator; copies of one icon share the cache key.
  EXPECT_EQ(dlg.windowIcon().cacheKey(), icon.cacheKey());
}

TEST(LoginDlg, StoredLoginIdIsShownAndTheCaretGoesToThePassword) {
  CLoginDlg dlg;
  // Set before show(), as the stored id decides which edit gets the caret.
  dlg.SetLoginId("BROKER");
  dlg.show();
  EXPECT_EQ(LoginIdEdit(dlg)->text(), "BROKER");
  // The dialog's own focusWidget() is asked, which works even if the window is not the active one.
  EXPECT_EQ(dlg.focusWidget(), PasswordEdit(dlg));
}

TEST(LoginDlg, WithoutStoredLoginIdTheCaretStaysInTheLoginId) {
  CLoginDlg dlg;
  dlg.show();
  EXPECT_EQ(dlg.focusWidget(), LoginIdEdit(dlg));
}

TEST(LoginDlg, TypedLoginIdIsUpperCaseAndThePasswordKeepsItsCase) {
  CLoginDlg dlg;
  dlg.show();
  QTest::keyClicks(LoginIdEdit(dlg), "abc");
  QTest::keyClicks(PasswordEdit(dlg), "pAss1");
  // The edit already shows capitals while typing, before OK is pressed.
  EXPECT_EQ(LoginIdEdit(dlg)->text(), "ABC");
  QTest::mouseClick(OkButton(dlg), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.LoginId(), "ABC");
  EXPECT_EQ(dlg.Password(), "pAss1");
}

TEST(LoginDlg, OkWithBothEditsEmptyGivesIdOkAndEmptyTexts) {
  CLoginDlg dlg;
  // Neither edit has to be filled: OK closes the dialog without a message.
  WhenModal<CLoginDlg>([](CLoginDlg& shown) { QTest::mouseClick(OkButton(shown), Qt::LeftButton); });
  EXPECT_EQ(dlg.DoModal(), platform::ui::kIdOk);
  EXPECT_TRUE(dlg.LoginId().isEmpty());
  EXPECT_TRUE(dlg.Password().isEmpty());
}

TEST(LoginDlg, EnterPressesOk) {
  CLoginDlg dlg;
  dlg.SetLoginId("ABC");
  WhenModal<CLoginDlg>([](CLoginDlg& shown) {
    QTest::keyClicks(PasswordEdit(shown), "secret");
    // Return is sent to the edit and not to the button; it reaches OK because that is the default
    // button.
    QTest::keyClick(PasswordEdit(shown), Qt::Key_Return);
  });
  EXPECT_EQ(dlg.DoModal(), platform::ui::kIdOk);
  EXPECT_EQ(dlg.LoginId(), "ABC");
  EXPECT_EQ(dlg.Password(), "secret");
}

TEST(LoginDlg, CancelAndEscapeGiveIdCancel) {
  {
    CLoginDlg dlg;
    WhenModal<CLoginDlg>([](CLoginDlg& shown) { QTest::mouseClick(CancelButton(shown), Qt::LeftButton); });
    EXPECT_EQ(dlg.DoModal(), platform::ui::kIdCancel);
  }
  {
    CLoginDlg dlg;
    WhenModal<CLoginDlg>([](CLoginDlg& shown) { QTest::keyClick(&shown, Qt::Key_Escape); });
    EXPECT_EQ(dlg.DoModal(), platform::ui::kIdCancel);
  }
  {
    CLoginDlg dlg;
    // Closing the window counts as Cancel.
    WhenModal<CLoginDlg>([](CLoginDlg& shown) { shown.close(); });
    EXPECT_EQ(dlg.DoModal(), platform::ui::kIdCancel);
  }
}

// A login id names a settings key and the session log files.
struct RefusedLoginId {
  // Becomes part of the test name, so it may hold only letters, digits and underscores.
  const char* name;
  QString loginId;
  QString expectedMessage;
};

// gtest finds this by its name and prints the case by it; otherwise a failure would show the raw
// bytes of the struct.
void PrintTo(const RefusedLoginId& testCase, std::ostream* out) { *out << testCase.name; }

// Both messages are compared in full, so a change of wording in the dialog has to be made here
// too.
const QString kTooLong = "The Login ID can have at most 6 characters.";
const QString kBadCharacter = "The Login ID can not contain /, \\, .., |, @ or control characters.";

class LoginIdRefused : public ::testing::TestWithParam<RefusedLoginId> {};

TEST_P(LoginIdRefused, OkShowsWhyAndKeepsTheDialogOpen) {
  CLoginDlg dlg;
  dlg.show();
  LoginIdEdit(dlg)->setText(GetParam().loginId);
  // Queued before the click, since the message box opens during it and waits for an answer in its
  // own loop.
  auto seen = AnswerNextMessageBox();
  QTest::mouseClick(OkButton(dlg), Qt::LeftButton);
  EXPECT_TRUE(seen->shown);
  EXPECT_EQ(seen->text, GetParam().expectedMessage);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  // LoginId() stays empty after a refusal, while the edit keeps the text so that it can be
  // corrected.
  EXPECT_TRUE(dlg.LoginId().isEmpty());
  EXPECT_EQ(LoginIdEdit(dlg)->text(), GetParam().loginId);
}

// "ABCDEFG" is one over the limit of 6. The other ids have at most four characters, so only the
// character rule can refuse them.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginIdRefused,
    ::testing::Values(RefusedLoginId{"SevenCharacters", "ABCDEFG", kTooLong},
                      RefusedLoginId{"Slash", "AB/C", kBadCharacter},
                      RefusedLoginId{"Backslash", "AB\\C", kBadCharacter},
                      RefusedLoginId{"TwoDots", "A..B", kBadCharacter},
                      RefusedLoginId{"OnlyTwoDots", "..", kBadCharacter},
                      RefusedLoginId{"Bar", "A|B", kBadCharacter},
                      RefusedLoginId{"At", "A@B", kBadCharacter},
                      RefusedLoginId{"Tab", "A\tB", kBadCharacter},
                      RefusedLoginId{"Newline", "AB\n", kBadCharacter},
                      RefusedLoginId{"Delete", QString("AB") + QChar(0x7f), kBadCharacter},
                      RefusedLoginId{"C1Control", QString("AB") + QChar(0x85), kBadCharacter}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(LoginIdProblem, AcceptsShortPlainIds) {
  // "ABCDEF" is exactly at the limit. A single dot passes, even in front; only two in a row are
  // refused. An empty id is no problem either.
  for (const QString id : {"", "A", "ABCDEF", "A.B", "A-B_1", ".ABC"}) {
    EXPECT_TRUE(LoginIdProblem(id).isEmpty()) << id.toStdString();
  }
}

TEST(LoginDlg, AcceptedAfterTheRefusedIdIsCorrected) {
  CLoginDlg dlg;
  dlg.show();
  LoginIdEdit(dlg)->setText("AB/CD");
  auto seen = AnswerNextMessageBox();
  QTest::mouseClick(OkButton(dlg), Qt::LeftButton);
  ASSERT_TRUE(seen->shown);
  // The caret is back in the refused edit, ready for typing over it.
  EXPECT_EQ(dlg.focusWidget(), LoginIdEdit(dlg));
  QTest::keyClicks(LoginIdEdit(dlg), "abcdef");  // the whole text was selected
  QTest::mouseClick(OkButton(dlg), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // Six letters in capitals: nothing of "AB/CD" is left, and the earlier refusal does not block
  // the second OK.
  EXPECT_EQ(dlg.LoginId(), "ABCDEF");
}

}  // namespace
