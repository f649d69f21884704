#include "links/executor_reply.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "engine/access_key.h"
#include "engine/fixed_text.h"
#include "engine/order_manager_impl.h"
#include "links/fixed_width.h"

using links::TrimBlanks;

namespace {

// Reply line positions.
namespace pos {
constexpr std::size_t kExecutorId = 0, kClientId = 11, kSymbol = 26, kShares = 32, kSide = 41, kPrice = 42,
                      kPriceFraction = 52, kNetwork = 62, kContra = 66, kStatus = 72, kOnBehalfOf = 82,
                      kFreeText = 100, kRecordEnd = 131;
}  // namespace pos

constexpr std::size_t kClientIdWidth = 9;
constexpr std::size_t kPriceWidth = 20;
constexpr std::string_view kBlankClientId = " ";

// The reply as a 134-byte record: at most 134 characters of the line, the
// rest NUL; position 131 is NUL, 132-133 CR LF. Only 0-130 are read, and a
// field of a short line ends at the first NUL, which is where the line's
// text ends: the text holds no NUL before it. So the record is read from
// the line in place, and a copy is made only when the record is written to.
class ReplyRecord {
 public:
  explicit ReplyRecord(const char* line) : text_(line), textEnd_(strnlen(line, pos::kRecordEnd)) {}
  ReplyRecord(const ReplyRecord&) = delete;
  ReplyRecord& operator=(const ReplyRecord&) = delete;

  // [first, first + width) up to the first NUL. Fields lie before 131.
  std::string_view Field(std::size_t first, std::size_t width) const {
    const std::size_t end = std::min(first + width, textEnd_);
    return {text_ + first, end > first ? end - first : 0};
  }
  // The field at first holds word (a NUL past the line's end never matches).
  bool Holds(std::size_t first, std::string_view word) const { return Field(first, word.size()) == word; }
  char At(std::size_t position) const { return position < textEnd_ ? text_[position] : '\0'; }
  // The record as text (up to its first NUL), for the session log.
  std::string_view Text() const { return {text_, textEnd_}; }
  // Writes a client id right-justified ("%9s") into 11-19.
  void PutClientId(std::string_view clientId) {
    MakeOwnCopy();
    std::memset(bytes_ + pos::kClientId, ' ', kClientIdWidth);
    links::PutRight(bytes_, pos::kClientId, kClientIdWidth, clientId);
    // A line that reached the client id now reaches at least past it.
    if (textEnd_ >= pos::kClientId) textEnd_ = std::max(textEnd_, pos::kClientId + kClientIdWidth);
  }

 private:
  void MakeOwnCopy() {
    if (text_ == bytes_) return;
    std::memcpy(bytes_, text_, textEnd_);
    std::memset(bytes_ + textEnd_, 0, sizeof bytes_ - textEnd_);
    text_ = bytes_;
  }

  const char* text_;     // the line, or bytes_ once written to
  std::size_t textEnd_;  // the first NUL: the line's length, at most 131
  char bytes_[pos::kRecordEnd + 1];
};

// A short field's text, NUL-terminated, held in place: the reply path
// reads several per line and makes no string for them.
template <std::size_t kWidth>
class FieldText {
 public:
  FieldText() = default;
  explicit FieldText(std::string_view text) {
    length_ = std::min(text.size(), kWidth);
    if (length_ > 0) std::memcpy(text_, text.data(), length_);
    text_[length_] = '\0';
  }
  const char* c_str() const { return text_; }
  std::string_view View() const { return {text_, length_}; }

