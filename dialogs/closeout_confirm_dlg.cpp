/*
 * Lists the orders of a closeout and asks for a Yes or a No. AddRow only stores rows; the first
 * show event copies them into the list and then widens the columns, so rows must be added before
 * the dialog is shown. The column table, the texts of a row and the list share one column order,
 * and an index means the same column in all three. The answer leaves through accept or reject.
 */
#include "dialogs/closeout_confirm_dlg.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "controls/list_ctrl_ex.h"

namespace {

using platform::ui::Rgb;

struct Column {
  const char* title;
  int width;  // pixels at the template's font; wider where the title needs it
};

// Entry n is the title and least width for texts[n] of a CloseoutRow. The array bound rejects an
// extra entry at compile time, but a missing one would compile and leave a null title with width
// 0.
constexpr Column kColumns[CloseoutRow::kTextCount] = {
    {"Customer", 65}, {"Symbol", 65},     {"Side", 50},   {"Quantity", 65}, {"Price", 50},
    {"Stop Price", 65}, {"Order Type", 75}, {"Market", 60}, {"TIF", 50},      {"Account Type", 120},
    {"Solicited", 75},
};

constexpr platform::ui::ColorRef kSelectionBack = Rgb(193, 210, 238);

}  // namespace

CloseoutConfirmDlg::CloseoutConfirmDlg(QWidget* parent)
    : CQordDialog(parent, QStringLiteral("Confirm Orders"), QSize(502, 266)) {
  BuildControls();
  ApplyTemplateSize();
}

void CloseoutConfirmDlg::BuildControls() {
  list_ = new CListCtrlEx(this);
  list_->setObjectName(QStringLiteral("closeoutList"));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->SetShowSelectionAlways(true);
  list_->SetCellColors(0);
  list_->SetDrawOptions(1, 0);
  const QFontMetrics metrics(list_->font());
  for (int column = 0; column < CloseoutRow::kTextCount; ++column) {
    const QString title = QString::fromLatin1(kColumns[column].title);
    // The title's sort mark (" +") must fit as well.
    const int needed = metrics.horizontalAdvance(title + QStringLiteral(" +")) + 2 * metrics.averageCharWidth();
    // The table's width is a minimum. If the title with its mark takes 70 pixels and an average
    // character 6, needed is 70 + 12 = 82, and a 65 pixel column becomes 82.
    list_->InsertColumn(column, title, std::max(kColumns[column].width, needed));
  }
  list_->SetSelectionColors(kSelectionBack, 1,
                            platform::ui::FromQColor(palette().color(QPalette::Active, QPalette::HighlightedText)));

  auto* question = new QLabel(QStringLiteral("Are you sure you want to close all positions?"), this);
  auto* yes = new QPushButton(QStringLiteral("Yes"), this);
  yes->setObjectName(QStringLiteral("yesButton"));
  yes->setDefault(true);
  auto* no = new QPushButton(QStringLiteral("No"), this);
  no->setObjectName(QStringLiteral("noButton"));
  connect(yes, &QPushButton::clicked, this, &QDialog::accept);
  connect(no, &QPushButton::clicked, this, &QDialog::reject);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(question, 1);
  bottom->addWidget(yes);
  bottom->addWidget(no);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(bottom);
}

void CloseoutConfirmDlg::AddRow(const CloseoutRow& row) { rows_.push_back(row); }

void CloseoutConfirmDlg::showEvent(QShowEvent* event) {
  FillList();
  CQordDialog::showEvent(event);
}

void CloseoutConfirmDlg::FillList() {
  // A dialog that is hidden and shown again gets another show event; without this flag its rows
  // would be listed twice.
  if (filled_) return;
  filled_ = true;
  for (const CloseoutRow& row : rows_) {
    const int item = list_->InsertItem(list_->GetItemCount(), row.texts[0]);
    if (item < 0) continue;
    for (int column = 1; column < CloseoutRow::kTextCount; ++column) {
      list_->SetCellText(item, column, row.texts[static_cast<std::size_t>(column)]);
    }
  }
  WidenColumnsToFitCells();
}

// An option symbol or a long account type is wider than its column's
// template width; the broker must read every row whole before saying Yes.
void CloseoutConfirmDlg::WidenColumnsToFitCells() {
  const QFontMetrics metrics(list_->font());
  for (int column = 0; column < CloseoutRow::kTextCount; ++column) {
    // Starting from the present width means a column can grow here but never shrink below what its
    // title needs.
    int width = list_->GetColumnWidth(column);
    for (const CloseoutRow& row : rows_) {
      const QString& text = row.texts[static_cast<std::size_t>(column)];
      width = std::max(width, metrics.horizontalAdvance(text) + 2 * metrics.averageCharWidth());
    }
    list_->setColumnWidth(column, width);
  }
}
