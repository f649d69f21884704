/*
 * Puts a table view with custom cell painting on top of a row model. Calls that change rows, cells
 * or columns go to the model, whose signals make the view repaint; settings held in the view
 * itself ask the viewport for an update instead. At paint time the delegate comes back to the list
 * for the colours and text of a cell, so selection, focus and column width are taken into account
 * as they are at that moment. A title click runs the other way: the header signals the list, which
 * sorts the model, rewrites the titles and then tells its own listeners. Column numbers are model
 * columns throughout, and the header is asked for a display position only where one is needed.
 */
#include "controls/list_ctrl_ex.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "controls/cell_elision.h"

namespace {

using platform::ui::ColorRef;
using platform::ui::FromQColor;
using platform::ui::ToQColor;

// Cell texts are drawn inside the cell narrowed by this on each side.
constexpr int kTextMargin = 2;

// Draws every cell of a CListCtrlEx itself: its colours under the selection
// rules, its text shortened with "...", and the focus rectangle on the
// first cell of the focused row.
class ListCtrlExDelegate final : public QStyledItemDelegate {
 public:
  // The list is also the QObject parent, so it deletes the delegate and the reference does not
  // outlive it.
  explicit ListCtrlExDelegate(CListCtrlEx& list) : QStyledItemDelegate(&list), list_(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const CListCtrlEx::DrawnColors colors = list_.CellDrawnColors(index.row(), index.column());
    painter->save();
    painter->fillRect(option.rect, ToQColor(colors.back));
    const controls::ListRow* row = list_.Model().Row(index.row());
    const QRect textRect = option.rect.adjusted(kTextMargin, 0, -kTextMargin, 0);
    int textFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    // Rows with flag 0 get their full text from CellDrawnText, and TextDontClip lets that text run
    // past the cell's edge. Other rows stay clipped to the narrowed rectangle.
    if (row != nullptr && row->rowFlag == 0) textFlags |= Qt::TextDontClip;
    painter->setFont(option.font);
    painter->setPen(ToQColor(colors.text));
    painter->drawText(textRect, textFlags, list_.CellDrawnText(index.row(), index.column()));
    if (ShowsFocus(index)) DrawFocus(painter, option);
    painter->restore();
  }

 private:
  // IsRowSelected can be true without focus when the selection always shows, so hasFocus is tested
  // separately. The visual index picks the leftmost displayed column, which need not be model
  // column 0 once columns have been dragged.
  bool ShowsFocus(const QModelIndex& index) const {
    return list_.DrawFocusRect() && list_.hasFocus() && list_.IsRowSelected(index.row()) &&
           list_.currentIndex().row() == index.row() && list_.horizontalHeader()->visualIndex(index.column()) == 0;
  }

  void DrawFocus(QPainter* painter, const QStyleOptionViewItem& option) const {
    QStyleOptionFocusRect focus;
    focus.initFrom(&list_);
    focus.rect = option.rect;
    focus.backgroundColor = ToQColor(list_.SelectionBackColor());
    list_.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, &list_);
  }

  CListCtrlEx& list_;
};

// The Active group is read whatever state the window is in, so a list built in an inactive window
// starts with the same colours.
ColorRef PaletteColor(const QWidget& widget, QPalette::ColorRole role) {
  return FromQColor(widget.palette().color(QPalette::Active, role));
}

}  // namespace

