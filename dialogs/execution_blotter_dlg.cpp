/*
 * Keeps the list of executions and the broker assist fees shown on them. AddExecution appends a
 * row and notes its index under its exec seq; ApplyFee uses that index to find the rows a fee
 * belongs to. The context menu leads to OnApplyBrokerAssistFees, which asks for a fee, has the
 * owner record and log it, and then shows it through ApplyFee. The stored row numbers are valid
 * only while rows keep their places, so rows are appended or all cleared together.
 */
#include "dialogs/execution_blotter_dlg.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "controls/list_ctrl_ex.h"
#include "dialogs/apply_broker_assist_fee_dlg.h"
#include "links/quote_text.h"
#include "ui/message_box.h"

namespace {

// Counts characters of the finished text, including the dollar sign and an added ".00".
constexpr int kLongestFeeDisplay = 127;
// Room beside a column title for the list's own margins.
constexpr int kTitlePadding = 16;

struct ColumnSpec {
  const char* title;
  int width;  // pixels
};

constexpr ColumnSpec kColumns[CExecutionBlotterDlg::kColumnCount] = {
    {"Customer", 60}, {"Time", 70},  {"Exec Seq", 60}, {"Quantity", 60},  {"Side", 70},  {"Symbol", 50},
    {"Price", 50},    {"Network", 60}, {"Contra", 50}, {"Solicited", 60}, {"Acct", 50}, {"Fee", 50},
};

// Both the text shown and the mark RowFeeText tests to know that the row's data holds the number
// of its fee row.
const QString kSharedFee = QStringLiteral("SF");

}  // namespace

CExecutionBlotterDlg::CExecutionBlotterDlg(QWidget* parent)
    : CQordDialog(parent, QStringLiteral("Executed Orders"), QSize(502, 182)) {
  setModal(false);
  list_ = new CListCtrlEx(this);
  list_->setObjectName(QStringLiteral("executionList"));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->SetShowSelectionAlways(true);
  // With this policy the list leaves the context menu event to its parent, so it reaches
  // contextMenuEvent of the dialog.
  list_->setContextMenuPolicy(Qt::NoContextMenu);  // the dialog's own menu
  SetUpColumns();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &CExecutionBlotterDlg::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addWidget(buttons);
  ApplyTemplateSize();
  SetLoginId(QString());
}

CExecutionBlotterDlg::~CExecutionBlotterDlg() = default;

void CExecutionBlotterDlg::SetUpColumns() {
  const QFontMetrics metrics(list_->font());
  for (int column = 0; column < kColumnCount; ++column) {
    const QString title = QString::fromLatin1(kColumns[column].title);
    const int width = std::max(kColumns[column].width, metrics.horizontalAdvance(title) + kTitlePadding);
    list_->InsertColumn(column, title, width);
  }
  // Header clicks must not reorder rows: rowsOfExecSeq_ and the data of "SF" rows hold row
  // numbers, which would then point to other executions.
  list_->horizontalHeader()->setSectionsClickable(false);
}

void CExecutionBlotterDlg::SetLoginId(const QString& loginId) {
  loginId_ = loginId;
  setWindowTitle(QStringLiteral("Executed Orders for %1").arg(loginId_));
}

// Case matters: 'S' is a sell and 's' a short sell. An unknown code shows as "?", while an unknown
// account type shows as an empty cell.
QString CExecutionBlotterDlg::SideName(char side) {
  switch (side) {
    case 'B': return QStringLiteral("Buy");
    case 'S': return QStringLiteral("Sell");
    case 's': return QStringLiteral("Short Sell");
    case 'E': return QStringLiteral("Short Sell Ex");
    default: return QStringLiteral("?");
  }
}

QString CExecutionBlotterDlg::AccountTypeName(std::int32_t accountType) {
  switch (accountType) {
    case 0: return QStringLiteral("IRA");
    case 1: return QStringLiteral("CASH");
    case 2: return QStringLiteral("MARGIN");
    case 3: return QStringLiteral("DAY TRADING MARGIN");
    case 4: return QStringLiteral("MARGIN IRA");
    default: return {};
  }
}

QString CExecutionBlotterDlg::SolicitedName(char solicited) {
  if (solicited == 'Y') return QStringLiteral("Yes");
  if (solicited == 'N') return QStringLiteral("No");
  return QStringLiteral("?");
}

// "5" becomes "$5.00", "2.5" stays "$2.5", and an empty fee gives "$.00". The second cut is needed
// because adding ".00" can pass the limit again.
QString CExecutionBlotterDlg::FeeDisplayText(const QString& fee) {
  QString text = (QStringLiteral("$") + fee).left(kLongestFeeDisplay);
  if (!text.contains(u'.')) text = (text + QStringLiteral(".00")).left(kLongestFeeDisplay);
  return text;
}

