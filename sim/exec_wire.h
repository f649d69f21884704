#pragma once
// The executor's side of the order router protocol: reading the desk's
// fixed-width packets (LOGON, LOGOUT, new order with its option and
// long-symbol extensions, cancel) and writing the reply lines. Positions
// are 0-based and inclusive; every packet and line ends in CR LF.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

inline constexpr std::size_t kLogonPacketSize = 126;
inline constexpr std::size_t kNewOrderPacketSize = 160;
inline constexpr std::size_t kOptionOrderPacketSize = 221;
inline constexpr std::size_t kLongSymbolOrderPacketSize = 173;
inline constexpr std::size_t kCancelPacketSize = 102;
inline constexpr std::size_t kReplyLineSize = 134;

// Positions first..last of a packet; the part beyond its end is cut off.
std::string_view Field(std::string_view packet, std::size_t first, std::size_t last);
std::string_view TrimBlanks(std::string_view text);
// Field(...) with leading and trailing blanks removed.
std::string TrimmedField(std::string_view packet, std::size_t first, std::size_t last);

// A price with up to ten fraction digits, compared exactly.
struct Decimal {
  std::int64_t whole = 0;
  std::int64_t fraction = 0;  // ten digits: 0.5 is 5000000000
  auto operator<=>(const Decimal&) const = default;
  bool IsZero() const { return whole == 0 && fraction == 0; }
  // "12.50", "0.00": at least two fraction digits, no trailing zeros beyond.
  std::string ToText() const;
};
// "12", "12.5", ".5", "0012.50"; nullopt for anything else.
std::optional<Decimal> ParseDecimal(std::string_view text);

enum class PacketKind { kLogon, kLogout, kNewOrder, kCancel, kUnknown };
const char* PacketKindName(PacketKind kind);
// Classifies one packet by its length and markers; packet includes CR LF.
PacketKind ClassifyPacket(std::string_view packet);

// LOGON and LOGOUT (LOGOUT carries only the login id and the auto cancel mark).
struct LogonPacket {
  std::string login_id;     // 20-
  std::string password;     // 50-
  char auto_cancel = ' ';   // 99: 'Y' or 'N'
  std::string source_code;  // 100-115
  std::string version;      // 116-123
};

struct OptionExtension {
  std::string root;      // 159-166
  char put_call = ' ';   // 167
  char open_close = ' ';  // 168
  std::string strike;    // 169-180
  std::string expiry;    // 181-186
  std::string symbol;    // 187-218, with its '!'
};

// A new-order packet (also a cancel/replace when replaced_executor_order_id
// is set). Text fields are trimmed of blanks; single characters are raw.
struct OrderPacket {
  std::string client_id;       // 0-9
  char sell_mark = ' ';        // 10
  std::string client_id_copy;  // 11-19
  std::string login_id;        // 20-25
  std::string symbol_field;    // 26-31 exactly as sent (6 characters)
  std::string symbol;          // resolved: extension, '*' field or 26-31
  std::int64_t quantity = 0;   // 32-40; -1 when not a number
  char side = ' ';             // 41 ('T' is a short sale)
  std::string price;           // 42-61 as decimal text ("12.50"); empty when unreadable
  std::string network;         // 62-65
  std::string contra;          // 66-69
  std::string qualifier;       // 72-81
  std::string on_behalf_of;    // 82-87
  char cash_account = ' ';     // 88
  char solicited = ' ';        // 89
  std::string price_qualifier;  // 90-92
  std::string time_in_force;   // 93-97
  char reserve = ' ';          // 99
  std::string hidden_shares;   // 101-105
  char customer_code = ' ';    // 106
  std::string bid;             // 107-115
  std::string ask;             // 116-124
  std::string firm_id;         // 125-128
  std::string replaced_executor_order_id;  // 129-138, letter code undone
  std::string stop_price;      // 139-147
  char type_code = ' ';        // 148
  char extension = ' ';        // 158: 'O', 'S' or blank
  std::optional<OptionExtension> option;
  std::string long_symbol;     // 159-170 of the 'S' extension

  bool IsBuy() const { return side == 'B'; }
  bool IsReplace() const { return !replaced_executor_order_id.empty(); }
};

struct CancelPacket {
  std::string executor_order_id;       // 0-9
  std::string executor_order_id_copy;  // 10-18
  std::string network;                 // 62-65
};

LogonPacket ParseLogon(std::string_view packet);
OrderPacket ParseOrder(std::string_view packet);
CancelPacket ParseCancel(std::string_view packet);
// 129-138 of a new-order packet: the desk writes the digits at 131-134 as
// letters 'A' (0) to 'J' (9); this turns them back into digits.
std::string DecodeReplacedExecutorOrderId(std::string_view field);

// The fields of one 134-byte reply line. Texts longer than their field are
// cut; every position not named is blank.
struct ReplyFields {
  std::string executor_order_id;  // 0-9, right-justified
  std::string client_id;          // 11-19, right-justified
  std::string symbol;             // 26-31 as given ("*ABCDE" for the star form)
  std::int64_t shares = 0;        // 32-40, right-justified
  char side = ' ';                // 41
  std::string price;              // 42-61; empty or "MKT" writes zero
  std::string network;            // 62-65
  std::string contra;             // 66-69
  std::string status;             // 72-80, left-justified
  std::string on_behalf_of;       // 82-87, right-justified
  std::string text;               // 100-130, left-justified
};
std::string MakeReplyLine(const ReplyFields& fields);
// The reply fields that echo an order: ids, symbol, side, network, contra,
// account; shares and price as the order has them.
ReplyFields ReplyFieldsFor(const OrderPacket& order, std::string_view executor_order_id,
                           std::string_view status);

// "LOGON" at 0, the login id at 20-25, "ACCEPTED" at 72, the executor id
// right-justified in 100-111; 134 bytes.
std::string MakeLogonResponse(std::string_view executor_id, std::string_view login_id);
// Blanks and "PING" at 128-131; 134 bytes.
std::string MakeHeartbeat();

}  // namespace sim
