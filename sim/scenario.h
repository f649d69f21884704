#pragma once
// A scenario: the users, customers, positions, pending orders, settings and
// symbols that the stand-in configuration and quote servers serve. The text
// format is described in sim/SCENARIO.md.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

// Why the configuration server refuses a user's login (the "D|" reply).
enum class LoginRefusal : char {
  kNone = 0,
  kAlreadyLoggedIn = 'M',
  kUnknownUser = 'U',
  kWrongPassword = 'P',
  kVersion = 'V',
  kRemote = 'R',
  kLocked = 'L',
};

// Password expiry of a user: none ("D|S|") or a day count ("D|E|n"); 0 is
// expired and -1 means a new password must be chosen.
inline constexpr int kPasswordExpired = 0;
inline constexpr int kPasswordMustChange = -1;

struct ScenarioUser {
  std::string login;  // upper case
  std::string password;
  std::optional<int> expiry_days;
  LoginRefusal refusal = LoginRefusal::kNone;
  std::optional<std::string> password_reply;  // forced "P|" reply: "S", "O" or "X|n"
  std::string max_shares = "10000";
  std::string firm = "HVPT";
  char code = 'A';
  std::string buying_power = "0";
  std::string futures_buying_power = "0";
  std::string closed_pl = "0";
  std::vector<std::string> customers;  // accounts, in order
  std::string account;  // own account whose rows join the initial download; may be empty
};

struct ScenarioPosition {
  bool today = false;      // an execution of today, else an overnight lot
  std::string symbol;
  int64_t quantity = 0;    // signed
  std::string price;
  std::string lot;         // lot code, up to 3 characters
  std::string time = "09:30:00";  // today's rows
  std::string date;        // overnight rows: "YYYY:MM:DD"; empty = the day before today
};

struct ScenarioPendingOrder {
  std::string executor_order_id;
  std::string symbol;
  char side = 'B';  // 'B', 'S', 'T' (short)
  std::string price;
  int64_t quantity = 0;
  std::string network;
  std::string time = "09:30:00";
  int64_t done = 0;
  std::string field7 = "DAY";
  std::string field12 = "0";
  std::string field13;  // empty = the account
};

struct ScenarioCustomer {
  std::string account;
  std::string buying_power = "0";
  std::string firm = "HVPT";
  char code = 'A';
  std::string number = "0";  // the customer record's whole number
  std::string figure = "0";  // the customer record's second figure
  int account_type = 2;      // 0 IRA, 1 CASH, 2 MARGIN, 3 DAY TRADING MARGIN, 4 MARGIN IRA
  std::string futures_buying_power = "0";
  std::string closed_pl = "0";
  std::vector<ScenarioPosition> positions;
  std::vector<ScenarioPendingOrder> pending;
};

struct ScenarioOption {
  std::string root;
  std::string put_call = "CALL";
  std::string strike;
  std::string expiry;  // YYYYMMDD
  // The contract figure a real server sends for a standard contract: the
  // desk's option requirement already counts the 100 shares of a contract.
  std::string contract = "1";
};

struct ScenarioSymbol {
  std::string symbol;
  std::string description;
  char listing = 'Q';
  int64_t last_cents = 1000;
  int64_t spread_cents = 2;
  int64_t reference_cents = 0;  // 0 = the last price
  std::string margin = "25";    // one value for the three firm codes, or "v:CODE:v:CODE..."
  int64_t volume = 0;
  std::optional<ScenarioOption> option;
};

struct ScenarioServer {
  int heartbeat_ms = 30000;
  int update_ms = 500;
  uint32_t seed = 1;
  bool market_open = true;
  std::vector<std::string> ecn_markets;
  size_t password_min_length = 6;
  bool password_allow_special = false;
  int password_lockout = 3;  // wrong old passwords before the user is locked; 0 = never
};

struct Scenario {
  ScenarioServer server;
  std::vector<std::pair<std::string, std::string>> settings;  // "U|0|" key and value, in order
  std::vector<std::string> futures;    // "symbol|initial|maintenance|size|tick"
  std::vector<std::string> shortable;  // symbols
  std::vector<ScenarioUser> users;
  std::vector<ScenarioCustomer> customers;
  std::vector<ScenarioSymbol> symbols;

  const ScenarioUser* FindUser(std::string_view login) const;  // any case
  const ScenarioCustomer* FindCustomer(std::string_view account) const;
  const ScenarioSymbol* FindSymbol(std::string_view symbol) const;
};

struct ScenarioError {
  int line = 0;  // 0 when the error is not on one line
  std::string message;
  std::string ToString() const;
};

// Parses a scenario text; false with `error` filled when it is not valid.
bool ParseScenario(std::string_view text, Scenario& scenario, ScenarioError& error);
bool LoadScenarioFile(const std::string& path, Scenario& scenario, ScenarioError& error);

// "150.25" as 15025; false for anything but a plain decimal with at most two
// decimals.
bool ParseCents(std::string_view text, int64_t& cents);
std::string FormatCents(int64_t cents);

std::string UpperCase(std::string_view text);

}  // namespace sim
