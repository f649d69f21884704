/*
 * Builds the configuration server's messages as text and works out what a heartbeat answer should
 * be. A message is a tag followed by fields joined with '|'; a reply is a vector of messages in
 * sending order, closed by kReplyEnd. The login download and the positions reply share the row
 * builders, and the caller passes in today's date so that all rows of a reply agree on it. Nothing
 * is stored between calls, though the mktime conversions depend on the process's time zone.
 */
#include "sim/config_messages.h"

#include <cctype>
#include <charconv>
#include <cstdio>

#include "sim/sim_socket_frame.h"

namespace sim {

namespace {

constexpr std::string_view kExecutorKey = "DSK_Executor";
constexpr std::string_view kQuoteServerKey = "DSK_QuoteServer";
constexpr const char* kOvernightTime = "16:00:00";

std::string Setting(std::string_view key, std::string_view value) {
  return "U|0|" + std::string(key) + "|" + std::string(value);
}

void AppendSettings(const Scenario& scenario, const ServerAddresses& addresses,
                    std::vector<std::string>& out) {
  bool executor_sent = false, quotes_sent = false;
  for (const auto& [key, value] : scenario.settings) {
    if (key == kExecutorKey && !addresses.executor.empty()) {
      out.push_back(Setting(key, addresses.executor));
      executor_sent = true;
    } else if (key == kQuoteServerKey && !addresses.quotes.empty()) {
      out.push_back(Setting(key, addresses.quotes));
      quotes_sent = true;
    } else {
      out.push_back(Setting(key, value));
    }
  }
  // Adds the addresses the scenario had no entry for; the flags keep one already sent from going
  // out twice.
  if (!quotes_sent && !addresses.quotes.empty()) out.push_back(Setting(kQuoteServerKey, addresses.quotes));
  if (!executor_sent && !addresses.executor.empty()) out.push_back(Setting(kExecutorKey, addresses.executor));
}

void AppendRows(const ScenarioCustomer& customer, const std::tm& today, std::vector<std::string>& out) {
  for (const auto& position : customer.positions) {
    out.push_back(PositionRow(position, customer.account_type, today));
  }
  for (const auto& order : customer.pending) {
    out.push_back(PendingOrderRow(order, customer.account, today));
  }
}

bool ReadNumber(std::string_view text, int& value) {
  if (text.empty()) return false;
  // from_chars would accept a minus sign, so "-5" has to be refused here. The cast matters because
  // isdigit is undefined for negative char values.
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // An overflowing figure such as "99999999999" passes the digit check and is caught by ec.
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // The _r form fills the caller's struct instead of a static buffer shared between threads.
  localtime_r(&now, &local);
  return local;
}

std::tm DayBefore(const std::tm& day) {
  std::tm before = day;
  // On the first of a month this gives day 0, which mktime turns into the last day of the month
  // before: 1 March 2024 becomes 29 February.
  before.tm_mday -= 1;
  before.tm_hour = 12;  // away from daylight saving changes
  // -1 lets mktime work out whether daylight saving applies on the new day instead of keeping the
  // flag of the old one.
  before.tm_isdst = -1;
  std::mktime(&before);
  return before;
}

std::string DateText(const std::tm& day) {
  char text[48];
  // tm counts years from 1900 and months from 0, so 124, 2, 5 prints "2024:03:05".
  std::snprintf(text, sizeof text, "%04d:%02d:%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  return text;
}

std::string CustomerRecord(const ScenarioCustomer& customer) {
  return "J|" + customer.account + "|" + customer.buying_power + "|" + customer.firm + "|" +
         customer.code + "|" + customer.number + "|" + customer.figure + "|";
}

std::string PositionRow(const ScenarioPosition& position, int account_type, const std::tm& today) {
  // A position opened today takes today's date even if it has one of its own. Otherwise its own
  // date counts, and without one the calendar day before today.
  const std::string date = position.today ? DateText(today)
                           : position.date.empty() ? DateText(DayBefore(today))
                                                   : position.date;
  // An earlier position gets the fixed time, whatever its own time field says.
  const std::string time = position.today ? position.time : kOvernightTime;
  // Date and time are joined by ':' into one field, such as "2024:03:05:09:45:00".
  return "G|" + date + ":" + time + "|" + position.symbol + "|" + std::to_string(position.quantity) +
         "|" + position.price + "|" + std::to_string(account_type) + "|" + position.lot + "|";
}

std::string PendingOrderRow(const ScenarioPendingOrder& order, std::string_view account,
                            const std::tm& today) {
  // Without a value of its own, this field carries the account the order is listed under.
  const std::string field13 = order.field13.empty() ? std::string(account) : order.field13;
  return "F|" + order.executor_order_id + "|" + order.symbol + "|" + order.side + "|" + order.price +
         "|" + std::to_string(order.quantity) + "|" + order.network + "|" + order.field7 + "|" +
         DateText(today) + ":" + order.time + "|" + std::to_string(order.done) + "|0|0|" +
         order.field12 + "|" + field13 + "|";
}

std::vector<std::string> InitialDownload(const Scenario& scenario, const ScenarioUser& user,
                                         const ServerAddresses& addresses, const std::tm& today) {
  std::vector<std::string> out;
  // Settings go first, then the symbol lists, the user's limits and figures, the customer records
  // and finally the rows of the user's own account.
  AppendSettings(scenario, addresses, out);
  for (const auto& line : scenario.futures) out.push_back(Setting("FuturesSymbols", line));
  for (const auto& symbol : scenario.shortable) out.push_back(Setting("ShortableSymbols", symbol));
  out.push_back("N|" + user.max_shares + "|" + user.firm + "|" + user.code);
  out.push_back("B|" + user.buying_power);
  out.push_back("FB|" + user.futures_buying_power);
  out.push_back("C|" + user.closed_pl);
  for (const auto& account : user.customers) {
    // An account with no matching customer in the scenario is left out without an error.
    if (const auto* customer = scenario.FindCustomer(account)) out.push_back(CustomerRecord(*customer));
  }
  // Only the user's own account sends rows here; the other customers appear as records alone, and
  // PositionsReply gives the rows of a single customer.
  if (const auto* own = scenario.FindCustomer(user.account); own && !user.account.empty()) {
    AppendRows(*own, today, out);
  }
  // The end mark is sent even when no customer or row precedes it.
  out.emplace_back(kReplyEnd);
  return out;
}

std::vector<std::string> CustomerListReply(const Scenario& scenario, const ScenarioUser& user) {
  std::vector<std::string> out;
  for (const auto& account : user.customers) {
    if (const auto* customer = scenario.FindCustomer(account)) out.push_back(CustomerRecord(*customer));
  }
  out.emplace_back(kReplyEnd);
  return out;
}

std::vector<std::string> PositionsReply(const ScenarioCustomer& customer, const std::tm& today) {
  std::vector<std::string> out;
  // The same three tags as in InitialDownload, but with the customer's figures in place of the
  // user's.
  out.push_back("B|" + customer.buying_power);
  out.push_back("FB|" + customer.futures_buying_power);
  out.push_back("C|" + customer.closed_pl);
  out.push_back("TS|AccountType|" + std::to_string(customer.account_type));
  AppendRows(customer, today, out);
  out.emplace_back(kReplyEnd);
  return out;
}

std::string HeartbeatRequest(const std::tm& local) {
  char text[96];
  std::snprintf(text, sizeof text, "1|%04d:%02d:%02d:%02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// Returns the seconds since the epoch for a "YYYY:MM:DD:HH:MM:SS" text read as this process's
// local time, or nullopt when the text is malformed or out of range.
std::optional<int64_t> ExpectedHeartbeatAnswer(std::string_view date_time) {
  int parts[6];
  for (int i = 0; i < 6; ++i) {
    const size_t colon = date_time.find(':');
    // The last part takes all that remains, so a seventh part leaves a colon in it and ReadNumber
    // refuses it.
    const std::string_view part = i < 5 ? date_time.substr(0, colon) : date_time;
    if ((i < 5 && colon == std::string_view::npos) || !ReadNumber(part, parts[i])) return std::nullopt;
    if (i < 5) date_time.remove_prefix(colon + 1);
  }
  const auto in = [](int v, int low, int high) { return v >= low && v <= high; };
  // Seconds may reach 61 because tm_sec leaves room for leap seconds.
  if (!in(parts[0], 2015, 2100) || !in(parts[1], 1, 12) || !in(parts[2], 1, 31) ||
      !in(parts[3], 0, 23) || !in(parts[4], 0, 59) || !in(parts[5], 0, 61)) {
    return std::nullopt;
  }
  std::tm local{};
  local.tm_year = parts[0] - 1900;
  local.tm_mon = parts[1] - 1;
  local.tm_mday = parts[2];
  local.tm_hour = parts[3];
  local.tm_min = parts[4];
  local.tm_sec = parts[5];
  // With 0 here, a time in the daylight saving period would come out an hour off.
  local.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&local));
}

std::optional<std::string> AdminMessage(std::string_view type, std::string_view value) {
  // Any two capitals pass, so "ZZ" can be sent too; the type is not compared with a list of known
  // ones.
  if (type.size() != 2 || !std::isupper(static_cast<unsigned char>(type[0])) ||
      !std::isupper(static_cast<unsigned char>(type[1])) || !IsWireSafe(value, true)) {
    return std::nullopt;
  }
  return "AH|" + std::string(type) + "|" + std::string(value);
}

std::string MaskConfigMessage(std::string_view message) {
  if (message.starts_with("L|") || message.starts_with("W|") || message.starts_with("Q|")) {
    return MaskField(message, 2);
  }
  if (message.starts_with("P|")) {
    // The search starts behind "P|" to find the bar that ends the user. "P|joe|old|new" becomes
    // "P|joe|*****|*****", which hides the passwords' lengths as well.
    const size_t user_end = message.find('|', 2);
    if (user_end == std::string_view::npos) return std::string(message);
    return std::string(message.substr(0, user_end + 1)) + "*****|*****";
  }
  return std::string(message);
}

}  // namespace sim