 private:
  char text_[kWidth + 1] = {};
  std::size_t length_ = 0;
};

using ClientIdText = FieldText<kClientIdWidth>;
using CodeText = FieldText<4>;

// 11-19 without blanks; an all-blank field reads as a single blank.
ClientIdText ReadClientId(const ReplyRecord& record) {
  const auto trimmed = TrimBlanks(record.Field(pos::kClientId, kClientIdWidth));
  return ClientIdText(trimmed.empty() ? kBlankClientId : trimmed);
}

// The status words and what each becomes.
struct StatusRule {
  enum class IdRule { kAlways, kNever, kWhileUnknown, kWhileUnknownNoY };
  std::string_view word;  // compared over its own length
  char eventCode;
  std::string_view blankText;     // when 100-130 are blank (or always, without free text)
  std::string_view redirectText;  // when the reply's network is "SN3T"
  IdRule idRule;
  bool takesFreeText;
};

using IdRule = StatusRule::IdRule;
constexpr StatusRule kStatusRules[] = {
    {"SENT", 'O', "", "", IdRule::kAlways, false},
    {"EXECUTED", 'E', "", "", IdRule::kNever, false},
    {"CANCELED", 'X', "Canceled", "", IdRule::kWhileUnknown, true},
    {"REJECTED", 'J', "Rejected", "Rejected SNET Redirect", IdRule::kWhileUnknownNoY, true},
    {"CXLREJECT", 'R', "Cancel Error", "", IdRule::kNever, true},
    {"KILLED", 'J', "Killed", "Killed SNET Redirect", IdRule::kNever, true},
    {"PENDING", 'N', "", "", IdRule::kWhileUnknown, false},
};
constexpr StatusRule kUnknownStatus{"", '?', "Uknown Executor Type", "", IdRule::kNever, false};

const StatusRule& StatusRuleFor(const ReplyRecord& record) {
  for (const StatusRule& rule : kStatusRules) {
    if (record.Holds(pos::kStatus, rule.word)) return rule;
  }
  return kUnknownStatus;
}

bool IsExecution(const ReplyRecord& record) { return StatusRuleFor(record).eventCode == 'E'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// 32-40: blanks, then digits to the field's end.
bool SharesReadable(const ReplyRecord& record) {
  const std::string_view field = record.Field(pos::kShares, 9);
  const std::string_view digits = links::TrimLeadingBlanks(field);
  return field.size() == 9 && !digits.empty() && std::all_of(digits.begin(), digits.end(), IsDigit);
}

// 42-61: blanks then digits in 42-50, '.' in 51, digits in 52-61.
bool PriceReadable(const ReplyRecord& record) {
  const std::string_view field = record.Field(pos::kPrice, kPriceWidth);
  constexpr std::size_t dot = pos::kPriceFraction - pos::kPrice - 1;
  if (field.size() != kPriceWidth || field[dot] != '.') return false;
  const std::string_view whole = links::TrimLeadingBlanks(field.substr(0, dot));
  const std::string_view fraction = field.substr(dot + 1);
  return std::all_of(whole.begin(), whole.end(), IsDigit) && std::all_of(fraction.begin(), fraction.end(), IsDigit);
}

// 26-31, or 27-31 after a '*': a symbol that starts at the field's start.
bool SymbolReadable(const ReplyRecord& record) {
  const std::size_t first = record.At(pos::kSymbol) == '*' ? pos::kSymbol + 1 : pos::kSymbol;
  const char c = record.At(first);
  return c > ' ' && c < 0x7f;
}

// The fields an execution books: its shares and its price.
bool ExecutionReadable(const ReplyRecord& record) { return SharesReadable(record) && PriceReadable(record); }

// A line that may make an order of its own: a status word of the table, a
// symbol, shares and a price. Anything else (noise, a stray line, a cut
// line) would adopt an order that never existed.
bool AdoptionReadable(const ReplyRecord& record) {
  return &StatusRuleFor(record) != &kUnknownStatus && SymbolReadable(record) && ExecutionReadable(record);
}

void LogUnreadable(CKXExecutorOrderManagerImpl& manager) {
  manager.WriteLog(executor_reply::kUnreadableLine, 'E', 'W');
}

// The first order (in client id order) whose executor order id begins the
// reply. Called under the order map lock.
OrderRef FindByExecutorIdPrefix(const CKXExecutorOrderManagerImpl& manager, const ReplyRecord& record) {
  const std::string_view reply = record.Text();
  for (const auto& [clientId, order] : manager.mapOrder_) {
    if (!order) continue;
    const std::string_view id = order->GetExecutorOrderId();
    // An empty id would be a prefix of every reply.
    if (id.empty() || id == "?") continue;
    if (reply.starts_with(id)) return order;
  }
  return nullptr;
}

// An execution without a client id: take the client id of the order whose
// executor order id the reply carries, logging the reply before and after.
void FillBlankClientId(CKXExecutorOrderManagerImpl& manager, ReplyRecord& record) {
  platform::LockGuard lock(manager.OrderMapLock());
  const OrderRef match = FindByExecutorIdPrefix(manager, record);
  if (!match) return;
  const std::string_view before = record.Text();
  manager.WriteLog(before.data(), 'B', '1', static_cast<int>(before.size()));
  record.PutClientId(match->GetClientId());
  const std::string_view after = record.Text();
  manager.WriteLog(after.data(), 'B', '2', static_cast<int>(after.size()));
}

// Finds the reply's order, or adopts one. Null when none could be made or
// the line does not read as a reply.
OrderRef FindOrAdoptOrder(CKXExecutorOrderManagerImpl& manager, ReplyRecord& record, const ClientIdText& clientId,
                          bool& adopted) {
  platform::LockGuard lock(manager.OrderMapLock());
  OrderRef order;
  if (clientId.View() != kBlankClientId) {
    order = manager.FindOrderRef(clientId.c_str());
    if (!order && IsExecution(record)) {
      order = FindByExecutorIdPrefix(manager, record);
      if (order) {
        record.PutClientId(order->GetClientId());
        const std::string_view text = record.Text();
        manager.WriteLog(text.data(), 'B', 'M', static_cast<int>(text.size()));
      }
    }
  }
  if (order) {
    if (!IsExecution(record) || ExecutionReadable(record)) return order;
    LogUnreadable(manager);
    return nullptr;
  }
  if (!AdoptionReadable(record)) {
    LogUnreadable(manager);
    return nullptr;
  }
  const std::string raw(record.Field(pos::kClientId, kClientIdWidth));
  manager.LogFormat('E', 'W', "(%s) Trim (%s) Unknown to Manager. New Object Created", raw.c_str(),
                    clientId.c_str());
  const std::string onBehalfOf(TrimBlanks(record.Field(pos::kOnBehalfOf, 6)));
  order = manager.AdoptOrder(clientId.c_str(), onBehalfOf.c_str());
  adopted = order != nullptr;
  return order;
}

// A four-character code field (network, contra) as text.
CodeText CodeField(const ReplyRecord& record, std::size_t first) { return CodeText(record.Field(first, 4)); }

// 66-69 into the order's contra. Every reply of an order carries it, most
// often unchanged: the setter (which takes exactly four characters) runs
// only when the contra differs.
void SetContraFrom(const ReplyRecord& record, CKXAutoTradingOrder& order) {
  const std::string_view contra = record.Field(pos::kContra, 4);
  if (contra.size() != 4 || contra == std::string_view(order.GetContra())) return;
  order.SetContra(CodeText(contra).c_str());
}

// The order time into the event's time as strncpy over its first 19
// characters: the text, then NULs.
void CopyOrderTime(const CKXAutoTradingOrder& order, OrderEventInfo& event) {
  constexpr std::size_t kRoom = sizeof event.time - 1;
  const char* time = order.GetOrderTime();
  const std::size_t length = strnlen(time, kRoom);
  std::memcpy(event.time, time, length);
  std::memset(event.time + length, 0, kRoom - length);
}

void ApplyStatus(const ReplyRecord& record, const StatusRule& rule, CKXAutoTradingOrder& order,
                 OrderEventInfo& event) {
  event.eventCode = rule.eventCode;
  std::string_view text = rule.blankText;
  if (!rule.redirectText.empty() && CodeField(record, pos::kNetwork).View() == "SN3T") text = rule.redirectText;
  if (rule.takesFreeText) {
    const auto freeText = TrimBlanks(record.Field(pos::kFreeText, pos::kRecordEnd - pos::kFreeText));
    if (!freeText.empty()) text = freeText;
  }
  // As SetEventText: the text holds no NUL, so its first 65 characters.
  platform::CopyCut(event.text, text);

  const bool idUnknown = std::string_view(order.GetExecutorOrderId()) == "?";
  bool takeId = false;
  switch (rule.idRule) {
    case IdRule::kAlways: takeId = true; break;
    case IdRule::kNever: break;
    case IdRule::kWhileUnknown: takeId = idUnknown; break;
    case IdRule::kWhileUnknownNoY: takeId = idUnknown && record.At(pos::kExecutorId) != 'Y'; break;
  }
  if (takeId) {
    // 0-9 without trailing blanks, NUL-padded to the ten characters the setter copies.
    char id[11] = {};
    const auto trimmed = links::TrimTrailingBlanks(record.Field(pos::kExecutorId, 10));
    if (!trimmed.empty()) std::memcpy(id, trimmed.data(), trimmed.size());
    order.SetExecutorOrderId(id);
  }
}

void FillSideAndSymbol(const ReplyRecord& record, CKXAutoTradingOrder& order) {
  if (order.GetSide() == '\0') {
    const char side = record.At(pos::kSide);
    order.SetSide(side == 'T' ? 's' : side);
  }
  if (order.GetSymbol()[0] == '\0') {
    std::string_view symbol = record.At(pos::kSymbol) == '*' ? record.Field(pos::kSymbol + 1, 5)
                                                             : record.Field(pos::kSymbol, 6);
    symbol = symbol.substr(0, symbol.find(' '));
    order.SetSymbol(std::string(symbol).c_str());
  }
}

// 32-40: the shares of the event; reading stops at the first non-digit.
std::uint32_t ReadShares(const ReplyRecord& record) {
  std::uint32_t shares = 0;
  for (char c : links::TrimLeadingBlanks(record.Field(pos::kShares, 9))) {
    if (c < '0' || c > '9') break;
    shares = shares * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return shares;
}

// 42-61: trailing zeros of the fraction and leading blanks and zeros go; a
// text with '.' keeps at least two fraction digits; zero reads "MKT".
void ReadPrice(const ReplyRecord& record, char (&out)[sizeof OrderEventInfo::price]) {
  const std::string_view field = record.Field(pos::kPrice, kPriceWidth);
  std::size_t end = field.size();
  constexpr std::size_t fractionStart = pos::kPriceFraction - pos::kPrice;
  while (end > fractionStart && field[end - 1] == '0') --end;
  std::size_t begin = 0;
  while (begin < end && (field[begin] == ' ' || field[begin] == '0')) ++begin;
  // The digits kept and at most two zeros added; cut to the event's field.
  char text[kPriceWidth + 2];
  std::size_t length = end - begin;
  std::memcpy(text, field.data() + begin, length);
  const std::string_view kept(text, length);
  if (const auto dot = kept.find('.'); dot != std::string_view::npos) {
    for (std::size_t fractionDigits = length - dot - 1; fractionDigits < 2; ++fractionDigits) text[length++] = '0';
  }
  length = std::min(length, sizeof out - 1);
  if (std::string_view(text, length) == ".00") {
    std::memcpy(out, "MKT", 4);
    return;
  }
  std::memcpy(out, text, length);
  out[length] = '\0';
}

}  // namespace

CKXAutoTradingOrder* ConvertOrderFromExecutor(CKXExecutorOrderManagerImpl* manager, const char* line,
                                              OrderEventInfo& event, std::uint32_t key, OrderRef* keepAlive) {
  if (manager == nullptr) return nullptr;
  if (key != InternalAccessKey()) {
    manager->tradingEnabled_ = 0;
    manager->canSendOrders_ = 0;
    return nullptr;
  }
  if (line == nullptr) return nullptr;
  // Held by the caller through the UpdateOrder that follows, too.
  platform::LockGuard stateLock(manager->OrderStateLock());
  ReplyRecord record(line);
  ClientIdText clientId = ReadClientId(record);
  if (clientId.View() == kBlankClientId && IsExecution(record)) {
    FillBlankClientId(*manager, record);
    clientId = ReadClientId(record);
  }
  bool adopted = false;
  OrderRef order = FindOrAdoptOrder(*manager, record, clientId, adopted);
  if (!order) return nullptr;

  SetContraFrom(record, *order);
  if (order->GetNetwork()[0] == '\0') order->SetNetwork(CodeField(record, pos::kNetwork).c_str());
  order->StampOrderTime();
  CopyOrderTime(*order, event);

  ApplyStatus(record, StatusRuleFor(record), *order, event);
  FillSideAndSymbol(record, *order);
  event.quantity = ReadShares(record);
  ReadPrice(record, event.price);
  if (adopted) {
    order->SetQuantity(event.quantity);
    order->SetRemaining(event.remaining, key);
    order->SetPrice(event.price);
  }
  CKXAutoTradingOrder* const result = order.get();
  if (keepAlive != nullptr) *keepAlive = std::move(order);
  return result;
}
