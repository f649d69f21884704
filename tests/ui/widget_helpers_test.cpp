/*
 * Exercises the small Qt helpers: combo box search, timers known by id, message boxes and modal
 * dialogs, the clipboard, the redraw guard and packed colours. The widgets need the QApplication
 * to exist before a test runs. Tests that open a modal window queue the closing action first,
 * because the call that shows the window does not return until it is closed. The scoped helpers
 * are checked by nesting them and looking at the state after each scope ends.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <vector>

#include "ui/clipboard.h"
#include "ui/color_ref.h"
#include "ui/combo_search.h"
#include "ui/message_box.h"
#include "ui/redraw_guard.h"
#include "ui/window_timers.h"

namespace {

using namespace platform::ui;

// The order and the mixed case matter, as the tests expect fixed indexes: "XYZ1" stands before
// "xyz" so that a prefix search and an exact search for the same text give different items.
QComboBox& FillCustomers(QComboBox& combo) {
  combo.addItems({QStringLiteral("ABC"), QStringLiteral("abd"), QStringLiteral("XYZ1"), QStringLiteral("xyz")});
  return combo;
}

TEST(ComboSearch, FindsFromTheTopIgnoringCase) {
  QComboBox combo;
  FillCustomers(combo);
  EXPECT_EQ(FindPrefixNoCase(combo, u"ab"), 0);
  EXPECT_EQ(FindPrefixNoCase(combo, u"ABD"), 1);
  EXPECT_EQ(FindPrefixNoCase(combo, u"xyz"), 2) << "the first item with the prefix, not the exact one";
  EXPECT_EQ(FindExactNoCase(combo, u"XYZ"), 3);
  EXPECT_EQ(FindPrefixNoCase(combo, u"Q"), -1);
  EXPECT_EQ(FindExactNoCase(combo, u"AB"), -1);
  // An empty prefix matches the first item, so it gives -1 only when the combo has no items.
  EXPECT_EQ(FindPrefixNoCase(combo, u""), 0);
  QComboBox empty;
  EXPECT_EQ(FindPrefixNoCase(empty, u""), -1);
}

TEST(ComboSearch, SelectByPrefixLeavesTheSelectionWhenNothingMatches) {
  QComboBox combo;
  FillCustomers(combo);
  // Adding items to an empty combo already selects index 0, so the test moves to 1 to tell an
  // untouched selection from a reset one.
  combo.setCurrentIndex(1);
  EXPECT_EQ(SelectPrefixNoCase(combo, u"nothing"), -1);
  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_EQ(SelectPrefixNoCase(combo, u"Xy"), 2);
  EXPECT_EQ(combo.currentIndex(), 2);
}

TEST(WindowTimers, ReportExpiryByIdAndRestartReplaces) {
  WindowTimers timers;
  QSignalSpy expired(&timers, &WindowTimers::Expired);
  timers.Start(5345, 10);
  // Ten minutes is far longer than the test waits, so an expiry of 5346 below can only come from
  // the restart at 20 ms.
  timers.Start(5346, 600000);
  EXPECT_TRUE(timers.IsRunning(5345));
  EXPECT_EQ(timers.PeriodMs(5346), 600000);
  timers.Start(5346, 20);
  EXPECT_EQ(timers.PeriodMs(5346), 20) << "a second start with the same id replaces the first";

  // Two ids have to give four reports, so the timers must repeat. The spy keeps old signals, hence
  // the clear after each batch, or they would be counted again. A wait of ten seconds without a
  // signal ends the loop, and the checks below then fail instead of hanging.
  std::vector<int> ids;
  while (ids.size() < 4 && expired.wait(10000)) {
    for (const QList<QVariant>& call : expired) ids.push_back(call.at(0).toInt());
    expired.clear();
  }
  EXPECT_NE(std::find(ids.begin(), ids.end(), 5345), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), 5346), ids.end());

  timers.Stop(5345);
  EXPECT_FALSE(timers.IsRunning(5345));
  EXPECT_EQ(timers.PeriodMs(5345), -1);
  timers.StopAll();
  EXPECT_FALSE(timers.IsRunning(5346));
  EXPECT_FALSE(timers.IsRunning(1));
  timers.Stop(1);  // an id never started is fine
}

// Presses a button of the message box once it is up.
void PressWhenShown(QMessageBox::StandardButton which) {
  // Call this before ShowMessageBox: the zero timer fires only once an event loop runs, which is
  // the box's own, and by then the box is the active modal widget. The button must be one the box
  // has, since button() gives null for others.
  QTimer::singleShot(0, [which] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    box->button(which)->click();
  });
}

TEST(MessageBox, ReturnsTheNumbersOfThePressedButton) {
  PressWhenShown(QMessageBox::Yes);
  EXPECT_EQ(ShowMessageBox(nullptr, QStringLiteral("Are you sure you wish to logout?"), QStringLiteral("QORD"),
                           MessageButtons::YesNo, MessageIcon::Question),
            kIdYes);
  PressWhenShown(QMessageBox::No);
  EXPECT_EQ(ShowMessageBox(nullptr, QStringLiteral("Are you sure you wish to logout?"), QStringLiteral("QORD"),
                           MessageButtons::YesNo, MessageIcon::Question),
            kIdNo);
  PressWhenShown(QMessageBox::Ok);
  EXPECT_EQ(ShowMessageBox(nullptr, QStringLiteral("Change Failed. General Error."), QStringLiteral("QORD")), kIdOk);
}

// The newest responder answers alone, and its end brings back the one before. So "x" never reaches
// the outer one, which sees two requests, not three. The last call names no buttons and still gets
// kIdNo: the responder's answer comes back as given.
TEST(MessageBox, AResponderAnswersInsteadAndNestedOnesStack) {
  std::vector<MessageBoxRequest> asked;
  ScopedMessageBoxResponder outer([&asked](const MessageBoxRequest& request) {
    asked.push_back(request);
    return kIdNo;
  });
  EXPECT_EQ(ShowMessageBox(nullptr, QStringLiteral("Confirm?"), QStringLiteral("Confirm Exit"), MessageButtons::YesNo),
            kIdNo);
  {
    ScopedMessageBoxResponder inner([](const MessageBoxRequest&) { return kIdYes; });
    EXPECT_EQ(ShowMessageBox(nullptr, QStringLiteral("x"), QStringLiteral("y"), MessageButtons::YesNo), kIdYes);
  }
  EXPECT_EQ(ShowMessageBox(nullptr, QStringLiteral("again"), QStringLiteral("QORD")), kIdNo);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, QStringLiteral("Confirm?"));
  EXPECT_EQ(asked[0].caption, QStringLiteral("Confirm Exit"));
  EXPECT_EQ(asked[0].buttons, MessageButtons::YesNo);
}

TEST(Modal, AcceptedIsOkAndAnythingElseIsCancel) {
  QDialog dialog;
  // Queued first for the same reason as the button presses; the same dialog is then run a second
  // time to show that the earlier result does not stick.
  QTimer::singleShot(0, &dialog, &QDialog::accept);
  EXPECT_EQ(RunModal(dialog), kIdOk);
  QTimer::singleShot(0, &dialog, &QDialog::reject);
  EXPECT_EQ(RunModal(dialog), kIdCancel);
}

TEST(Clipboard, HoldsTheTextPutThere) {
  // The carriage return and line feed must come back unchanged, not folded into one newline.
  ASSERT_TRUE(SetClipboardText(QStringLiteral("Control Loaded\r\nLogin In Process")));
  EXPECT_EQ(ClipboardText(), QStringLiteral("Control Loaded\r\nLogin In Process"));
}

TEST(RedrawGuard, RestoresWhatItFound) {
  QWidget widget;
  {
    ScopedRedrawOff off(widget);
    EXPECT_FALSE(widget.updatesEnabled());
    {
      // Updates are already off here, so this guard must put back "off"; one that simply switched
      // updates on at its end would fail the next check.
      ScopedRedrawOff nested(widget);
    }
    EXPECT_FALSE(widget.updatesEnabled()) << "an inner guard leaves the outer one's state";
  }
  EXPECT_TRUE(widget.updatesEnabled());
}

TEST(ColorRef, KeepsRedInTheLowByte) {
  // 193, 210 and 238 are C1, D2 and EE in hex, and blue ends up highest: 0xEED2C1. QColor's own
  // packed form has red and blue the other way round, so values must pass through the conversion
  // functions.
  EXPECT_EQ(Rgb(193, 210, 238), 0xEED2C1u);
  EXPECT_EQ(ToQColor(Rgb(255, 128, 0)), QColor(255, 128, 0));
  EXPECT_EQ(FromQColor(QColor(0, 0, 128)), Rgb(0, 0, 128));
}

}  // namespace
