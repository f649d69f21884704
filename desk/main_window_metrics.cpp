#include "desk/main_window_metrics.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionHeader>

#include <algorithm>

#include "controls/list_ctrl_ex.h"

namespace desk {
namespace {

// The list draws a cell's text 2 pixels in from each side; one more pixel
// a side keeps rounding of the font's advances from cutting it.
constexpr int kCellMargins = 6;
// The line edit's own margin around its text (QLineEdit's horizontal
// margin, each side) and the caret.
constexpr int kLineEditTextMargins = 2 * 2 + 1;
// A sunken figure keeps a little air beside its text.
constexpr int kStaticPadding = 4;
// The list's sort mark, appended to a clicked column's title.
const QString kSortMark = QStringLiteral(" +");

int HeaderSectionWidth(const QHeaderView& header, const QString& title) {
  QStyleOptionHeader option;
  option.initFrom(&header);
  option.text = title;
  option.fontMetrics = header.fontMetrics();
  option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  const QSize size = header.style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), &header);
  return size.width();
}

}  // namespace

int SunkenStaticWidth(const QLabel& label, const QString& longest) {
  return label.fontMetrics().horizontalAdvance(longest) + 2 * label.frameWidth() + 2 * label.margin() +
         kStaticPadding;
}

int LineEditWidth(const QLineEdit& edit, const QString& longest) {
  QStyleOptionFrame option;
  option.initFrom(&edit);
  option.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit);
  const QMargins text = edit.textMargins();
  const QMargins contents = edit.contentsMargins();
  const int width = edit.fontMetrics().horizontalAdvance(longest) + kLineEditTextMargins + text.left() +
                    text.right() + contents.left() + contents.right();
  const QSize inner(width, edit.fontMetrics().height());
  return edit.style()->sizeFromContents(QStyle::CT_LineEdit, &option, inner, &edit).width();
}

int ListColumnWidth(const CListCtrlEx& list, const QString& title, const QStringList& texts) {
  int width = HeaderSectionWidth(*list.horizontalHeader(), title + kSortMark);
  for (const QString& text : texts) width = std::max(width, list.fontMetrics().horizontalAdvance(text) + kCellMargins);
  return width;
}

int ListWidthForColumns(const CListCtrlEx& list) {
  int width = 2 * list.frameWidth() + list.verticalScrollBar()->sizeHint().width();
  for (int column = 0; column < list.GetHeaderItemCount(); ++column) width += list.GetColumnWidth(column);
  return width;
}

}  // namespace desk
