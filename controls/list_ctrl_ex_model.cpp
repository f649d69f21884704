/*
 * Stores the column titles and the rows, and keeps each row's cell count equal to the number of
 * titles, which lets one range check cover both. Structural changes happen between Qt's begin and
 * end calls, so attached views see them complete. Cell edits go through one helper that reports
 * whether anything changed and signals only then. Sorting first works out an order of row numbers
 * without touching the rows, then moves the rows and Qt's persistent indexes together.
 */
#include "controls/list_ctrl_ex_model.h"

#include <QBrush>

#include <algorithm>
#include <numeric>
#include <utility>

namespace controls {

namespace {

using platform::ui::ToQColor;

// The quicksort of the list: Hoare partitions around the middle element's
// text. order holds row indexes; texts[i] is row i's sort text.
void QuickSort(std::vector<int>& order, const std::vector<const QString*>& texts, int low, int high,
               bool ascending) {
  // Ranges of one element or none are already sorted, and this ends the recursion.
  if (high <= low) return;
  const auto before = [&](const QString& a, const QString& b) {
    // Texts are compared by character code, so "10" comes before "9" and "B" before "a" when
    // ascending.
    const int compared = a.compare(b, Qt::CaseSensitive);
    return ascending ? compared < 0 : compared > 0;
  };
  int left = low;
  int right = high;
  // With texts "b", "a", "c" the order starts as 0, 1, 2 and the pivot is "a". The right index
  // stops at "a", the swap gives 1, 0, 2, and the range holding "b" and "c" is then sorted on its
  // own, leaving 1, 0, 2.
  const QString pivot = *texts[order[(low + high) / 2]];
  while (left <= right) {
    while (left < high && before(*texts[order[left]], pivot)) ++left;
    while (right > low && before(pivot, *texts[order[right]])) --right;
    // Both indexes step on after a swap, even when both texts equal the pivot. That guarantees
    // progress, so a column of equal texts still ends the loop, though equal rows may change
    // places.
    if (left <= right) {
      std::swap(order[left], order[right]);
      ++left;
      --right;
    }
  }
  // After the loop right lies below left. An element left between them equals the pivot and is
  // already in place, so neither call includes it.
  if (low < right) QuickSort(order, texts, low, right, ascending);
  if (left < high) QuickSort(order, texts, left, high, ascending);
}

}  // namespace

ListCtrlExModel::ListCtrlExModel(ColorRef defaultTextColor, ColorRef defaultBackColor, QObject* parent)
    : QAbstractTableModel(parent), defaultTextColor_(defaultTextColor), defaultBackColor_(defaultBackColor) {}

// A valid parent gives 0 because table cells have no children; Qt expects this of table models.
int ListCtrlExModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ListCtrlExModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant ListCtrlExModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !ValidCell(index.row(), index.column())) return {};
  const ListRow& row = rows_[static_cast<std::size_t>(index.row())];
  const ListCell& cell = row.cells[static_cast<std::size_t>(index.column())];
  // The drawn colours may come from the first cell, while the two stored-colour roles below return
  // the cell's own. With per-cell colours off the two can therefore differ for the same index.
  const ListCell& drawn = perCellColors_ ? cell : row.cells.front();
  switch (role) {
    case Qt::DisplayRole: return cell.text;
    case Qt::ForegroundRole: return QBrush(ToQColor(drawn.textColor));
    case Qt::BackgroundRole: return QBrush(ToQColor(drawn.backColor));
    case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    case CellTextColorRole: return static_cast<uint>(cell.textColor);
    case CellBackColorRole: return static_cast<uint>(cell.backColor);
    case RowFlagRole: return static_cast<int>(row.rowFlag);
    case ItemDataRole: return QVariant::fromValue<quintptr>(row.itemData);
    default: return {};
  }
}

QVariant ListCtrlExModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return titles_[static_cast<std::size_t>(section)];
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  return {};
}

Qt::ItemFlags ListCtrlExModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void ListCtrlExModel::SetPerCellColors(bool on) {
  if (perCellColors_ == on) return;
  perCellColors_ = on;
  // With no rows or no columns the last index would be -1, so there is no range to report.
  if (!rows_.empty() && !titles_.empty()) {
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::ForegroundRole, Qt::BackgroundRole});
  }
}