// The default cell colours and the selection colours are read from the palette once, here.
// changeEvent reacts to font changes only, so later selection colours come through
// SetSelectionColors.
CListCtrlEx::CListCtrlEx(QWidget* parent)
    : QTableView(parent),
      model_(new controls::ListCtrlExModel(PaletteColor(*this, QPalette::Text), PaletteColor(*this, QPalette::Base),
                                           this)),
      selectionBack_(PaletteColor(*this, QPalette::Highlight)),
      selectionText_(PaletteColor(*this, QPalette::HighlightedText)) {
  // setModel also creates the selection model that IsRowSelected and SetRowSelected rely on.
  setModel(model_);
  setItemDelegate(new ListCtrlExDelegate(*this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  // Qt's own sorting stays off because OnTitleClicked does the sorting and marks the title itself.
  setSortingEnabled(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  QHeaderView* header = horizontalHeader();
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  header->setSortIndicatorShown(false);
  header->setStretchLastSection(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  connect(header, &QHeaderView::sectionClicked, this, &CListCtrlEx::OnTitleClicked);
  connect(header, &QHeaderView::sectionMoved, this, &CListCtrlEx::OnSectionMoved);
  // The shortened text depends on the column width, so a resize has to repaint texts that have not
  // changed in the model.
  connect(header, &QHeaderView::sectionResized, this, [this](int column) {
    if (column >= 0 && column < model_->columnCount()) viewport()->update();
  });
  UpdateRowHeight();
}

CListCtrlEx::~CListCtrlEx() = default;

void CListCtrlEx::SetCellColors(int flag) { model_->SetPerCellColors(flag != 0); }

// A positive reduction makes rows lower and a negative one makes them higher. The new height is
// applied at once.
void CListCtrlEx::SetDrawOptions(int buffered, int rowHeightReduction) {
  // The view paints through Qt's own back buffer; the flag is kept for the
  // callers that ask.
  buffered_ = buffered != 0;
  rowHeightReduction_ = rowHeightReduction;
  UpdateRowHeight();
}

// While keepCellTextColor is non-zero, textColor is stored but selected cells keep their own text
// colour on the selection background.
void CListCtrlEx::SetSelectionColors(ColorRef background, int keepCellTextColor, ColorRef textColor) {
  selectionBack_ = background;
  keepCellTextColor_ = keepCellTextColor != 0;
  selectionText_ = textColor;
  viewport()->update();
}

void CListCtrlEx::SetShowSelectionAlways(bool on) {
  showSelectionAlways_ = on;
  viewport()->update();
}

// The model may clamp the index, so the colours and the flag go to the returned row: with 3 rows,
// index 10 gives row 3. The two colour bits combine, so 0x11 sets both, and a colour whose bit is
// missing is ignored. rowFlag is set regardless of the bits.
int CListCtrlEx::InsertRow(int index, const QString& text, int flags, ColorRef textColor, ColorRef backColor,
                           std::int32_t rowFlag) {
  const int row = model_->InsertItem(index, text);
  if (row < 0) return -1;
  if ((flags & kRowTextColor) != 0) model_->SetRowTextColor(row, textColor);
  if ((flags & kRowBackColor) != 0) model_->SetRowBackColor(row, backColor);
  model_->SetRowFlag(row, rowFlag);
  return row;
}

int CListCtrlEx::SetCellText(int row, int column, const QString& text) {
  // From here on a title click sorts. The switch is set whatever the call returns, and nothing in
  // the list turns it off again.
  headerSortingActive_ = true;
  return model_->SetCellText(row, column, text);
}

QString CListCtrlEx::GetCellText(int row, int column) const {
  const controls::ListCell* cell = model_->Cell(row, column);
  return cell != nullptr ? cell->text : QString();
}

// The redraw flag is accepted for the callers; the views are told of every
// change and paint on their next update.
int CListCtrlEx::SetCellTextColor(int row, int column, ColorRef color, bool /*redraw*/) {
  return model_->SetCellTextColor(row, column, color);
}

int CListCtrlEx::SetRowTextColor(int row, ColorRef color, bool /*redraw*/) {
  return model_->SetRowTextColor(row, color);
}

int CListCtrlEx::SetRowBackColor(int row, ColorRef color, bool /*redraw*/) {
  return model_->SetRowBackColor(row, color);
}

int CListCtrlEx::SetRowData(int row, RowData value) { return model_->SetRowData(row, value) ? 1 : 0; }

CListCtrlEx::RowData CListCtrlEx::GetRowData(int row) const {
  const controls::ListRow* record = model_->Row(row);
  return record != nullptr ? record->itemData : 0;
}

std::int32_t CListCtrlEx::GetRowFlag(int row) const {
  const controls::ListRow* record = model_->Row(row);
  return record != nullptr ? record->rowFlag : 0;
}

// The selection model promises no row order, so the smallest row is searched for. Unlike
// IsRowSelected, this does not look at focus.
int CListCtrlEx::GetFirstSelectedRow() const {
  int first = -1;
  for (const QModelIndex& index : selectionModel()->selectedRows()) {
    if (first < 0 || index.row() < first) first = index.row();
  }
  return first;
}

// This answers for painting as well as for callers: with ShowSelectionAlways off, a row that is
// still in the selection model counts as unselected until the list has focus.
bool CListCtrlEx::IsRowSelected(int row) const {
  if (row < 0 || row >= GetItemCount()) return false;
  if (!hasFocus() && !showSelectionAlways_) return false;
  return selectionModel()->isRowSelected(row, QModelIndex());
}

// The Rows flag widens the one index to the whole row. Without a Clear flag the other selected
// rows stay selected, even when this row is added.
void CListCtrlEx::SetRowSelected(int row, bool selected) {
  if (row < 0 || row >= GetItemCount()) return;
  const QModelIndex first = model_->index(row, 0);
  selectionModel()->select(first, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                      QItemSelectionModel::Rows);
}

int CListCtrlEx::InsertItem(int index, const QString& text) { return model_->InsertItem(index, text); }

int CListCtrlEx::InsertItemWithTexts(int index, const QStringList& texts) {
  // Two or more texts count as filling cells, so they enable title sorting as SetCellText does; a
  // single text leaves it as it was, like InsertItem.
  if (texts.size() > 1) headerSortingActive_ = true;
  return model_->InsertItemWithTexts(index, texts.constData(), static_cast<int>(texts.size()));
}

bool CListCtrlEx::DeleteItem(int row) { return model_->DeleteItem(row); }

void CListCtrlEx::DeleteAllItems() { model_->DeleteAllItems(); }

int CListCtrlEx::InsertColumn(int index, const QString& title, int width) {
  const int column = model_->InsertColumn(index, title);
  if (column < 0) return -1;
  // A sorted column after the new one moves one place on.
  if (sortColumn_ >= column) ++sortColumn_;
  // The width can be set only now, since the header gets its section when the model announces the
  // column. The clamped column is used, not the index passed in.
  setColumnWidth(column, width);
  return column;
}

// Keeps sortColumn_ on the same column: with column 3 sorted, deleting column 1 makes it 2.
// Deleting the sorted column itself leaves none sorted, but the direction is kept for the next
// click.
bool CListCtrlEx::DeleteColumn(int column) {
  if (!model_->DeleteColumn(column)) return false;
  if (sortColumn_ == column) {
    sortColumn_ = -1;
  } else if (sortColumn_ > column) {
    --sortColumn_;
  }
  return true;
}

int CListCtrlEx::GetColumnWidth(int column) const {
  return column >= 0 && column < GetHeaderItemCount() ? columnWidth(column) : 0;
}

void CListCtrlEx::RedrawRow(int row) { model_->RowChanged(row); }

// Selection colours win over cell colours. With per-cell colours off, the row's first cell
// supplies the colours for the whole row; it exists because a non-null cell means there is at
// least one column.
CListCtrlEx::DrawnColors CListCtrlEx::CellDrawnColors(int row, int column) const {
  const controls::ListRow* record = model_->Row(row);
  const controls::ListCell* cell = model_->Cell(row, column);
  if (record == nullptr || cell == nullptr) return {model_->DefaultTextColor(), model_->DefaultBackColor()};
  const controls::ListCell& drawn = PerCellColors() ? *cell : record->cells.front();
  if (highlightSelected_ && IsRowSelected(row)) {
    return {keepCellTextColor_ ? drawn.textColor : selectionText_, selectionBack_};
  }
  return {drawn.textColor, drawn.backColor};
}

QString CListCtrlEx::CellDrawnText(int row, int column) const {
  const controls::ListRow* record = model_->Row(row);
  const controls::ListCell* cell = model_->Cell(row, column);
  if (record == nullptr || cell == nullptr) return {};
  if (record->rowFlag == 0 || !ellipsis_) return cell->text;
  // The width must match the text rectangle in paint, which loses the margin on both sides: a
  // column of 100 pixels leaves 96 for the text.
  return controls::ElideCellText(cell->text, QFontMetrics(font()), columnWidth(column) - 2 * kTextMargin);
}

// The result never falls below 1: a font height of 16 with no leading and a reduction of 3 gives
// 13, while a reduction of 20 gives 1.
int CListCtrlEx::RowHeight() const {
  const QFontMetrics metrics(font());
  return std::max(1, metrics.height() + metrics.leading() - rowHeightReduction_);
}

void CListCtrlEx::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const Qt::MouseButtons buttons = event->buttons();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // The signal is queued so that it arrives after the base class has handled the click. The
    // event no longer exists by then, hence the copied buttons and modifiers. With the list as
    // context, the pending call is dropped if the list is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, buttons, modifiers] { emit ListDoubleClicked(buttons, modifiers, this); }, Qt::QueuedConnection);
  }
  QTableView::mouseDoubleClickEvent(event);
}

void CListCtrlEx::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange) UpdateRowHeight();
}

