// The window fits its texts at 1x, 1.5x and 2x the default font: no label,
// caption, button, box, edit, column title or list cell of the demo
// customer's rows is cut (each text's needed width against its control),
// nor the longest figures the window shows. Its size, place and column
// widths are kept between runs; a saved place off every screen gives way
// to the window's own size.
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QStyleOptionHeader>

#include <filesystem>

#include "desk/main_window_metrics.h"
#include "desk/window_placement.h"
#include "panel_test_support.h"

namespace desktest {
namespace {

// The path starts from __FILE__, so the scenario is found whatever directory the test runs in. A
// failed open is only an EXPECT, since a function that returns a value cannot use ASSERT; the test
// is marked failed and goes on with an empty text.
std::string DemoScenarioText() {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "../../sim/scenarios/demo.scn";
  QFile file(QString::fromStdString(path.string()));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
  return file.readAll().toStdString();
}

// Restores the application's font when a case ends.
class ScopedApplicationFont {
 public:
  // The new size is worked out from the font in force at this moment: 10 points at 1.5 become 15.
  // The saved copy is left unscaled for the destructor, so one case's scale does not multiply into
  // the next.
  explicit ScopedApplicationFont(qreal scale) : saved_(QApplication::font()) {
    QFont font = saved_;
    font.setPointSizeF(saved_.pointSizeF() * scale);
    QApplication::setFont(font);
  }
  ~ScopedApplicationFont() { QApplication::setFont(saved_); }
  // A copy would put the font back a second time, at the end of its own life.
  ScopedApplicationFont(const ScopedApplicationFont&) = delete;
  ScopedApplicationFont& operator=(const ScopedApplicationFont&) = delete;

 private:
  QFont saved_;
};

// Measures in the widget's own font, as one unwrapped line, so a control with a font of its own is
// judged by that font.
int Advance(const QWidget& widget, const QString& text) { return widget.fontMetrics().horizontalAdvance(text); }

// Every text of the window that does not fit its control, one line each.
class CutTexts {
 public:
  // All measuring happens here, once: the result is a snapshot, so texts must be set and the
  // layout settled before the object is made. The search goes through the whole widget tree,
  // hidden controls included.
  explicit CutTexts(const CQORDDlg& window) {
    for (const QLabel* label : window.findChildren<QLabel*>()) CheckLabel(*label);
    for (const QGroupBox* box : window.findChildren<QGroupBox*>()) CheckGroupBox(*box);
    for (const QPushButton* button : window.findChildren<QPushButton*>()) CheckButton(*button);
    for (const QCheckBox* check : window.findChildren<QCheckBox*>()) CheckCheckBox(*check);
    for (const QComboBox* combo : window.findChildren<QComboBox*>()) CheckCombo(*combo);
    for (const QLineEdit* edit : window.findChildren<QLineEdit*>()) CheckEdit(*edit);
    for (const CListCtrlEx* list : window.findChildren<CListCtrlEx*>()) CheckList(*list);
  }
  const QStringList& Lines() const { return cut_; }

