/*
 * Checks that the order entry dialog shows a record of defaults in its controls and writes the
 * controls back into that same record only on OK. The fixture holds the record and the list of
 * destinations; a test changes them first and then builds the dialog from them. Controls are found
 * by object name. Tests either queue an action and call DoModal, or show the dialog without a
 * modal loop and press its button directly.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "dialogs/config_order_entry_dlg.h"
#include "modal_helpers.h"
#include "test_printers.h"
#include "ui/message_box.h"

namespace {

using dialogs_test::WhenModal;

QStringList Items(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
  return items;
}

class ConfigOrderEntryDlg : public ::testing::Test {
 protected:
  // EXPECT is used because gtest's ASSERT macros work only in functions that return void; the name
  // in the message tells which box was not found.
  QComboBox* Box(CConfigOrderEntryDlg& dlg, const char* name) {
    auto* box = dlg.findChild<QComboBox*>(name);
    EXPECT_NE(box, nullptr) << name;
    return box;
  }
  QCheckBox* Nyse(CConfigOrderEntryDlg& dlg) { return dlg.findChild<QCheckBox*>("nyseCheck"); }
  // What the boxes show, as a record.
  OrderEntryDefaults ShownTexts(CConfigOrderEntryDlg& dlg) {
    // The record keeps this flag as a number, so the check state is turned into 1 or 0 to make
    // whole records comparable.
    return {.nyseForListed = Nyse(dlg)->isChecked() ? 1 : 0,
            .market = Box(dlg, "marketBox")->currentText(),
            .visible = Box(dlg, "visibleBox")->currentText(),
            .priceRule = Box(dlg, "priceBox")->currentText(),
            .quantityRule = Box(dlg, "quantityBox")->currentText(),
            .stopRule = Box(dlg, "stopBox")->currentText(),
            .timeInForce = Box(dlg, "timeInForceBox")->currentText(),
            .accountType = Box(dlg, "accountTypeBox")->currentText(),
            .solicited = Box(dlg, "solicitedBox")->currentText()};
  }
  void PressOk(CConfigOrderEntryDlg& dlg) {
    QTest::mouseClick(dlg.findChild<QPushButton*>("okButton"), Qt::LeftButton);
  }

  // The dialog stores into this record on OK, so it has to outlive the dialog; as a fixture member
  // it outlives every local of a test. Each test gets a new fixture and so starts from the
  // defaults again.
  OrderEntryDefaults defaults = DefaultOrderEntryDefaults();
  // SDOT and SDOTX are both here so that a filter which drops codes by their beginning, and not by
  // the whole code, would lose SDOTX and fail.
  QStringList destinations{"ARCA", "SDOT", "NYSE", "INET", "SDOTX"};
};

TEST_F(ConfigOrderEntryDlg, ShowsEveryListInItsOrder) {
  CConfigOrderEntryDlg dlg(defaults, destinations);
  EXPECT_EQ(dlg.windowTitle(), "Configure Order Entry");
  EXPECT_EQ(Items(*Box(dlg, "priceBox")),
            QStringList({"Hit Bid/Ask", "Join Bid/Ask", "$.05 Beyond Bid/Ask",
                         "$.10 Beyond Bid/Ask", "$.25 Beyond Bid/Ask", "MKT"}));
  EXPECT_EQ(Items(*Box(dlg, "stopBox")),
            QStringList({"Limit Price", "Hit Bid/Ask", "Join Bid/Ask", "$.05 Beyond Bid/Ask",
                         "$.10 Beyond Bid/Ask", "$.25 Beyond Bid/Ask"}));
  EXPECT_EQ(Items(*Box(dlg, "quantityBox")),
            QStringList({"Position", "1",   "2",   "3",   "4",   "5",   "6",   "7",
                         "8",        "9",   "10",  "20",  "30",  "40",  "50",  "60",
                         "70",       "80",  "90",  "100", "200", "300", "400", "500",
                         "600",      "700", "800", "900", "1000"}));
  EXPECT_EQ(Items(*Box(dlg, "timeInForceBox")),
            QStringList({"10 Secs", "1 Minute", "1 Hour", "Day"}));
  // This box has no items at all, so what it shows can only come from the record or from typing.
  EXPECT_EQ(Items(*Box(dlg, "visibleBox")), QStringList());
  EXPECT_EQ(Items(*Box(dlg, "accountTypeBox")), QStringList({"Margin", "Cash"}));
  EXPECT_EQ(Items(*Box(dlg, "solicitedBox")), QStringList({"Yes", "No"}));
  // "SDOT" is never offered; other codes keep the window's order.
  EXPECT_EQ(Items(*Box(dlg, "marketBox")), QStringList({"ARCA", "NYSE", "INET", "SDOTX"}));
}

TEST_F(ConfigOrderEntryDlg, ListsAndBoxesWithAnEditAreTheRightKind) {
  CConfigOrderEntryDlg dlg(defaults, destinations);
  // A box without an edit can show one of its items or nothing, while one with an edit also takes
  // free text. This decides what happens to a stored text that matches no item: the first kind
  // shows no selection, the second shows the text itself.
  for (const char* list : {"priceBox", "stopBox", "timeInForceBox", "marketBox"}) {
    EXPECT_FALSE(Box(dlg, list)->isEditable()) << list;
  }
  for (const char* withEdit : {"quantityBox", "visibleBox", "accountTypeBox", "solicitedBox"}) {
    EXPECT_TRUE(Box(dlg, withEdit)->isEditable()) << withEdit;
  }
}

TEST_F(ConfigOrderEntryDlg, LabelsGroupAndCheckBoxTexts) {
  CConfigOrderEntryDlg dlg(defaults, destinations);
  auto* group = dlg.findChild<QGroupBox*>("defaultsGroup");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->title(), "When a Position is Clicked or a Symbol is Entered");
  EXPECT_EQ(Nyse(dlg)->text(), "Default Market/Pref NYSE for Listed Securities");
  QStringList labels;
  // Texts are gathered first and then looked up, so the order of the labels does not matter and
  // further labels are allowed.
  for (QLabel* label : group->findChildren<QLabel*>()) labels << label->text();
  for (const char* label : {"Price", "Stop Price", "Quantity", "TIF", "Market", "Visible",
                            "Acct Type", "Solicited"}) {
    EXPECT_TRUE(labels.contains(label)) << label;
  }
  for (auto* box : group->findChildren<QComboBox*>()) EXPECT_TRUE(group->isAncestorOf(box));
  EXPECT_TRUE(group->isAncestorOf(Nyse(dlg)));
}

TEST_F(ConfigOrderEntryDlg, ShowsTheDefaultRecord) {
  CConfigOrderEntryDlg dlg(defaults, destinations);
  // Compares all fields at once: each default text has to come through the matching against the
  // items unchanged.
  EXPECT_EQ(ShownTexts(dlg), DefaultOrderEntryDefaults());
}

TEST_F(ConfigOrderEntryDlg, SelectsTheFirstItemBeginningWithTheTextIgnoringCase) {
  defaults.priceRule = "join";
  // Passes over "$.05 Beyond Bid/Ask" and stops at "$.10 Beyond Bid/Ask", the first item that
  // begins with it.
  defaults.stopRule = "$.1";
  defaults.quantityRule = "25";  // no item begins with it: the edit shows it
  // Begins "10 Secs", "1 Minute" and "1 Hour"; the first in list order wins, so "10 Secs" is
  // shown.
  defaults.timeInForce = "1";
  defaults.market = "nys";
  defaults.accountType = "cash";
  defaults.nyseForListed = 0;
  CConfigOrderEntryDlg dlg(defaults, destinations);
  // The visible and solicited texts were not set above, so "100" and "No" come from the default
  // record.
  const OrderEntryDefaults expected{.nyseForListed = 0,
                                    .market = "NYSE",
                                    .visible = "100",
                                    .priceRule = "Join Bid/Ask",
                                    .quantityRule = "25",
                                    .stopRule = "$.10 Beyond Bid/Ask",
                                    .timeInForce = "10 Secs",
                                    .accountType = "Cash",
                                    .solicited = "No"};
  EXPECT_EQ(ShownTexts(dlg), expected);
  // The text is shown although no item is selected.
  EXPECT_EQ(Box(dlg, "quantityBox")->currentIndex(), -1);
}

TEST_F(ConfigOrderEntryDlg, UnmatchedListTextsShowNoSelectionAndOkStoresEmptyTexts) {
  defaults.priceRule = "Edited By Hand";
  defaults.stopRule = "";
  defaults.market = "SDOT";
  // SDOTX is left out this time: it begins with SDOT and would be selected by the prefix match.
  // With it gone, the stored SDOT, which is not offered, finds no item.
  destinations = QStringList{"ARCA", "SDOT", "NYSE"};
  CConfigOrderEntryDlg dlg(defaults, destinations);
  EXPECT_EQ(Box(dlg, "priceBox")->currentIndex(), -1);
  EXPECT_EQ(Box(dlg, "stopBox")->currentIndex(), -1);
  EXPECT_EQ(Box(dlg, "marketBox")->currentIndex(), -1);
  WhenModal<CConfigOrderEntryDlg>([this](CConfigOrderEntryDlg& shown) { PressOk(shown); });
  EXPECT_EQ(dlg.DoModal(), platform::ui::kIdOk);
  // OK stores what the box shows and not what was loaded, so a text that matched no item is lost
  // and replaced by an empty one.
  EXPECT_EQ(defaults.priceRule, "");
  EXPECT_EQ(defaults.stopRule, "");
  EXPECT_EQ(defaults.market, "");
  // A box whose text did match is stored unchanged beside the emptied ones.
  EXPECT_EQ(defaults.quantityRule, "Position");
}

TEST_F(ConfigOrderEntryDlg, OkCopiesEveryControlIntoTheRecord) {
  CConfigOrderEntryDlg dlg(defaults, destinations);
  dlg.show();
  // The indexes count the offered items from 0: 5 is "MKT" here, 2 is "Join Bid/Ask" in the stop
  // list. Market index 2 is INET and not NYSE, because SDOT is missing from the box.
  Box(dlg, "priceBox")->setCurrentIndex(5);
  Box(dlg, "stopBox")->setCurrentIndex(2);
  Box(dlg, "timeInForceBox")->setCurrentIndex(1);
  Box(dlg, "marketBox")->setCurrentIndex(2);
  // The edit still holds the default text; it is removed first so that only the typed 250 remains.
  Box(dlg, "quantityBox")->lineEdit()->clear();
  QTest::keyClicks(Box(dlg, "quantityBox"), "250");
  Box(dlg, "visibleBox")->lineEdit()->clear();
  QTest::keyClicks(Box(dlg, "visibleBox"), "Hidden");
  Box(dlg, "accountTypeBox")->setCurrentIndex(1);
  Box(dlg, "solicitedBox")->lineEdit()->clear();
  // "Y" begins the item "Yes", so a box that completed typed text would store "Yes" here.
  QTest::keyClicks(Box(dlg, "solicitedBox"), "Y");
  // The check box starts out checked in the default record, so one click gives 0.
  Nyse(dlg)->click();
  PressOk(dlg);
  ASSERT_EQ(dlg.result(), QDialog::Accepted);
  // Typed texts are taken as typed, never completed from the items.
  const OrderEntryDefaults expected{.nyseForListed = 0,
                                    .market = "INET",
                                    .visible = "Hidden",
                                    .priceRule = "MKT",
                                    .quantityRule = "250",
                                    .stopRule = "Join Bid/Ask",
                                    .timeInForce = "1 Minute",
                                    .accountType = "Cash",
                                    .solicited = "Y"};
  EXPECT_EQ(defaults, expected);
  // A typed quantity must not be added to the list as a new item.
  EXPECT_EQ(Box(dlg, "quantityBox")->count(), CConfigOrderEntryDlg::kQuantityRules.size());
}

TEST_F(ConfigOrderEntryDlg, CancelAfterChangingEveryBoxLeavesTheRecordAsItWas) {
  // A copy is needed for the comparison, as the dialog works on defaults itself.
  const OrderEntryDefaults before = defaults;
  CConfigOrderEntryDlg dlg(defaults, destinations);
  WhenModal<CConfigOrderEntryDlg>([this](CConfigOrderEntryDlg& shown) {
    for (auto* box : shown.findChildren<QComboBox*>()) {
      // Free text goes to the boxes with an edit, which also covers visibleBox with its empty
      // list; the others move to their last item.
      if (box->isEditable()) box->setEditText("changed");
      else box->setCurrentIndex(box->count() - 1);
    }
    Nyse(shown)->click();
    QTest::mouseClick(shown.findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
  });
  EXPECT_EQ(dlg.DoModal(), platform::ui::kIdCancel);
  EXPECT_EQ(defaults, before);
}

TEST_F(ConfigOrderEntryDlg, EscapeLeavesTheRecordAsItWas) {
  const OrderEntryDefaults before = defaults;
  CConfigOrderEntryDlg dlg(defaults, destinations);
  WhenModal<CConfigOrderEntryDlg>([](CConfigOrderEntryDlg& shown) {
    // Changes a box first, so that Escape has something to throw away.
    shown.findChild<QComboBox*>("priceBox")->setCurrentIndex(3);
    QTest::keyClick(&shown, Qt::Key_Escape);
  });
  EXPECT_EQ(dlg.DoModal(), platform::ui::kIdCancel);
  EXPECT_EQ(defaults, before);
}

}  // namespace
