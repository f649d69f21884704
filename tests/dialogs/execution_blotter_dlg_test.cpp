// The execution blotter: its rows and names, the fee column with its "SF"
// rows, the context menu, the fee dialog and what the owner is asked to do.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <vector>

#include "controls/list_ctrl_ex.h"
#include "dialogs/apply_broker_assist_fee_dlg.h"
#include "dialogs/execution_blotter_dlg.h"
#include "modal_helpers.h"
#include "test_printers.h"
#include "ui/message_box.h"

namespace {

using dialogs_test::WhenModal;
using Column = CExecutionBlotterDlg::Column;

// Plays the owner of the blotter and puts every request into one list, so that a test can check
// what was asked and in which order. The beginnings "db:" and "log:" and the word "failed" tell
// the three calls apart.
struct RecordingOwner : ExecutionBlotterOwner {
  bool RecordBrokerAssistFee(const QString& execSeq, const QString& fee) override {
    calls.push_back("db:" + execSeq + "," + fee);
    return databaseAnswer;
  }
  void WriteFeeLine(const QString& execSeq, const QString& fee) override {
    calls.push_back("log:" + execSeq + "," + fee);
  }
  void ReportFeeFailure() override { calls.push_back(QStringLiteral("failed")); }
  // The answer of RecordBrokerAssistFee. With false the blotter calls ReportFeeFailure and leaves
  // out both the log line and the change to the fee column.
  bool databaseAnswer = true;
  std::vector<QString> calls;
};

class ExecutionBlotterTest : public ::testing::Test {
 protected:
  ExecutionBlotterTest() { blotter_.SetOwner(&owner_); }
  // Customer, time, quantity, symbol and price are the same in every row, so rows differ only in
  // the exec seq and in the codes a test passes.
  void Add(const char* execSeq, char side = 'B', std::int32_t account = 2, char solicited = 'Y') {
    blotter_.AddExecution("KLM", "09:30:01", execSeq, 100, side, "ABC", "12.50", "ARCA", "NONE", account, solicited);
  }
  QString Cell(int row, Column column) const { return blotter_.List()->GetCellText(row, column); }
  // Reads the fee cells from top to bottom, so one comparison covers the row with the fee, its
  // "SF" rows and the rows of other executions.
  std::vector<QString> FeeColumn() const {
    std::vector<QString> fees;
    for (int row = 0; row < blotter_.List()->GetItemCount(); ++row) fees.push_back(Cell(row, Column::kFee));
    return fees;
  }
  void Select(int row) { blotter_.List()->SetRowSelected(row, true); }
  // Runs the fee command, typing `typed` into the dialog (or cancelling it)
  // and keeping what the dialog showed first.
  void ApplyTyping(const std::optional<QString>& typed) {
    // OnApplyBrokerAssistFees does not return while its dialog is open, so the typing is queued
    // before the call.
    WhenModal<CApplyBrokerAssistFeeDlg>([this, typed](CApplyBrokerAssistFeeDlg& dialog) {
      auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("feeEdit"));
      // Must be read before setText replaces it.
      prefilled_ = edit->text();
      if (!typed) {
        dialog.reject();
        return;
      }
      edit->setText(*typed);
      dialog.accept();
    });
    blotter_.OnApplyBrokerAssistFees();
  }

  // Declared before blotter_, which is given its address: members are destroyed in reverse order,
  // so the owner is still there when the blotter goes.
  RecordingOwner owner_;
  CExecutionBlotterDlg blotter_;
  QString prefilled_;
};

TEST_F(ExecutionBlotterTest, HasItsColumnsAndCaption) {
  const QStringList titles{"Customer", "Time",    "Exec Seq", "Quantity",  "Side", "Symbol",
                           "Price",    "Network", "Contra",   "Solicited", "Acct", "Fee"};
  ASSERT_EQ(blotter_.List()->GetHeaderItemCount(), titles.size());
  for (int column = 0; column < titles.size(); ++column) {
    EXPECT_EQ(blotter_.List()->GetColumnTitle(column), titles[column]);
    const int titleWidth = blotter_.List()->fontMetrics().horizontalAdvance(titles[column]);
    EXPECT_GT(blotter_.List()->GetColumnWidth(column), titleWidth) << titles[column].toStdString();
  }
  // Before a login id is set the caption ends in a space, and the id is then added after it.
  EXPECT_EQ(blotter_.windowTitle(), "Executed Orders for ");
  blotter_.SetLoginId(QStringLiteral("KLM"));
  EXPECT_EQ(blotter_.windowTitle(), "Executed Orders for KLM");
  EXPECT_FALSE(blotter_.isModal());
}

