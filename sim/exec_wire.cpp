/*
 * Translates between fixed-width text and the structs the executor works with. On the way in,
 * ClassifyPacket decides the kind from length and markers, and the matching Parse function then
 * cuts the packet by position with Field, TrimBlanks and At. On the way out, each line starts as
 * blanks from BlankLine and is overwritten in place by Put, so its length stays fixed.
 * ReplyFieldsFor links the two directions by carrying an order's fields into its reply. Prices
 * pass through Decimal, which avoids floating-point rounding.
 */
#include "sim/exec_wire.h"

#include <algorithm>
#include <charconv>

namespace sim {

namespace {

// With the two bytes of the line end this makes the 134 of kReplyLineSize.
constexpr std::size_t kReplyTextSize = 132;  // before CR LF
constexpr std::string_view kLineEnd = "\r\n";
constexpr int kFractionDigits = 10;

enum class Align { kLeft, kRight };

// Writes text into line[first, first + width), cut to the width.
void Put(std::string& line, std::size_t first, std::size_t width, std::string_view text,
         Align align = Align::kLeft) {
  text = text.substr(0, width);
  // Right-justified text ends at the field's last position: "100" in the nine places from 32
  // starts at 32 + 9 - 3 = 38.
  const std::size_t start = align == Align::kLeft ? first : first + width - text.size();
  // Replaces exactly as many characters as it writes, so later positions do not shift. Places the
  // text does not cover keep their blanks.
  line.replace(start, text.size(), text);
}

std::string BlankLine() {
  std::string line(kReplyTextSize, ' ');
  line += kLineEnd;
  return line;
}

// True for empty text, which is what lets ParseDecimal take "12." and ".5". Signs fail here.
bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::int64_t> ParseCount(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up, so "12A" fails, and so does a number too large for 64 bits.
  // Blanks are not skipped; callers trim first.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A position beyond the end reads as blank, the same as a field left unfilled.
char At(std::string_view packet, std::size_t position) {
  return position < packet.size() ? packet[position] : ' ';
}

// Positions 42-61 of a packet or reply: integer part, '.', fraction.
std::string ReadPrice(std::string_view packet) {
  // Position 51 is skipped and the point supplied here, so "12" and "5" give "12.5" and then
  // "12.50". A blank price becomes ".", which does not parse, and the empty result makes the order
  // book reject the order.
  std::string text(TrimBlanks(Field(packet, 42, 50)));
  text += '.';
  text += TrimBlanks(Field(packet, 52, 61));
  const auto value = ParseDecimal(text);
  return value ? value->ToText() : std::string();
}

void PutPrice(std::string& line, std::string_view price) {
  // Text without a point has no fraction, so "0" is written as a zero followed by ten fraction
  // zeros.
  if (price.empty() || price == "MKT") price = "0";
  const std::size_t dot = price.find('.');
  const std::string_view whole = price.substr(0, dot);
  std::string fraction(price.substr(dot == std::string_view::npos ? price.size() : dot + 1));
  // Pads a short fraction and cuts a long one. For "12.5", "12" lands in 49-50, the point at 51
  // and "5000000000" in 52-61.
  fraction.resize(kFractionDigits, '0');
  Put(line, 42, 9, whole, Align::kRight);
  line[51] = '.';
  Put(line, 52, kFractionDigits, fraction);
}

std::string ResolveSymbol(const OrderPacket& order) {
  // The extensions come first because they carry the full symbol; the six-character field counts
  // only without them. There a leading star is dropped, so "*ABCDE" gives "ABCDE".
  if (order.option) return order.option->symbol;
  if (order.extension == 'S') return order.long_symbol;
  if (!order.symbol_field.empty() && order.symbol_field[0] == '*') {
    return std::string(TrimBlanks(order.symbol_field.substr(1)));
  }
  return std::string(TrimBlanks(order.symbol_field));
}

}  // namespace

std::string_view Field(std::string_view packet, std::size_t first, std::size_t last) {
  // substr throws when the start lies past the end, so such a field comes back empty instead. The
  // result is a view into packet and must not outlive it.
  if (first >= packet.size()) return {};
  return packet.substr(first, last - first + 1);
}

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string TrimmedField(std::string_view packet, std::size_t first, std::size_t last) {
  return std::string(TrimBlanks(Field(packet, first, last)));
}

std::string Decimal::ToText() const {
  std::string digits = std::to_string(fraction);
  // Restores the leading zeros the integer has lost: 0.05 is held as 500000000, nine digits, and
  // becomes "0500000000" before the trailing zeros go.
  digits.insert(0, kFractionDigits - digits.size(), '0');
  while (digits.size() > 2 && digits.back() == '0') digits.pop_back();
  return std::to_string(whole) + "." + digits;
}

std::optional<Decimal> ParseDecimal(std::string_view text) {
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  // A second point ends up in the fraction and fails the digit test. Eighteen digits always fit in
  // 64 bits, so the ParseCount results below can be used without a check.
  if (!AllDigits(whole) || !AllDigits(fraction) || whole.size() > 18) return std::nullopt;
  Decimal value;
  if (!whole.empty()) value.whole = *ParseCount(whole);
  // Digits after the tenth are dropped, not rounded. Padding to ten gives fractions one scale, so
  // .5 and .50 compare equal.
  std::string padded(fraction.substr(0, kFractionDigits));
  padded.resize(kFractionDigits, '0');
  value.fraction = *ParseCount(padded);
  return value;
}

const char* PacketKindName(PacketKind kind) {
  switch (kind) {
    case PacketKind::kLogon: return "LOGON";
    case PacketKind::kLogout: return "LOGOUT";
    case PacketKind::kNewOrder: return "ORDER";
    case PacketKind::kCancel: return "CANCEL";
    case PacketKind::kUnknown: break;
  }
  return "UNKNOWN";
}

PacketKind ClassifyPacket(std::string_view packet) {
  // A packet that does not end in CR LF is unknown whatever its length.
  if (packet.size() < 2 || packet.substr(packet.size() - 2) != kLineEnd) return PacketKind::kUnknown;
  switch (packet.size()) {
    case kLogonPacketSize:
      if (Field(packet, 72, 77) == "LOGOUT") return PacketKind::kLogout;
      if (Field(packet, 72, 76) == "LOGON") return PacketKind::kLogon;
      break;
    case kCancelPacketSize:
      if (Field(packet, 40, 41) == "0X") return PacketKind::kCancel;
      break;
    // A plain order has no marker to test; its length alone decides. The longer forms must also
    // show their extension letter at 158, which their sizes place within the packet.
    case kNewOrderPacketSize: return PacketKind::kNewOrder;
    case kOptionOrderPacketSize:
      if (packet[158] == 'O') return PacketKind::kNewOrder;
      break;
    case kLongSymbolOrderPacketSize:
      if (packet[158] == 'S') return PacketKind::kNewOrder;
      break;
    default: break;
  }
  return PacketKind::kUnknown;
}

LogonPacket ParseLogon(std::string_view packet) {
  LogonPacket logon;
  logon.login_id = TrimmedField(packet, 20, 49);
  logon.password = TrimmedField(packet, 50, 71);
  logon.auto_cancel = At(packet, 99);
  logon.source_code = TrimmedField(packet, 100, 115);
  logon.version = TrimmedField(packet, 116, 123);
  return logon;
}

std::string DecodeReplacedExecutorOrderId(std::string_view field) {
  std::string id(field);
  // Indexes 2 to 5 of the field are packet positions 131-134. "10AAAB0001" becomes "1000010001";
  // characters outside 'A' to 'J' stay as they are.
  for (std::size_t i = 2; i < std::min<std::size_t>(6, id.size()); ++i) {
    if (id[i] >= 'A' && id[i] <= 'J') id[i] = static_cast<char>('0' + (id[i] - 'A'));
  }
  // A blank field trims to empty, which is how IsReplace tells a plain order from a replacement.
  return std::string(TrimBlanks(id));
}

OrderPacket ParseOrder(std::string_view packet) {
  OrderPacket order;
  order.client_id = TrimmedField(packet, 0, 9);
  order.sell_mark = At(packet, 10);
  order.client_id_copy = TrimmedField(packet, 11, 19);
  order.login_id = TrimmedField(packet, 20, 25);
  // Kept untrimmed, because replies echo this field as it was sent.
  order.symbol_field = std::string(Field(packet, 26, 31));
  // The value -1 keeps an unreadable quantity apart from a real zero.
  order.quantity = ParseCount(TrimBlanks(Field(packet, 32, 40))).value_or(-1);
  order.side = At(packet, 41);
  order.price = ReadPrice(packet);
  order.network = TrimmedField(packet, 62, 65);
  order.contra = TrimmedField(packet, 66, 69);
  order.qualifier = TrimmedField(packet, 72, 81);
  order.on_behalf_of = TrimmedField(packet, 82, 87);
  order.cash_account = At(packet, 88);
  order.solicited = At(packet, 89);
  order.price_qualifier = TrimmedField(packet, 90, 92);
  order.time_in_force = TrimmedField(packet, 93, 97);
  order.reserve = At(packet, 99);
  order.hidden_shares = TrimmedField(packet, 101, 105);
  order.customer_code = At(packet, 106);
  order.bid = TrimmedField(packet, 107, 115);
  order.ask = TrimmedField(packet, 116, 124);
  order.firm_id = TrimmedField(packet, 125, 128);
  order.replaced_executor_order_id = DecodeReplacedExecutorOrderId(Field(packet, 129, 138));
  order.stop_price = TrimmedField(packet, 139, 147);
  order.type_code = At(packet, 148);
  // In a plain order of 160 bytes, position 158 is already the CR, so the extension letter is read
  // only from longer packets.
  if (packet.size() > kNewOrderPacketSize) order.extension = At(packet, 158);
  if (order.extension == 'O') {
    order.option = OptionExtension{TrimmedField(packet, 159, 166), At(packet, 167),
                                   At(packet, 168),           TrimmedField(packet, 169, 180),
                                   TrimmedField(packet, 181, 186), TrimmedField(packet, 187, 218)};
  } else if (order.extension == 'S') {
    order.long_symbol = TrimmedField(packet, 159, 170);
  }
  // Must come after the extensions are read, since they take precedence over the symbol field.
  order.symbol = ResolveSymbol(order);
  return order;
}

CancelPacket ParseCancel(std::string_view packet) {
  return CancelPacket{TrimmedField(packet, 0, 9), TrimmedField(packet, 10, 18),
                      TrimmedField(packet, 62, 65)};
}

std::string MakeReplyLine(const ReplyFields& fields) {
  // Gaps between the fields below, such as position 10, stay blank from here.
  std::string line = BlankLine();
  Put(line, 0, 10, fields.executor_order_id, Align::kRight);
  Put(line, 11, 9, fields.client_id, Align::kRight);
  Put(line, 26, 6, fields.symbol);
  Put(line, 32, 9, std::to_string(fields.shares), Align::kRight);
  line[41] = fields.side;
  PutPrice(line, fields.price);
  Put(line, 62, 4, fields.network);
  Put(line, 66, 4, fields.contra);
  Put(line, 72, 9, fields.status);
  Put(line, 82, 6, fields.on_behalf_of, Align::kRight);
  Put(line, 100, 31, fields.text);
  return line;
}

ReplyFields ReplyFieldsFor(const OrderPacket& order, std::string_view executor_order_id,
                           std::string_view status) {
  ReplyFields fields;
  fields.executor_order_id = executor_order_id;
  fields.client_id = order.client_id;
  // Uses the field as sent and not the resolved symbol, so a starred symbol returns with its star.
  fields.symbol = order.symbol_field;
  // An unreadable quantity of -1 is reported as 0 shares.
  fields.shares = std::max<std::int64_t>(order.quantity, 0);
  fields.side = order.side;
  fields.price = order.price;
  fields.network = order.network;
  fields.contra = order.contra;
  fields.status = status;
  fields.on_behalf_of = order.on_behalf_of;
  return fields;
}

std::string MakeLogonResponse(std::string_view executor_id, std::string_view login_id) {
  std::string line = BlankLine();
  Put(line, 0, 5, "LOGON");
  Put(line, 20, 6, login_id);
  // The same position and width as the status field of an order reply.
  Put(line, 72, 9, "ACCEPTED");
  Put(line, 100, 12, executor_id, Align::kRight);
  return line;
}

std::string MakeHeartbeat() {
  std::string line = BlankLine();
  // Fills the last four places before the line end, beyond the text field of an order reply, which
  // stops at 130.
  Put(line, 128, 4, "PING");
  return line;
}

}  // namespace sim
