/*
 * Checks a table control with coloured cells: rows and columns, per-cell and selection colours,
 * shortened texts, sorting by title click, and signals. A shared fixture sets up four columns with
 * per-cell colours on, and its AddRow fills rows through SetCellText, which also makes title
 * clicks sort. Calls go to the control, and results are read back from it, from its model's roles
 * or from painted pixels. Cells are addressed by column id, which stays the same when a column is
 * dragged. Setters report through their result whether something changed, nothing changed or the
 * place does not exist.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <ostream>
#include <string>
#include <vector>

#include "controls/cell_elision.h"
#include "controls/list_ctrl_ex.h"

namespace {

using platform::ui::ColorRef;
using platform::ui::Rgb;

constexpr ColorRef kRed = Rgb(255, 0, 0);
constexpr ColorRef kYellow = Rgb(255, 255, 0);
constexpr ColorRef kBlue = Rgb(0, 0, 255);
constexpr ColorRef kSelectionBack = Rgb(193, 210, 238);
constexpr ColorRef kSelectionText = Rgb(255, 255, 255);

// A positions list as the window sets one up: per-cell colours, the
// selection colours, and the four columns.
class PositionsList : public testing::Test {
 protected:
  void SetUp() override {
    list_.resize(400, 200);
    // Switched on because a new control has this off and then draws a row in the colours of its
    // first cell.
    list_.SetCellColors(1);
    // The 1 in the middle keeps a cell's own text colour on a selected row; with 0 the selection
    // text colour given last replaces it.
    list_.SetSelectionColors(kSelectionBack, 1, kSelectionText);
    list_.InsertColumn(0, QStringLiteral("Symbol"), 50);
    list_.InsertColumn(1, QStringLiteral("Qty"), 40);
    list_.InsertColumn(2, QStringLiteral("Price"), 45);
    list_.InsertColumn(3, QStringLiteral("P/L"), 70);
  }

  // Appends a row filled through SetCellText: symbol, quantity, price.
  int AddRow(const QString& symbol, const QString& qty, const QString& price = QStringLiteral("1.00")) {
    // With flags 0 the two colour arguments are ignored and the cells take the default colours.
    // The last argument is the row flag; 1 allows long texts to be shortened when drawn.
    const int row = list_.InsertRow(list_.GetItemCount(), symbol, 0, 0, 0, 1);
    // Filling the cells through SetCellText is needed by the sorting tests: rows put in by
    // InsertRow alone leave title clicks without effect on the order.
    list_.SetCellText(row, 0, symbol);
    list_.SetCellText(row, 1, qty);
    list_.SetCellText(row, 2, price);
    return row;
  }

  std::vector<std::string> Column(int column) const {
    std::vector<std::string> texts;
    for (int row = 0; row < list_.GetItemCount(); ++row) texts.push_back(list_.GetCellText(row, column).toStdString());
    return texts;
  }

  // The colour drawn inside a cell, away from its text.
  ColorRef PixelIn(int row, int column) {
    // The point is near the cell's lower right corner, away from left-aligned short texts. The
    // list must be laid out for the cell's rectangle to match what is painted.
    const QImage image = list_.viewport()->grab().toImage();
    const QRect cell = list_.visualRect(list_.Model().index(row, column));
    return platform::ui::FromQColor(image.pixelColor(cell.right() - 1, cell.bottom() - 1));
  }

  CListCtrlEx list_;
};

TEST(ListCtrlEx, StartsWithTheSettingsOfANewControl) {
  CListCtrlEx list;
  // The expected colours are read from the control's own palette, so the test holds under whatever
  // style and theme it runs.
  const QPalette palette = list.palette();
  EXPECT_FALSE(list.PerCellColors());
  EXPECT_FALSE(list.Buffered());
  EXPECT_EQ(list.RowHeightReduction(), 0);
  EXPECT_EQ(list.SelectionBackColor(), platform::ui::FromQColor(palette.color(QPalette::Highlight)));
  EXPECT_EQ(list.SelectionTextColor(), platform::ui::FromQColor(palette.color(QPalette::HighlightedText)));
  EXPECT_EQ(list.Model().DefaultTextColor(), platform::ui::FromQColor(palette.color(QPalette::Text)));
  EXPECT_EQ(list.Model().DefaultBackColor(), platform::ui::FromQColor(palette.color(QPalette::Base)));
  EXPECT_FALSE(list.KeepCellTextColor());
  EXPECT_TRUE(list.HighlightSelectedRows());
  EXPECT_TRUE(list.DrawFocusRect());
  EXPECT_TRUE(list.Ellipsis());
  // -1 means that no column is sorted.
  EXPECT_EQ(list.SortColumn(), -1);
  EXPECT_TRUE(list.SortAscending());
  EXPECT_FALSE(list.HeaderSortingActive());
}

// One flag value and which of the two colours passed to InsertRow it should make the cells take.
struct InsertFlagsCase {
  int flags;
  bool textTaken;
  bool backTaken;
};

// GoogleTest finds this by its name and argument type and uses it to print the parameter, which
// would otherwise appear as raw bytes.
void PrintTo(const InsertFlagsCase& c, std::ostream* out) { *out << "flags 0x" << std::hex << c.flags; }

class InsertRowFlags : public PositionsList, public testing::WithParamInterface<InsertFlagsCase> {};

TEST_P(InsertRowFlags, ColourEveryCellAsTheFlagsSay) {
  const int row = list_.InsertRow(0, QStringLiteral("IBM"), GetParam().flags, kRed, kYellow, 0);
  ASSERT_EQ(row, 0);
  // A colour that the flags do not select falls back to the model's default, although red and
  // yellow are passed in each case.
  const ColorRef text = GetParam().textTaken ? kRed : list_.Model().DefaultTextColor();
  const ColorRef back = GetParam().backTaken ? kYellow : list_.Model().DefaultBackColor();
  // The colours go to all four cells, while the text goes to the first one only.
  for (int column = 0; column < 4; ++column) {
    const QModelIndex index = list_.Model().index(row, column);
    EXPECT_EQ(index.data(controls::ListCtrlExModel::CellTextColorRole).toUInt(), text) << column;
    EXPECT_EQ(index.data(controls::ListCtrlExModel::CellBackColorRole).toUInt(), back) << column;
    EXPECT_EQ(index.data(Qt::DisplayRole).toString(), column == 0 ? QStringLiteral("IBM") : QString());
  }
  EXPECT_EQ(list_.GetRowFlag(row), 0);
  EXPECT_EQ(list_.GetRowData(row), 0u);
}

// Bit 0x01 takes the text colour and 0x10 the background, each independent of the other. 0x02 is
// neither and must change nothing.
INSTANTIATE_TEST_SUITE_P(Flags, InsertRowFlags,
                         testing::Values(InsertFlagsCase{0x00, false, false}, InsertFlagsCase{0x01, true, false},
                                         InsertFlagsCase{0x10, false, true}, InsertFlagsCase{0x11, true, true},
                                         InsertFlagsCase{0x02, false, false}));

// An index past the end appends, so 99 gives row 2, but a negative index is refused with -1.
// Callers have to use the returned row and not the index they asked for.
TEST_F(PositionsList, RowsGoWhereTheirIndexSays) {
  EXPECT_EQ(list_.InsertRow(0, QStringLiteral("B"), 0, 0, 0, 1), 0);
  EXPECT_EQ(list_.InsertRow(0, QStringLiteral("A"), 0, 0, 0, 1), 0);
  EXPECT_EQ(list_.InsertRow(99, QStringLiteral("C"), 0, 0, 0, 1), 2) << "past the end appends";
  EXPECT_EQ(list_.InsertRow(-1, QStringLiteral("X"), 0, 0, 0, 1), -1);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(list_.InsertItem(1, QStringLiteral("plain")), 1);
  EXPECT_EQ(list_.GetRowFlag(1), 1) << "plain inserts get the new row flag";
  EXPECT_TRUE(list_.DeleteItem(0));
  EXPECT_FALSE(list_.DeleteItem(5));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"plain", "B", "C"}));
  list_.DeleteAllItems();
  EXPECT_EQ(list_.GetItemCount(), 0);
  CListCtrlEx noColumns;
  EXPECT_EQ(noColumns.InsertRow(0, QStringLiteral("A"), 0, 0, 0, 1), -1) << "a row needs a column for its text";
}

// The texts must be in the row before the views hear of it: each call gives one rowsInserted and
// no dataChanged, unlike filling a row cell by cell.
TEST_F(PositionsList, ARowWithItsTextsIsOneInsertion) {
  QSignalSpy inserted(&list_.Model(), &QAbstractItemModel::rowsInserted);
  QSignalSpy changed(&list_.Model(), &QAbstractItemModel::dataChanged);
  EXPECT_EQ(list_.InsertItemWithTexts(5, {QStringLiteral("IBM"), QStringLiteral("100")}), 0);
  // More texts than columns: the extra ones are dropped.
  EXPECT_EQ(list_.InsertItemWithTexts(0, {"A", "1", "2", "3", "4", "5"}), 0);
  EXPECT_EQ(inserted.count(), 2);
  EXPECT_EQ(changed.count(), 0);
  // The first row is now row 1, because the second went in at index 0. It had only two texts for
  // four columns, so the rest of its cells are empty.
  EXPECT_EQ(list_.GetCellText(1, 0), QStringLiteral("IBM"));
  EXPECT_EQ(list_.GetCellText(1, 1), QStringLiteral("100"));
  EXPECT_EQ(list_.GetCellText(1, 2), QString());
  EXPECT_EQ(list_.GetCellText(0, 3), QStringLiteral("3"));
  EXPECT_EQ(list_.GetRowFlag(1), 1);
  EXPECT_EQ(list_.InsertItemWithTexts(-1, {"X"}), -1);
}

// The result is 1 for a changed text, 0 for an equal one and -1 for a cell that does not exist. An
// equal text sends no dataChanged, which spares the views a repaint.
TEST_F(PositionsList, SetCellTextTellsWhetherAnythingChanged) {
  AddRow(QStringLiteral("IBM"), QStringLiteral("100"));
  QSignalSpy changed(&list_.Model(), &QAbstractItemModel::dataChanged);
  EXPECT_EQ(list_.SetCellText(0, 1, QStringLiteral("200")), 1);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(list_.SetCellText(0, 1, QStringLiteral("200")), 0);
  EXPECT_EQ(changed.count(), 1) << "an equal text changes nothing";
  EXPECT_EQ(list_.SetCellText(0, 9, QStringLiteral("x")), -1);
  EXPECT_EQ(list_.SetCellText(5, 0, QStringLiteral("x")), -1);
  EXPECT_EQ(list_.SetCellText(0, 3, QString()), 0) << "no text counts as empty";
  EXPECT_EQ(list_.GetCellText(0, 1), QStringLiteral("200"));
  // Reading outside the table gives an empty text, so a caller cannot tell a missing cell from an
  // empty one this way.
  EXPECT_EQ(list_.GetCellText(-1, 0), QString());
  EXPECT_EQ(list_.GetCellText(0, 4), QString());
}

TEST_F(PositionsList, ColourSettersReportChangesAndRangeErrors) {
  EXPECT_EQ(list_.SetCellTextColor(0, 0, kRed), -1) << "the list is empty";
  EXPECT_EQ(list_.SetRowTextColor(0, kRed), -1);
  EXPECT_EQ(list_.SetRowBackColor(0, kRed), -1);
  AddRow(QStringLiteral("IBM"), QStringLiteral("100"));
  EXPECT_EQ(list_.SetCellTextColor(0, 3, kRed), 1);
  EXPECT_EQ(list_.SetCellTextColor(0, 3, kRed), 0);
  EXPECT_EQ(list_.SetCellTextColor(0, 4, kRed), -1);
  // Column 3 was red and the others had the default colour, so the row changes; the same call
  // again finds all cells blue and gives 0.
  EXPECT_EQ(list_.SetRowTextColor(0, kBlue), 1);
  EXPECT_EQ(list_.SetRowTextColor(0, kBlue), 0);
  EXPECT_EQ(list_.SetRowBackColor(0, kYellow), 1);
  EXPECT_EQ(list_.SetRowBackColor(0, kYellow), 0);
  EXPECT_EQ(list_.SetRowBackColor(3, kYellow), -1);
  // The model's standard roles are checked as well, since they give the row's colours as brushes
  // to a view that knows nothing of the control.
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ(list_.Model().index(0, column).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 255));
    EXPECT_EQ(list_.Model().index(0, column).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 255, 0));
  }
}

// Unlike the cell setters, SetRowData gives 1 when stored and 0 for a missing row. A missing row
// also reads as 0, so a stored 0 looks the same as no row.
TEST_F(PositionsList, RowDataStaysWithItsRowAndOutOfRangeGivesNone) {
  AddRow(QStringLiteral("IBM"), QStringLiteral("100"));
  int record = 0;
  // The pointer is carried as a number, so the address only has to come back unchanged.
  EXPECT_EQ(list_.SetRowData(0, reinterpret_cast<controls::RowData>(&record)), 1);
  EXPECT_EQ(list_.SetRowData(1, 42), 0);
  EXPECT_EQ(list_.SetRowData(-1, 42), 0);
  EXPECT_EQ(list_.GetRowData(0), reinterpret_cast<controls::RowData>(&record));
  EXPECT_EQ(list_.GetRowData(-1), 0u);
  EXPECT_EQ(list_.GetRowData(1), 0u);
  EXPECT_EQ(list_.Model().index(0, 2).data(controls::ListCtrlExModel::ItemDataRole).value<quintptr>(),
            reinterpret_cast<quintptr>(&record));
}

TEST(ListCtrlExColours, WithPerCellColoursOffEveryCellTakesTheFirstCellsColours) {
  CListCtrlEx list;
  list.InsertColumn(0, QStringLiteral("A"), 50);
  list.InsertColumn(1, QStringLiteral("B"), 50);
  list.InsertRow(0, QStringLiteral("x"), 0x11, kBlue, kYellow, 1);
  // Cell 1 gets its own colours, red on green, while the first cell stays blue on yellow. They are
  // stored at once but not drawn until per-cell colours are switched on below.
  list.SetCellTextColor(0, 1, kRed);
  list.Model().SetCellBackColor(0, 1, Rgb(0, 255, 0));

  EXPECT_EQ(list.CellDrawnColors(0, 1).back, kYellow);
  EXPECT_EQ(list.CellDrawnColors(0, 1).text, kBlue);
  EXPECT_EQ(list.Model().index(0, 1).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 255, 0));

  // The spy starts after the colours are set, so the one signal it counts belongs to the switch.
  QSignalSpy changed(&list.Model(), &QAbstractItemModel::dataChanged);
  list.SetCellColors(1);
  EXPECT_EQ(changed.count(), 1) << "the views are told";
  EXPECT_EQ(list.CellDrawnColors(0, 1).back, Rgb(0, 255, 0));
  EXPECT_EQ(list.CellDrawnColors(0, 1).text, kRed);
  EXPECT_EQ(list.Model().index(0, 1).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0, 255, 0));
}

TEST_F(PositionsList, ASelectedRowKeepsItsTextColourOnlyWhenAskedTo) {
  AddRow(QStringLiteral("IBM"), QStringLiteral("-100"));
  list_.SetRowTextColor(0, kRed);
  list_.SetRowSelected(0, true);
  EXPECT_EQ(list_.CellDrawnColors(0, 1).text, kRed);
  EXPECT_EQ(list_.CellDrawnColors(0, 1).back, kSelectionBack);

  // Only the middle argument changes, from 1 to 0: the background stays the same and the text
  // turns from red to white.
  list_.SetSelectionColors(kSelectionBack, 0, kSelectionText);
  EXPECT_EQ(list_.CellDrawnColors(0, 1).text, kSelectionText);
  EXPECT_EQ(list_.CellDrawnColors(0, 1).back, kSelectionBack);

  // The selection only covers the cell's colours while drawing, so red on the default background
  // must come back.
  list_.SetRowSelected(0, false);
  EXPECT_EQ(list_.CellDrawnColors(0, 1).text, kRed);
  EXPECT_EQ(list_.CellDrawnColors(0, 1).back, list_.Model().DefaultBackColor());
}

TEST_F(PositionsList, DrawsCellsInTheirColoursAndSelectedRowsOnTheSelectionBackground) {
  AddRow(QStringLiteral("IBM"), QStringLiteral("100"));
  AddRow(QStringLiteral("MSFT"), QStringLiteral("200"));
  // Colours a single cell, so the pixel in column 1 can show that its neighbour in the same row
  // keeps the default.
  list_.Model().SetCellBackColor(0, 3, kYellow);
  list_.SetRowSelected(1, true);
  list_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
  EXPECT_EQ(PixelIn(0, 3), kYellow);
  EXPECT_EQ(PixelIn(0, 1), list_.Model().DefaultBackColor());
  EXPECT_EQ(PixelIn(1, 2), kSelectionBack);
}

TEST_F(PositionsList, SelectionCountsWithoutFocusOnlyWhenItAlwaysShows) {
  AddRow(QStringLiteral("IBM"), QStringLiteral("100"));
  AddRow(QStringLiteral("MSFT"), QStringLiteral("200"));
  AddRow(QStringLiteral("AAPL"), QStringLiteral("300"));
  EXPECT_EQ(list_.GetFirstSelectedRow(), -1);
  // Row 2 is selected before row 1, which shows that the first selected row is the lowest index
  // and not the earliest choice.
  list_.SetRowSelected(2, true);
  list_.SetRowSelected(1, true);
  EXPECT_EQ(list_.GetFirstSelectedRow(), 1);
  EXPECT_TRUE(list_.IsRowSelected(2));
  EXPECT_FALSE(list_.IsRowSelected(0));
  EXPECT_FALSE(list_.IsRowSelected(7));
  list_.SetShowSelectionAlways(false);
  // The check below means something only without focus. The list is not shown here, and the
  // assertion makes sure of it.
  ASSERT_FALSE(list_.hasFocus());
  EXPECT_FALSE(list_.IsRowSelected(2));
  EXPECT_EQ(list_.GetFirstSelectedRow(), 1) << "the state itself is unchanged";
}

TEST(CellElision, KeepsTheLongestBeginningThatFitsWithDots) {
  const QFontMetrics metrics(QApplication::font());
  const QString text = QStringLiteral("Executed Orders for a very long customer name");
  // The dots must fit into this width too, so fewer letters than Executed Ord can remain.
  const int width = metrics.horizontalAdvance(QStringLiteral("Executed Ord"));
  const QString drawn = controls::ElideCellText(text, metrics, width);
  ASSERT_TRUE(drawn.endsWith(QStringLiteral("...")));
  const QString kept = drawn.chopped(3);
  EXPECT_TRUE(text.startsWith(kept));
  // This and the next check pin the length from both sides: the result fits, and with one more
  // character it would not.
  EXPECT_LE(metrics.horizontalAdvance(drawn), width);
  EXPECT_GT(metrics.horizontalAdvance(text.left(kept.size() + 1) + QStringLiteral("...")), width)
      << "one more character would not fit";

  EXPECT_EQ(controls::ElideCellText(QStringLiteral("IBM"), metrics, 100), QStringLiteral("IBM"));
  // With no room at all the dots are still drawn, so here the result is wider than the width
  // given.
  EXPECT_EQ(controls::ElideCellText(QStringLiteral("IBM"), metrics, 0), QStringLiteral("..."));
  const QString huge(1000, QLatin1Char('i'));
  EXPECT_LE(controls::ElideCellText(huge, metrics, 100000).size(), huge.size());
  // One pixel less than the full width would leave room for far more letters, yet the result has
  // 259 plus three dots, 262 characters.
  EXPECT_EQ(controls::ElideCellText(huge, metrics, metrics.horizontalAdvance(huge) - 1).size(),
            controls::kMaxElidedLength + 3)
      << "long texts are cut to 259 characters first";
}

TEST_F(PositionsList, LongTextsAreShortenedToTheirCellUnlessTheRowFlagIsZero) {
  const QString longSymbol = QStringLiteral("AVERYLONGSYMBOLNAME");
  AddRow(longSymbol, QStringLiteral("100"));
  const QString drawn = list_.CellDrawnText(0, 0);
  EXPECT_TRUE(drawn.endsWith(QStringLiteral("...")));
  // Four pixels of the column are kept free of text, so a column of 50 leaves 46 for it.
  EXPECT_LE(QFontMetrics(list_.font()).horizontalAdvance(drawn), list_.GetColumnWidth(0) - 4);
  EXPECT_EQ(list_.GetCellText(0, 0), longSymbol) << "the cell keeps its whole text";

  list_.setColumnWidth(0, 400);
  EXPECT_EQ(list_.CellDrawnText(0, 0), longSymbol) << "a wider column shows it whole";
  list_.setColumnWidth(0, 50);
  // The column is narrow again, so only the row flag of 0 can be the reason that the text stays
  // whole.
  list_.Model().SetRowFlag(0, 0);
  EXPECT_EQ(list_.CellDrawnText(0, 0), longSymbol);
}

TEST_F(PositionsList, TitleClicksDoNotSortBeforeTheFirstSetCellText) {
  list_.InsertRow(0, QStringLiteral("B"), 0, 0, 0, 1);
  list_.InsertRow(1, QStringLiteral("A"), 0, 0, 0, 1);
  QSignalSpy clicked(&list_, &CListCtrlEx::ColumnTitleClicked);
  // Calling the header's signal stands in for a mouse click on the title; its argument is the
  // column id.
  list_.horizontalHeader()->sectionClicked(0);
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked[0][0].toInt(), 0);
  // The click is still reported, with -1 in place of a sorted column's position.
  EXPECT_EQ(clicked[0][1].toInt(), -1);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(list_.GetColumnTitle(0), QStringLiteral("Symbol"));
}

TEST_F(PositionsList, TitleClicksSortAndMarkTheDirection) {
  AddRow(QStringLiteral("MSFT"), QStringLiteral("20"));
  AddRow(QStringLiteral("AAPL"), QStringLiteral("100"));
  AddRow(QStringLiteral("IBM"), QStringLiteral("3"));
  AddRow(QStringLiteral("ibm"), QStringLiteral("20"));
  QSignalSpy clicked(&list_, &CListCtrlEx::ColumnTitleClicked);

  list_.horizontalHeader()->sectionClicked(0);
  // Capitals come before small letters, M being 77 and i 105, so ibm stands last.
  EXPECT_EQ(Column(0), (std::vector<std::string>{"AAPL", "IBM", "MSFT", "ibm"})) << "by character code";
  // A minus marks ascending order and a plus descending. The mark is part of the title text, so it
  // has to be taken off again when the sort moves on.
  EXPECT_EQ(list_.GetColumnTitle(0), QStringLiteral("Symbol -"));
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked[0][1].toInt(), 0);

  // A second click on the same column turns the direction round.
  list_.horizontalHeader()->sectionClicked(0);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"ibm", "MSFT", "IBM", "AAPL"}));
  EXPECT_EQ(list_.GetColumnTitle(0), QStringLiteral("Symbol +"));

  // Another column keeps the direction; the old mark goes.
  list_.horizontalHeader()->sectionClicked(1);
  // Still descending, and compared as texts: 3 comes before 20 and 20 before 100, because their
  // first characters decide.
  EXPECT_EQ(Column(1), (std::vector<std::string>{"3", "20", "20", "100"}));
  EXPECT_EQ(list_.GetColumnTitle(0), QStringLiteral("Symbol"));
  EXPECT_EQ(list_.GetColumnTitle(1), QStringLiteral("Qty +"));
  list_.horizontalHeader()->sectionClicked(1);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"100", "20", "20", "3"})) << "quantities sort as texts";
  EXPECT_EQ(list_.GetColumnTitle(1), QStringLiteral("Qty -"));
  EXPECT_EQ(clicked.count(), 4);
}

TEST_F(PositionsList, SortingMovesRecordsDataAndSelectionTogether) {
  int records[3] = {};
  const std::vector<QString> symbols = {QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")};
  // Each row gets its own quantity, data pointer and shade of red, all equal to its starting place
  // i, so any part left behind by the sort can be seen.
  for (int i = 0; i < 3; ++i) {
    AddRow(symbols[static_cast<std::size_t>(i)], QString::number(i));
    list_.SetRowData(i, reinterpret_cast<controls::RowData>(&records[i]));
    list_.SetRowTextColor(i, Rgb(static_cast<std::uint8_t>(i), 0, 0));
  }
  list_.SetRowSelected(0, true);  // "C"
  list_.horizontalHeader()->sectionClicked(0);
  ASSERT_EQ(Column(0), (std::vector<std::string>{"A", "B", "C"}));
  // A started as row 1, so it has to bring the second record with it; C started as row 0 and ends
  // as row 2.
  EXPECT_EQ(list_.GetRowData(0), reinterpret_cast<controls::RowData>(&records[1]));
  EXPECT_EQ(list_.GetRowData(2), reinterpret_cast<controls::RowData>(&records[0]));
  EXPECT_EQ(list_.GetCellText(2, 1), QStringLiteral("0"));
  EXPECT_EQ(list_.Model().Cell(2, 3)->textColor, Rgb(0, 0, 0));
  EXPECT_EQ(list_.Model().Cell(0, 3)->textColor, Rgb(1, 0, 0));
  EXPECT_EQ(list_.GetFirstSelectedRow(), 2) << "the selection follows its row";
}

TEST_F(PositionsList, ColumnsInsertedAndDeletedAreMirroredInEveryRow) {
  AddRow(QStringLiteral("IBM"), QStringLiteral("100"), QStringLiteral("12.50"));
  list_.SetCellTextColor(0, 2, kRed);
  // The new column pushes Qty and Price one place to the right, so the red price moves from column
  // 2 to 3 and the new cell at 1 starts empty in the default colours.
  EXPECT_EQ(list_.InsertColumn(1, QStringLiteral("Side"), 32), 1);
  EXPECT_EQ(list_.GetHeaderItemCount(), 5);
  EXPECT_EQ(list_.GetColumnWidth(1), 32);
  EXPECT_EQ(list_.GetCellText(0, 1), QString());
  EXPECT_EQ(list_.Model().Cell(0, 1)->textColor, list_.Model().DefaultTextColor());
  EXPECT_EQ(list_.GetCellText(0, 3), QStringLiteral("12.50"));
  EXPECT_EQ(list_.Model().Cell(0, 3)->textColor, kRed);

  EXPECT_TRUE(list_.DeleteColumn(0));
  EXPECT_FALSE(list_.DeleteColumn(9));
  EXPECT_EQ(list_.GetColumnTitle(0), QStringLiteral("Side"));
  // With Symbol gone, Side is column 0 and Qty column 1, and the cells have moved along with the
  // titles.
  EXPECT_EQ(list_.GetCellText(0, 1), QStringLiteral("100"));
}

TEST_F(PositionsList, TheSortMarkStaysOnItsColumnWhenAnEarlierOneGoes) {
  AddRow(QStringLiteral("B"), QStringLiteral("1"));
  AddRow(QStringLiteral("A"), QStringLiteral("2"));
  list_.horizontalHeader()->sectionClicked(1);  // "Qty -"
  ASSERT_TRUE(list_.DeleteColumn(0));
  // The sorted Qty column was 1 and is now 0. Without this shift the next click would try to take
  // the mark off Price and leave it on Qty.
  EXPECT_EQ(list_.SortColumn(), 0);
  list_.horizontalHeader()->sectionClicked(1);  // now "Price"
  EXPECT_EQ(list_.GetColumnTitle(0), QStringLiteral("Qty"));
  EXPECT_EQ(list_.GetColumnTitle(1), QStringLiteral("Price -"));
  // Deleting the sorted column itself resets the sort column to -1. The next click then has no old
  // mark to remove and adds one to the plain title.
  ASSERT_TRUE(list_.DeleteColumn(1));
  EXPECT_EQ(list_.SortColumn(), -1);
  list_.horizontalHeader()->sectionClicked(0);
  EXPECT_EQ(list_.GetColumnTitle(0), QStringLiteral("Qty -")) << "no stale mark is removed from it";
}

TEST_F(PositionsList, RowHeightIsTheFontsLessTheReduction) {
  const QFontMetrics metrics(list_.font());
  EXPECT_EQ(list_.RowHeight(), metrics.height() + metrics.leading());
  // The first argument turns buffering on, and the second is the number of pixels taken off the
  // row height.
  list_.SetDrawOptions(1, 2);
  EXPECT_TRUE(list_.Buffered());
  EXPECT_EQ(list_.RowHeight(), metrics.height() + metrics.leading() - 2);
  AddRow(QStringLiteral("IBM"), QStringLiteral("1"));
  // The view's real row height has to agree with the computed one, which also covers a row added
  // after the options were set.
  EXPECT_EQ(list_.rowHeight(0), list_.RowHeight());

  QFont bigger = list_.font();
  bigger.setPointSize(bigger.pointSize() + 10);
  // The reduction of 2 must survive the new font, and the row that already exists must be resized
  // too.
  list_.setFont(bigger);
  const QFontMetrics biggerMetrics(bigger);
  EXPECT_EQ(list_.RowHeight(), biggerMetrics.height() + biggerMetrics.leading() - 2);
  EXPECT_EQ(list_.rowHeight(0), list_.RowHeight()) << "a font change measures the rows again";
}

TEST_F(PositionsList, ADoubleClickIsReportedAfterItsOwnHandling) {
  AddRow(QStringLiteral("IBM"), QStringLiteral("1"));
  list_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
  QSignalSpy doubleClicked(&list_, &CListCtrlEx::ListDoubleClicked);
  const QPoint inRow = list_.visualRect(list_.Model().index(0, 1)).center();
  QTest::mouseDClick(list_.viewport(), Qt::LeftButton, Qt::ShiftModifier, inRow);
  // The signal comes through the event loop once the click has been handled, so a slot may change
  // the list without disturbing that handling.
  EXPECT_EQ(doubleClicked.count(), 0) << "posted, not sent";
  ASSERT_TRUE(doubleClicked.wait(5000));
  EXPECT_EQ(doubleClicked[0][1].value<Qt::KeyboardModifiers>(), Qt::ShiftModifier);
  EXPECT_EQ(doubleClicked[0][2].value<CListCtrlEx*>(), &list_);
}

TEST_F(PositionsList, ADraggedColumnIsReportedWithItsNewPlace) {
  AddRow(QStringLiteral("IBM"), QStringLiteral("1"));
  QSignalSpy moved(&list_, &CListCtrlEx::ColumnMoved);
  list_.horizontalHeader()->setSectionsMovable(true);
  // The positions are those on screen: the fourth column goes to the front. Its column id remains
  // 3, which is why cell 0 of the row still holds IBM.
  list_.horizontalHeader()->moveSection(3, 0);
  // wait only sees signals that arrive while it runs, so the move has to be reported after
  // moveSection has returned.
  ASSERT_TRUE(moved.wait(5000));
  EXPECT_EQ(moved[0][0].toInt(), 3);
  EXPECT_EQ(moved[0][1].toInt(), 0);
  EXPECT_EQ(list_.GetCellText(0, 0), QStringLiteral("IBM")) << "cells stay under their column id";
  // A sorted column reports its display position.
  QSignalSpy clicked(&list_, &CListCtrlEx::ColumnTitleClicked);
  // The click names column id 3, and the report gives 0, the place where that column is now shown.
  list_.horizontalHeader()->sectionClicked(3);
  EXPECT_EQ(clicked[0][1].toInt(), 0);
}

TEST_F(PositionsList, PassesTheModelTesterThroughEveryOperation) {
  // Attached before the first row, in fatal mode, so the first inconsistent model signal ends the
  // program. The steps below therefore need no checks of their own.
  QAbstractItemModelTester tester(&list_.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (const char* symbol : {"MSFT", "AAPL", "IBM", "GE", "F"}) AddRow(QString::fromLatin1(symbol), QStringLiteral("7"));
  list_.SetRowTextColor(1, kRed);
  list_.SetRowSelected(2, true);
  // The two clicks sort up and then down while a row is selected, so rows are moved in both
  // directions with a selection to carry along.
  list_.horizontalHeader()->sectionClicked(0);
  list_.horizontalHeader()->sectionClicked(0);
  list_.InsertColumn(2, QStringLiteral("Extra"), 20);
  list_.DeleteColumn(0);
  list_.SetCellColors(1);
  list_.SetCellColors(0);
  list_.DeleteItem(1);
  list_.DeleteAllItems();
  // Adding a row after the list was emptied shows that the columns are still there and usable.
  AddRow(QStringLiteral("X"), QStringLiteral("1"));
  EXPECT_EQ(list_.GetItemCount(), 1);
}

}  // namespace
