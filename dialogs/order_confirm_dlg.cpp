/*
 * Turns an order and the caller's texts into plain display strings and shows them on a card. The
 * constructors that take an order build an OrderConfirmFields through SendConfirmationFields or
 * CancelNoticeFields and delegate to the one that takes the fields. That one creates the rows and
 * all three buttons, and ShowMode then picks buttons and title from the cancellation flag. Both
 * builders test HasRecord() before reading the record, so an order without one leaves the record's
 * rows blank while the caller's texts still appear.
 */
#include "dialogs/order_confirm_dlg.h"

#include <array>
#include <cstring>
#include <utility>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/order.h"

namespace {

const QString kSendCaption = QStringLiteral("Confirm Order");

// A fixed-size text field of the order record, up to its NUL or its end.
template <std::size_t N>
QString FieldText(const char (&field)[N]) {
  // strnlen stops at N, so a field filled to its last byte without a NUL is read whole and never
  // past its end: four letters in a char[4] give four characters.
  return QString::fromLatin1(field, static_cast<qsizetype>(strnlen(field, N)));
}

// The side code as one character, as "%c" prints it (nothing for NUL).
QString CharText(char code) {
  // Without the test, a NUL code would give a text of one null character instead of an empty one.
  return code == '\0' ? QString() : QString(QLatin1Char(code));
}

// The fields both uses take from the order itself.
OrderConfirmFields OrderFields(const CKXAutoTradingOrder& order) {
  OrderConfirmFields fields;
  // Leaves every text empty and the cancellation flag 0; Record() is not touched.
  if (!order.HasRecord()) return fields;
  const CKXAutoTradingOrderImpl& record = order.Record();
  fields.symbol = FieldText(record.symbol);
  fields.quantity = QString::number(static_cast<std::int32_t>(record.quantity));
  fields.price = FieldText(record.price);
  fields.stopPrice = FieldText(record.stopPrice);
  return fields;
}

}  // namespace

QString AccountTypeText(std::int32_t accountType) {
  // Built once, on the first call. The position in the array is the account type code, so the
  // order of the texts must not change: 3 is "DAY TRADING MARGIN".
  static const std::array<QString, 5> kTexts{
      QStringLiteral("IRA"), QStringLiteral("CASH"), QStringLiteral("MARGIN"),
      QStringLiteral("DAY TRADING MARGIN"), QStringLiteral("MARGIN IRA")};
  // The negative test is needed because the cast used for the index would turn -1 into a huge
  // position. Both -1 and 5 give "UNKNOWN".
  if (accountType < 0 || accountType >= static_cast<std::int32_t>(kTexts.size())) {
    return QStringLiteral("UNKNOWN");
  }
  return kTexts[static_cast<std::size_t>(accountType)];
}

QString SolicitedText(char solicited) {
  // The comparison is case sensitive, so 'y' reads as "Unset".
  if (solicited == 'Y') return QStringLiteral("Yes");
  if (solicited == 'N') return QStringLiteral("No");
  return QStringLiteral("Unset");
}

// Leaves orderId empty and cancellation at 0, which is what makes ShowMode present the card as a
// question with YES and NO.
OrderConfirmFields SendConfirmationFields(const CKXAutoTradingOrder& order,
                                          const SendConfirmationTexts& texts) {
  OrderConfirmFields fields = OrderFields(order);
  fields.orderType = texts.orderType;
  fields.network = texts.network;
  fields.timeInForce = texts.timeInForce;
  fields.side = texts.side;
  fields.customer = texts.customer;
  // Without a record these three stay blank rather than reading "UNKNOWN" or "Unset", which stand
  // for codes found in a record.
  if (order.HasRecord()) {
    fields.accountType = AccountTypeText(order.GetAccountType());
    fields.solicited = SolicitedText(order.GetSolicited());
    fields.receivedAt = FieldText(order.Record().receivedDateTime);
  }
  return fields;
}

// Unlike the send confirmation, this takes network, time in force and side from the record, so the
// last two appear as raw codes: a number and a single character. Account type, solicited and
// received time are not filled, and their rows stay blank.
OrderConfirmFields CancelNoticeFields(const CKXAutoTradingOrder& order,
                                      const CancelNoticeTexts& texts) {
  OrderConfirmFields fields = OrderFields(order);
  fields.cancellation = 1;
  fields.orderType = texts.orderType;
  fields.customer = texts.customer;
  if (order.HasRecord()) {
    const CKXAutoTradingOrderImpl& record = order.Record();
    fields.orderId = FieldText(record.clientId);
    fields.network = FieldText(record.network);
    fields.timeInForce = QString::number(static_cast<std::int32_t>(record.timeInForce));
    fields.side = CharText(record.side);
  }
  return fields;
}