// An index past the end appends: with 3 columns, index 10 becomes 3. Clamping comes before
// beginInsertColumns, which must be given the real position. A column inserted at 0 becomes each
// row's first cell, so with per-cell colours off the rows are then drawn in the default colours.
int ListCtrlExModel::InsertColumn(int index, const QString& title) {
  if (index < 0) return -1;
  index = std::min(index, columnCount());
  beginInsertColumns(QModelIndex(), index, index);
  titles_.insert(titles_.begin() + index, title);
  for (ListRow& row : rows_) row.cells.insert(row.cells.begin() + index, NewCell());
  endInsertColumns();
  return index;
}

// Removing column 0 makes the next cell the source of the row's colours when per-cell colours are
// off. Removing the last remaining column leaves the rows in place with no cells.
bool ListCtrlExModel::DeleteColumn(int column) {
  if (column < 0 || column >= columnCount()) return false;
  beginRemoveColumns(QModelIndex(), column, column);
  titles_.erase(titles_.begin() + column);
  for (ListRow& row : rows_) row.cells.erase(row.cells.begin() + column);
  endRemoveColumns();
  return true;
}

QString ListCtrlExModel::ColumnTitle(int column) const {
  return column >= 0 && column < columnCount() ? titles_[static_cast<std::size_t>(column)] : QString();
}

bool ListCtrlExModel::SetColumnTitle(int column, const QString& title) {
  if (column < 0 || column >= columnCount()) return false;
  titles_[static_cast<std::size_t>(column)] = title;
  // The header reads the title through headerData, so it has to be told to fetch it again.
  emit headerDataChanged(Qt::Horizontal, column, column);
  return true;
}

int ListCtrlExModel::InsertItem(int index, const QString& text) { return InsertItemWithTexts(index, &text, 1); }

// The row is complete before beginInsertRows, so views fetch its texts with the insertion. Texts
// beyond the number of columns are ignored, and cells without a text stay empty. texts must point
// to at least as many strings as are read, the smaller of count and the column count.
int ListCtrlExModel::InsertItemWithTexts(int index, const QString* texts, int count) {
  if (index < 0 || titles_.empty()) return -1;
  index = std::min(index, rowCount());
  ListRow row;
  row.cells.assign(titles_.size(), NewCell());
  for (int i = 0; i < count && i < static_cast<int>(row.cells.size()); ++i) row.cells[static_cast<std::size_t>(i)].text = texts[i];
  beginInsertRows(QModelIndex(), index, index);
  rows_.insert(rows_.begin() + index, std::move(row));
  endInsertRows();
  return index;
}

bool ListCtrlExModel::DeleteItem(int row) {
  if (row < 0 || row >= rowCount()) return false;
  beginRemoveRows(QModelIndex(), row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
  return true;
}

// A reset makes attached views drop their selection and current index, and it replaces a removal
// signal per row. An empty list sends no signal.
void ListCtrlExModel::DeleteAllItems() {
  if (rows_.empty()) return;
  beginResetModel();
  rows_.clear();
  endResetModel();
}

// The pointer leads into the row vector, so use it at once: inserting, deleting or sorting rows
// can leave it dangling or pointing at another row. The same holds for Cell, and there for column
// changes too.
const ListRow* ListCtrlExModel::Row(int row) const {
  return row >= 0 && row < rowCount() ? &rows_[static_cast<std::size_t>(row)] : nullptr;
}

const ListCell* ListCtrlExModel::Cell(int row, int column) const {
  return ValidCell(row, column) ? &rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)]
                                : nullptr;
}

bool ListCtrlExModel::ValidCell(int row, int column) const {
  return row >= 0 && row < rowCount() && column >= 0 && column < columnCount();
}

// Applies change to the cells from firstColumn to lastColumn and signals once for the range.
// change must return whether it altered the cell. With no columns, a whole-row call passes -1 as
// the last column and gets -1 back.
template <class Change>
int ListCtrlExModel::ChangeCells(int row, int firstColumn, int lastColumn, Change change) {
  if (!ValidCell(row, firstColumn) || !ValidCell(row, lastColumn)) return -1;
  bool changed = false;
  ListRow& record = rows_[static_cast<std::size_t>(row)];
  for (int column = firstColumn; column <= lastColumn; ++column) {
    // change stands on the left of || so that it runs for each cell in the range; the other way
    // round, the first changed cell would stop the rest from being updated.
    changed = change(record.cells[static_cast<std::size_t>(column)]) || changed;
  }
  if (!changed) return 0;
  // The first cell's colours may be every cell's colours.
  emit dataChanged(index(row, perCellColors_ ? firstColumn : 0), index(row, perCellColors_ ? lastColumn : columnCount() - 1));
  return 1;
}

