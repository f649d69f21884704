#pragma once
// How the desk reads the rows its databases answer with, apart from the
// ODBC calls that fetch them: trailing blanks, empty fields, repeated
// symbols and fetch errors (a source of rows that a test or a fuzzer can
// stand in for).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace backoffice {

// The customer's short position size limits: symbol to approved shares,
// ordered by exact text comparison of the symbols.
using ShortPositionLimits = std::map<std::string, std::int32_t>;

std::string_view WithoutTrailingBlanks(std::string_view text);

// One row of usp_GetShortPositionSizeLimit: both texts without trailing
// blanks; a row with an empty symbol or count is skipped; a symbol seen
// before takes the later count.
void AddShortPositionLimitRow(ShortPositionLimits& limits, std::string_view symbol, std::string_view shares);

// Where the rows come from.
class ShortPositionLimitRows {
 public:
  enum class Fetch { kRow, kNoMoreRows, kError };
  virtual ~ShortPositionLimitRows() = default;
  virtual Fetch Next(std::string_view& symbol, std::string_view& shares) = 0;
};

// Reads every row into the (emptied) map. A fetch error empties it again,
// so no half-read limits stay in use; false then.
bool ReadShortPositionLimits(ShortPositionLimitRows& rows, ShortPositionLimits& limits);

}  // namespace backoffice