TEST_F(ExecutionBlotterTest, RowsShowTheNamesOfSidesAccountsAndSolicited) {
  // Codes are case sensitive: 'S' is a sale, 's' a short sale. An unknown side such as 'T' or an
  // unknown solicited code such as ' ' shows "?", but an unknown account such as 7 shows an empty
  // cell.
  const struct {
    char side;
    std::int32_t account;
    char solicited;
    const char* sideName;
    const char* accountName;
    const char* solicitedName;
  } cases[] = {
      {'B', 0, 'Y', "Buy", "IRA", "Yes"},
      {'S', 1, 'N', "Sell", "CASH", "No"},
      {'s', 2, ' ', "Short Sell", "MARGIN", "?"},
      {'E', 3, 'Y', "Short Sell Ex", "DAY TRADING MARGIN", "Yes"},
      {'B', 4, 'Y', "Buy", "MARGIN IRA", "Yes"},
      {'T', 7, 'Y', "?", "", "Yes"},
  };
  for (const auto& c : cases) Add("QA00000001", c.side, c.account, c.solicited);
  int row = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(Cell(row, Column::kSide), c.sideName);
    EXPECT_EQ(Cell(row, Column::kAccount), c.accountName);
    EXPECT_EQ(Cell(row, Column::kSolicited), c.solicitedName);
    ++row;
  }
  const QStringList first{"KLM", "09:30:01", "QA00000001", "100", "Buy", "ABC", "12.50", "ARCA", "NONE", "Yes", "IRA", ""};
  // The cast works only while the Column values number the columns from 0 in the order shown. The
  // last cell is empty because no fee was applied.
  for (int column = 0; column < first.size(); ++column) EXPECT_EQ(Cell(0, Column(column)), first[column]);
}

TEST_F(ExecutionBlotterTest, FeeShowsOnTheFirstRowOfItsExecSeqAndSfOnTheOthers) {
  Add("QA00000001");
  Add("QA00000002");
  Add("QA00000001");
  Add("QA00000001");
  blotter_.ApplyFee("QA00000001", "25");
  // Rows 0, 2 and 3 share the exec seq: the first gets the amount, the later ones "SF", and row 1
  // stays empty.
  EXPECT_EQ(FeeColumn(), (std::vector<QString>{"$25.00", "", "SF", "SF"}));
  // The data of an "SF" row is the index of the row that carries the fee, here 0.
  EXPECT_EQ(blotter_.List()->GetRowData(2), 0u);
  blotter_.ApplyFee("QA00000002", "12.5");
  EXPECT_EQ(FeeColumn(), (std::vector<QString>{"$25.00", "$12.5", "SF", "SF"}));
  // A zero fee, or one that starts with no number, takes the fee away.
  blotter_.ApplyFee("QA00000001", "0");
  // Taking the fee away clears the "SF" marks of the same exec seq too, but not the fee of the
  // other one.
  EXPECT_EQ(FeeColumn(), (std::vector<QString>{"", "$12.5", "", ""}));
  blotter_.ApplyFee("QA00000002", "abc");
  EXPECT_EQ(FeeColumn(), (std::vector<QString>{"", "", "", ""}));
}

TEST_F(ExecutionBlotterTest, FeeDisplayTextKeepsWithinItsLimit) {
  // A whole number gets ".00" added, while an amount with a decimal point keeps its digits, so
  // "12.5" does not become "12.50".
  EXPECT_EQ(CExecutionBlotterDlg::FeeDisplayText("12"), "$12.00");
  EXPECT_EQ(CExecutionBlotterDlg::FeeDisplayText("12.5"), "$12.5");
  // 200 digits are cut so that the whole text, dollar sign included, has 127 characters.
  EXPECT_EQ(CExecutionBlotterDlg::FeeDisplayText(QString(200, u'9')).size(), 127);
}

TEST_F(ExecutionBlotterTest, ApplyingRecordsTheFeeThenLogsItThenShowsIt) {
  Add("QA00000001");
  Add("QA00000001");
  // The second row of the exec seq is selected, yet the fee has to appear on the first.
  Select(1);
  ApplyTyping(QStringLiteral("25"));
  // The owner gets the fee as typed, "25"; only the list shows it as "$25.00".
  EXPECT_EQ(owner_.calls, (std::vector<QString>{"db:QA00000001,25", "log:QA00000001,25"}));
  EXPECT_EQ(FeeColumn(), (std::vector<QString>{"$25.00", "SF"}));
  // From an "SF" row the dialog shows the fee of the row it points to.
  ApplyTyping(std::nullopt);
  // The edit gets the displayed fee without its dollar sign.
  EXPECT_EQ(prefilled_, "25.00");
  // Still the two calls of the first run: cancelling asks nothing of the owner.
  EXPECT_EQ(owner_.calls.size(), 2u);
}