 private:
  // A text that fills its control exactly still fits: needing 80 of 80 adds no line, 81 of 80
  // does.
  void Note(const QWidget& widget, const QString& text, int need, int have) {
    if (need > have) {
      cut_.append(QStringLiteral("%1 '%2': needs %3, has %4").arg(widget.objectName(), text).arg(need).arg(have));
    }
  }
  // The contents rectangle already leaves out the frame, but not the label's margin, which is
  // taken off on both sides.
  void CheckLabel(const QLabel& label) {
    if (label.text().isEmpty()) return;
    Note(label, label.text(), Advance(label, label.text()), label.contentsRect().width() - 2 * label.margin());
  }
  // The option is filled by hand because QGroupBox keeps its own initStyleOption protected. Only
  // the left edge of the style's label rectangle is used, as the title's indent; a title starting
  // at 9 and 120 wide therefore needs 129 of the box's width.
  void CheckGroupBox(const QGroupBox& box) {
    QStyleOptionGroupBox option;
    option.initFrom(&box);
    option.text = box.title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.textAlignment = box.alignment();
    const QRect label = box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
    Note(box, box.title(), label.left() + Advance(box, box.title()), box.width());
  }
  void CheckButton(const QPushButton& button) {
    // The style's button around the text: its margins and frame.
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    // The style turns the size of the text into that of a whole button, so the result is compared
    // with the full width of the control and not with its contents.
    const QSize text(Advance(button, button.text()), button.fontMetrics().height());
    const int need = button.style()->sizeFromContents(QStyle::CT_PushButton, &option, text, &button).width();
    Note(button, button.text(), need, button.width());
  }
  void CheckCheckBox(const QCheckBox& check) {
    const QStyle& style = *check.style();
    const int box = style.pixelMetric(QStyle::PM_IndicatorWidth) + style.pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    Note(check, check.text(), box + Advance(check, check.text()), check.width());
  }
  // Every item is measured, not just the current one, so a later choice is covered too. The room
  // is the style's edit field, which leaves out the arrow.
  void CheckCombo(const QComboBox& combo) {
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    option.frame = true;
    const int field =
        combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo).width();
    for (int item = 0; item < combo.count(); ++item) {
      // An editable box's text sits inside its edit's own margins.
      Note(combo, combo.itemText(item), Advance(combo, combo.itemText(item)) + (combo.isEditable() ? 4 : 0), field);
    }
  }
  void CheckEdit(const QLineEdit& edit) {
    // The edit inside an editable combo box is found by the same search, but CheckCombo has
    // already measured its texts, so it is passed over here.
    if (edit.text().isEmpty() || qobject_cast<const QComboBox*>(edit.parentWidget()) != nullptr) return;
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit);
    // The style takes the frame off; the edit's own text margins are not part of that and are
    // subtracted below. The 4 added to the text is the allowance CheckCombo gives an editable box.
    const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    const QMargins margins = edit.textMargins();
    Note(edit, edit.text(), Advance(edit, edit.text()) + 4, contents.width() - margins.left() - margins.right());
  }
  void CheckList(const CListCtrlEx& list) {
    const QHeaderView& header = *list.horizontalHeader();
    for (int column = 0; column < list.GetHeaderItemCount(); ++column) {
      QStyleOptionHeader option;
      option.initFrom(&header);
      option.text = list.GetColumnTitle(column);
      // The header style works out the size from the option's text and font, so an empty QSize is
      // enough as contents.
      const int need = header.style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), &header).width();
      Note(list, option.text, need, header.sectionSize(column));
      for (int row = 0; row < list.GetItemCount(); ++row) {
        // Cells are not measured: the text the list reports as drawn is compared with the stored
        // one, and any difference, such as a shortened figure, counts as cut. A list without rows
        // has only its titles checked.
        if (list.CellDrawnText(row, column) != list.GetCellText(row, column)) {
          cut_.append(QStringLiteral("%1 cell %2,%3 '%4' drawn as '%5'")
                          .arg(list.objectName())
                          .arg(row)
                          .arg(column)
                          .arg(list.GetCellText(row, column), list.CellDrawnText(row, column)));
        }
      }
    }
  }

  QStringList cut_;
};

// The parameter is the font scale; both cases below run once for each scale.
class WindowFitTest : public DeskFixture, public ::testing::WithParamInterface<qreal> {
 protected:
  WindowFitTest() : demo_(ParsedScenario(DemoScenarioText())) {}

  // The base SetUp is not called. Font and server address are set before the window is
  // constructed, so whatever it measures or reads while being built already sees them.
  void SetUp() override {
    font_ = std::make_unique<ScopedApplicationFont>(GetParam());
    SetCfgSvrAddress(demo_.ConfigAddress());
    window_ = std::make_unique<CQORDDlg>(kClientVersion);
  }
  // The window goes first, so no live window has to follow the font change. It is also a base
  // class member and would otherwise outlive demo_, the servers it was given.
  void TearDown() override {
    window_.reset();
    font_.reset();
  }

