// The log panel's commands (clear, copy a line, copy all), copying the
// pending orders, and the clipboard hand-over.
#include <QStringList>

#include "controls/colored_list_box.h"
#include "controls/list_ctrl_ex.h"
#include "desk/clipboard_texts.h"
#include "desk/qord_dlg.h"
#include "ui/clipboard.h"

namespace desk {
namespace {

const QString kLineEnd = QStringLiteral("\r\n");

// Empty cells at the end of a row leave commas behind: "A,B,," becomes "A,B", and a row of empty
// cells, ",,", becomes an empty text that ListCommaText then skips. Commas between filled cells
// stay.
QString WithoutTrailingCommas(QString text) {
  while (text.endsWith(u',')) text.chop(1);
  return text;
}

}  // namespace

QString LogPanelText(const CColoredListBox& log) {
  QString text;
  for (int line = 0; line < log.GetCount(); ++line) {
    const QString lineText = log.GetText(line);
    if (!lineText.isEmpty()) text += lineText + kLineEnd;
  }
  return text;
}

QString ListCommaText(const CListCtrlEx& list) {
  const int columns = list.GetHeaderItemCount();
  if (columns == 0) return {};
  QStringList titles;
  for (int column = 0; column < columns; ++column) titles.append(list.GetColumnTitle(column));
  // Added without the test the rows get, so a list with columns but no rows still yields its title
  // line.
  QString text = WithoutTrailingCommas(titles.join(u',')) + kLineEnd;
  for (int row = 0; row < list.GetItemCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < columns; ++column) cells.append(list.GetCellText(row, column));
    const QString rowText = WithoutTrailingCommas(cells.join(u','));
    if (!rowText.isEmpty()) text += rowText + kLineEnd;
  }
  return text;
}

}  // namespace desk

void CQORDDlg::OnClearLog() { logPanel_->ResetContent(); }

void CQORDDlg::OnCopySelectedLogLine() {
  const int selected = logPanel_->GetCurSel();
  // A negative index means that no line is selected.
  if (selected < 0) return;
  const QString text = logPanel_->GetText(selected);
  // An empty line leaves the clipboard as it was instead of emptying it.
  if (!text.isEmpty()) CopyToClipboard(text);
}

void CQORDDlg::OnCopyLog() {
  const QString text = desk::LogPanelText(*logPanel_);
  if (!text.isEmpty()) CopyToClipboard(text);
}

void CQORDDlg::OnCopyPendingOrders() {
  const QString text = desk::ListCommaText(*pendingList_);
  // The text is empty only for a list without columns. The menu greys this command when there are
  // no rows.
  if (!text.isEmpty()) CopyToClipboard(text);
}

bool CQORDDlg::CopyToClipboard(const QString& text) { return platform::ui::SetClipboardText(text); }