void CExecutionBlotterDlg::AddExecution(const QString& customer, const QString& time, const QString& execSeq,
                                        std::int32_t quantity, char side, const QString& symbol,
                                        const QString& price, const QString& network, const QString& contra,
                                        std::int32_t accountType, char solicited) {
  // The texts follow the Column enum, where Solicited comes before Acct, the reverse of the
  // parameters. The list gets 11 texts for 12 columns, which leaves Fee empty.
  const int row = list_->InsertItemWithTexts(
      list_->GetItemCount(), {customer, time, execSeq, QString::number(quantity), SideName(side), symbol, price,
                              network, contra, SolicitedName(solicited), AccountTypeName(accountType)});
  rowsOfExecSeq_[execSeq].push_back(row);
}

// With rows 4, 7 and 9 under one exec seq, a fee of "5" puts "$5.00" on row 4 and "SF" on rows 7
// and 9, whose data becomes 4. A later fee of "0" empties all three cells and sets their data to
// 0. An exec seq without rows changes nothing.
void CExecutionBlotterDlg::ApplyFee(const QString& execSeq, const QString& fee) {
  const QString display = FeeDisplayText(fee);
  // The bytes need a named variable because the string_view below only points into them.
  const QByteArray feeBytes = fee.toLatin1();
  const bool zero = links::ReadDecimal(std::string_view(feeBytes.constData(), feeBytes.size())) == 0.0;
  int feeRow = -1;
  const auto rows = rowsOfExecSeq_.constFind(execSeq);
  if (rows == rowsOfExecSeq_.cend()) return;
  for (const int row : *rows) {
    // feeRow stays -1 until a nonzero fee has been placed, so with a zero fee this branch is never
    // taken.
    if (feeRow >= 0) {
      list_->SetCellText(row, kFee, kSharedFee);
      list_->SetRowData(row, static_cast<controls::RowData>(feeRow));
    } else if (!zero) {
      list_->SetCellText(row, kFee, display);
      feeRow = row;
    } else {
      list_->SetCellText(row, kFee, QString());
      list_->SetRowData(row, 0);
    }
  }
}

void CExecutionBlotterDlg::ClearRows() {
  list_->DeleteAllItems();
  // The index must go with the rows; old row numbers would put a later fee on the wrong
  // executions.
  rowsOfExecSeq_.clear();
}

QString CExecutionBlotterDlg::RowFeeText(int row) const {
  QString fee = list_->GetCellText(row, kFee);
  if (fee == kSharedFee) fee = list_->GetCellText(static_cast<int>(list_->GetRowData(row)), kFee);
  return fee;
}

void CExecutionBlotterDlg::OnApplyBrokerAssistFees() {
  const int row = list_->GetFirstSelectedRow();
  if (row < 0) return;
  // Everything the command needs of the row is read now: while the fee
  // dialog runs, a forced logoff may empty the list.
  const QString execSeq = list_->GetCellText(row, kExecSeq);
  const QString shown = RowFeeText(row);

  CApplyBrokerAssistFeeDlg dialog(this);
  // Drops the leading "$", so "$5.00" is offered as "5.00"; an empty cell gives an empty text.
  dialog.SetFeeText(shown.mid(1));
  if (dialog.DoModal() != platform::ui::kIdOk || owner_ == nullptr) return;
  const QString fee = dialog.FeeText();
  // Recording comes first: if it fails, neither the trade log nor the list shows a fee that was
  // not recorded.
  if (!owner_->RecordBrokerAssistFee(execSeq, fee)) {
    owner_->ReportFeeFailure();
    return;
  }
  owner_->WriteFeeLine(execSeq, fee);
  // Finds the rows by exec seq, not by the row selected earlier. If the list was emptied
  // meanwhile, there are none and nothing is changed.
  ApplyFee(execSeq, fee);
}

std::unique_ptr<QMenu> CExecutionBlotterDlg::ContextMenu() {
  if (list_->GetFirstSelectedRow() < 0) return nullptr;
  auto menu = std::make_unique<QMenu>(this);
  menu->setTitle(QStringLiteral("Blotter"));
  QAction* apply = menu->addAction(QStringLiteral("Apply Broker Assist Fees"));
  apply->setData(kApplyBrokerAssistFeesCommand);
  connect(apply, &QAction::triggered, this, &CExecutionBlotterDlg::OnApplyBrokerAssistFees);
  return menu;
}

void CExecutionBlotterDlg::contextMenuEvent(QContextMenuEvent* event) {
  // The menu is owned here and deleted when the handler ends; exec blocks until it closes, so it
  // lives long enough.
  std::unique_ptr<QMenu> menu = ContextMenu();
  if (!menu) return;
  // From the keyboard: just inside the top-left corner of the window.
  const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(5, 5)) : event->globalPos();
  menu->exec(at);
}

// Hiding without calling the base class keeps the rows and their index for the next time the
// window is shown.
void CExecutionBlotterDlg::accept() { hide(); }
void CExecutionBlotterDlg::reject() { hide(); }