  // The selection handler is called explicitly after the index is set. The row wait comes before
  // the P&L wait, which needs row 0 to exist. A failed ASSERT leaves only this helper, not the
  // test that called it.
  void ChooseDemoCustomer() {
    QComboBox* combo = Window().CustomerCombo();
    combo->setCurrentIndex(combo->findText(QStringLiteral("C1001")));
    Window().OnCustomerSelChange();
    ASSERT_TRUE(WaitFor([&] { return Window().PositionsList()->GetItemCount() >= 5; })) << Dump();
    // The P&L column fills at the quote panel's timer.
    ASSERT_TRUE(WaitFor([&] { return !Window().PositionsList()->GetCellText(0, 3).isEmpty(); })) << Dump();
  }
  // setText replaces what the box held, so the helper can be used again for a second symbol; the
  // Return key then enters it.
  void EnterSymbol(const QString& symbol) {
    QLineEdit* edit = Window().SymbolEdit();
    edit->setFocus(Qt::OtherFocusReason);
    edit->setText(symbol);
    QTest::keyClick(edit, Qt::Key_Return);
  }

  StandInServers demo_;
  std::unique_ptr<ScopedApplicationFont> font_;
};

TEST_P(WindowFitTest, NoTextOfTheDemoCustomerIsCut) {
  LogIn();
  ChooseDemoCustomer();
  // A stock's description goes into the quote caption, an option symbol
  // into the order entry caption.
  auto title = [&](int id) { return Window().findChild<QGroupBox*>(desk::ControlName(id))->title(); };
  EnterSymbol(QStringLiteral("AAPL"));
  // The captions change some time after the key press, so each is waited for before the next step.
  // The second is matched by a part, because the order entry caption holds more than the symbol.
  ASSERT_TRUE(WaitFor([&] { return title(desk::idc::kQuoteGroup) == "Quote (APPLE INC)"; })) << Dump();
  EnterSymbol(QStringLiteral("!AAPL270115C150"));
  ASSERT_TRUE(WaitFor([&] { return title(desk::idc::kOrderEntryGroup).contains("Symbol=!AAPL270115C150"); }))
      << title(desk::idc::kOrderEntryGroup).toStdString();
  QTest::qWait(50);  // the layout follows the new captions
  const CutTexts cut(Window());
  EXPECT_TRUE(cut.Lines().isEmpty()) << cut.Lines().join('\n').toStdString();
}

// The figures are written straight into the controls without choosing a customer, so the result
// does not depend on the size of the demo's amounts.
TEST_P(WindowFitTest, TheLongestFiguresFit) {
  LogIn();
  namespace sample = desk::sample;
  for (const int id : {desk::idc::kBuyingPower, desk::idc::kExposure, desk::idc::kRemaining}) {
    Window().findChild<QLabel*>(desk::ControlName(id))->setText(QStringLiteral("$999,999,999.99"));
  }
  for (const int id : {desk::idc::kBid, desk::idc::kAsk, desk::idc::kLastTrade}) {
    Window().findChild<QLabel*>(desk::ControlName(id))->setText(sample::kPrice);
  }
  Window().SymbolEdit()->setText(sample::kOptionSymbol);
  for (const int id : {desk::idc::kPrice, desk::idc::kStopPrice}) {
    Window().findChild<QLineEdit*>(desk::ControlName(id))->setText(sample::kPrice);
  }
  CListCtrlEx& positions = *Window().PositionsList();
  // The cells stand in column order. The first goes in with InsertRow, so the loop that fills the
  // rest starts at column 1; the pending row below works the same way.
  const QStringList positionRow = {sample::kOptionSymbol, "-9999999", sample::kPrice, "-$999,999,999.99"};
  positions.InsertRow(0, positionRow[0], 0, 0, 0xFFFFFF, 1);
  for (int column = 1; column < 4; ++column) positions.SetCellText(0, column, positionRow[column]);
  CListCtrlEx& pending = *Window().PendingOrdersList();
  const QStringList pendingRow = {"C1001", "SS Ex", sample::kOptionSymbol, "9999999", "9999999", "ARCA",
                                  sample::kPrice, "9999999999"};
  pending.InsertRow(0, pendingRow[0], 0, 0, 0xFFFFFF, 1);
  for (int column = 1; column < 8; ++column) pending.SetCellText(0, column, pendingRow[column]);
  QTest::qWait(20);
  const CutTexts cut(Window());
  EXPECT_TRUE(cut.Lines().isEmpty()) << cut.Lines().join('\n').toStdString();
  positions.DeleteItem(0);
  pending.DeleteItem(0);
}

