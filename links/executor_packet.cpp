/*
 * Writes one new order or cancel as a fixed-position text packet into the caller's buffer. A new
 * order starts as blanks and defaults, is overlaid with the order's fields, then with what its
 * order type demands, and last gets an extension if its symbol needs one. Later steps overwrite
 * earlier ones, so their sequence matters. The buffer's size is not passed in, so the caller must
 * provide room for the longest packet.
 */
#include "links/executor_packet.h"

#include <cstring>
#include <string>
#include <string_view>

#include "engine/access_key.h"
#include "engine/order.h"
#include "engine/order_manager_impl.h"
#include "links/fixed_width.h"

using links::PutChar;
using links::PutLeft;
using links::PutNumberRight;
using links::PutRight;
using links::SplitDecimal;

namespace {

// New-order packet positions.
namespace pos {
// Offsets count from 0, and several widths are taken as the distance to the next start: the
// price's whole part runs from 42 to 50, its '.' is at 51 and its fraction fills 52 to 61. Moving
// one start therefore changes the room of its neighbour.
constexpr std::size_t kClientId = 0, kSellMark = 10, kClientIdCopy = 11, kLoginId = 20, kSymbol = 26,
                      kQuantity = 32, kSide = 41, kPriceWhole = 42, kPriceDot = 51, kPriceFraction = 52,
                      kNetwork = 62, kContra = 66, kQualifier = 72, kOnBehalfOf = 82, kCashAccount = 88,
                      kSolicited = 89, kPriceQualifier = 90, kTimeInForce = 93, kReserveMark = 99,
                      kYes = 100, kHiddenShares = 101, kCustomerCode = 106, kBidDot = 111, kAskDot = 120,
                      kFirmId = 125, kReplacedId = 129, kStopWhole = 139, kStopDot = 143, kStopFraction = 144,
                      kTypeCode = 148, kTrailer = 149, kTrailerDot = 153, kExtension = 158;
// Option extension.
constexpr std::size_t kOptionRoot = 159, kPutCall = 167, kOpenClose = 168, kStrike = 169, kExpiry = 181,
                      kOptionSymbol = 187, kOptionLineEnd = 219;
// Long-symbol extension.
constexpr std::size_t kLongSymbol = 159, kLongSymbolLineEnd = 171;
// Cancel packet.
constexpr std::size_t kCancelId = 0, kCancelIdCopy = 10, kCancelMark = 40, kCancelNetwork = 62,
                      kCancelLineEnd = 100;
}  // namespace pos

constexpr std::size_t kQuoteIntegerDigits = 4;
constexpr std::size_t kQuoteFractionDigits = 4;

void PutLineEnd(char* packet, std::size_t at) {
  packet[at] = '\r';
  packet[at + 1] = '\n';
}

// What the order type table gives for positions 62-69, 72-81, 90-97 and 139-148.
struct OrderTypeRule {
  // kDefaultZeros keeps the "0000.0000" already in the packet, kBlanks clears it, and kStopPrice
  // writes the order's own stop price.
  enum class StopField { kDefaultZeros, kBlanks, kStopPrice };
  char typeCode;  // ' ' when the table gives none
  StopField stop;
  std::string_view qualifier;       // 72-81
  std::string_view priceQualifier;  // 90-92
  bool dayOnly;                     // 93-97 "99999"
  bool sizeStop;                    // 62-69 "SIZE" "STOP", and the order's own fields
};

// The first match wins: a stock "SL" is caught before the line shared with "GSL", which an
// option's "SL" reaches. A type that is not listed gets a blank type code, a zero stop price and
// "ANY".
OrderTypeRule RuleFor(std::string_view orderType, bool optionSymbol) {
  using Stop = OrderTypeRule::StopField;
  if (orderType == "LO" || orderType == "GLO") return {' ', Stop::kBlanks, "", "ANY", false, false};
  if (orderType == "SO" || orderType == "GSO") return {'3', Stop::kDefaultZeros, "", "ANY", false, false};
  if (orderType == "LOO") return {'6', Stop::kBlanks, "[O]", "LNY", true, false};
  if (orderType == "MOO") return {'6', Stop::kBlanks, "[O]", "MNY", true, false};
  if (orderType == "MOC") return {'5', Stop::kBlanks, "[M]", "MNY", true, false};
  if (orderType == "LOC") return {'B', Stop::kBlanks, "[M]", "LNY", true, false};
  if (orderType == "SL" && !optionSymbol) return {'4', Stop::kStopPrice, "[LX][X]", "LNY", true, true};
  if (orderType == "SL" || orderType == "GSL") return {'4', Stop::kStopPrice, "", "ANY", false, false};
  return {' ', Stop::kDefaultZeros, "", "ANY", false, false};
}

// 42-61: "MKT" travels as 0.00; the fraction is filled with '0' on the right.
void PutOrderPrice(char* packet, std::string_view price) {
  // "12.5" puts "12" at 49-50 and, over the zeros written first, makes the fraction "5000000000".
  const auto parts = price == "MKT" ? links::DecimalText{"0", "00"} : SplitDecimal(price);
  PutRight(packet, pos::kPriceWhole, pos::kPriceDot - pos::kPriceWhole, parts.whole);
  std::memset(packet + pos::kPriceFraction, '0', pos::kNetwork - pos::kPriceFraction);
  PutLeft(packet, pos::kPriceFraction, pos::kNetwork - pos::kPriceFraction, parts.fraction);
}

// A bid or ask with its '.' on dotPos: up to four digits before it and four
// after. A quote whose '.' lies further right than index 4 is left out.
void PutQuote(char* packet, std::size_t dotPos, std::string_view quote) {
  // A bid of "101.25" puts "101" at 108-110 and "25" at 112-113. The '.' at 111 comes from the
  // defaults and stays even when the quote is left out.
  const auto parts = SplitDecimal(quote);
  if (parts.whole.size() > kQuoteIntegerDigits) return;
  PutRight(packet, dotPos - kQuoteIntegerDigits, kQuoteIntegerDigits, parts.whole);
  PutLeft(packet, dotPos + 1, kQuoteFractionDigits, parts.fraction);
}

// 139-147 of a stop limit: integer part zero-filled to four digits on the
// left, fraction zero-filled on the right; wider values keep their first
// four characters.
void PutStopPrice(char* packet, const char* stopPrice) {
  char text[16] = "";
  // At most 15 characters are copied into a zeroed array, so the text is always terminated.
  std::strncpy(text, stopPrice, sizeof text - 1);
  if (text[0] == '-') text[0] = '0';
  const auto parts = SplitDecimal(text);
  std::memset(packet + pos::kStopWhole, '0', 4);
  PutRight(packet, pos::kStopWhole, 4, parts.whole);
  packet[pos::kStopDot] = '.';
  std::memset(packet + pos::kStopFraction, '0', 4);
  PutLeft(packet, pos::kStopFraction, 4, parts.fraction);
}

// 129-138: the replaced executor order id "%10s"; when position 131 holds a
// character, the digits at 131-134 travel as the letters 'A' (0) to 'J' (9).
void PutReplacedExecutorId(char* packet, std::string_view id) {
  PutRight(packet, pos::kReplacedId, 10, id);
  // Only an id of eight or more characters reaches position 131. "12345678" fills 131-138 and
  // travels as "BCDE5678", while "1234567" starts at 132 and stays as it is.
  if (packet[pos::kReplacedId + 2] == ' ') return;
  for (std::size_t at = pos::kReplacedId + 2; at <= pos::kReplacedId + 5; ++at) {
    const char c = packet[at];
    if (c >= '0' && c <= '9') packet[at] = static_cast<char>('A' + (c - '0'));
  }
}

// 26-31: on "ESSX" a '*' and the first five characters; elsewhere a symbol
// of up to six characters; a longer one travels only in the extension.
void PutSymbol(char* packet, std::string_view symbol, bool essx) {
  if (essx) {
    packet[pos::kSymbol] = '*';
    PutLeft(packet, pos::kSymbol + 1, 5, symbol);
  } else if (symbol.size() <= 6) {
    PutLeft(packet, pos::kSymbol, 6, symbol);
  }
}

// Must run after PutOrderFields, because for some types it replaces the network, contra and time
// in force written there. It also stores the type code in the order, and for a stock stop limit
// the new network and contra, so that the order agrees with its packet.
void ApplyOrderTypeRule(char* packet, CKXAutoTradingOrder& order, const OrderTypeRule& rule) {
  order.SetExecutorTypeCode(rule.typeCode);
  packet[pos::kTypeCode] = rule.typeCode;
  switch (rule.stop) {
    case OrderTypeRule::StopField::kDefaultZeros:
      break;
    case OrderTypeRule::StopField::kBlanks:
      // Covers 139 to 147, so the '.' from the defaults goes as well.
      std::memset(packet + pos::kStopWhole, ' ', pos::kTypeCode - pos::kStopWhole);
      break;
    case OrderTypeRule::StopField::kStopPrice:
      PutStopPrice(packet, order.GetStopPrice());
      break;
  }
  std::memset(packet + pos::kQualifier, ' ', pos::kOnBehalfOf - pos::kQualifier);
  PutLeft(packet, pos::kQualifier, pos::kOnBehalfOf - pos::kQualifier, rule.qualifier);
  PutLeft(packet, pos::kPriceQualifier, 3, rule.priceQualifier);
  if (rule.dayOnly) PutLeft(packet, pos::kTimeInForce, 5, "99999");
  if (rule.sizeStop) {
    PutLeft(packet, pos::kNetwork, 4, "SIZE");
    PutLeft(packet, pos::kContra, 4, "STOP");
    order.SetNetwork("SIZE");
    order.SetContra("STOP");
  }
}

std::size_t PutCancelPacket(char* packet, const CKXAutoTradingOrder& order) {
  std::memset(packet, ' ', executor_packet::kCancelSize);
  const std::string_view id = order.GetExecutorOrderId();
  PutRight(packet, pos::kCancelId, 10, id);
  // The second copy is "%9s": a ten-character id runs on to position 19.
  if (id.size() > 9) {
    PutLeft(packet, pos::kCancelIdCopy, id.size(), id);
  } else {
    // A shorter id ends at 18: "12345" fills 14-18 and leaves 19 blank.
    PutRight(packet, pos::kCancelIdCopy, 9, id);
  }
  PutLeft(packet, pos::kCancelMark, 2, "0X");
  PutLeft(packet, pos::kCancelNetwork, 4, order.GetNetwork());
  PutLineEnd(packet, pos::kCancelLineEnd);
  return executor_packet::kCancelSize;
}

void PutNewOrderDefaults(char* packet, char customerCode) {
  std::memset(packet, ' ', executor_packet::kNewOrderSize);
  // A packet without an extension ends here. Both extension writers blank everything from 158 on,
  // which removes this line end, and then set their own further right.
  PutLineEnd(packet, pos::kExtension);
  // PutOrderPrice and PutQuote write only the digits around the '.', so they rely on it being
  // here.
  for (std::size_t dot : {pos::kPriceDot, pos::kBidDot, pos::kAskDot, pos::kStopDot, pos::kTrailerDot}) {
    packet[dot] = '.';
  }
  packet[pos::kYes] = 'Y';
  PutLeft(packet, pos::kPriceQualifier, 3, "ANY");
  PutChar(packet, pos::kCustomerCode, customerCode);
  std::memset(packet + pos::kStopWhole, '0', 4);
  std::memset(packet + pos::kStopFraction, '0', 4);
  // No later step writes to 149-157, so a new order carries "0000.0000" there.
  std::memset(packet + pos::kTrailer, '0', 4);
  std::memset(packet + pos::kTrailerDot + 1, '0', 4);
}

// Everything the packet needs from the manager, read once.
struct ManagerFields {
  std::string loginId;
  bool brokerMode = false;
  char customerCode = 'A';
  char firmId[sizeof CKXExecutorOrderManagerImpl::firmId_] = "";
};

// The order map lock is held only while the two customer values are copied, so that they belong
// together. BuildExecutorPacket already holds the order state lock at this point; code that takes
// both must keep that sequence, or two threads could block each other.
ManagerFields ReadManagerFields(CKXExecutorOrderManagerImpl& manager) {
  ManagerFields fields;
  fields.loginId = manager.GetLoginId();
  fields.brokerMode = manager.brokerMode_.load() != 0;
  // The customer code and firm id change with the selected customer.
  platform::LockGuard lock(manager.OrderMapLock());
  fields.customerCode = manager.customerCode_;
  std::memcpy(fields.firmId, manager.firmId_, sizeof fields.firmId);
  // PutNewOrderPacket measures this copy with strlen, so it needs an end even if the source fills
  // its array.
  fields.firmId[sizeof fields.firmId - 1] = '\0';
  return fields;
}

void PutOrderFields(char* packet, CKXExecutorOrderManagerImpl& manager, const ManagerFields& fields,
                    const CKXAutoTradingOrder& order, bool essx) {
  const std::string_view clientId = order.GetClientId();
  const std::string_view symbol = order.GetSymbol();
  PutRight(packet, pos::kClientId, 10, clientId);
  // Any side but 'B' gets the 'Y', also 's', which the side position below shows as 'T'.
  packet[pos::kSellMark] = order.GetSide() == 'B' ? ' ' : 'Y';
  PutRight(packet, pos::kClientIdCopy, 9, clientId);
  PutLeft(packet, pos::kLoginId, 6, fields.loginId);
  PutSymbol(packet, symbol, essx);
  PutNumberRight(packet, pos::kQuantity, 9, order.GetQuantity());
  PutChar(packet, pos::kSide, order.GetSide() == 's' ? 'T' : order.GetSide());
  PutOrderPrice(packet, order.GetPrice());
  PutLeft(packet, pos::kNetwork, 4, order.GetNetwork());
  PutLeft(packet, pos::kContra, 4, order.GetContra());
  // Outside broker mode 82-87 stay blank, even if the order holds a value.
  if (fields.brokerMode) PutRight(packet, pos::kOnBehalfOf, 6, order.GetOnBehalfOf());
  if (order.GetAccountType() < 2) packet[pos::kCashAccount] = '1';
  PutChar(packet, pos::kSolicited, order.GetSolicited());
  // For "CAES" the order's own time in force is ignored; a day-only order type still replaces
  // these zeros with "99999" later.
  if (std::string_view(order.GetNetwork()) == "CAES") {
    PutLeft(packet, pos::kTimeInForce, 5, "00000");
  } else {
    PutNumberRight(packet, pos::kTimeInForce, 5, order.GetTimeInForce());
  }
  const std::uint32_t quantity = order.GetQuantity();
  const std::uint32_t display = order.GetDisplayQuantity();
  packet[pos::kReserveMark] = display == 0 ? 'N' : 'Y';
  // An order for 1000 that displays 300 gives 'Y' and 700. Without a display quantity it gives 'N'
  // and 0, and with all 1000 displayed 'Y' and 0.
  PutNumberRight(packet, pos::kHiddenShares, 5, display != 0 && display != quantity ? quantity - display : 0);
  PutQuote(packet, pos::kBidDot, manager.GetBidText(order.GetSymbol()));
  PutQuote(packet, pos::kAskDot, manager.GetAskText(order.GetSymbol()));
  PutLeft(packet, pos::kFirmId, 4, fields.firmId);
  PutReplacedExecutorId(packet, order.GetReplacedExecutorOrderId());
}

std::size_t PutOptionExtension(char* packet, const CKXAutoTradingOrder& order) {
  std::memset(packet + pos::kExtension, ' ', executor_packet::kOptionOrderSize - pos::kExtension);
  packet[pos::kExtension] = 'O';
  PutLeft(packet, pos::kOptionRoot, 8, order.GetOptionRoot());
  PutChar(packet, pos::kPutCall, order.GetPutCall());
  PutChar(packet, pos::kOpenClose, order.GetOpenClose());
  PutLeft(packet, pos::kStrike, 12, order.GetStrike());
  PutLeft(packet, pos::kExpiry, 6, order.GetExpiry());
  // The symbol goes here with its leading '!', because PutSymbol leaves out one of more than six
  // characters unless the network is "ESSX".
  PutLeft(packet, pos::kOptionSymbol, 32, order.GetSymbol());
  PutLineEnd(packet, pos::kOptionLineEnd);
  return executor_packet::kOptionOrderSize;
}

std::size_t PutLongSymbolExtension(char* packet, const CKXAutoTradingOrder& order) {
  std::memset(packet + pos::kExtension, ' ', executor_packet::kLongSymbolOrderSize - pos::kExtension);
  packet[pos::kExtension] = 'S';
  PutLeft(packet, pos::kLongSymbol, 12, order.GetSymbol());
  PutLineEnd(packet, pos::kLongSymbolLineEnd);
  return executor_packet::kLongSymbolOrderSize;
}

// Returns the packet size, or 0 when the firm id does not allow one.
std::size_t PutNewOrderPacket(char* packet, CKXExecutorOrderManagerImpl& manager, CKXAutoTradingOrder& order) {
  const ManagerFields fields = ReadManagerFields(manager);
  PutNewOrderDefaults(packet, fields.customerCode);
  // A firm id of any length but four stops the packet. The buffer already holds the defaults by
  // then, but the order and the caller's length are unchanged.
  if (std::strlen(fields.firmId) != 4) {
    manager.WriteLog("InitPacketFail Blank FirmID", 'E', 'J');
    return 0;
  }
  // The network the order arrived with decides the symbol form and the
  // extension, also when a stock stop limit is rerouted to "SIZE".
  const bool essx = std::string_view(order.GetNetwork()) == "ESSX";
  const std::string_view symbol = order.GetSymbol();
  const bool option = !symbol.empty() && symbol.front() == '!';
  PutOrderFields(packet, manager, fields, order, essx);
  ApplyOrderTypeRule(packet, order, RuleFor(order.GetOrderType(), option));
  // Tested before the symbol's length, since an option symbol can also exceed six characters and
  // must not get the 'S' extension.
  if (option) return PutOptionExtension(packet, order);
  // On "ESSX" the '*' takes one of the six positions: "ABCDEF" shows as "*ABCDE", so the whole
  // symbol has to follow in the extension, while "ABCDE" still fits.
  if (symbol.size() > 6 || (symbol.size() == 6 && essx)) return PutLongSymbolExtension(packet, order);
  return executor_packet::kNewOrderSize;
}

}  // namespace

// Returns 1 with length set, or 0 with length untouched. A requestType of 2 builds a cancel, 0
// builds nothing, and any other value builds a new order.
int BuildExecutorPacket(CKXExecutorOrderManagerImpl* manager, CKXAutoTradingOrder* order, int requestType,
                        char* buffer, int& length, std::uint32_t key) {
  if (manager == nullptr) return 0;
  // Comes before the checks of order and buffer, so a wrong key switches off trading and sending
  // on the manager even when there is nothing to build.
  if (key != InternalAccessKey()) {
    manager->tradingEnabled_ = 0;
    manager->canSendOrders_ = 0;
    return 0;
  }
  if (order == nullptr || !order->HasRecord() || buffer == nullptr) return 0;
  // The writer changes fields of a queued order that other threads read.
  platform::LockGuard stateLock(manager->OrderStateLock());
  if (requestType == 2) {
    length = static_cast<int>(PutCancelPacket(buffer, *order));
    return 1;
  }
  if (requestType == 0) return 0;
  const std::size_t size = PutNewOrderPacket(buffer, *manager, *order);
  if (size == 0) return 0;
  length = static_cast<int>(size);
  return 1;
}