int ListCtrlExModel::SetCellText(int row, int column, const QString& text) {
  return ChangeCells(row, column, column, [&text](ListCell& cell) {
    if (cell.text == text) return false;
    cell.text = text;
    return true;
  });
}

namespace {

// std::exchange stores the new colour and returns the old one, so one expression both sets the
// colour and tells whether it differed.
auto SetTextColor(ColorRef color) {
  return [color](ListCell& cell) { return std::exchange(cell.textColor, color) != color; };
}

auto SetBackColor(ColorRef color) {
  return [color](ListCell& cell) { return std::exchange(cell.backColor, color) != color; };
}

}  // namespace

int ListCtrlExModel::SetCellTextColor(int row, int column, ColorRef color) {
  return ChangeCells(row, column, column, SetTextColor(color));
}

int ListCtrlExModel::SetCellBackColor(int row, int column, ColorRef color) {
  return ChangeCells(row, column, column, SetBackColor(color));
}

int ListCtrlExModel::SetRowTextColor(int row, ColorRef color) {
  return ChangeCells(row, 0, columnCount() - 1, SetTextColor(color));
}

int ListCtrlExModel::SetRowBackColor(int row, ColorRef color) {
  return ChangeCells(row, 0, columnCount() - 1, SetBackColor(color));
}

// The flag decides whether texts are shortened, so the whole row is redrawn. The signal goes out
// even when the flag already had this value.
bool ListCtrlExModel::SetRowFlag(int row, std::int32_t flag) {
  if (Row(row) == nullptr) return false;
  rows_[static_cast<std::size_t>(row)].rowFlag = flag;
  RowChanged(row);
  return true;
}

// Item data is not drawn, so no change is signalled; a view reading ItemDataRole is not notified.
bool ListCtrlExModel::SetRowData(int row, RowData value) {
  if (Row(row) == nullptr) return false;
  rows_[static_cast<std::size_t>(row)].itemData = value;
  return true;
}

// Rows can outlive the last column, and then there is no cell index to report.
void ListCtrlExModel::RowChanged(int row) {
  if (Row(row) != nullptr && columnCount() > 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void ListCtrlExModel::SortByColumn(int column, bool ascending) {
  if (column < 0 || column >= columnCount() || rows_.size() < 2) return;
  std::vector<const QString*> texts;
  texts.reserve(rows_.size());
  // Pointers avoid copying the texts. They hold because the rows stay where they are until
  // ApplyOrder runs, after the last comparison.
  for (const ListRow& row : rows_) texts.push_back(&row.cells[static_cast<std::size_t>(column)].text);
  std::vector<int> order(rows_.size());
  std::iota(order.begin(), order.end(), 0);
  QuickSort(order, texts, 0, rowCount() - 1, ascending);
  ApplyOrder(order);
}

// order[newRow] is the old row that moves there.
void ListCtrlExModel::ApplyOrder(const std::vector<int>& order) {
  // This signal comes before any row moves, so that views and selection models can note their
  // state as persistent indexes of the old layout.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // This is the inverse of order: for order 2, 0, 1 it becomes 1, 2, 0, meaning old row 0 is now
  // row 1. The persistent indexes need this direction.
  std::vector<int> newRowOf(order.size());
  std::vector<ListRow> sorted;
  sorted.reserve(rows_.size());
  for (std::size_t newRow = 0; newRow < order.size(); ++newRow) {
    newRowOf[static_cast<std::size_t>(order[newRow])] = static_cast<int>(newRow);
    // Moving the rows out works because order names each old row exactly once; a repeated number
    // would fetch an emptied row.
    sorted.push_back(std::move(rows_[static_cast<std::size_t>(order[newRow])]));
  }
  rows_ = std::move(sorted);
  // The list is read after the first signal, since receivers may have created persistent indexes
  // in response to it.
  const QModelIndexList persistent = persistentIndexList();
  QModelIndexList moved;
  moved.reserve(persistent.size());
  for (const QModelIndex& old : persistent) {
    moved.push_back(index(newRowOf[static_cast<std::size_t>(old.row())], old.column()));
  }
  // This makes the selection and the current row follow their records instead of staying at the
  // old row numbers. It has to come before layoutChanged, when views read their indexes again.
  changePersistentIndexList(persistent, moved);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace controls