// GoogleTest allows only letters, digits and underscores in these names, so "1.5" cannot be used
// itself. Every scale other than 1.0 and 1.5 is named "Double", and names must be unique, so a
// further scale needs a branch of its own.
std::string ScaleName(const ::testing::TestParamInfo<qreal>& scale) {
  if (scale.param == 1.0) return "Default";
  return scale.param == 1.5 ? "OneAndAHalf" : "Double";
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowFitTest, ::testing::Values(1.0, 1.5, 2.0), ScaleName);

// ---------------------------------------------------------------------------
// Size and place

class WindowPlacementTest : public DeskFixture {
 protected:
  // The start steps of a window whose login is cancelled: its place is
  // restored before the login dialog shows.
  std::unique_ptr<CQORDDlg> StartedWindow() {
    auto window = std::make_unique<CQORDDlg>(kClientVersion);
    // This has to be set up before OnInitDialog, which shows the login dialog and would otherwise
    // wait for an answer.
    CancelNextModal(Owner());
    window->OnInitDialog();
    return window;
  }
};

TEST_F(WindowPlacementTest, FirstStartUsesTheWindowsOwnSizeOnScreen) {
  window_.reset();
  std::unique_ptr<CQORDDlg> window = StartedWindow();
  EXPECT_EQ(window->size(), window->DefaultWindowSize());
  EXPECT_TRUE(desk::IsOnSomeScreen(window->geometry()));
  // The size of a first start holds every control.
  EXPECT_GE(window->width(), window->minimumSizeHint().width());
  EXPECT_GE(window->height(), window->minimumSizeHint().height());
}

TEST_F(WindowPlacementTest, SizePlaceAndColumnWidthsComeBack) {
  window_.reset();
  QRect placed;
  int symbolWidth = 0;
  {
    std::unique_ptr<CQORDDlg> first = StartedWindow();
    // The added 60 by 40, like the 17 added to the column below, makes the values differ from
    // those of a first start, so a second window that ignored the saved ones would fail. The first
    // window is destroyed at the end of this block, before the second starts.
    placed = QRect(QPoint(40, 30), first->size() + QSize(60, 40));
    first->setGeometry(placed);
    symbolWidth = first->PositionsList()->GetColumnWidth(0) + 17;
    first->PositionsList()->setColumnWidth(0, symbolWidth);
  }
  std::unique_ptr<CQORDDlg> second = StartedWindow();
  EXPECT_EQ(second->geometry(), placed);
  EXPECT_EQ(second->PositionsList()->GetColumnWidth(0), symbolWidth);
}

TEST_F(WindowPlacementTest, PlaceOffEveryScreenFallsBackToTheWindowsOwnSize) {
  window_.reset();
  // This rectangle covers x from -6000 to -5101 and y from -4000 to -3301, so none of it reaches a
  // screen near the origin.
  desk::SaveWindowPlacement({QRect(-6000, -4000, 900, 700), false});
  std::unique_ptr<CQORDDlg> window = StartedWindow();
  EXPECT_EQ(window->size(), window->DefaultWindowSize());
  EXPECT_TRUE(desk::IsOnSomeScreen(window->geometry()));
}

TEST_F(WindowPlacementTest, BrokenSavedValuesAreIgnored) {
  window_.reset();
  // The values are written directly to the settings, because they are ones a window would not save
  // itself: a word in place of a number, and a negative width. One bad entry makes the whole value
  // unreadable, including the good numbers beside it.
  backoffice::SettingsKey key(backoffice::SettingsKey::Root().Path() + QStringLiteral("\\Window"));
  key.WriteString(u"Placement", u"10 20 abc 400");
  key.WriteString(desk::kPositionsColumns, u"50 -3 45 70");
  EXPECT_FALSE(desk::ReadWindowPlacement());
  EXPECT_FALSE(desk::ReadColumnWidths(desk::kPositionsColumns));
  std::unique_ptr<CQORDDlg> window = StartedWindow();
  EXPECT_EQ(window->size(), window->DefaultWindowSize());
  // Column 1 is where the -3 stood in the saved widths, so a positive width shows that it was not
  // applied.
  EXPECT_GT(window->PositionsList()->GetColumnWidth(1), 0);
}

}  // namespace
}  // namespace desktest
