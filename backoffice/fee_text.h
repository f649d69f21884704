#pragma once
// The broker assist fee as the broker types it. It is stored in the main
// database and written into the trade log as typed, so only a plain money
// amount is taken: digits with at most two decimal places ("25", "12.5",
// "0.75", ".5"), never a sign, a blank, a '|' or a line break.
#include <string>
#include <string_view>

namespace backoffice {

inline constexpr std::size_t kLongestFeeText = 15;

// Empty when the text is a fee the desk accepts, else the message that
// says why not.
std::string FeeTextProblem(std::string_view text);

}  // namespace backoffice
