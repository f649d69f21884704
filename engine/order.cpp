/*
 * Fills and copies one order's record, checking each text against its field before storing it.
 * Most setters take one value into record_ and either refuse a text that does not fit or cut it to
 * length; those returning int give 1 when stored and 0 when refused. The price is kept in three
 * forms, as text, as a double and as whole and ten-thousandth integers, which SetPrice brings in
 * step through StorePriceText and then RecomputePriceParts. SetQuantity also resets the displayed
 * and remaining amounts, so it has to run before their own setters.
 */
#include "engine/order.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "engine/access_key.h"
#include "engine/fixed_text.h"
#include "engine/order_manager_impl.h"
#include "platform/local_time.h"
#include "platform/tick_count.h"

namespace {

using platform::CopyCut;

// A string_view must not be built from a null pointer, so null becomes an empty view here.
std::string_view Text(const char* text) { return text ? std::string_view(text) : std::string_view(); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads the leading number and ignores what follows. A text without a number gives 0, so the
// caller cannot tell "abc" from "0".
double DecimalValue(const char* text) { return std::strtod(text, nullptr); }

// True for "12" and also for an empty text; false for "12.5" and for the market price "MKT".
bool NeedsCents(std::string_view text) { return text.find('.') == std::string_view::npos && text != "MKT"; }

// The leading integer of a text, as atoi reads it, held inside int32.
std::int32_t LeadingInteger(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  // from_chars accepts a minus sign but no plus sign, unlike atoi.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Stays 0 when no digits are found, which makes empty or non-numeric text count as 0.
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    // On overflow from_chars leaves value untouched, so the sign has to come from the text itself.
    return text.front() == '-' ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
  }
  // A number can fit long long and still be too big for int32: "3000000000" gives 2147483647.
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// The first four digits of a text read as ten-thousandths; missing digits
// count as 0 and further digits are cut.
std::int32_t TenThousandths(std::string_view digits) {
  std::int32_t value = 0;
  std::size_t i = 0;
  // Stops at the first character that is not a digit, so "5x" reads as "5".
  for (; i < 4 && i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) value = value * 10 + (digits[i] - '0');
  // Pads by the places not read: "25" leaves i at 2 and becomes 2500, while "05" becomes 500.
  for (; i < 4; ++i) value *= 10;
  return value;
}

bool IsZeroPriceText(std::string_view price) {
  return price.empty() || price == "0" || price == "0." || price == ".0" || price == "0.00" || price == "0.0";
}


}  // namespace

CKXAutoTradingOrder::CKXAutoTradingOrder() { StampOrderTime(); }

// A copy for the desk: every field goes through its setter, so a copy holds
// only what a setter accepts. A copy is never in the order map, so neither
// receivedDateTime nor activated is taken over.
CKXAutoTradingOrder::CKXAutoTradingOrder(const CKXAutoTradingOrder& other)
    : std::enable_shared_from_this<CKXAutoTradingOrder>(), logOwner_(other.logOwner_) {
  // Order matters below: SetQuantity overwrites remaining and displayQuantity, and
  // SetDisplayQuantity compares with the quantity already stored. A value its setter refuses
  // leaves that field of the new record as it was.
  const CKXAutoTradingOrderImpl& source = other.record_;
  const std::uint32_t key = InternalAccessKey();
  SetOrderType(source.orderType);
  // An empty stop price stays empty: the setter would turn it into ".00".
  if (source.stopPrice[0] != '\0') SetStopPrice(source.stopPrice);
  SetOrderTime(source.orderTime);
  SetExecutorOrderId(source.executorOrderId);
  SetReplacedExecutorOrderId(source.replacedExecutorOrderId);
  SetReplacedClientId(source.replacedClientId);
  SetContra(source.contra);
  SetNetwork(source.network);
  SetClientId(source.clientId);
  SetSide(source.side);
  SetSymbol(source.symbol);
  SetQuantity(source.quantity);
  SetRemaining(source.remaining, key);
  SetPrice(source.price);
  SetTimeInForce(source.timeInForce);
  SetDisplayQuantity(source.displayQuantity);
  SetExecutorTypeCode(source.executorTypeCode);
  SetSendStarted(source.sendStarted);
  // Takes the tick over as it is, 0 included; StampCancelTime would put the current tick there
  // instead.
  CopyCancelTick(source.cancelTick);
  SetOnBehalfOf(source.onBehalfOf);
  SetAccountType(source.accountType);
  SetSolicited(static_cast<char>(source.solicited));
  SetOptionRoot(source.optionRoot);
  SetPutCall(source.putCall);
  SetOpenClose(source.openClose);
  SetStrike(source.strike);
  SetExpiry(source.expiry);
  // Logged last so that the line shows the copied client id. The addresses let it be matched with
  // the destructor's line.
  if (logOwner_ != nullptr) {
    logOwner_->LogFormat('E', 'I', "CKXAutoTradingOrder New Order %s %p(%p) from %p(%p)", record_.clientId,
                         static_cast<const void*>(this), static_cast<const void*>(&record_),
                         static_cast<const void*>(&other), static_cast<const void*>(&other.record_));
  }
}

// The log owner, if there is one, must still be alive when the order is destroyed.
CKXAutoTradingOrder::~CKXAutoTradingOrder() {
  if (logOwner_ != nullptr) {
    logOwner_->LogFormat('E', 'I', "~CKXAutoTradingOrder Order %s %p(%p)", record_.clientId,
                         static_cast<const void*>(this), static_cast<const void*>(&record_));
  }
}

// For a price of "12.5" this gives 12 and 5000.
void CKXAutoTradingOrder::GetPriceParts(std::int32_t& whole, std::int32_t& fraction) const {
  whole = record_.priceWhole;
  fraction = record_.priceFraction;
}

int CKXAutoTradingOrder::SetClientId(const char* text) {
  std::string_view id = Text(text);
  // Length is measured before trimming, so ten characters are refused even if some are blanks.
  if (text == nullptr || id.size() > 9) return 0;
  while (!id.empty() && IsBlank(id.front())) id.remove_prefix(1);
  while (!id.empty() && IsBlank(id.back())) id.remove_suffix(1);
  // An empty or all-blank id is stored as one blank, so an accepted id is never an empty text.
  CopyCut(record_.clientId, id.empty() ? std::string_view(" ") : id);
  return 1;
}

int CKXAutoTradingOrder::SetSymbol(const char* text) {
  if (text == nullptr || std::strlen(text) >= sizeof record_.symbol) return 0;
  CopyCut(record_.symbol, text);
  return 1;
}

void CKXAutoTradingOrder::SetSide(char side) { record_.side = side; }

int CKXAutoTradingOrder::SetPrice(const char* text) {
  if (text == nullptr) return 0;
  const std::string_view price(text);
  double value = 0;
  if (price != "MKT") {
    value = DecimalValue(text);
    // Zero, or a text with no number, is refused and the earlier price stays. "MKT" skips this
    // test because it too would read as 0.
    if (value == 0) return 0;
  }
  if (price.size() > 10) {
    // Unlike the refusal of zero, this one replaces the stored price with a marker text, which
    // reads as the number 0.
    StorePriceText("AL");
    return 0;
  }
  if (value < 0) {
    StorePriceText("AN");
    return 0;
  }
  StorePriceText(text);
  if (NeedsCents(price)) {
    // As far as the field allows: a 10-character text keeps no cents.
    const std::size_t length = price.size();
    const std::size_t room = sizeof record_.price - 1 - length;
    // Cents that are cut short still parse: after "." or ".0" the missing digits count as 0. The
    // number set by StorePriceText also stays right, since added zeros do not change the value.
    std::memcpy(record_.price + length, ".00", room < 3 ? room : 3);
    record_.price[length + (room < 3 ? room : 3)] = '\0';
  }
  RecomputePriceParts();
  return 1;
}

// Unlike SetPrice, this accepts zero, and an empty text is stored as ".00".
int CKXAutoTradingOrder::SetStopPrice(const char* text) {
  if (text == nullptr) return 0;
  const std::string_view stop(text);
  const bool addCents = NeedsCents(stop);
  // ".00" must fit as well: a text it would push past the field is too long.
  const std::size_t storedLength = stop.size() + (addCents ? 3 : 0);
  // A text without a point has to leave three places free, which also keeps the strcat below
  // inside the field.
  if (stop.size() >= 10 || storedLength > sizeof record_.stopPrice - 1) {
    CopyCut(record_.stopPrice, "AL");
    return 0;
  }
  if (DecimalValue(text) < 0) {
    CopyCut(record_.stopPrice, "AN");
    return 0;
  }
  CopyCut(record_.stopPrice, stop);
  if (addCents) std::strcat(record_.stopPrice, ".00");
  RecomputePriceParts();
  return 1;
}

// Starts the order afresh: everything is shown and nothing is filled, whatever the two other
// amounts were.
void CKXAutoTradingOrder::SetQuantity(std::uint32_t n) {
  record_.quantity = n;
  record_.displayQuantity = n;
  record_.remaining = n;
}

void CKXAutoTradingOrder::SetDisplayQuantity(std::uint32_t n) {
  // More than the order's quantity cannot be shown; a larger value is ignored, not lowered to fit.
  if (n <= record_.quantity) record_.displayQuantity = n;
}

void CKXAutoTradingOrder::SetRemaining(std::uint32_t n, std::uint32_t key) {
  // Without the matching key the call does nothing and reports nothing.
  if (key == InternalAccessKey()) record_.remaining = n;
}

void CKXAutoTradingOrder::SetTimeInForce(std::uint32_t seconds) { record_.timeInForce = seconds; }

void CKXAutoTradingOrder::SetOrderType(const char* text) {
  if (text == nullptr || std::strlen(text) > 3) return;
  CopyCut(record_.orderType, text);
}

int CKXAutoTradingOrder::SetNetwork(const char* text) {
  // Exactly four characters are required, so an empty text cannot clear the field.
  if (text == nullptr || std::strlen(text) != 4) return 0;
  CopyCut(record_.network, text);
  return 1;
}

int CKXAutoTradingOrder::SetContra(const char* text) {
  if (text == nullptr || std::strlen(text) != 4) return 0;
  CopyCut(record_.contra, text);
  return 1;
}

void CKXAutoTradingOrder::SetExecutorOrderId(const char* field10) {
  if (field10 == nullptr) return;
  // A packet field holds exactly 10 characters; a shorter text stops at its end.
  CopyCut(record_.executorOrderId, std::string_view(field10, strnlen(field10, 10)));
}

void CKXAutoTradingOrder::SetReplacedExecutorOrderId(const char* text) {
  if (text == nullptr || std::strlen(text) > 10) return;
  CopyCut(record_.replacedExecutorOrderId, text);
}

int CKXAutoTradingOrder::SetReplacedClientId(const char* text) {
  if (text == nullptr || std::strlen(text) > 10) return 0;
  CopyCut(record_.replacedClientId, text);
  return 1;
}

void CKXAutoTradingOrder::SetOrderTime(const char* text) {
  if (text == nullptr) return;
  // Reads at most nine characters, so a longer text is cut and the source needs no terminator
  // within them.
  CopyCut(record_.orderTime, std::string_view(text, strnlen(text, 9)));
}

void CKXAutoTradingOrder::StampOrderTime() {
  const platform::TimeText now = platform::TimeOfDayText();
  CopyCut(record_.orderTime, now.data());
}

int CKXAutoTradingOrder::SetOnBehalfOf(const char* text) {
  if (text == nullptr || std::strlen(text) >= 7) return 0;
  CopyCut(record_.onBehalfOf, text);
  return 1;
}

void CKXAutoTradingOrder::SetAccountType(std::int32_t type) {
  if (type >= 1 && type <= 4) record_.accountType = type;
}

void CKXAutoTradingOrder::SetSolicited(char value) {
  if (value == 'Y' || value == 'N') record_.solicited = value;
}

int CKXAutoTradingOrder::SetReceivedDateTime(const char* text) {
  if (text == nullptr || std::strlen(text) != 19) return 0;
  CopyCut(record_.receivedDateTime, text);
  return 1;
}

void CKXAutoTradingOrder::SetOptionRoot(const char* text) {
  if (text == nullptr) return;
  CopyCut(record_.optionRoot, std::string_view(text, strnlen(text, 7)));
}

void CKXAutoTradingOrder::SetPutCall(char value) { record_.putCall = value; }

void CKXAutoTradingOrder::SetOpenClose(char value) { record_.openClose = value; }

void CKXAutoTradingOrder::SetStrike(const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  char formatted[sizeof record_.strike];
  // Normalises to four decimals: "12.5" is stored as "12.5000".
  const int length = std::snprintf(formatted, sizeof formatted, "%.04f", DecimalValue(text));
  // A value too large for the field leaves the strike as it was.
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof formatted) return;
  CopyCut(record_.strike, formatted);
}

