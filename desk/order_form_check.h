#pragma once
// The checks "Send Order" runs on the order form before any order exists:
// fields present, quantity within the user's maximum, the received date
// and time of a desk report, and what the form's texts mean for the order
// (type code, prices, time in force, preference, side, account). Pure: the
// window gathers the texts and the few facts of the session, the check
// gives the log lines of a refusal or the plan of the order.
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/local_time.h"
#include "ui/color_ref.h"

namespace desk {

// The form's texts as the broker left them (price, stop price, quantity
// and visible are trimmed by the check).
struct OrderFormTexts {
  QString orderType;
  QString price;
  QString stopPrice;
  QString timeInForce;
  QString market;
  QString currentCustomer;  // the customer the desk trades for
  QString customerBox;      // the customer box's text
  QString symbol;           // the current symbol
  QString quantity;
  QString visible;
  QString side;
  QString account;
  QString solicited;
  bool deskReport = false;
  QString receivedDate;  // "MM/DD/YYYY"
  QString receivedTime;  // "HH:MM:SS"
};

// What the session knows that the checks use.
struct OrderFormFacts {
  char listingCode = 0;  // of the current symbol
  std::uint32_t maxOrderSize = 0;
  platform::LocalTime now;
};

struct FormLogLine {
  QString text;
  platform::ui::ColorRef colour = 0;
};

// What the order is made of once the form passed.
struct OrderPlan {
  int typeCode = 0;
  QString orderTypeCode;  // "" market, "LO", "SL", ...
  QString price;          // "MKT", the price text or the stop text
  QString stopPrice;
  QString timeInForceText;  // the combo text, or "99999" / "99996"
  std::optional<std::uint32_t> timeInForceSeconds;  // none for "IOC"
  QString network;
  QString preference;
  QString symbol;
  QString onBehalfOf;
  std::uint32_t quantity = 0;
  std::optional<std::uint32_t> displayQuantity;
  char side = '?';
  char openClose = 0;
  std::int32_t accountType = 0;
  char solicited = 0;  // 'Y', 'N' or 0 (left unset)
  std::optional<QString> receivedDateTime;  // "MM/DD/YYYY HH:MM:SS"
};

struct OrderFormResult {
  // Empty when the form passed; else the lines to log, the last one the
  // refusal.
  std::vector<FormLogLine> refusal;
  OrderPlan plan;
  bool Passed() const { return refusal.empty(); }
};

OrderFormResult CheckOrderForm(const OrderFormTexts& form, const OrderFormFacts& facts);

// The order type code of a type text (0 market ... 10 GTC stop limit,
// 11 unknown).
int OrderTypeCodeOf(const QString& typeText);
// The time in force seconds of a text; none for "IOC" and unknown texts.
std::optional<std::uint32_t> TimeInForceSeconds(const QString& text);
// The side code and open/close mark of a side text ('?' when unknown).
std::pair<char, char> SideCodes(const QString& side);
// The account type of an account text; -1 when it is none of the five.
std::int32_t AccountTypeOf(const QString& account);

}  // namespace desk
