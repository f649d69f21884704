#pragma once
// CListCtrlEx: the desk's report list (positions, pending orders, closeout
// confirmation). Every cell has its own text and colours, long texts end in
// "...", selected rows use configurable colours, and a click on a column
// title sorts the rows and marks the title (" -" ascending, " +"
// descending) once the list has been filled through SetCellText.
//
// Rows and columns are indexed from 0; columns by their id (their index
// when inserted), whatever order the header shows them in.
#include <QTableView>

#include <cstdint>

#include "controls/list_ctrl_ex_model.h"

class CListCtrlEx : public QTableView {
  Q_OBJECT
 public:
  using ColorRef = platform::ui::ColorRef;
  using RowData = controls::RowData;

  // InsertRow flags: every cell takes the text colour, the background.
  static constexpr int kRowTextColor = 0x01;
  static constexpr int kRowBackColor = 0x10;

  // The colours a cell is drawn with.
  struct DrawnColors {
    ColorRef text;
    ColorRef back;
  };

  explicit CListCtrlEx(QWidget* parent = nullptr);
  ~CListCtrlEx() override;

  controls::ListCtrlExModel& Model() { return *model_; }
  const controls::ListCtrlExModel& Model() const { return *model_; }

  // Configuration.
  void SetCellColors(int flag);
  virtual void SetDrawOptions(int buffered, int rowHeightReduction);
  void SetSelectionColors(ColorRef background, int keepCellTextColor, ColorRef textColor);

  bool PerCellColors() const { return model_->PerCellColors(); }
  bool Buffered() const { return buffered_; }
  int RowHeightReduction() const { return rowHeightReduction_; }
  ColorRef SelectionBackColor() const { return selectionBack_; }
  ColorRef SelectionTextColor() const { return selectionText_; }
  bool KeepCellTextColor() const { return keepCellTextColor_; }
  bool HighlightSelectedRows() const { return highlightSelected_; }
  bool DrawFocusRect() const { return drawFocusRect_; }
  bool Ellipsis() const { return ellipsis_; }
  // Whether selected rows count as selected while the list has no focus
  // (on: the list's selection always shows).
  void SetShowSelectionAlways(bool on);
  bool ShowSelectionAlways() const { return showSelectionAlways_; }

  // Rows and cells; "none" results for indexes out of range as noted.
  int InsertRow(int index, const QString& text, int flags, ColorRef textColor, ColorRef backColor,
                std::int32_t rowFlag);
  int SetCellText(int row, int column, const QString& text);  // 1, 0 equal, -1
  QString GetCellText(int row, int column) const;              // empty
  int SetCellTextColor(int row, int column, ColorRef color, bool redraw = true);  // 1, 0, -1
  int SetRowTextColor(int row, ColorRef color, bool redraw = true);
  int SetRowBackColor(int row, ColorRef color, bool redraw = true);
  int SetRowData(int row, RowData value);  // 1, or 0 out of range
  RowData GetRowData(int row) const;      // 0 out of range
  std::int32_t GetRowFlag(int row) const;
  int GetFirstSelectedRow() const;        // -1 when none
  bool IsRowSelected(int row) const;
  void SetRowSelected(int row, bool selected);

  // Plain list operations, mirrored in the rows.
  int InsertItem(int index, const QString& text);
  // A row with the texts of its first cells, filled as SetCellText would.
  int InsertItemWithTexts(int index, const QStringList& texts);
  bool DeleteItem(int row);
  void DeleteAllItems();
  int InsertColumn(int index, const QString& title, int width);
  bool DeleteColumn(int column);
  int GetItemCount() const { return model_->rowCount(); }
  int GetHeaderItemCount() const { return model_->columnCount(); }
  QString GetColumnTitle(int column) const { return model_->ColumnTitle(column); }
  int GetColumnWidth(int column) const;
  void RedrawRow(int row);

  // Sorting state: the sorted column (-1 none), its direction, and whether
  // a title click sorts at all.
  int SortColumn() const { return sortColumn_; }
  bool SortAscending() const { return sortAscending_; }
  bool HeaderSortingActive() const { return headerSortingActive_; }

  // What a cell looks like now: its colours under the selection rules and
  // its text after shortening to the cell's width.
  DrawnColors CellDrawnColors(int row, int column) const;
  QString CellDrawnText(int row, int column) const;
  // The height of a row: the font's height and leading, less the reduction.
  int RowHeight() const;

 signals:
  // A column was dragged to a new display position.
  void ColumnMoved(int columnId, int newPosition);
  // A column title was clicked: the sorted column's display position, or -1
  // when nothing was sorted.
  void ColumnTitleClicked(int columnId, int sortedPosition);
  // A left double click in the list (delivered after the click's own
  // handling).
  void ListDoubleClicked(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, CListCtrlEx* list);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void OnTitleClicked(int column);
  void OnSectionMoved(int column, int oldPosition, int newPosition);
  void UpdateRowHeight();

  controls::ListCtrlExModel* model_;
  ColorRef selectionBack_;
  ColorRef selectionText_;
  bool keepCellTextColor_ = false;
  bool buffered_ = false;
  int rowHeightReduction_ = 0;
  bool highlightSelected_ = true;
  bool drawFocusRect_ = true;
  bool ellipsis_ = true;
  bool showSelectionAlways_ = true;
  int sortColumn_ = -1;
  bool sortAscending_ = true;
  bool headerSortingActive_ = false;
};
