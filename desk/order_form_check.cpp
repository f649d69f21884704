/*
 * Checks an order entry form and turns it into an order plan. CheckOrderForm runs its checks in a
 * fixed order and stops at the first failure, so a refused form reports that one problem. Small
 * lookup helpers translate the form's texts into codes, and the type code then drives the price
 * rule, the time in force and the routing preference. The plan is filled only once the checks have
 * passed, so a refusal comes back with the plan as it was constructed. The functions keep no
 * changing state between calls.
 */
#include "desk/order_form_check.h"

#include <array>
#include <tuple>
#include <utility>

#include "desk/desk_ids.h"

namespace desk {
namespace {

// Order type codes.
constexpr int kMarket = 0;
constexpr int kLimit = 1;
constexpr int kStopLimit = 2;
constexpr int kStop = 3;
constexpr int kMarketOnClose = 4;
// Codes 5 and 6 have no constant here but do have rows in kTypeRules. The numbering matters:
// CheckOrderForm treats 4 to 7 as one range and 8 to 10 as another, so a renumbered type would
// pick up the wrong time in force.
constexpr int kMarketOnOpen = 7;
constexpr int kGtcLimit = 8;
constexpr int kGtcStop = 9;
constexpr int kGtcStopLimit = 10;
constexpr int kUnknownType = 11;

// What each type code asks of the price fields and sets on the order.
struct TypeRule {
  const char* text;
  const char* orderTypeCode;
  // Selects what goes into the plan's price: the text "MKT", the form's price, or the form's stop
  // price.
  enum class Price { Market, Limit, Stop } price;
  bool stopPrice;  // the stop text goes into the order's stop price
};

using Price = TypeRule::Price;
// A row's position is its type code, so "Stop" at index 3 must agree with kStop. Inserting or
// reordering rows changes the codes that OrderTypeCodeOf hands out.
constexpr std::array<TypeRule, 11> kTypeRules{{
    {"Market", "", Price::Market, false},
    {"Limit", "LO", Price::Limit, false},
    {"Stop Limit", "SL", Price::Limit, true},
    {"Stop", "SO", Price::Stop, false},
    {"MKT On Close", "MOC", Price::Market, false},
    {"LMT On Close", "LOC", Price::Limit, false},
    {"LMT On Open", "LOO", Price::Limit, false},
    {"MKT On Open", "MOO", Price::Market, false},
    {"GTC Limit", "GLO", Price::Limit, false},
    {"GTC Stop", "GSO", Price::Stop, false},
    {"GTC Stop Limit", "GSL", Price::Limit, true},
}};

// The position of a text is its account type number: "IRA" is 0, "MARGIN IRA" is 4. The loop bound
// in AccountTypeOf has to match the length of this list.
const char* const kAccountTexts[] = {"IRA", "CASH", "MARGIN", "DAY TRADING MARGIN", "MARGIN IRA"};

// ASCII digits only. QChar::isDigit would also accept the digits of other scripts.
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool AllDigits(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// A whole number of digits only; none for any other text (a sign, a
// separator, an exponent) or one too large to be a share count.
std::optional<std::uint64_t> WholeNumber(const QString& text) {
  // Eighteen digits stay below the 64-bit limit of about 1.8e19, so the conversion cannot
  // overflow. The length counts leading zeros too: a 19-character "0000000000000000001" is
  // refused.
  if (!AllDigits(text) || text.size() > 18) return std::nullopt;
  return text.toULongLong();
}

// Digits at the given places and the separator at the others.
bool Shaped(const QString& text, qsizetype length, QChar separator) {
  if (text.size() != length) return false;
  for (qsizetype i = 0; i < length; ++i) {
    // Both accepted shapes, "03/15/2024" and "09:30:00", have their separators at indexes 2 and 5,
    // so one test serves dates and times.
    const bool separatorPlace = i == 2 || i == 5;
    if (separatorPlace ? text[i] != separator : !IsDigit(text[i])) return false;
  }
  return true;
}

// toInt gives 0 for text it cannot read, so callers check the text with Shaped first.
int Field(const QString& text, qsizetype from, qsizetype length) { return text.mid(from, length).toInt(); }

// The order of the tests decides. GTC types keep the chosen market even for listing 'C', which
// overrides every other type. The last line is reached by codes 4 to 7, where NYSE changes to the
// direct route only for listing 'N'; a plain Stop changes for NYSE whatever the remaining listing
// code.
QString PreferenceFor(int code, char listing, const QString& market) {
  const QString nyse = QStringLiteral("NYSE");
  const QString direct = QStringLiteral("SDTO");
  if (code >= kGtcLimit && code <= kGtcStopLimit) return market;
  if (listing == 'C') return QStringLiteral("CITI");
  if (code == kMarket || code == kLimit) return market;
  if (code == kStopLimit) return QStringLiteral("GBEX");
  if (code == kStop) return market == nyse ? direct : market;
  return listing == 'N' && market == nyse ? direct : market;
}

bool PricePresent(int code, const QString& price, const QString& stop) {
  switch (code) {
    case kLimit:
    case 5:
    case kGtcLimit: return !price.isEmpty();
    case kStop:
    case kGtcStop: return !stop.isEmpty();
    case kStopLimit:
    case kGtcStopLimit: return !price.isEmpty() || !stop.isEmpty();
    default: return true;
  }
}

// The received date and time of a desk report; a refusal's lines, or none.
std::vector<FormLogLine> ReceivedDateTimeRefusal(const QString& date, const QString& time,
                                                 const platform::LocalTime& now) {
  auto refuse = [](const QString& text) { return std::vector<FormLogLine>{{text, colour::kDarkRed}}; };
  if (!Shaped(date, 10, u'/')) return refuse(QStringLiteral("Error:Order Receive Date is missing or invalid"));
  // Midnight has the right shape but is refused by name, as if no time had been entered.
  if (time == QStringLiteral("00:00:00") || !Shaped(time, 8, u':')) {
    return refuse(QStringLiteral("Error:Order Receive Time is missing or invalid"));
  }
  const int month = Field(date, 0, 2), day = Field(date, 3, 2), year = Field(date, 6, 4);
  const int hour = Field(time, 0, 2), minute = Field(time, 3, 2), second = Field(time, 6, 2);

  // Dates compare as dates: the first field that differs decides, so a
  // December of last year is in the past.
  const std::array<std::tuple<int, int, const char*>, 3> fields{{
      {year, now.year, "Error: Inputted Order Receive Year (%1) > Current Year (%2)"},
      {month, now.month, "Error: Inputted Order Receive Month (%1) > Current Month (%2)"},
      {day, now.day, "Error: Inputted Order Receive Day (%1) > Current Day (%2)"},
  }};
  // With a current date of 01/05/2024, an entry of 12/31/2023 stops at the year, 2023 < 2024, and
  // month 12 is never compared with 1. A later field counts only while those before it are equal.
  for (const auto& [entered, current, format] : fields) {
    if (entered == current) continue;
    if (entered < current) break;
    return {{QStringLiteral("Error: Order Receive Date cannot be in the future"), colour::kDarkRed},
            {QString::fromLatin1(format).arg(entered).arg(current), colour::kDarkRed}};
  }
  const bool today = year == now.year && month == now.month && day == now.day;
  // Packs the time into one number that sorts like a clock: 09:05:07 becomes 9050007. Two-digit
  // minutes and seconds reach at most 990099, below one hour's 1000000, so the order holds even
  // before the range check.
  const long entered = hour * 1000000L + minute * 10000L + second;
  const long current = now.hour * 1000000L + now.minute * 10000L + now.second;
  if (today && entered > current) return refuse(QStringLiteral("Error: Order Receive Time cannot be in the future"));
  // Runs after the future checks, so month 13 of the current year is reported as a future month,
  // while month 13 of a past year is refused here.
  if (month > 12 || day > 31 || hour > 24 || minute > 59 || second > 59) {
    return refuse(QStringLiteral("Error: Order Receive Date or Time is invalid"));
  }
  return {};
}

}  // namespace

// Matches the whole text, case included. The result for no match, 11, is one past the last row of
// kTypeRules and must not be used as an index.
int OrderTypeCodeOf(const QString& typeText) {
  for (std::size_t code = 0; code < kTypeRules.size(); ++code) {
    if (typeText == QLatin1String(kTypeRules[code].text)) return static_cast<int>(code);
  }
  return kUnknownType;
}

// The last two entries are the texts CheckOrderForm puts in itself for some order types. An
// unlisted text gives no value rather than an error.
std::optional<std::uint32_t> TimeInForceSeconds(const QString& text) {
  static const std::pair<const char*, std::uint32_t> kSeconds[] = {
      {"10 Secs", 10}, {"1 Minute", 60}, {"1 Hour", 3600}, {"Day", 99999}, {"99999", 99999}, {"99996", 99996},
  };
  for (const auto& [name, seconds] : kSeconds) {
    if (text == QLatin1String(name)) return seconds;
  }
  return std::nullopt;
}

// Returns the side and the open/close mark, which is 0 where the text carries none: "Sell" gives
// 'S' and 0, "SC" gives 'S' and 'C'. An unlisted text gives '?'.
std::pair<char, char> SideCodes(const QString& side) {
  static const std::tuple<const char*, char, char> kSides[] = {
      {"Buy", 'B', 0},  {"Sell", 'S', 0}, {"Short Sell", 's', 0}, {"SS Exempt", 'E', 0},
      {"BO", 'B', 'O'}, {"SO", 'S', 'O'}, {"BC", 'B', 'C'},       {"SC", 'S', 'C'},
  };
  for (const auto& [name, code, openClose] : kSides) {
    if (side == QLatin1String(name)) return {code, openClose};
  }
  return {'?', 0};
}

std::int32_t AccountTypeOf(const QString& account) {
  for (std::int32_t type = 0; type < 5; ++type) {
    if (account == QLatin1String(kAccountTexts[type])) return type;
  }
  return -1;
}

OrderFormResult CheckOrderForm(const OrderFormTexts& form, const OrderFormFacts& facts) {
  OrderFormResult result;
  // Adds the line to the shared result and returns a copy of it, so a check can refuse and leave
  // in one statement.
  auto refuse = [&result](const QString& text) {
    result.refusal.push_back({text, colour::kDarkRed});
    return result;
  };
  const QString price = form.price.trimmed();
  const QString stop = form.stopPrice.trimmed();
  const QString quantityText = form.quantity.trimmed();
  const QString visible = form.visible.trimmed();
  const int code = OrderTypeCodeOf(form.orderType);

  if (form.currentCustomer.isEmpty()) return refuse(QStringLiteral("Error:No Customer On Behalf Of Selected"));
  if (code == kUnknownType) return refuse(QStringLiteral("Error:Unknown Order Type"));
  if (!PricePresent(code, price, stop)) return refuse(QStringLiteral("Error:Blank Price"));
  // A stop limit with both texts blank was already refused as "Blank Price"; one with only a price
  // gets this more exact message.
  if ((code == kStopLimit || code == kGtcStopLimit) && stop.isEmpty()) {
    return refuse(QStringLiteral("Error:Enter Stop Price"));
  }
  QString timeInForce = form.timeInForce;
  // These types replace whatever the form says, and do so before the blank test, so a
  // market-on-close order passes with no time in force entered.
  if (code >= kMarketOnClose && code <= kMarketOnOpen) timeInForce = QStringLiteral("99999");
  if (code >= kGtcLimit && code <= kGtcStopLimit) timeInForce = QStringLiteral("99996");
  if (timeInForce.isEmpty()) return refuse(QStringLiteral("Error:Time In Force Blank"));
  if (form.market.isEmpty()) return refuse(QStringLiteral("Error:Network Blank"));
  const QString preference = PreferenceFor(code, facts.listingCode, form.market);
  if (preference.isEmpty()) return refuse(QStringLiteral("Error:Preference Blank"));
  if (form.symbol.isEmpty()) return refuse(QStringLiteral("Error:Symbol Blank"));
  if (form.customerBox.isEmpty()) return refuse(QStringLiteral("Error:On Behalf Of - Not Selected"));
  // A text typed into the customer box but never chosen is not the
  // customer the desk trades for: the order would go out for another.
  if (form.customerBox != form.currentCustomer) {
    return refuse(QStringLiteral("Error:On Behalf Of - %1 is not the selected customer (%2)")
                      .arg(form.customerBox, form.currentCustomer));
  }
  if (quantityText.isEmpty()) return refuse(QStringLiteral("Error:Quantity Blank"));
  if (form.side.isEmpty()) return refuse(QStringLiteral("Error:Side Blank"));
  if (form.account.isEmpty()) return refuse(QStringLiteral("Error:Account Type Blank"));
  const std::int32_t accountType = AccountTypeOf(form.account);
  if (accountType < 0) return refuse(QStringLiteral("Error: Invalid Account Type"));
  if (form.solicited.isEmpty()) return refuse(QStringLiteral("Error:Solicited Blank"));

  const std::optional<std::uint64_t> quantity = WholeNumber(quantityText);
  if (!quantity) return refuse(QStringLiteral("Error:Quantity %1 is not a whole number of shares").arg(quantityText));
  // The maximum itself is allowed; only a larger quantity is refused.
  if (*quantity > facts.maxOrderSize) {
    return refuse(QStringLiteral("Error:%1 is over quantity max of %2.").arg(*quantity).arg(facts.maxOrderSize));
  }
  // Three outcomes: blank leaves it unset, "Hidden" sets 0, and a number sets that many shares.
  std::optional<std::uint32_t> displayQuantity;
  if (visible == QStringLiteral("Hidden")) {
    displayQuantity = 0;
  } else if (!visible.isEmpty()) {
    const std::optional<std::uint64_t> shown = WholeNumber(visible);
    // The bound keeps the narrowing cast below from dropping high bits: 4294967296 would otherwise
    // become 0.
    if (!shown || *shown > UINT32_MAX) {
      return refuse(QStringLiteral("Error:Visible %1 is not a whole number of shares").arg(visible));
    }
    displayQuantity = static_cast<std::uint32_t>(*shown);
  }

  OrderPlan& plan = result.plan;
  if (form.deskReport) {
    result.refusal = ReceivedDateTimeRefusal(form.receivedDate, form.receivedTime, facts.now);
    if (!result.refusal.empty()) return result;
    plan.receivedDateTime = QStringLiteral("%1 %2").arg(form.receivedDate, form.receivedTime);
  }

  // Unknown types were refused above, so the code is within the table.
  const TypeRule& rule = kTypeRules[static_cast<std::size_t>(code)];
  plan.typeCode = code;
  plan.orderTypeCode = QString::fromLatin1(rule.orderTypeCode);
  // A Stop order carries its stop text as the price: with stop 12.50, the plan's price is 12.50
  // and its stop price is not set. A Stop Limit with price 10 and stop 9.50 fills both.
  plan.price = rule.price == Price::Market ? QStringLiteral("MKT") : rule.price == Price::Limit ? price : stop;
  if (rule.stopPrice) plan.stopPrice = stop;
  plan.timeInForceText = timeInForce;
  plan.timeInForceSeconds = TimeInForceSeconds(timeInForce);
  plan.network = form.market;
  plan.preference = preference;
  plan.symbol = form.symbol;
  plan.onBehalfOf = form.customerBox;
  plan.quantity = static_cast<std::uint32_t>(*quantity);
  plan.displayQuantity = displayQuantity;
  std::tie(plan.side, plan.openClose) = SideCodes(form.side);
  plan.accountType = accountType;
  if (form.solicited == QStringLiteral("Yes")) plan.solicited = 'Y';
  if (form.solicited == QStringLiteral("No")) plan.solicited = 'N';
  return result;
}

}  // namespace desk
