/*
 * Exercises the order card dialog in its two forms: built with SendConfirmationTexts it asks yes
 * or no, built with CancelNoticeTexts it offers one confirmed button. The helpers find child
 * widgets by object name and turn the twelve value boxes into one map, so a whole card is compared
 * in a single step. Tests of the answer hand an action to WhenModal before they call DoModal,
 * because DoModal returns only once the dialog has ended. Tests of visible buttons call show first
 * and need no modal loop.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "dialogs/order_confirm_dlg.h"
#include "engine/order.h"
#include "modal_helpers.h"
#include "test_printers.h"
#include "ui/message_box.h"

namespace {

using dialogs_test::WhenModal;

// The box of each card row, by its label.
const std::pair<const char*, const char*> kRows[] = {
    {"Customer", "customerValue"},       {"Symbol", "symbolValue"},
    {"Side", "sideValue"},               {"Quantity", "quantityValue"},
    {"Price", "priceValue"},             {"Stop Price", "stopPriceValue"},
    {"Order Type", "orderTypeValue"},    {"Network", "networkValue"},
    {"Time In Force", "timeInForceValue"}, {"Account Type", "accountTypeValue"},
    {"Solicited", "solicitedValue"},     {"Order Recieved at:", "receivedAtValue"}};

QString Shown(const COrderConfirmDlg& dlg, const char* box) {
  auto* label = dlg.findChild<QLabel*>(box);
  // EXPECT is used because ASSERT returns without a value and can't stand in a function that
  // returns one. A missing box therefore records a failure and yields an empty string, and the
  // caller goes on to the other rows.
  EXPECT_NE(label, nullptr) << box;
  return label != nullptr ? label->text() : QString();
}

// Every row of the card: its label and the text its box shows.
std::map<std::string, std::string> Card(const COrderConfirmDlg& dlg) {
  // The key is the printed label, so comparing two maps checks all rows at once, whatever their
  // order on the card, and a failure prints both cards in full.
  std::map<std::string, std::string> card;
  for (const auto& [label, box] : kRows) card[label] = Shown(dlg, box).toStdString();
  return card;
}

// The name must be the object name the dialog gave the button; findChild answers null for any
// other.
QPushButton* Button(const COrderConfirmDlg& dlg, const char* name) {
  return dlg.findChild<QPushButton*>(name);
}

// The codes here differ on purpose from the texts in kWindowTexts: 's' against "Short Sell", "SL"
// against "Stop Limit", 99999 against "Day". A row thus shows which source it was filled from.
// Only "ARCA" is the same in both.
std::shared_ptr<CKXAutoTradingOrder> StopLimitOrder() {
  auto order = std::make_shared<CKXAutoTradingOrder>();
  order->SetClientId("Q1234");
  order->SetSymbol("IBM");
  order->SetSide('s');
  order->SetQuantity(300);
  order->SetPrice("101.25");
  order->SetStopPrice("101.50");
  order->SetOrderType("SL");
  order->SetNetwork("ARCA");
  order->SetTimeInForce(99999);
  order->SetAccountType(2);
  order->SetSolicited('Y');
  order->SetReceivedDateTime("03/14/2024 09:31:05");
  return order;
}

// The texts are matched by position: the fourth, "Short Sell", ends up in the Side box and the
// fifth, "CUST01", in the Customer box.
const SendConfirmationTexts kWindowTexts{"Stop Limit", "ARCA", "Day", "Short Sell", "CUST01"};

TEST(OrderConfirmDlg, SendConfirmationShowsEveryFieldOfTheOrder) {
  const auto order = StopLimitOrder();
  COrderConfirmDlg dlg(*order, kWindowTexts);
  // A child of a hidden window reports isVisible as false, so without this the yes and no checks
  // would fail and the check on confirmedButton would prove nothing.
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), "Confirm Order");
  const std::map<std::string, std::string> expected{
      {"Customer", "CUST01"},      {"Symbol", "IBM"},
      {"Side", "Short Sell"},      {"Quantity", "300"},
      {"Price", "101.25"},         {"Stop Price", "101.50"},
      {"Order Type", "Stop Limit"}, {"Network", "ARCA"},
      {"Time In Force", "Day"},    {"Account Type", "MARGIN"},
      {"Solicited", "Yes"},        {"Order Recieved at:", "03/14/2024 09:31:05"}};
  // Account type 2 becomes "MARGIN" and mark 'Y' becomes "Yes" from the order itself; the texts
  // passed in have no place for either.
  EXPECT_EQ(Card(dlg), expected);
  EXPECT_TRUE(Button(dlg, "yesButton")->isVisible());
  EXPECT_TRUE(Button(dlg, "noButton")->isVisible());
  EXPECT_FALSE(Button(dlg, "confirmedButton")->isVisible());
  EXPECT_TRUE(Button(dlg, "yesButton")->isDefault());
  // A cancellation of 0 with an empty order id marks the question form, even though the order has
  // the client id "Q1234". The cancel notice sets both.
  EXPECT_EQ(dlg.Fields().cancellation, 0);
  EXPECT_TRUE(dlg.Fields().orderId.isEmpty());
}

TEST(OrderConfirmDlg, EveryRowHasItsLabelAndASunkenReadOnlyBox) {
  COrderConfirmDlg dlg(OrderConfirmFields{});
  QStringList labels;
  // This gathers the value boxes along with the captions. Since the fields are empty, the boxes
  // add only empty strings, and a match below can come only from a caption.
  for (QLabel* label : dlg.findChildren<QLabel*>()) labels << label->text();
  for (const auto& [label, box] : kRows) {
    EXPECT_TRUE(labels.contains(label)) << label;
    auto* value = dlg.findChild<QLabel*>(box);
    ASSERT_NE(value, nullptr) << box;
    EXPECT_EQ(value->frameShadow(), QFrame::Sunken) << box;
    EXPECT_TRUE(value->text().isEmpty()) << box;
  }
}

TEST(OrderConfirmDlg, MarketOrderShowsMktAndAnEmptyStopPrice) {
  CKXAutoTradingOrder order;
  order.SetSymbol("MSFT");
  order.SetPrice("MKT");
  order.SetQuantity(100);
  COrderConfirmDlg dlg(order, kWindowTexts);
  EXPECT_EQ(Shown(dlg, "priceValue"), "MKT");
  EXPECT_EQ(Shown(dlg, "stopPriceValue"), "");
}

TEST(OrderConfirmDlg, AccountTypeAndSolicitedTexts) {
  const std::pair<int, const char*> accountTypes[] = {
      {0, "IRA"}, {1, "CASH"}, {2, "MARGIN"}, {3, "DAY TRADING MARGIN"}, {4, "MARGIN IRA"},
      {5, "UNKNOWN"}, {-1, "UNKNOWN"}, {1000, "UNKNOWN"}};
  // Known types run from 0 to 4. The values 5 and -1 lie just outside each end, and 1000 far
  // outside; all three must fall back to "UNKNOWN".
  for (const auto& [type, text] : accountTypes) EXPECT_EQ(AccountTypeText(type), text) << type;
  const std::pair<char, const char*> marks[] = {
      {'Y', "Yes"}, {'N', "No"}, {' ', "Unset"}, {'y', "Unset"}, {'\0', "Unset"}};
  // The match is exact in case: 'Y' gives "Yes" while 'y' counts as not set, like a blank or a
  // zero character.
  for (const auto& [mark, text] : marks) EXPECT_EQ(SolicitedText(mark), text) << mark;
}

TEST(OrderConfirmDlg, SendConfirmationTakesAccountTypeAndSolicitedFromTheOrder) {
  CKXAutoTradingOrder fresh;  // account type 0, solicited unset
  EXPECT_EQ(SendConfirmationFields(fresh, kWindowTexts).accountType, "IRA");
  EXPECT_EQ(SendConfirmationFields(fresh, kWindowTexts).solicited, "Unset");
  CKXAutoTradingOrder order;
  order.SetAccountType(4);
  order.SetSolicited('N');
  EXPECT_EQ(SendConfirmationFields(order, kWindowTexts).accountType, "MARGIN IRA");
  EXPECT_EQ(SendConfirmationFields(order, kWindowTexts).solicited, "No");
}

TEST(OrderConfirmDlg, YesGivesIdOkAndNoOrClosingGivesIdCancel) {
  const auto order = StopLimitOrder();
  // Return works through the default button, which is yesButton, so it must give the same result
  // as clicking it. Closing the window and Escape press no button and must count as a refusal.
  const std::pair<std::function<void(COrderConfirmDlg&)>, int> cases[] = {
      {[](COrderConfirmDlg& d) { QTest::mouseClick(Button(d, "yesButton"), Qt::LeftButton); }, platform::ui::kIdOk},
      {[](COrderConfirmDlg& d) { QTest::keyClick(&d, Qt::Key_Return); }, platform::ui::kIdOk},
      {[](COrderConfirmDlg& d) { QTest::mouseClick(Button(d, "noButton"), Qt::LeftButton); }, platform::ui::kIdCancel},
      {[](COrderConfirmDlg& d) { d.close(); }, platform::ui::kIdCancel},
      {[](COrderConfirmDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, platform::ui::kIdCancel}};
  for (const auto& [answer, expected] : cases) {
    // Each case gets a new dialog, so no result is carried over from the case before.
    COrderConfirmDlg dlg(*order, kWindowTexts);
    WhenModal<COrderConfirmDlg>(answer);
    EXPECT_EQ(dlg.DoModal(), expected);
  }
}

TEST(OrderConfirmDlg, CancelNoticeNamesTheClientIdAndShowsOnlyConfirmed) {
  const auto order = StopLimitOrder();
  COrderConfirmDlg dlg(*order, CancelNoticeTexts{"Limit", "CUST01"});
  dlg.show();
  // The title takes the order's client id, "Q1234", and not the customer text "CUST01".
  EXPECT_EQ(dlg.windowTitle(), "Order Q1234 Canceled");
  // Account type, solicited and the received time stay empty.
  const std::map<std::string, std::string> expected{
      {"Customer", "CUST01"},    {"Symbol", "IBM"},
      {"Side", "s"},             {"Quantity", "300"},
      {"Price", "101.25"},       {"Stop Price", "101.50"},
      {"Order Type", "Limit"},   {"Network", "ARCA"},
      {"Time In Force", "99999"}, {"Account Type", ""},
      {"Solicited", ""},         {"Order Recieved at:", ""}};
  // CancelNoticeTexts brings only the order type and the customer. Side and time in force
  // therefore appear as the order's raw values, "s" and "99999", where the send form shows words.
  EXPECT_EQ(Card(dlg), expected);
  EXPECT_FALSE(Button(dlg, "yesButton")->isVisible());
  EXPECT_FALSE(Button(dlg, "noButton")->isVisible());
  EXPECT_TRUE(Button(dlg, "confirmedButton")->isVisible());
  EXPECT_EQ(dlg.Fields().cancellation, 1);
  EXPECT_EQ(dlg.Fields().orderId, "Q1234");
}

// With a single button the caller can still tell an acknowledged notice from one that was just
// closed, since the two give different results.
TEST(OrderConfirmDlg, ConfirmedGivesIdOkAndTheCloseBoxIdCancel) {
  const auto order = StopLimitOrder();
  {
    COrderConfirmDlg dlg(*order, CancelNoticeTexts{"Limit", "CUST01"});
    WhenModal<COrderConfirmDlg>(
        [](COrderConfirmDlg& d) { QTest::mouseClick(Button(d, "confirmedButton"), Qt::LeftButton); });
    EXPECT_EQ(dlg.DoModal(), platform::ui::kIdOk);
  }
  {
    COrderConfirmDlg dlg(*order, CancelNoticeTexts{"Limit", "CUST01"});
    WhenModal<COrderConfirmDlg>([](COrderConfirmDlg& d) { d.close(); });
    EXPECT_EQ(dlg.DoModal(), platform::ui::kIdCancel);
  }
}

// A session reset while the card is up deletes every order of the session;
// the card shows its own copies and carries on.
TEST(OrderConfirmDlg, SurvivesTheOrderBeingDeletedWhileShown) {
  // Both constructors are tried, as each fills the card by its own route; the flag also picks the
  // button that ends the dialog.
  for (const bool notice : {false, true}) {
    auto order = StopLimitOrder();
    // The weak pointer watches the order without keeping it alive, so it can prove that the reset
    // below really deleted it.
    std::weak_ptr<CKXAutoTradingOrder> watch = order;
    auto dlg = notice ? std::make_unique<COrderConfirmDlg>(*order, CancelNoticeTexts{"Limit", "C1"})
                      : std::make_unique<COrderConfirmDlg>(*order, kWindowTexts);
    QString symbolAfterDelete;
    WhenModal<COrderConfirmDlg>([&](COrderConfirmDlg& shown) {
      order.reset();
      // If another owner still held the order, the steps after this would prove nothing about a
      // deleted one.
      ASSERT_TRUE(watch.expired());
      // repaint draws at once, while update would only queue the drawing, so the card is painted
      // here with the order already gone.
      shown.repaint();
      symbolAfterDelete = Shown(shown, "symbolValue");
      QTest::mouseClick(Button(shown, notice ? "confirmedButton" : "yesButton"), Qt::LeftButton);
    });
    EXPECT_EQ(dlg->DoModal(), platform::ui::kIdOk);
    EXPECT_EQ(symbolAfterDelete, "IBM");
    // The fields must also stay readable after the dialog has ended, with no order left behind
    // them.
    EXPECT_EQ(dlg->Fields().symbol, "IBM");
    EXPECT_EQ(dlg->Fields().price, "101.25");
  }
}

}  // namespace
