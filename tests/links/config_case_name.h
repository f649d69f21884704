#pragma once
// Readable ctest names for the configuration server tests' cases: the
// case's text with the characters that matter to the protocol spelled out
// and every other one that is not a letter or digit as '_'.
#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

namespace config_test {

inline std::string CaseName(std::string_view text) {
  std::string name;
  for (const char c : text) {
    switch (c) {
      case '|': name += "_bar_"; break;
      case '@': name += "_at_"; break;
      case '/': name += "_slash_"; break;
      case '\\': name += "_backslash_"; break;
      case '.': name += "_dot_"; break;
      case '\r': name += "_CR_"; break;
      case '\n': name += "_LF_"; break;
      case '\t': name += "_tab_"; break;
      case '-': name += "_minus_"; break;
      default: name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    }
  }
  return name.empty() ? std::string("empty") : name;
}

}  // namespace config_test