void CKXAutoTradingOrder::SetExpiry(const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  CopyCut(record_.expiry, std::string_view(text, strnlen(text, 9)));
}

void CKXAutoTradingOrder::SetExecutorTypeCode(char code) { record_.executorTypeCode = code; }

void CKXAutoTradingOrder::SetSendStarted(std::uint32_t value) { record_.sendStarted = value; }

void CKXAutoTradingOrder::StampCancelTime(std::uint32_t key) {
  // A tick of 0 means not stamped yet. Only the first call with the right key counts, so repeated
  // cancels keep the first time.
  if (key != InternalAccessKey() || record_.cancelTick != 0) return;
  record_.cancelTick = platform::GetTickCount();
}

void CKXAutoTradingOrder::SetActivated(std::uint32_t value) { record_.activated = value; }

void CKXAutoTradingOrder::CopyCancelTick(std::uint32_t tick) { record_.cancelTick = tick; }

// The price text and its number change together.
void CKXAutoTradingOrder::StorePriceText(const char* text) {
  CopyCut(record_.price, std::string_view(text));
  // Read back from the field, so the number matches what was stored even if the text was cut.
  // "MKT" gives 0.
  record_.priceNumber = DecimalValue(record_.price);
}

void CKXAutoTradingOrder::RecomputePriceParts() {
  // Cleared first, so no part of an earlier price survives the early returns.
  record_.priceWhole = 0;
  record_.priceFraction = 0;
  const std::string_view price(record_.price);
  if (IsZeroPriceText(price)) return;
  const std::size_t dot = price.rfind('.');
  if (dot == std::string_view::npos) {
    // "MKT" also comes this way and gives 0, as it has no leading digits.
    record_.priceWhole = LeadingInteger(price);
    return;
  }
  // "101.25" splits at the point into 101 and "25", which becomes 2500. In ".5" the whole part is
  // empty and reads as 0.
  record_.priceWhole = LeadingInteger(price.substr(0, dot));
  record_.priceFraction = TenThousandths(price.substr(dot + 1));
}
