/*
 * Checks the password dialog by typing into its edits and pressing its buttons, then reading the
 * text at its top and the values it returns. A refused change leaves the dialog open with a
 * message in the top text, so those tests use show() and look at it after the click. Accepted and
 * cancelled changes are run through DoModal, with the input given by a callback installed
 * beforehand. The fixture owns the dialog, and each test gets a new one.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "dialogs/change_password_dlg.h"
#include "modal_helpers.h"
#include "test_printers.h"
#include "ui/message_box.h"

namespace {

using dialogs_test::WhenModal;

// The texts are compared character by character, so the double spaces, including those at the end,
// matter.
const QString kInitialTop =
    "Security requires you enter a new password.  Please create your password now.  ";
const QString kRules =
    "The password must meet the following criteria: Is at least 6 characters; contains at least "
    "3 of the following 4 character groups: English uppercase characters (A-Z); English "
    "lower-case characters (a-z); numerals (0-9); non alphabetic characters(such as !,$,#,%).  "
    "Type a password which meets these requirements in both text boxes.";
const QString kEmpty = "A password must contain more than 0 characters. Try another password.";
const QString kProtocol = "Password can not contain | or @. Try another password.";
const QString kMismatch =
    "Confirm password is not the same as new password. Please re-enter your new password in "
    "both boxes.";

class ChangePasswordDlg : public ::testing::Test {
 protected:
  QLabel* TopText() { return dlg.findChild<QLabel*>("topText"); }
  QLabel* RulesText() { return dlg.findChild<QLabel*>("rulesText"); }
  QLineEdit* OldEdit() { return dlg.findChild<QLineEdit*>("oldPasswordEdit"); }
  QLineEdit* NewEdit() { return dlg.findChild<QLineEdit*>("newPasswordEdit"); }
  QLineEdit* ConfirmEdit() { return dlg.findChild<QLineEdit*>("confirmationEdit"); }
  QPushButton* Ok() { return dlg.findChild<QPushButton*>("okButton"); }

  // Key clicks add to what an edit already holds instead of replacing it, and an empty string
  // presses no key. On a prefilled edit the typed text would follow the old one.
  void Type(const QString& oldText, const QString& newText, const QString& confirmText) {
    QTest::keyClicks(OldEdit(), oldText);
    QTest::keyClicks(NewEdit(), newText);
    QTest::keyClicks(ConfirmEdit(), confirmText);
  }

  CChangePasswordDlg dlg;
};

TEST_F(ChangePasswordDlg, ShowsCaptionTextsAndMaskedEdits) {
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), "Change Password");
  EXPECT_EQ(TopText()->text(), kInitialTop);
  EXPECT_EQ(RulesText()->text(), kRules);
  EXPECT_TRUE(TopText()->wordWrap());
  EXPECT_TRUE(RulesText()->wordWrap());
  for (QLineEdit* edit : {OldEdit(), NewEdit(), ConfirmEdit()}) {
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  }
  EXPECT_TRUE(Ok()->isDefault());
  QStringList labels;
  for (QLabel* label : dlg.findChildren<QLabel*>()) labels << label->text();
  for (const char* label : {"Old Password", "New Password", "New Password Confirm"}) {
    EXPECT_TRUE(labels.contains(label)) << label;
  }
  // The dialog's focusWidget names the child that holds its focus even when the window is not the
  // active one, so the check does not depend on the desktop.
  EXPECT_EQ(dlg.focusWidget(), OldEdit());
}

TEST_F(ChangePasswordDlg, PromptReplacesTheTopText) {
  dlg.SetPrompt("Change Failed. Old Password Wrong. Please Try Again.");
  dlg.show();
  EXPECT_EQ(TopText()->text(), "Change Failed. Old Password Wrong. Please Try Again.");
  EXPECT_EQ(dlg.Prompt(), "Change Failed. Old Password Wrong. Please Try Again.");
}

TEST_F(ChangePasswordDlg, PrefilledOldPasswordPutsTheCaretInTheNewPassword) {
  dlg.SetOldPassword("old1");
  dlg.show();
  EXPECT_EQ(OldEdit()->text(), "old1");
  EXPECT_EQ(dlg.focusWidget(), NewEdit());
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct RefusedChange {
  const char* name;
  QString newPassword;
  QString confirmation;
  QString message;
};

// GoogleTest finds this by its argument's type; without it a failing case would be printed as the
// raw bytes of the struct.
void PrintTo(const RefusedChange& testCase, std::ostream* out) { *out << testCase.name; }

class ChangePasswordRefused : public ChangePasswordDlg,
                              public ::testing::WithParamInterface<RefusedChange> {};

TEST_P(ChangePasswordRefused, ShowsTheMessageOnTopAndStaysOpenWithTheTypedTexts) {
  dlg.show();
  Type("old", GetParam().newPassword, GetParam().confirmation);
  QTest::mouseClick(Ok(), Qt::LeftButton);
  EXPECT_EQ(TopText()->text(), GetParam().message);
  EXPECT_TRUE(dlg.isVisible());
  // An open dialog still has its initial result, so this shows that the click did not accept it
  // behind the message.
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(OldEdit()->text(), "old");
  EXPECT_EQ(NewEdit()->text(), GetParam().newPassword);
  EXPECT_EQ(ConfirmEdit()->text(), GetParam().confirmation);
}

// The cases also fix the order of the checks. An empty password confirmed as "abc" reports the
// empty one, not the mismatch, and "ab@cdef" against "other" reports the forbidden character, so
// emptiness comes first, then the characters, then the comparison. That comparison is
// case-sensitive: "Secret1" and "secret1" differ.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangePasswordRefused,
    ::testing::Values(RefusedChange{"Empty", "", "", kEmpty},
                      RefusedChange{"EmptyWithConfirmation", "", "abc", kEmpty},
                      RefusedChange{"AtSignWhateverTheConfirmation", "ab@cdef", "other", kProtocol},
                      RefusedChange{"AtSignConfirmed", "ab@cdef", "ab@cdef", kProtocol},
                      RefusedChange{"Bar", "ab|cdef", "ab|cdef", kProtocol},
                      RefusedChange{"Mismatch", "Secret1", "Secret2", kMismatch},
                      RefusedChange{"CaseMismatch", "Secret1", "secret1", kMismatch}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// "abc" is shorter than the six characters the rules text asks for, yet the dialog takes it; the
// empty old password is no obstacle either.
TEST_F(ChangePasswordDlg, ShortPasswordTypedTwiceIsAcceptedForTheServerToJudge) {
  WhenModal<CChangePasswordDlg>([this](CChangePasswordDlg&) {
    Type("", "abc", "abc");
    QTest::mouseClick(Ok(), Qt::LeftButton);
  });
  EXPECT_EQ(dlg.DoModal(), platform::ui::kIdOk);
  EXPECT_TRUE(dlg.OldPassword().isEmpty());
  EXPECT_EQ(dlg.NewPassword(), "abc");
  EXPECT_EQ(dlg.Confirmation(), "abc");
}

TEST_F(ChangePasswordDlg, RetryAfterAFailedCheckIsAccepted) {
  dlg.SetOldPassword("old1");
  WhenModal<CChangePasswordDlg>([this](CChangePasswordDlg&) {
    QTest::keyClicks(NewEdit(), "New1!x");
    QTest::keyClicks(ConfirmEdit(), "New1!y");
    QTest::mouseClick(Ok(), Qt::LeftButton);
    EXPECT_EQ(TopText()->text(), kMismatch);
    // Without clearing, the second attempt would read "New1!yNew1!x" and be refused again. The new
    // password is still in its edit after the refusal, so only the confirmation is typed again.
    ConfirmEdit()->clear();
    QTest::keyClicks(ConfirmEdit(), "New1!x");
    QTest::mouseClick(Ok(), Qt::LeftButton);
  });
  EXPECT_EQ(dlg.DoModal(), platform::ui::kIdOk);
  EXPECT_EQ(dlg.OldPassword(), "old1");
  EXPECT_EQ(dlg.NewPassword(), "New1!x");
}

TEST_F(ChangePasswordDlg, CancelAndEscapeGiveIdCancel) {
  WhenModal<CChangePasswordDlg>([](CChangePasswordDlg& shown) {
    QTest::keyClick(&shown, Qt::Key_Escape);
  });
  EXPECT_EQ(dlg.DoModal(), platform::ui::kIdCancel);
  // A second dialog is used so that the cancel button is tried on a fresh one, not on one already
  // closed by Escape.
  CChangePasswordDlg other;
  WhenModal<CChangePasswordDlg>([](CChangePasswordDlg& shown) {
    QTest::mouseClick(shown.findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
  });
  EXPECT_EQ(other.DoModal(), platform::ui::kIdCancel);
}

}  // namespace