TEST_F(ExecutionBlotterTest, AFailedRecordChangesNothingButTellsTheOwner) {
  Add("QA00000001");
  Select(0);
  owner_.databaseAnswer = false;
  ApplyTyping(QStringLiteral("25"));
  EXPECT_EQ(owner_.calls, (std::vector<QString>{"db:QA00000001,25", "failed"}));
  EXPECT_EQ(FeeColumn(), (std::vector<QString>{""}));
}

TEST_F(ExecutionBlotterTest, RowsClearedWhileTheDialogRunsAreNotUsed) {
  Add("QA00000001");
  Select(0);
  WhenModal<CApplyBrokerAssistFeeDlg>([this](CApplyBrokerAssistFeeDlg& dialog) {
    // The selected row disappears while the command is waiting for its dialog.
    blotter_.ClearRows();  // a forced logoff meanwhile
    dialog.findChild<QLineEdit*>(QStringLiteral("feeEdit"))->setText(QStringLiteral("25"));
    dialog.accept();
  });
  blotter_.OnApplyBrokerAssistFees();
  // The fee is still recorded and logged under the right exec seq, so that text has to be taken
  // from the row before the dialog runs.
  EXPECT_EQ(owner_.calls, (std::vector<QString>{"db:QA00000001,25", "log:QA00000001,25"}));
  EXPECT_EQ(blotter_.List()->GetItemCount(), 0);
}

TEST_F(ExecutionBlotterTest, NoSelectionNoMenuNoCommand) {
  Add("QA00000001");
  EXPECT_EQ(blotter_.ContextMenu(), nullptr);
  // No action is queued for a dialog here: without a selection the command has to return before it
  // opens one.
  blotter_.OnApplyBrokerAssistFees();
  EXPECT_TRUE(owner_.calls.empty());
  Select(0);
  std::unique_ptr<QMenu> menu = blotter_.ContextMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), "Apply Broker Assist Fees");
  // The action carries the command number as its data, which ties the menu item to the fee
  // command.
  EXPECT_EQ(menu->actions()[0]->data().toInt(), CExecutionBlotterDlg::kApplyBrokerAssistFeesCommand);
}

TEST_F(ExecutionBlotterTest, OkHidesAndKeepsTheRows) {
  Add("QA00000001");
  blotter_.show();
  blotter_.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
  EXPECT_FALSE(blotter_.isVisible());
  blotter_.show();
  EXPECT_EQ(blotter_.List()->GetItemCount(), 1);
  // Closing the window does the same as OK: it hides the blotter and the rows stay for the next
  // show.
  blotter_.close();
  EXPECT_FALSE(blotter_.isVisible());
  EXPECT_EQ(blotter_.List()->GetItemCount(), 1);
}

// The fee dialog refuses what is not a money amount and stays open.
TEST(ApplyBrokerAssistFeeDlg, RefusesAnythingButAnAmount) {
  // The last case is a number but has three decimal places; the others are a word, a negative
  // amount, a bar, a line break and nothing.
  for (const char* typed : {"abc", "-5", "1|2", "1\n2", "", "12.505"}) {
    CApplyBrokerAssistFeeDlg dialog;
    std::vector<QString> boxes;
    // Has to be in place before accept(), which brings up the message box; it answers OK from code
    // and keeps the text.
    platform::ui::ScopedMessageBoxResponder responder([&](const platform::ui::MessageBoxRequest& request) {
      boxes.push_back(request.text);
      return platform::ui::kIdOk;
    });
    dialog.show();
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("feeEdit"));
    edit->setText(QString::fromLatin1(typed));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << typed;
    ASSERT_EQ(boxes.size(), 1u) << typed;
    EXPECT_TRUE(boxes[0].contains("at most two decimal places")) << boxes[0].toStdString();
    // A refused text is not taken over as the fee.
    EXPECT_EQ(dialog.FeeText(), "");
  }
  CApplyBrokerAssistFeeDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "Apply Broker Assist Fee");
  // The same form that the blotter puts into the edit, two decimals and no dollar sign, has to
  // pass unchanged.
  dialog.SetFeeText(QStringLiteral("25.00"));
  dialog.show();
  dialog.accept();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.FeeText(), "25.00");
}

}  // namespace
