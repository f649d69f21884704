#pragma once
// Names for the cases of a parameterised test made from each parameter's
// printed form (its PrintTo), so a case reads as what it is in the list of
// tests and in a failure: letters and digits kept, every run of other
// characters one '_', behind the case's index (which keeps names unique).
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>

namespace testenv {

// A case's text field as a printer shows it.
inline const char* Shown(const char* text) { return text != nullptr ? text : "(none)"; }

struct PrintedName {
  template <typename Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    constexpr std::size_t kLongest = 48;
    std::string name = std::to_string(info.index) + "_";
    for (const char c : ::testing::PrintToString(info.param)) {
      if (name.size() >= kLongest) break;
      if (std::isalnum(static_cast<unsigned char>(c))) {
        name += c;
      } else if (name.back() != '_') {
        name += '_';
      }
    }
    while (name.back() == '_') name.pop_back();
    return name;
  }
};

}  // namespace testenv
