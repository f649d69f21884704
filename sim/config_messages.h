#pragma once
// The configuration server's messages (without their '@'): the initial
// download, the customer and positions replies, heartbeats, administrator
// messages, and the masking of passwords for printing.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/scenario.h"

namespace sim {

// Executor and quote server addresses ("address:port") sent as the
// DSK_Executor and DSK_QuoteServer settings; empty keeps the scenario's.
struct ServerAddresses {
  std::string executor;
  std::string quotes;
};

// The settings, data and final "E" sent after "R|login|999999" in this
// order: "U|0|" settings (file order; the two addresses replace the file's
// values, and are appended, quote server first, when the file has none),
// "U|0|FuturesSymbols|...", "U|0|ShortableSymbols|...", "N|", "B|", "FB|",
// "C|", the user's "J|" customer records, the own account's "G|" rows
// and "F|" rows, "E". `today` is the local date and time of the download.
std::vector<std::string> InitialDownload(const Scenario& scenario, const ScenarioUser& user,
                                         const ServerAddresses& addresses, const std::tm& today);

// The answer to "J|login": one "J|" record per customer of the user, then "E".
std::vector<std::string> CustomerListReply(const Scenario& scenario, const ScenarioUser& user);

// The answer to "I|login|account": "B|", "FB|", "C|", "TS|AccountType|n",
// the "G|" rows, the "F|" rows, then "E".
std::vector<std::string> PositionsReply(const ScenarioCustomer& customer, const std::tm& today);

std::string CustomerRecord(const ScenarioCustomer& customer);
std::string PositionRow(const ScenarioPosition& position, int account_type, const std::tm& today);
std::string PendingOrderRow(const ScenarioPendingOrder& order, std::string_view account,
                            const std::tm& today);

inline constexpr std::string_view kRequestFailed = "Z|";
inline constexpr std::string_view kReplyEnd = "E";

// "1|YYYY:MM:DD:HH:MM:SS" for a local time.
std::string HeartbeatRequest(const std::tm& local);
// The answer the desk must give to a heartbeat request text (after "1|"):
// the local time as seconds since 1970, or none when the text is not a
// date from 2015 to 2100 that the desk must answer.
std::optional<int64_t> ExpectedHeartbeatAnswer(std::string_view date_time);

// "AH|TYPE|value"; none when the type is not two capital letters or the
// value cannot travel in a message.
std::optional<std::string> AdminMessage(std::string_view type, std::string_view value);

// The message with its passwords written as "*****" (L, W, Q and P).
std::string MaskConfigMessage(std::string_view message);

// Local calendar helpers.
std::tm LocalNow();
std::tm DayBefore(const std::tm& day);
std::string DateText(const std::tm& day);  // "YYYY:MM:DD"

}  // namespace sim
