#pragma once
// The rows of a CListCtrlEx: per row a row flag, an item data value and one
// cell per column with its text and colours. Columns are addressed by their
// id (their index when inserted); the header may show them in another
// order.
#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <vector>

#include "ui/color_ref.h"

namespace controls {

using platform::ui::ColorRef;

// The user's value kept with a row (a record or an order); never owned by
// the list.
using RowData = std::uintptr_t;

struct ListCell {
  ColorRef textColor = 0;
  ColorRef backColor = 0;
  QString text;
};

struct ListRow {
  std::int32_t rowFlag = 1;  // non-zero allows the "..." shortening
  RowData itemData = 0;
  std::vector<ListCell> cells;
};

class ListCtrlExModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Roles beyond Qt's: the stored colours (ColorRef as uint) of a cell,
  // the row flag and the item data. Qt::ForegroundRole and BackgroundRole
  // give the colours the cell is drawn with when not selected.
  enum Role : int {
    CellTextColorRole = Qt::UserRole + 1,
    CellBackColorRole,
    RowFlagRole,
    ItemDataRole,
  };

  ListCtrlExModel(ColorRef defaultTextColor, ColorRef defaultBackColor, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  ColorRef DefaultTextColor() const { return defaultTextColor_; }
  ColorRef DefaultBackColor() const { return defaultBackColor_; }

  // With per-cell colours off every cell is drawn in its row's first cell's
  // colours.
  void SetPerCellColors(bool on);
  bool PerCellColors() const { return perCellColors_; }

  // Columns. InsertColumn gives every row an empty cell in the default
  // colours; DeleteColumn removes that cell from every row.
  int InsertColumn(int index, const QString& title);
  bool DeleteColumn(int column);
  QString ColumnTitle(int column) const;
  bool SetColumnTitle(int column, const QString& title);

  // Rows. A new row has the row flag 1, no item data, default colours and
  // empty texts but for the first cell; an index past the end appends.
  // -1 when the index is negative or there are no columns.
  int InsertItem(int index, const QString& text);
  // As InsertItem, with the texts of the first cells given at once (one
  // change for the views instead of one per cell).
  int InsertItemWithTexts(int index, const QString* texts, int count);
  bool DeleteItem(int row);
  void DeleteAllItems();

  const ListRow* Row(int row) const;
  const ListCell* Cell(int row, int column) const;

  // 1 changed, 0 already so, -1 for a row or column out of range.
  int SetCellText(int row, int column, const QString& text);
  int SetCellTextColor(int row, int column, ColorRef color);
  int SetCellBackColor(int row, int column, ColorRef color);
  int SetRowTextColor(int row, ColorRef color);
  int SetRowBackColor(int row, ColorRef color);
  bool SetRowFlag(int row, std::int32_t flag);
  bool SetRowData(int row, RowData value);

  // Sorts the rows by the text of one column, by character code: a
  // quicksort around the middle row, not stable. Records, item data and
  // selection move with their rows.
  void SortByColumn(int column, bool ascending);

  // Tells the views that a row must be drawn again.
  void RowChanged(int row);

 private:
  bool ValidCell(int row, int column) const;
  ListCell NewCell() const { return ListCell{defaultTextColor_, defaultBackColor_, {}}; }
  template <class Change>
  int ChangeCells(int row, int firstColumn, int lastColumn, Change change);
  void ApplyOrder(const std::vector<int>& order);

  ColorRef defaultTextColor_;
  ColorRef defaultBackColor_;
  bool perCellColors_ = false;
  std::vector<QString> titles_;
  std::vector<ListRow> rows_;
};

}  // namespace controls
