// Reading of the scenario text format (see sim/SCENARIO.md).

#include <cctype>
#include <charconv>
#include <sstream>

#include "sim/scenario.h"
#include "sim/sim_socket_frame.h"

namespace sim {

namespace {

// The failure messages below spell these limits out as digits, so a changed limit needs its
// message changed too.
constexpr size_t kMaxLoginLength = 6;
constexpr size_t kMaxPasswordLength = 32;
constexpr size_t kMaxAccountLength = 20;
constexpr size_t kMaxSymbolLength = 47;
constexpr size_t kMaxLotLength = 3;

// Returns a view into the same text, so it must not outlive that text; all-blank input ends up
// empty. It also drops the CR that std::getline leaves at the end of a CRLF line.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Accepts a number only when it fills the whole text: "12a" stops at 'a' and fails, and blanks are
// not skipped. A number too large for Int fails through ec. A minus sign passes for signed types
// only, so a negative seed is refused. On false, value may still have been written, as with the 12
// of "12a".
template <typename Int>
bool ParseInt(std::string_view text, Int& value) {
  if (!text.empty() && text.front() == '+') return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Checks the shape only; callers keep the text as written. ParseCents settles the common case, and
// the loop then admits some texts it refuses, such as "0.0125" with four decimals or ".5" without
// a whole part.
bool IsDecimalText(std::string_view text) {
  int64_t cents = 0;
  if (ParseCents(text, cents)) return true;
  // Allow more decimals for figures such as futures ticks.
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  bool digit = false, dot = false;
  for (const char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digit = true;
    } else if (c == '.' && !dot) {
      dot = true;
    } else {
      return false;
    }
  }
  // Refuses "-", "." and "5."; digit is tested first, so back() is not reached on empty text.
  return digit && text.back() != '.';
}

// The length and colon positions are checked first, so each substr holds exactly two characters
// and "9:30:00" fails for its missing zero.
bool IsTimeText(std::string_view text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
  int h = 0, m = 0, s = 0;
  return ParseInt(text.substr(0, 2), h) && ParseInt(text.substr(3, 2), m) &&
         ParseInt(text.substr(6, 2), s) && h < 24 && m < 60 && s < 60;
}

// Month and day need their leading zero, since the length and the colon positions are fixed.
bool IsDateText(std::string_view text) {
  if (text.size() != 10 || text[4] != ':' || text[7] != ':') return false;
  int y = 0, mo = 0, d = 0;
  return ParseInt(text.substr(0, 4), y) && ParseInt(text.substr(5, 2), mo) &&
         ParseInt(text.substr(8, 2), d) && y >= 1970 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31;
}

// Words match in any case. An unknown word leaves value untouched and returns false, which lets
// ServerKey add its own message with ||.
bool ParseFlag(std::string_view text, bool& value) {
  const std::string word = UpperCase(text);
  if (word == "YES" || word == "1" || word == "TRUE" || word == "ON" || word == "OPEN") {
    value = true;
    return true;
  }
  if (word == "NO" || word == "0" || word == "FALSE" || word == "OFF" || word == "CLOSED") {
    value = false;
    return true;
  }
  return false;
}

bool IsAlnumText(std::string_view text) {
  for (const char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  // An empty text passes the loop untested and is refused here.
  return !text.empty();
}

// Decides which handler KeyLine calls. kNone holds only until the first header is accepted, and a
// key met before that is an error.
enum class SectionKind { kNone, kServer, kSettings, kFutures, kShortable, kUser, kCustomer, kSymbol };

// Reads the text in one pass, line by line. A header sets section_ and, for users, customers and
// symbols, appends a record; the key lines after it fill that record, which is the last of its
// vector. The first failure stops the pass with its message in error_ and leaves the scenario half
// filled, so the caller must discard it. References between records are checked only at the end,
// because a user may name a customer that appears further down.
class ScenarioParser {
 public:
  // Keeps references, so both objects must outlive the parser. The duplicate checks search this
  // same scenario, which ParseScenario passes in empty.
  ScenarioParser(Scenario& scenario, ScenarioError& error) : scenario_(scenario), error_(error) {}

  bool Parse(std::string_view text) {
    std::istringstream lines{std::string(text)};
    std::string raw;
    while (std::getline(lines, raw)) {
      // Counted before blank and comment lines are skipped, so the number in an error matches the
      // file, starting at 1.
      ++line_;
      // content points into raw, which the next getline overwrites, so handlers copy what they
      // keep into strings.
      const std::string_view content = Trim(raw);
      if (content.empty() || content.front() == '#' || content.front() == ';') continue;
      const bool ok = content.front() == '[' ? OpenSection(content) : KeyLine(content);
      if (!ok) return false;
    }
    // What Validate reports belongs to no single line, and 0 makes ScenarioError::ToString leave
    // out the number.
    line_ = 0;
    return Validate();
  }

 private:
  // Returns false so that a handler can record the error and leave in one statement, either as
  // "return Fail(...)" or chained after a failed test with ||.
  bool Fail(std::string message) {
    error_ = {line_, std::move(message)};
    return false;
  }

  bool OpenSection(std::string_view header) {
    // Parse sends only text starting with '[' here, so a lone "[" fails at this test and the size
    // used below is at least 2.
    if (header.back() != ']') return Fail("section header without ']'");
    const auto words = SplitAtBlanks(header.substr(1, header.size() - 2));
    if (words.empty()) return Fail("empty section header");
    const std::string kind = UpperCase(words[0]);
    // Named kinds need exactly two words and the others exactly one: [USER ABC] passes, [SERVER X]
    // fails. The count is tested before the kind, so an unknown kind with a name is reported as
    // taking no name.
    const bool named = kind == "USER" || kind == "CUSTOMER" || kind == "SYMBOL";
    if (words.size() != (named ? 2u : 1u)) {
      return Fail(named ? "section [" + std::string(words[0]) + "] needs one name"
                        : "section [" + std::string(words[0]) + "] takes no name");
    }
    if (kind == "SERVER") return Enter(SectionKind::kServer);
    if (kind == "SETTINGS") return Enter(SectionKind::kSettings);
    if (kind == "FUTURES") return Enter(SectionKind::kFutures);
    if (kind == "SHORTABLE") return Enter(SectionKind::kShortable);
    if (kind == "USER") return OpenUser(words[1]);
    if (kind == "CUSTOMER") return OpenCustomer(words[1]);
    if (kind == "SYMBOL") return OpenSymbol(words[1]);
    return Fail("unknown section [" + std::string(words[0]) + "]");
  }

  // Called last by the Open functions, once the record exists, because KeyLine relies on back() as
  // soon as section_ names a record kind.
  bool Enter(SectionKind kind) {
    section_ = kind;
    return true;
  }

  bool OpenUser(std::string_view login) {
    if (login.size() > kMaxLoginLength || !IsAlnumText(login)) {
      return Fail("login must be 1 to 6 letters or digits: " + std::string(login));
    }
    // FindUser ignores case, so "abc" after "ABC" is a duplicate. Refusing duplicates also means
    // an earlier record can't be reopened, which keeps back() the open one.
    if (scenario_.FindUser(login)) return Fail("user " + std::string(login) + " given twice");
    scenario_.users.push_back({});
    scenario_.users.back().login = UpperCase(login);
    return Enter(SectionKind::kUser);
  }

  bool OpenCustomer(std::string_view account) {
    if (account.size() > kMaxAccountLength || !IsWireSafe(account)) {
      return Fail("customer account must be up to 20 characters without '|' or '@'");
    }
    // Accounts compare exactly, so names that differ only in case make two customers.
    if (scenario_.FindCustomer(account)) return Fail("customer " + std::string(account) + " given twice");
    scenario_.customers.push_back({});
    scenario_.customers.back().account = std::string(account);
    return Enter(SectionKind::kCustomer);
  }

  bool OpenSymbol(std::string_view symbol) {
    if (symbol.size() > kMaxSymbolLength || !IsWireSafe(symbol)) {
      return Fail("symbol must be up to 47 characters without '|' or '@'");
    }
    if (scenario_.FindSymbol(symbol)) return Fail("symbol " + std::string(symbol) + " given twice");
    scenario_.symbols.push_back({});
    scenario_.symbols.back().symbol = std::string(symbol);
    // A leading '!' marks an option. Creating the option part here is what later lets SymbolKey
    // accept option keys for this symbol.
    if (symbol.front() == '!') scenario_.symbols.back().option.emplace();
    return Enter(SectionKind::kSymbol);
  }

  bool KeyLine(std::string_view content) {
    // Only the first '=' splits, so a row keeps its own: "today = ABC 100 10.5 lot=B" gives the
    // key "today" and the value "ABC 100 10.5 lot=B".
    const size_t equals = content.find('=');
    if (equals == std::string_view::npos) return Fail("expected 'key = value'");
    const std::string_view key = Trim(content.substr(0, equals));
    const std::string_view value = Trim(content.substr(equals + 1));
    if (key.empty()) return Fail("empty key");
    // Settings values alone may hold '|'. The check covers the whole value at once, so the
    // handlers need not look for separators in each field again.
    const bool settings_value = section_ == SectionKind::kSettings;
    if (!IsWireSafe(value, settings_value)) {
      return Fail(settings_value ? "value must not hold '@', CR or NUL"
                                 : "value must not hold '|', '@', CR or NUL");
    }
    switch (section_) {
      case SectionKind::kNone: return Fail("key outside any section");
      case SectionKind::kServer: return ServerKey(key, value);
      case SectionKind::kSettings: return SettingKey(key, value);
      case SectionKind::kFutures: return FuturesKey(key, value);
      case SectionKind::kShortable: return ShortableKey(key, value);
      // back() is valid here: section_ becomes kUser only after OpenUser has pushed a record, and
      // the same goes for customers and symbols below.
      case SectionKind::kUser: return UserKey(scenario_.users.back(), key, value);
      case SectionKind::kCustomer: return CustomerKey(scenario_.customers.back(), key, value);
      case SectionKind::kSymbol: return SymbolKey(scenario_.symbols.back(), key, value);
    }
    return false;
  }

  bool Unknown(std::string_view key) { return Fail("unknown key '" + std::string(key) + "'"); }

  // Both bounds are allowed values. After a failure out can hold the rejected number, which goes
  // no further because ParseScenario then drops the parsed scenario.
  bool IntValue(std::string_view value, int& out, int low, int high, std::string_view key) {
    if (!ParseInt(value, out) || out < low || out > high) {
      return Fail(std::string(key) + " must be a whole number from " + std::to_string(low) +
                  " to " + std::to_string(high));
    }
    return true;
  }

  // Keeps the text rather than a number, so "10.50" stays "10.50" with its trailing zero.
  bool DecimalValue(std::string_view value, std::string& out, std::string_view key) {
    if (!IsDecimalText(value)) return Fail(std::string(key) + " must be a decimal number");
    out = std::string(value);
    return true;
  }

  // Stores cents, so "150.25" becomes 15025. Negative amounts are refused but zero passes, which
  // "reference" needs because 0 there means the last price.
  bool CentsValue(std::string_view value, int64_t& out, std::string_view key) {
    if (!ParseCents(value, out) || out < 0) {
      return Fail(std::string(key) + " must be a price with at most two decimals");
    }
    return true;
  }

  // Keys must be spelt exactly in lower case, unlike section names. A repeated key overwrites the
  // earlier value.
  bool ServerKey(std::string_view key, std::string_view value) {
    ScenarioServer& server = scenario_.server;
    if (key == "heartbeat_ms") return IntValue(value, server.heartbeat_ms, 0, 86400000, key);
    if (key == "update_ms") return IntValue(value, server.update_ms, 0, 86400000, key);
    if (key == "seed") {
      if (!ParseInt(value, server.seed)) return Fail("seed must be a whole number");
      return true;
    }
    if (key == "market_open") {
      return ParseFlag(value, server.market_open) || Fail("market_open must be yes or no");
    }
    if (key == "ecn_markets") {
      // Cleared first so that a second line replaces the list; the shortable symbols and a user's
      // customers grow with each line instead.
      server.ecn_markets.clear();
      for (const auto word : SplitAtBlanks(value)) server.ecn_markets.emplace_back(word);
      return true;
    }
    if (key == "password_min_length") {
      // IntValue writes an int, so a local takes the number before it becomes a size_t; the lower
      // bound of 0 keeps the cast from wrapping.
      int length = 0;
      if (!IntValue(value, length, 0, 19, key)) return false;
      server.password_min_length = static_cast<size_t>(length);
      return true;
    }
    if (key == "password_allow_special") {
      return ParseFlag(value, server.password_allow_special) ||
             Fail("password_allow_special must be yes or no");
    }
    if (key == "password_lockout") return IntValue(value, server.password_lockout, 0, 1000, key);
    return Unknown(key);
  }

  bool SettingKey(std::string_view key, std::string_view value) {
    // KeyLine has checked only the value, so the key is tested here. Any one-word key is then kept
    // in file order, and a repeated key adds a second entry.
    if (!IsWireSafe(key) || key.find(' ') != std::string_view::npos) {
      return Fail("setting key must be one word without '|' or '@'");
    }
    scenario_.settings.emplace_back(std::string(key), std::string(value));
    return true;
  }

  bool FuturesKey(std::string_view key, std::string_view value) {
    const auto figures = SplitAtBlanks(value);
    if (figures.size() != 4) return Fail("futures line: SYMBOL = INITIAL MAINTENANCE SIZE TICK");
    // Builds the joined form while checking: "ABC = 500 400 50 0.25" becomes
    // "ABC|500|400|50|0.25". It is stored only after all four figures have passed.
    std::string line(key);
    for (const auto figure : figures) {
      if (!IsDecimalText(figure)) return Fail("futures figures must be decimal numbers");
      line += '|';
      line += figure;
    }
    scenario_.futures.push_back(std::move(line));
    return true;
  }

  bool ShortableKey(std::string_view key, std::string_view value) {
    if (key != "symbols") return Unknown(key);
    for (const auto word : SplitAtBlanks(value)) scenario_.shortable.emplace_back(word);
    return true;
  }

  // Checks each value on its own. Whether a password was given at all and whether the named
  // customers exist is left to Validate, since those lines may come later or be absent.
  bool UserKey(ScenarioUser& user, std::string_view key, std::string_view value) {
    if (key == "password") {
      if (value.empty() || value.size() > kMaxPasswordLength) {
        return Fail("password must be 1 to 32 characters");
      }
      user.password = std::string(value);
      return true;
    }
    if (key == "expires") return ExpiryValue(user, value);
    if (key == "refuse") return RefusalValue(user, value);
    if (key == "password_reply") return PasswordReplyValue(user, value);
    if (key == "max_shares") {
      int64_t shares = 0;
      // Parsed only to check it; the text itself is stored.
      if (!ParseInt(value, shares) || shares < 0) return Fail("max_shares must be a whole number");
      user.max_shares = std::string(value);
      return true;
    }
    if (key == "firm") return FirmValue(value, user.firm);
    if (key == "code") return CodeValue(value, user.code);
    if (key == "buying_power") return DecimalValue(value, user.buying_power, key);
    if (key == "futures_bp") return DecimalValue(value, user.futures_buying_power, key);
    if (key == "closed_pl") return DecimalValue(value, user.closed_pl, key);
    if (key == "customers") {
      for (const auto word : SplitAtBlanks(value)) user.customers.emplace_back(word);
      return true;
    }
    if (key == "account") {
      user.account = std::string(value);
      return true;
    }
    return Unknown(key);
  }

  // Words match in any case. "never" empties the optional, while "expired" and "0" both store 0,
  // and "must-change" and "-1" both store -1.
  bool ExpiryValue(ScenarioUser& user, std::string_view value) {
    const std::string word = UpperCase(value);
    if (word == "NEVER") {
      user.expiry_days.reset();
    } else if (word == "EXPIRED") {
      user.expiry_days = kPasswordExpired;
    } else if (word == "MUST-CHANGE") {
      user.expiry_days = kPasswordMustChange;
    } else {
      int days = 0;
      if (!ParseInt(value, days) || days < -1 || days > 100000) {
        return Fail("expires must be never, expired, must-change or a number of days");
      }
      user.expiry_days = days;
    }
    return true;
  }

  bool RefusalValue(ScenarioUser& user, std::string_view value) {
    // These names match in lower case only, unlike the words for expires. A new LoginRefusal value
    // needs a row here and a place in the message below.
    static const std::pair<const char*, LoginRefusal> kNames[] = {
        {"none", LoginRefusal::kNone},         {"already-logged-in", LoginRefusal::kAlreadyLoggedIn},
        {"unknown-user", LoginRefusal::kUnknownUser}, {"wrong-password", LoginRefusal::kWrongPassword},
        {"version", LoginRefusal::kVersion},   {"remote", LoginRefusal::kRemote},
        {"locked", LoginRefusal::kLocked},
    };
    for (const auto& [name, refusal] : kNames) {
      if (value == name) {
        user.refusal = refusal;
        return true;
      }
    }
    return Fail("refuse must be none, already-logged-in, unknown-user, wrong-password, version, "
                "remote or locked");
  }

  bool PasswordReplyValue(ScenarioUser& user, std::string_view value) {
    // The value cannot hold '|', so "X-4" stands for the reply "P|X|-4".
    int code = 0;
    if (value == "S" || value == "O") {
      user.password_reply = std::string(value);
    } else if (value.size() > 1 && value.front() == 'X' && ParseInt(value.substr(1), code)) {
      // Writing the parsed code back gives it one spelling: "X-4" becomes "X|-4" and "X007"
      // becomes "X|7".
      user.password_reply = "X|" + std::to_string(code);
    } else if (value == "none") {
      user.password_reply.reset();
    } else {
      return Fail("password_reply must be none, S, O or X followed by a number (X-4)");
    }
    return true;
  }

  bool FirmValue(std::string_view value, std::string& firm) {
    if (value.empty() || value.size() > 9) return Fail("firm must be 1 to 9 characters");
    firm = std::string(value);
    return true;
  }

  bool CodeValue(std::string_view value, char& code) {
    if (value.size() != 1) return Fail("code must be one character");
    code = value.front();
    return true;
  }

  bool CustomerKey(ScenarioCustomer& customer, std::string_view key, std::string_view value) {
    if (key == "buying_power") return DecimalValue(value, customer.buying_power, key);
    if (key == "firm") return FirmValue(value, customer.firm);
    if (key == "code") return CodeValue(value, customer.code);
    if (key == "number") {
      int64_t number = 0;
      if (!ParseInt(value, number)) return Fail("number must be a whole number");
      customer.number = std::string(value);
      return true;
    }
    if (key == "figure") return DecimalValue(value, customer.figure, key);
    if (key == "account_type") return AccountTypeValue(value, customer.account_type);
    if (key == "futures_bp") return DecimalValue(value, customer.futures_buying_power, key);
    if (key == "closed_pl") return DecimalValue(value, customer.closed_pl, key);
    // One handler serves both row kinds, with the key supplying the today flag. Each such line
    // adds a row, whereas the single-value keys overwrite.
    if (key == "overnight" || key == "today") return PositionValue(customer, key == "today", value);
    if (key == "pending") return PendingValue(customer, value);
    return Unknown(key);
  }

  bool AccountTypeValue(std::string_view value, int& type) {
    // The index of a name is the account type stored, so "MARGIN" gives 2. The order must follow
    // the codes listed at ScenarioCustomer::account_type, and the loop bound must follow the
    // length.
    static const char* const kNames[] = {"IRA", "CASH", "MARGIN", "DAY-TRADING-MARGIN", "MARGIN-IRA"};
    const std::string word = UpperCase(value);
    for (int i = 0; i < 5; ++i) {
      if (word == kNames[i]) {
        type = i;
        return true;
      }
    }
    // Anything else must be the code itself, from 0 to 4.
    return IntValue(value, type, 0, 4, "account_type");
  }

  // Splits "A B C opt=x" into the positional words and the options.
  bool SplitRow(std::string_view value, std::vector<std::string_view>& positional,
                std::vector<std::pair<std::string_view, std::string_view>>& options) {
    // Once an option has been seen a plain word is an error, so "ABC 100 lot=B 10.5" fails at
    // "10.5". An option splits at its first '=', and the results are views that callers must copy
    // before the next line is read.
    for (const auto word : SplitAtBlanks(value)) {
      const size_t equals = word.find('=');
      if (equals == std::string_view::npos) {
        if (!options.empty()) return Fail("options (name=value) must follow the other fields");
        positional.push_back(word);
      } else {
        options.emplace_back(word.substr(0, equals), word.substr(equals + 1));
      }
    }
    return true;
  }

  // Checks the length only; a row may name a symbol that has no section of its own.
  bool SymbolField(std::string_view text, std::string& symbol) {
    if (text.empty() || text.size() > kMaxSymbolLength) return Fail("symbol must be 1 to 47 characters");
    symbol = std::string(text);
    return true;
  }

  // Fills a local row and appends it only when every field and option has passed.
  bool PositionValue(ScenarioCustomer& customer, bool today, std::string_view value) {
    std::vector<std::string_view> fields;
    std::vector<std::pair<std::string_view, std::string_view>> options;
    if (!SplitRow(value, fields, options)) return false;
    if (fields.size() != 3) return Fail("position: SYMBOL QUANTITY PRICE [lot=..] [time=..|date=..]");
    ScenarioPosition position;
    position.today = today;
    if (!SymbolField(fields[0], position.symbol)) return false;
    if (!ParseInt(fields[1], position.quantity)) return Fail("position quantity must be a whole number");
    if (!DecimalValue(fields[2], position.price, "position price")) return false;
    // SymbolField has refused an empty symbol, so front() has a character to read.
    const bool option = position.symbol.front() == '!';
    // The default lot code comes from the sign: "ABC -100 10.5" gives "S", an option with quantity
    // 5 gives "BO", and zero counts with the positive side. A lot option replaces it, so this must
    // run before the loop.
    position.lot = option ? (position.quantity < 0 ? "SO" : "BO") : (position.quantity < 0 ? "S" : "B");
    // time belongs to today's rows and date to overnight ones; the wrong one for the row ends in
    // the unknown-option failure.
    for (const auto& [name, text] : options) {
      if (name == "lot") {
        if (text.size() > kMaxLotLength) return Fail("lot code is at most 3 characters");
        position.lot = std::string(text);
      } else if (name == "time" && today) {
        if (!IsTimeText(text)) return Fail("time must be HH:MM:SS");
        position.time = std::string(text);
      } else if (name == "date" && !today) {
        if (!IsDateText(text)) return Fail("date must be YYYY:MM:DD");
        position.date = std::string(text);
      } else {
        return Fail("unknown position option '" + std::string(name) + "'");
      }
    }
    customer.positions.push_back(std::move(position));
    return true;
  }

  bool PendingValue(ScenarioCustomer& customer, std::string_view value) {
    std::vector<std::string_view> fields;
    std::vector<std::pair<std::string_view, std::string_view>> options;
    if (!SplitRow(value, fields, options)) return false;
    if (fields.size() != 6) return Fail("pending: ID SYMBOL SIDE PRICE QUANTITY NETWORK [options]");
    ScenarioPendingOrder order;
    if (fields[0].size() > 10) return Fail("executor order id is at most 10 characters");
    order.executor_order_id = std::string(fields[0]);
    if (!SymbolField(fields[1], order.symbol)) return false;
    // The size is tested first, so fields[2][0] is read only when the side is exactly one
    // character.
    if (fields[2].size() != 1 || std::string_view("BST").find(fields[2][0]) == std::string_view::npos) {
      return Fail("pending side must be B, S or T");
    }
    order.side = fields[2][0];
    // MKT takes the place of a number and must be in upper case; either way the price is kept as
    // text.
    if (fields[3] != "MKT" && !IsDecimalText(fields[3])) return Fail("pending price must be MKT or a decimal");
    order.price = std::string(fields[3]);
    if (!ParseInt(fields[4], order.quantity) || order.quantity <= 0 || order.quantity > 999999999) {
      return Fail("pending quantity must be a positive whole number of up to 9 digits");
    }
    if (fields[5].empty() || fields[5].size() > 9) return Fail("network is 1 to 9 characters");
    order.network = std::string(fields[5]);
    // Runs after the quantity is set because done is checked against it: with a quantity of 100,
    // done=100 passes and done=101 fails.
    for (const auto& [name, text] : options) {
      if (!PendingOption(order, name, text)) return false;
    }
    customer.pending.push_back(std::move(order));
    return true;
  }

  bool PendingOption(ScenarioPendingOrder& order, std::string_view name, std::string_view text) {
    if (name == "time") {
      if (!IsTimeText(text)) return Fail("time must be HH:MM:SS");
      order.time = std::string(text);
    } else if (name == "done") {
      if (!ParseInt(text, order.done) || order.done < 0 || order.done > order.quantity) {
        return Fail("done must be from 0 to the quantity");
      }
    } else if (name == "field7" || name == "field12" || name == "field13") {
      // field13 may take 29 characters and the other two 9. Empty text passes, which for field13
      // selects the account.
      if (text.size() > (name == "field13" ? 29u : 9u)) return Fail(std::string(name) + " is too long");
      (name == "field7" ? order.field7 : name == "field12" ? order.field12 : order.field13) = std::string(text);
    } else {
      return Fail("unknown pending option '" + std::string(name) + "'");
    }
    return true;
  }

  bool SymbolKey(ScenarioSymbol& symbol, std::string_view key, std::string_view value) {
    if (key == "description") {
      // A longer description is cut to 31 bytes, not refused like other texts over their limit.
      symbol.description = std::string(value.substr(0, 31));
      return true;
    }
    if (key == "listing") {
      if (value.size() != 1) return Fail("listing must be one letter");
      symbol.listing = value.front();
      return true;
    }
    if (key == "last") return CentsValue(value, symbol.last_cents, key);
    if (key == "spread") return CentsValue(value, symbol.spread_cents, key);
    if (key == "reference") return CentsValue(value, symbol.reference_cents, key);
    if (key == "margin") return MarginValue(symbol, value);
    if (key == "volume") {
      if (!ParseInt(value, symbol.volume) || symbol.volume < 0) return Fail("volume must be a whole number");
      return true;
    }
    if (key == "root" || key == "put_call" || key == "strike" || key == "expiry" || key == "contract") {
      // Only symbols starting with '!' got an option part in OpenSymbol, so this test is what
      // makes the dereference below valid.
      if (!symbol.option) return Fail("option keys belong to option symbols (starting with '!')");
      return OptionKey(*symbol.option, key, value);
    }
    return Unknown(key);
  }

  bool MarginValue(ScenarioSymbol& symbol, std::string_view value) {
    // Splits at each colon and keeps empty pieces, so n colons give n + 1 pieces: "25:A:50:B"
    // gives 25, A, 50 and B.
    const auto parts = [&] {
      std::vector<std::string_view> pieces;
      size_t start = 0;
      for (size_t colon = value.find(':'); colon != std::string_view::npos; colon = value.find(':', start)) {
        pieces.push_back(value.substr(start, colon - start));
        start = colon + 1;
      }
      pieces.push_back(value.substr(start));
      return pieces;
    }();
    const bool single = parts.size() == 1;
    // Pairs need an even count, so "25:A:50" with its three pieces fails.
    if (!single && parts.size() % 2 != 0) return Fail("margin: one value, or value:CODE pairs");
    // Steps over the codes at odd positions, since only the values must be decimals. The text is
    // then stored whole, not as pieces.
    for (size_t i = 0; i < parts.size(); i += 2) {
      if (!IsDecimalText(parts[i])) return Fail("margin values must be decimal numbers");
    }
    symbol.margin = std::string(value);
    return true;
  }

  // Relies on SymbolKey to pass only the five option keys. The last branch treats whatever is left
  // as contract, so a key added there needs its own branch here.
  bool OptionKey(ScenarioOption& option, std::string_view key, std::string_view value) {
    if (key == "root") {
      option.root = std::string(value);
    } else if (key == "put_call") {
      const std::string word = UpperCase(value);
      if (word != "CALL" && word != "PUT") return Fail("put_call must be CALL or PUT");
      // Stored in upper case, however the file spells it.
      option.put_call = word;
    } else if (key == "strike") {
      if (!IsDecimalText(value)) return Fail("strike must be a decimal number");
      option.strike = std::string(value);
    } else if (key == "expiry") {
      int date = 0;
      if (value.size() != 8 || !ParseInt(value, date)) return Fail("expiry must be YYYYMMDD");
      option.expiry = std::string(value);
    } else {
      int contract = 0;
      if (!ParseInt(value, contract) || contract <= 0) return Fail("contract must be a positive whole number");
      option.contract = std::string(value);
    }
    return true;
  }

  // Needs the whole text to have been read, as sections may come in any order. It checks what no
  // single line can show and fills in one default.
  bool Validate() {
    for (const auto& user : scenario_.users) {
      if (user.password.empty()) return Fail("user " + user.login + " has no password");
      for (const auto& account : user.customers) {
        if (!scenario_.FindCustomer(account)) {
          return Fail("user " + user.login + " names unknown customer " + account);
        }
      }
      if (!user.account.empty() && !scenario_.FindCustomer(user.account)) {
        return Fail("user " + user.login + " has unknown own account " + user.account);
      }
    }
    // A customer named like the login is that user's own account.
    for (auto& user : scenario_.users) {
      // An account given in the file wins. Logins are upper case and FindCustomer is exact, so
      // login "abc" picks up customer "ABC" but not customer "abc". The account found here exists
      // by construction, so it needs no check like the one above.
      if (user.account.empty() && scenario_.FindCustomer(user.login)) user.account = user.login;
    }
    for (const auto& symbol : scenario_.symbols) {
      // put_call and contract have defaults, so only the three fields that start empty are
      // required.
      if (symbol.option && (symbol.option->root.empty() || symbol.option->strike.empty() ||
                            symbol.option->expiry.empty())) {
        return Fail("option " + symbol.symbol + " needs root, strike and expiry");
      }
    }
    return true;
  }

  Scenario& scenario_;
  ScenarioError& error_;
  SectionKind section_ = SectionKind::kNone;
  // Counts from 1 while lines are read and is set to 0 for Validate.
  int line_ = 0;
};

}  // namespace

// Parses into a local and moves it over only on success, so a failure leaves the caller's scenario
// as it was and fills error. On success the old content is replaced, not merged, and error is not
// written. An empty text succeeds and gives a scenario of defaults.
bool ParseScenario(std::string_view text, Scenario& scenario, ScenarioError& error) {
  Scenario parsed;
  ScenarioParser parser(parsed, error);
  if (!parser.Parse(text)) return false;
  scenario = std::move(parsed);
  return true;
}

}  // namespace sim
