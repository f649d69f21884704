/*
 * Runs the closeout confirmation dialog modally and checks what it lists and what each way of
 * leaving it returns. Rows are added before DoModal; that call blocks in its own event loop, so
 * the checks and the key or button press are queued first with WhenModal and run from inside the
 * loop. What a callback reads there goes into locals that are compared once DoModal has returned.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>

#include "controls/list_ctrl_ex.h"
#include "dialogs/closeout_confirm_dlg.h"
#include "modal_helpers.h"
#include "test_printers.h"
#include "ui/message_box.h"

namespace {

using dialogs_test::WhenModal;

// The texts must follow the column order: index 1 is the symbol, 2 the side, 3 the quantity. The
// sixth, under Stop Price, is left empty.
CloseoutRow Row(const QString& symbol, const QString& side, const QString& quantity) {
  CloseoutRow row;
  row.texts = {QStringLiteral("C3001"), symbol,          side,           quantity,
               QStringLiteral("MKT"),   QString(),       QStringLiteral("Market"),
               QStringLiteral("NYSE"),  QStringLiteral("Day"), QStringLiteral("DAY TRADING MARGIN"),
               QStringLiteral("Yes")};
  return row;
}

// Runs the dialog with the rows, pressing the named button (or Escape).
int RunPressing(CloseoutConfirmDlg& dialog, const char* button) {
  // Queued before DoModal, because nothing after that call runs until the dialog has closed.
  WhenModal<CloseoutConfirmDlg>([button](CloseoutConfirmDlg& shown) {
    if (button == nullptr) QTest::keyClick(&shown, Qt::Key_Escape);
    else QTest::mouseClick(shown.findChild<QPushButton*>(button), Qt::LeftButton);
  });
  return dialog.DoModal();
}

TEST(CloseoutConfirmDlg, ListsEveryRowInTheOrderAddedUnderTheElevenColumns) {
  CloseoutConfirmDlg dialog;
  dialog.AddRow(Row(QStringLiteral("IBM"), QStringLiteral("Sell"), QStringLiteral("300")));
  dialog.AddRow(Row(QStringLiteral("MSFT"), QStringLiteral("Buy"), QStringLiteral("200")));
  dialog.AddRow(Row(QStringLiteral("!AAPL270115C150"), QStringLiteral("BC"), QStringLiteral("5")));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Confirm Orders"));
  int shownRows = -1;
  WhenModal<CloseoutConfirmDlg>([&](CloseoutConfirmDlg& shown) {
    CListCtrlEx& list = shown.List();
    shownRows = list.GetItemCount();
    const QStringList titles{"Customer", "Symbol",     "Side",   "Quantity", "Price",   "Stop Price",
                             "Order Type", "Market",   "TIF",    "Account Type", "Solicited"};
    ASSERT_EQ(list.GetHeaderItemCount(), titles.size());
    const QFontMetrics metrics(list.font());
    for (int column = 0; column < titles.size(); ++column) {
      EXPECT_EQ(list.GetColumnTitle(column), titles[column]);
      // No title is cut in the font in use.
      EXPECT_GT(list.GetColumnWidth(column), metrics.horizontalAdvance(titles[column])) << column;
    }
    // Nor any cell: an option symbol or a long account type shows whole.
    for (int row = 0; row < list.GetItemCount(); ++row) {
      for (int column = 0; column < titles.size(); ++column) {
        const QString text = list.GetCellText(row, column);
        // Two average character widths are asked for on top of the text, so a column that fits its
        // text exactly still fails.
        EXPECT_GE(list.GetColumnWidth(column), metrics.horizontalAdvance(text) + 2 * metrics.averageCharWidth())
            << text.toStdString();
      }
    }
    // The probes use different rows and columns, so swapped rows or columns show up: (1, 2) is the
    // side of the second row added.
    EXPECT_EQ(list.GetCellText(0, 1), QStringLiteral("IBM"));
    EXPECT_EQ(list.GetCellText(1, 2), QStringLiteral("Buy"));
    EXPECT_EQ(list.GetCellText(2, 3), QStringLiteral("5"));
    EXPECT_EQ(list.GetCellText(2, 9), QStringLiteral("DAY TRADING MARGIN"));
    EXPECT_EQ(list.GetCellText(0, 0), QStringLiteral("C3001"));
    EXPECT_EQ(list.SelectionBackColor(), platform::ui::Rgb(193, 210, 238));
    EXPECT_FALSE(list.PerCellColors());
    // Closing the dialog from inside its loop is what lets DoModal return, here with kIdOk.
    shown.accept();
  });
  EXPECT_EQ(dialog.DoModal(), platform::ui::kIdOk);
  EXPECT_EQ(shownRows, 3);
  EXPECT_EQ(dialog.Rows().size(), 3u);
}

TEST(CloseoutConfirmDlg, YesAcceptsNoAndEscapeDecline) {
  const std::pair<const char*, int> cases[] = {
      {"yesButton", platform::ui::kIdOk}, {"noButton", platform::ui::kIdCancel}, {nullptr, platform::ui::kIdCancel}};
  for (const auto& [button, result] : cases) {
    SCOPED_TRACE(button != nullptr ? button : "Escape");
    // A new dialog for each case, so no row or result carries over.
    CloseoutConfirmDlg dialog;
    dialog.AddRow(Row(QStringLiteral("IBM"), QStringLiteral("Sell"), QStringLiteral("300")));
    EXPECT_EQ(RunPressing(dialog, button), result);
  }
}

TEST(CloseoutConfirmDlg, WithoutRowsTheListIsEmpty) {
  CloseoutConfirmDlg dialog;
  // Starts at -1, as a count of 0 is the expected answer and must come from the callback having
  // run.
  int shownRows = -1;
  WhenModal<CloseoutConfirmDlg>([&](CloseoutConfirmDlg& shown) {
    shownRows = shown.List().GetItemCount();
    shown.accept();
  });
  EXPECT_EQ(dialog.DoModal(), platform::ui::kIdOk);
  EXPECT_EQ(shownRows, 0);
}

}  // namespace
