/*
 * Exercises two small dialogs, one that lists tab-separated information lines and one that asks
 * for a customer id, through their public methods and their child controls. DoModal does not
 * return until the dialog is closed, so each test first installs a responder or a WhenModal
 * callback that answers from inside the call. Results are then read from the dialog object, which
 * outlives its modal run. Splitting lines and placing the value column are static functions and
 * are tested without opening a dialog.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>

#include "dialogs/about_dlg.h"
#include "dialogs/find_customer_dlg.h"
#include "modal_helpers.h"
#include "test_printers.h"
#include "ui/message_box.h"

namespace {

using dialogs_test::WhenModal;

// Controls are looked up by object name; a renamed control gives null here, and the callers use
// the pointer unchecked.
QListWidget* AboutList(CAboutDlg& dlg) { return dlg.findChild<QListWidget*>("aboutList"); }
QLineEdit* CustomerIdEdit(CFindCustomerDlg& dlg) { return dlg.findChild<QLineEdit*>("customerIdEdit"); }

QStringList ListTexts(QListWidget& list) {
  QStringList texts;
  for (int row = 0; row < list.count(); ++row) texts.append(list.item(row)->text());
  return texts;
}

// The information lines of a session, as the About command builds them.
const QStringList kSessionLines = {
    "QORD Ver\t\t 2.1.28",      "LoginID\t\tDEMO",       "QuoteServer\t127.0.0.1 7200",
    "Executor\t\t127.0.0.1 7100", "Config Server\t127.0.0.1 17777", "Destinations\tARCA ISLD NYSE",
    "MaxOrderSize\t5000",       "BP Override\tYES",      "SS Exempt\tYES",
    "OddLotTrading\tYES"};

TEST(AboutDlg, CaptionButtonAndAnEmptyList) {
  CAboutDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "About QORD");
  auto* ok = dlg.findChild<QPushButton*>("okButton");
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->isDefault());
  EXPECT_FALSE(dlg.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(dlg.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  platform::ui::ScopedModalResponder responder([](QDialog&) { return platform::ui::kIdOk; });
  dlg.DoModal();
  EXPECT_EQ(AboutList(dlg)->count(), 0);
}

TEST(AboutDlg, ShowsEveryLineInOrderUnsorted) {
  CAboutDlg dlg;
  // The lines are deliberately out of alphabetical order, so a list that sorted them would fail.
  // The last has no tab and must still appear whole.
  const QStringList lines = {"Zeta\t1", "Alpha\t2", "Login Failed"};
  for (const QString& line : lines) dlg.AddLine(line);
  QStringList shown;
  WhenModal<CAboutDlg>([&](CAboutDlg& modal) {
    shown = ListTexts(*AboutList(modal));
    modal.accept();
  });
  dlg.DoModal();
  EXPECT_EQ(shown, lines);
}

// The value column lies past every label, on one of the list's tab stops
// (32 dialog units), at 1x, 1.5x and 2x the dialog's font; the list draws
// each value there.
TEST(AboutDlg, ValuesLineUpPastTheWidestLabelAtEveryScale) {
  for (const qreal scale : {1.0, 1.5, 2.0}) {
    CAboutDlg dlg;
    QFont font = AboutList(dlg)->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    // The column depends on all the lines together, so one call serves the whole list. With tab
    // stops 48 pixels apart and a widest label of 96, a column of 96 would fail the strict
    // comparison below and 144 would pass.
    const int column = CAboutDlg::ValueColumn(kSessionLines, font);
    const int tabStop = DialogUnitsToPixels(QSize(32, 0), font).width();
    EXPECT_EQ(column % tabStop, 0) << scale;
    for (const QString& line : kSessionLines) {
      EXPECT_LT(QFontMetrics(font).horizontalAdvance(CAboutDlg::Split(line).label), column)
          << line.toStdString() << " at " << scale << "x";
    }
  }
}

TEST(AboutDlg, LinesSplitAtTheirFirstRunOfTabs) {
  // The two tabs count as one separator, while the space after them stays in the value. A line
  // without a tab becomes all label, and hasValue tells it from one whose value is empty.
  const CAboutDlg::SplitLine two = CAboutDlg::Split("QORD Ver\t\t 2.1.28");
  EXPECT_EQ(two.label, "QORD Ver");
  EXPECT_EQ(two.value, " 2.1.28");
  const CAboutDlg::SplitLine one = CAboutDlg::Split("MaxOrderSize\t5000");
  EXPECT_EQ(one.label, "MaxOrderSize");
  EXPECT_EQ(one.value, "5000");
  const CAboutDlg::SplitLine none = CAboutDlg::Split("Login Failed");
  EXPECT_EQ(none.label, "Login Failed");
  EXPECT_FALSE(none.hasValue);
}

// Two lines drawn: their values' first ink starts at the same x.
TEST(AboutDlg, DrawnValuesStartInOneColumn) {
  CAboutDlg dlg;
  dlg.AddLine("QORD Ver\t\tX");
  dlg.AddLine("Exempt Long Sales\tX");
  // The responder shows the dialog before answering for the user, so the list is laid out when its
  // viewport is grabbed afterwards.
  platform::ui::ScopedModalResponder responder([](QDialog& modal) {
    modal.show();
    return platform::ui::kIdOk;
  });
  dlg.DoModal();
  QListWidget* list = AboutList(dlg);
  const QImage image = list->viewport()->grab().toImage();
  // Returns the rightmost x in the row whose colour differs from the background, sampled near the
  // row's right end. That is the right edge of the value; both values are the same "X", so equal
  // right edges mean equal starts. The last tenth of the width is not scanned.
  auto lastInkX = [&](int row) {
    const QRect rect = list->visualItemRect(list->item(row));
    const QRgb back = image.pixel(rect.right() - 1, rect.center().y());
    int last = -1;
    for (int x = 0; x < image.width() * 9 / 10; ++x) {
      for (int y = rect.top(); y <= rect.bottom(); ++y) {
        if (image.pixel(x, y) != back) last = x;
      }
    }
    return last;
  };
  EXPECT_NEAR(lastInkX(0), lastInkX(1), 1);
}

TEST(FindCustomerDlg, TypedIdComesBackInUpperCase) {
  CFindCustomerDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "Find Customer");
  EXPECT_TRUE(dlg.CustomerId().isEmpty());
  WhenModal<CFindCustomerDlg>([](CFindCustomerDlg& modal) {
    EXPECT_TRUE(CustomerIdEdit(modal)->text().isEmpty());
    QTest::keyClicks(CustomerIdEdit(modal), "c1002x");
    // Return in the edit must close the dialog as OK does, since nothing else in this callback
    // ends the modal run.
    QTest::keyClick(CustomerIdEdit(modal), Qt::Key_Return);
  });
  EXPECT_EQ(dlg.DoModal(), platform::ui::kIdOk);
  EXPECT_EQ(dlg.CustomerId(), "C1002X");
}

// An empty id does not keep the dialog open, so a caller has to handle OK with no text. After
// Escape the typed "C1001" does not reach CustomerId.
TEST(FindCustomerDlg, EmptyIdIsReturnedAndEscapeCancels) {
  {
    CFindCustomerDlg dlg;
    WhenModal<CFindCustomerDlg>([](CFindCustomerDlg& modal) { modal.findChild<QPushButton*>("okButton")->click(); });
    EXPECT_EQ(dlg.DoModal(), platform::ui::kIdOk);
    EXPECT_EQ(dlg.CustomerId(), "");
  }
  CFindCustomerDlg dlg;
  WhenModal<CFindCustomerDlg>([](CFindCustomerDlg& modal) {
    QTest::keyClicks(CustomerIdEdit(modal), "C1001");
    QTest::keyClick(CustomerIdEdit(modal), Qt::Key_Escape);
  });
  EXPECT_EQ(dlg.DoModal(), platform::ui::kIdCancel);
  EXPECT_TRUE(dlg.CustomerId().isEmpty());
}

}  // namespace

namespace {

// Every dialog of the desk opens centred on its owner's window, also on
// one not shown yet (the login dialog at start).
TEST(QordDialogPlace, OpensCentredOnItsOwner) {
  QWidget owner;
  owner.setGeometry(120, 90, 700, 500);
  CFindCustomerDlg dlg(&owner);
  QPoint centre;
  WhenModal<CFindCustomerDlg>([&](CFindCustomerDlg& modal) {
    centre = modal.frameGeometry().center();
    modal.reject();
  });
  dlg.DoModal();
  // The distance is |dx| + |dy|, which leaves room for rounding when sizes are halved. The owner
  // is never shown and has no frame, so its centre is (469, 339): (470, 340) would pass, (471,
  // 340) would not.
  EXPECT_LE((centre - owner.frameGeometry().center()).manhattanLength(), 2);
}

}  // namespace
