/*
 * Looks up records in a scenario, loads scenario files and converts prices between decimal text
 * and whole cents. The lookups scan their vector in order and return a pointer into it, or null,
 * so a pointer lasts only until that vector changes. File loading gathers the whole text and
 * leaves its checking to ParseScenario, which fills the scenario or the error.
 */
#include "sim/scenario.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace sim {

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

const ScenarioUser* Scenario::FindUser(std::string_view login) const {
  // Stored logins are upper case, so only the wanted one is converted; accounts and symbols are
  // matched exactly.
  const std::string wanted = UpperCase(login);
  for (const auto& user : users) {
    if (user.login == wanted) return &user;
  }
  return nullptr;
}

const ScenarioCustomer* Scenario::FindCustomer(std::string_view account) const {
  for (const auto& customer : customers) {
    if (customer.account == account) return &customer;
  }
  return nullptr;
}

const ScenarioSymbol* Scenario::FindSymbol(std::string_view symbol) const {
  for (const auto& entry : symbols) {
    if (entry.symbol == symbol) return &entry;
  }
  return nullptr;
}

std::string ScenarioError::ToString() const {
  if (line <= 0) return message;
  return "line " + std::to_string(line) + ": " + message;
}

bool LoadScenarioFile(const std::string& path, Scenario& scenario, ScenarioError& error) {
  // Binary mode keeps CR characters, which the parser's Trim removes from line ends.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = {0, "cannot read scenario file " + path};
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return ParseScenario(text.str(), scenario, error);
}

bool ParseCents(std::string_view text, int64_t& cents) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  // At most twelve whole digits keep value * 100 well inside int64_t.
  if (whole.empty() || whole.size() > 12 || fraction.size() > 2) return false;
  if (dot != std::string_view::npos && fraction.empty()) return false;
  int64_t value = 0;
  for (const char c : whole) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  int64_t hundredths = 0;
  // Missing decimals count as zeros: "1.5" gives 1 * 100 + 50 = 150.
  for (size_t i = 0; i < 2; ++i) {
    const char c = i < fraction.size() ? fraction[i] : '0';
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    hundredths = hundredths * 10 + (c - '0');
  }
  cents = value * 100 + hundredths;
  if (negative) cents = -cents;
  return true;
}

std::string FormatCents(int64_t cents) {
  const bool negative = cents < 0;
  // The sign is put back at the end, so small amounts keep it: -5 gives 0 and 05, hence "-0.05".
  const int64_t magnitude = negative ? -cents : cents;
  std::string text = std::to_string(magnitude / 100);
  const int64_t hundredths = magnitude % 100;
  text += '.';
  text += static_cast<char>('0' + hundredths / 10);
  text += static_cast<char>('0' + hundredths % 10);
  return negative ? "-" + text : text;
}

}  // namespace sim
