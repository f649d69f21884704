/*
 * Checks a typed fee against a plain money pattern and returns either an empty string or the one
 * refusal message that every failed check shares.
 */
#include "backoffice/fee_text.h"

#include <algorithm>

namespace backoffice {

namespace {

constexpr std::size_t kMoneyPlaces = 2;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string FeeTextProblem(std::string_view text) {
  static const std::string kNotAnAmount =
      "The Broker Assist Fee must be an amount such as 25 or 12.50: digits with at most two decimal places.";
  if (text.empty() || text.size() > kLongestFeeText) return kNotAnAmount;
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view places = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // A second point lands in places and fails here, as in "1.2.3". The empty whole part of ".5"
  // passes, while "25." is refused below.
  const bool digitsOnly = std::all_of(whole.begin(), whole.end(), IsDigit) &&
                          std::all_of(places.begin(), places.end(), IsDigit);
  if (!digitsOnly || places.size() > kMoneyPlaces || (point != std::string_view::npos && places.empty())) {
    return kNotAnAmount;
  }
  return {};
}

}  // namespace backoffice