// The order of the calls matters: ShowMode uses the buttons that BuildControls creates, and the
// size is fixed last because a layout gives hidden buttons no room.
COrderConfirmDlg::COrderConfirmDlg(OrderConfirmFields fields, QWidget* parent)
    : CQordDialog(parent, kSendCaption, QSize(152, 235)), fields_(std::move(fields)) {
  BuildControls();
  ShowMode();
  ApplyTemplateSize();
}

// The fields are built before the delegated constructor runs, and no reference to the order or the
// texts is kept.
COrderConfirmDlg::COrderConfirmDlg(const CKXAutoTradingOrder& order,
                                   const SendConfirmationTexts& texts, QWidget* parent)
    : COrderConfirmDlg(SendConfirmationFields(order, texts), parent) {}

COrderConfirmDlg::COrderConfirmDlg(const CKXAutoTradingOrder& order,
                                   const CancelNoticeTexts& texts, QWidget* parent)
    : COrderConfirmDlg(CancelNoticeFields(order, texts), parent) {}

void COrderConfirmDlg::AddRow(QGridLayout& grid, const QString& label, const QString& name,
                              const QString& value) {
  // rowCount() is the first row below those in use. An empty grid already counts one row, so the
  // first entry lands in row 1.
  const int row = grid.rowCount();
  grid.addWidget(new QLabel(label, this), row, 0);
  auto* box = new QLabel(value, this);
  box->setObjectName(name);
  // A label otherwise guesses the format, and a value that looks like markup would be rendered
  // instead of shown as it is.
  box->setTextFormat(Qt::PlainText);
  box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  grid.addWidget(box, row, 1);
}

void COrderConfirmDlg::BuildControls() {
  auto* grid = new QGridLayout;
  AddRow(*grid, QStringLiteral("Customer"), QStringLiteral("customerValue"), fields_.customer);
  AddRow(*grid, QStringLiteral("Symbol"), QStringLiteral("symbolValue"), fields_.symbol);
  AddRow(*grid, QStringLiteral("Side"), QStringLiteral("sideValue"), fields_.side);
  AddRow(*grid, QStringLiteral("Quantity"), QStringLiteral("quantityValue"), fields_.quantity);
  AddRow(*grid, QStringLiteral("Price"), QStringLiteral("priceValue"), fields_.price);
  AddRow(*grid, QStringLiteral("Stop Price"), QStringLiteral("stopPriceValue"), fields_.stopPrice);
  AddRow(*grid, QStringLiteral("Order Type"), QStringLiteral("orderTypeValue"), fields_.orderType);
  AddRow(*grid, QStringLiteral("Network"), QStringLiteral("networkValue"), fields_.network);
  AddRow(*grid, QStringLiteral("Time In Force"), QStringLiteral("timeInForceValue"),
         fields_.timeInForce);
  AddRow(*grid, QStringLiteral("Account Type"), QStringLiteral("accountTypeValue"),
         fields_.accountType);
  AddRow(*grid, QStringLiteral("Solicited"), QStringLiteral("solicitedValue"), fields_.solicited);
  AddRow(*grid, QStringLiteral("Order Recieved at:"), QStringLiteral("receivedAtValue"),
         fields_.receivedAt);
  // Spare width goes to the values, not to their captions.
  grid->setColumnStretch(1, 1);

  // All three buttons exist in both modes, so ShowMode needs no null tests; it only hides those
  // that do not apply.
  yesButton_ = new QPushButton(QStringLiteral("YES"), this);
  yesButton_->setObjectName(QStringLiteral("yesButton"));
  confirmedButton_ = new QPushButton(QStringLiteral("Confirmed"), this);
  confirmedButton_->setObjectName(QStringLiteral("confirmedButton"));
  noButton_ = new QPushButton(QStringLiteral("NO"), this);
  noButton_->setObjectName(QStringLiteral("noButton"));
  connect(yesButton_, &QPushButton::clicked, this, &COrderConfirmDlg::accept);
  connect(confirmedButton_, &QPushButton::clicked, this, &COrderConfirmDlg::accept);
  connect(noButton_, &QPushButton::clicked, this, &COrderConfirmDlg::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(yesButton_);
  buttons->addWidget(confirmedButton_);
  buttons->addWidget(noButton_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
}

void COrderConfirmDlg::ShowMode() {
  // Any non-zero flag counts as a notice, not just the 1 that CancelNoticeFields sets.
  const bool notice = fields_.cancellation != 0;
  yesButton_->setVisible(!notice);
  noButton_->setVisible(!notice);
  confirmedButton_->setVisible(notice);
  // Enter presses the button that is shown.
  yesButton_->setDefault(!notice);
  confirmedButton_->setDefault(notice);
  // With orderId "A12" the notice is titled "Order A12 Canceled".
  setWindowTitle(notice ? QStringLiteral("Order %1 Canceled").arg(fields_.orderId) : kSendCaption);
}
