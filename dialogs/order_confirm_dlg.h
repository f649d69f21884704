#pragma once
#include <cstdint>

#include <QString>

#include "dialogs/qord_dialog.h"

class CKXAutoTradingOrder;
class QGridLayout;
class QPushButton;

// Every text the order card shows. The card holds only these copies, never
// the order, so whatever happens to the order while the card is up (a
// session reset deletes every order) cannot touch what it shows.
struct OrderConfirmFields {
  QString symbol;
  QString quantity;
  QString price;
  QString stopPrice;
  QString orderType;
  QString network;
  QString timeInForce;
  QString side;
  QString customer;
  QString orderId;                // names the cancellation notice; not shown on the card
  std::int32_t cancellation = 0;  // 0: send confirmation; non-zero: cancellation notice
  QString accountType;
  QString solicited;
  QString receivedAt;
};

// What the main window contributes to a send confirmation: the texts of its
// order type, market, side boxes, the time in force text used for the order,
// and the customer the order manager trades for.
struct SendConfirmationTexts {
  QString orderType;
  QString network;
  QString timeInForce;
  QString side;
  QString customer;
};

// What the main window contributes to a cancellation notice.
struct CancelNoticeTexts {
  QString orderType;
  QString customer;
};

// "IRA", "CASH", "MARGIN", "DAY TRADING MARGIN", "MARGIN IRA" for 0 to 4,
// "UNKNOWN" for any other account type.
QString AccountTypeText(std::int32_t accountType);
// "Yes" for 'Y', "No" for 'N', "Unset" for anything else.
QString SolicitedText(char solicited);

OrderConfirmFields SendConfirmationFields(const CKXAutoTradingOrder& order,
                                          const SendConfirmationTexts& texts);
OrderConfirmFields CancelNoticeFields(const CKXAutoTradingOrder& order,
                                      const CancelNoticeTexts& texts);

// The order card. Send confirmation (caption "Confirm Order"): "YES" gives
// kIdOk, "NO" and every other way of closing give kIdCancel. Cancellation
// notice (caption "Order <client id> Canceled"): only "Confirmed" (kIdOk).
// Rows: Customer (1057), Symbol (1053), Side (1056), Quantity (1054), Price
// (1055), Stop Price (1004), Order Type (1008), Network (1009), Time In Force
// (1010), Account Type (1011), Solicited (1012), "Order Recieved at:" (1013);
// buttons "YES" (1), "Confirmed" (1058), "NO" (2).
class COrderConfirmDlg : public CQordDialog {
  Q_OBJECT
 public:
  explicit COrderConfirmDlg(OrderConfirmFields fields, QWidget* parent = nullptr);
  // Copy the order's fields at once; the order may go away afterwards.
  COrderConfirmDlg(const CKXAutoTradingOrder& order, const SendConfirmationTexts& texts,
                   QWidget* parent = nullptr);
  COrderConfirmDlg(const CKXAutoTradingOrder& order, const CancelNoticeTexts& texts,
                   QWidget* parent = nullptr);

  const OrderConfirmFields& Fields() const { return fields_; }

 private:
  void BuildControls();
  void ShowMode();
  void AddRow(QGridLayout& grid, const QString& label, const QString& name,
              const QString& value);

  const OrderConfirmFields fields_;
  QPushButton* yesButton_ = nullptr;
  QPushButton* noButton_ = nullptr;
  QPushButton* confirmedButton_ = nullptr;
};
