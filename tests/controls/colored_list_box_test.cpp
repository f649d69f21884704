/*
 * Checks a log panel of coloured lines on three levels: the text and colours stored for a line,
 * the colours it reports for drawing, and the pixels it paints. Most tests share a fixture with
 * one panel of fixed size, fill it through AddLine or InsertLine and read it back by index. Tests
 * that depend on layout, painting or input show the panel first. Notifications are caught with
 * signal spies, and the delete key's arrives only once the event loop runs.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

#include "controls/colored_list_box.h"

namespace {

using platform::ui::ColorRef;
using platform::ui::Rgb;

constexpr ColorRef kRed = Rgb(255, 0, 0);
constexpr ColorRef kNavy = Rgb(0, 0, 128);
constexpr ColorRef kWhite = Rgb(255, 255, 255);
constexpr ColorRef kBlack = Rgb(0, 0, 0);

class LogPanel : public testing::Test {
 protected:
  // The fixed size matters to the scrolling tests: 200 wide letters must not fit across the panel,
  // nor 60 lines down it.
  void SetUp() override { panel_.resize(300, 200); }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (int i = 0; i < panel_.GetCount(); ++i) texts.push_back(panel_.GetText(i).toStdString());
    return texts;
  }

  // A failed assertion leaves only this helper; the calling test goes on, though it is marked as
  // failed.
  void ShowPanel() {
    panel_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel_));
  }

  // Lays the panel out and draws it, as the next paint would.
  void Render() {
    // Layout work that was posted runs first, so the grab that follows paints, and measures, the
    // current lines.
    QCoreApplication::processEvents();
    panel_.viewport()->grab();
  }

  // The colour drawn at the right end of a line, away from its text.
  ColorRef PixelAtEndOf(int line) {
    // The point lies two pixels in from the right edge at half the line's height, where a short
    // text does not reach. It shows whether the background covers the full width and not just the
    // text.
    const QImage image = panel_.viewport()->grab().toImage();
    const QRect rect = panel_.visualItemRect(panel_.item(line));
    return platform::ui::FromQColor(image.pixelColor(panel_.viewport()->width() - 2, rect.center().y()));
  }

  CColoredListBox panel_;
};

TEST(ColoredListBox, StartsWithItsSelectionColours) {
  CColoredListBox panel;
  // Red is in the low byte, so this is Rgb(193, 210, 238), the background expected of a selected
  // line further down.
  EXPECT_EQ(panel.SelectionBackColor(), 0xEED2C1u);
  EXPECT_TRUE(panel.KeepLineTextColor());
  EXPECT_EQ(panel.GetCount(), 0);
  EXPECT_EQ(panel.GetCurSel(), -1);
}

// The result is the new line's index, or -1 when refused. An index of -1 appends, but other
// negative ones are errors; with four lines in place, 5 lies past the end and adds nothing.
TEST_F(LogPanel, InsertLineAppendsInsertsAndRefusesIndexesPastTheEnd) {
  EXPECT_EQ(panel_.InsertLine(-1, QStringLiteral("Control Loaded"), kBlack, kWhite), 0);
  EXPECT_EQ(panel_.InsertLine(-1, QStringLiteral("2.1.29.0"), kNavy, kWhite), 1);
  EXPECT_EQ(panel_.InsertLine(0, QStringLiteral("first"), kRed, kWhite), 0);
  EXPECT_EQ(panel_.InsertLine(3, QStringLiteral("at the end"), kRed, kWhite), 3) << "the count itself is the end";
  EXPECT_EQ(panel_.InsertLine(5, QStringLiteral("too far"), kRed, kWhite), -1);
  EXPECT_EQ(panel_.InsertLine(-2, QStringLiteral("negative"), kRed, kWhite), -1);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"first", "Control Loaded", "2.1.29.0", "at the end"}));
}

TEST_F(LogPanel, EachLineKeepsItsRecord) {
  panel_.AddLine(QStringLiteral("Login Failed:127.0.0.1 17777"), Rgb(130, 0, 0), kWhite);
  panel_.AddLine(QStringLiteral("QORD 2.1.28"));
  const std::optional<CColoredListBox::Line> failed = panel_.GetLine(0);
  // Stops the test if there is no record, since the lines below read through the optional without
  // checking it.
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->text, QStringLiteral("Login Failed:127.0.0.1 17777"));
  EXPECT_EQ(failed->textColor, Rgb(130, 0, 0));
  EXPECT_EQ(failed->backColor, kWhite);
  const std::optional<CColoredListBox::Line> about = panel_.GetLine(1);
  ASSERT_TRUE(about.has_value());
  EXPECT_EQ(about->textColor, kBlack) << "the plain AddLine is black on white";
  EXPECT_EQ(about->backColor, kWhite);
  EXPECT_EQ(panel_.model()->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(130, 0, 0));
  EXPECT_EQ(panel_.GetLine(2), std::nullopt);
  EXPECT_EQ(panel_.GetText(2), QString());
}

TEST_F(LogPanel, ARedLineIsRedOnWhiteAndStaysRedWhenSelected) {
  panel_.AddLine(QStringLiteral("Forced Logoff"), kRed, kWhite);
  panel_.AddLine(QStringLiteral("Disconnected"), kBlack, kWhite);
  ASSERT_TRUE(panel_.LineDrawnColors(0).has_value());
  EXPECT_EQ(panel_.LineDrawnColors(0)->text, kRed);
  EXPECT_EQ(panel_.LineDrawnColors(0)->back, kWhite);
  ShowPanel();
  EXPECT_EQ(PixelAtEndOf(0), kWhite);

  panel_.setCurrentRow(0);
  EXPECT_EQ(panel_.GetCurSel(), 0);
  EXPECT_EQ(panel_.LineDrawnColors(0)->text, kRed);
  EXPECT_EQ(panel_.LineDrawnColors(0)->back, Rgb(193, 210, 238));
  EXPECT_EQ(PixelAtEndOf(0), Rgb(193, 210, 238)) << "the whole line's width takes the selection background";
  EXPECT_EQ(PixelAtEndOf(1), kWhite);
}

TEST_F(LogPanel, ALineWithoutRecordIsNotDrawn) {
  // addItem is the base list widget's own call. It adds an item but no colours, so the panel has
  // no record to return or draw.
  panel_.addItem(QStringLiteral("added around the panel's own calls"));
  EXPECT_EQ(panel_.GetLine(0), std::nullopt);
  EXPECT_EQ(panel_.LineDrawnColors(0), std::nullopt);
}

TEST_F(LogPanel, TabsAreExpandedAndAWideLineWidensTheExtent) {
  const QFontMetrics metrics(panel_.font());
  const QString tabbed = QStringLiteral("LoginID\t\tKLM");
  panel_.AddLine(tabbed, kBlack, kWhite);
  ShowPanel();
  Render();
  // The expected width is measured with tab expansion, as the panel has to do it; the check after
  // it makes sure the two tabs really add width.
  const int expanded = metrics.size(Qt::TextSingleLine | Qt::TextExpandTabs, tabbed).width();
  EXPECT_GT(expanded, metrics.horizontalAdvance(QStringLiteral("LoginIDKLM")) + metrics.horizontalAdvance(QLatin1Char('x')))
      << "the tabs take room";
  EXPECT_EQ(panel_.HorizontalExtent(), expanded);

  const QString wide(200, QLatin1Char('W'));
  panel_.AddLine(wide, kBlack, kWhite);
  Render();
  EXPECT_EQ(panel_.HorizontalExtent(), metrics.horizontalAdvance(wide));
  EXPECT_GT(panel_.HorizontalExtent(), panel_.viewport()->width());
  EXPECT_GT(panel_.horizontalScrollBar()->maximum(), 0) << "the panel scrolls to the widest line";
}

TEST_F(LogPanel, DeletingAndEmptyingFreeTheLines) {
  for (int i = 0; i < 5; ++i) panel_.AddLine(QString::number(i), kBlack, kWhite);
  // The result is the number of lines left, 4 of 5, and -1 for an index that does not exist.
  EXPECT_EQ(panel_.DeleteString(0), 4);
  EXPECT_EQ(panel_.DeleteString(9), -1);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"1", "2", "3", "4"}));
  panel_.ResetContent();
  EXPECT_EQ(panel_.GetCount(), 0);
  EXPECT_EQ(panel_.GetLine(0), std::nullopt);
}

TEST_F(LogPanel, ALineCanBeMadeTheTopVisibleOne) {
  for (int i = 0; i < 60; ++i) panel_.AddLine(QString::number(i), kBlack, kWhite);
  ShowPanel();
  panel_.SetTopIndex(40);
  EXPECT_EQ(panel_.GetTopIndex(), 40);
  panel_.SetTopIndex(500);  // no such line: nothing moves
  EXPECT_EQ(panel_.GetTopIndex(), 40);
}

TEST_F(LogPanel, ReportsTheDeleteKeyAfterItsRelease) {
  panel_.AddLine(QStringLiteral("x"));
  ShowPanel();
  QSignalSpy deleteKey(&panel_, &CColoredListBox::DeleteKeyReleased);
  QTest::keyPress(&panel_, Qt::Key_Delete);
  QTest::keyRelease(&panel_, Qt::Key_Delete);
  EXPECT_EQ(deleteKey.count(), 0) << "posted, not sent";
  ASSERT_TRUE(deleteKey.wait(5000));
  QTest::keyRelease(&panel_, Qt::Key_A);
  // Gives a wrongly posted report time to arrive; without the wait the count would be 1 whatever
  // the A key did.
  QTest::qWait(20);
  EXPECT_EQ(deleteKey.count(), 1) << "other keys say nothing";
}

TEST_F(LogPanel, ReportsSelectionChangesAndTheEndOfAClick) {
  panel_.AddLine(QStringLiteral("one"));
  panel_.AddLine(QStringLiteral("two"));
  ShowPanel();
  QSignalSpy changed(&panel_, &CColoredListBox::SelectionOrCaptureChanged);
  panel_.setCurrentRow(1);
  EXPECT_GE(changed.count(), 1);
  EXPECT_EQ(changed.last()[0].value<CColoredListBox*>(), &panel_);
  // Row 1 is already selected, so after this reset a report can come only from the click itself.
  changed.clear();
  QTest::mouseClick(panel_.viewport(), Qt::LeftButton, {}, panel_.visualItemRect(panel_.item(1)).center());
  EXPECT_GE(changed.count(), 1) << "the click ends with a report even when the selection stays";
}

TEST_F(LogPanel, PassesTheModelTester) {
  // In fatal mode the tester ends the program at the first broken model rule, so the calls below
  // need no checks of their own. It has to be attached before the first line goes in.
  QAbstractItemModelTester tester(panel_.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (int i = 0; i < 10; ++i) panel_.AddLine(QString::number(i), kRed, kWhite);
  panel_.InsertLine(3, QStringLiteral("inserted"), kNavy, kWhite);
  panel_.DeleteString(0);
  panel_.ResetContent();
  panel_.AddLine(QStringLiteral("after"));
  EXPECT_EQ(panel_.GetCount(), 1);
}

}  // namespace