void CListCtrlEx::UpdateRowHeight() {
  // The minimum is lowered first to the floor that RowHeight uses, so the header's own minimum
  // cannot stand above a strongly reduced height.
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(RowHeight());
}

// The mark belongs to the title of sortColumn_ alone, so the old one is removed before the new one
// is added. Starting from "Price", the first click gives "Price -" and the second strips it,
// reverses the direction and gives "Price +". With fewer than two rows nothing moves, yet the
// title is still marked.
void CListCtrlEx::OnTitleClicked(int column) {
  if (!headerSortingActive_) {
    emit ColumnTitleClicked(column, -1);
    return;
  }
  if (sortColumn_ >= 0) {
    QString title = model_->ColumnTitle(sortColumn_);
    // Removes the two-character mark. Whoever changes the sorted column's title through the model
    // has to keep a mark at its end, or this cuts into the title.
    title.chop(2);
    model_->SetColumnTitle(sortColumn_, title);
  }
  // Only a repeated click reverses the direction; a click on another column keeps the direction
  // last used.
  if (column == sortColumn_) sortAscending_ = !sortAscending_;
  sortColumn_ = column;
  model_->SortByColumn(column, sortAscending_);
  model_->SetColumnTitle(column, model_->ColumnTitle(column) + (sortAscending_ ? QStringLiteral(" -") : QStringLiteral(" +")));
  viewport()->update();
  emit ColumnTitleClicked(column, horizontalHeader()->visualIndex(column));
}

// Model columns do not move when the header is rearranged, so sortColumn_ stays valid. The signal
// is queued, so listeners run after the header has finished the move.
void CListCtrlEx::OnSectionMoved(int column, int /*oldPosition*/, int newPosition) {
  viewport()->update();
  QMetaObject::invokeMethod(
      this, [this, column, newPosition] { emit ColumnMoved(column, newPosition); }, Qt::QueuedConnection);
}
