/*
 * Turns fetched symbol and share texts into the map of limits, trimming, skipping and clamping row
 * by row until the source reports its end or an error.
 */
#include "backoffice/database_rows.h"

#include <algorithm>
#include <limits>

#include "links/quote_text.h"

namespace backoffice {

std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

void AddShortPositionLimitRow(ShortPositionLimits& limits, std::string_view symbol, std::string_view shares) {
  // Trimming comes before the empty test, so a field of blanks alone also causes the row to be
  // skipped.
  symbol = WithoutTrailingBlanks(symbol);
  shares = WithoutTrailingBlanks(shares);
  if (symbol.empty() || shares.empty()) return;
  const std::int64_t count = links::ReadWholeNumber(shares);
  // A count outside 32 bits goes to the nearest limit instead of wrapping: 3000000000 becomes
  // 2147483647.
  limits[std::string(symbol)] = static_cast<std::int32_t>(std::clamp<std::int64_t>(
      count, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

bool ReadShortPositionLimits(ShortPositionLimitRows& rows, ShortPositionLimits& limits) {
  limits.clear();
  std::string_view symbol;
  std::string_view shares;
  for (;;) {
    switch (rows.Next(symbol, shares)) {
      // The break leaves only the switch, so the loop goes on. The row is stored before Next runs
      // again, since the source may reuse the memory behind the views.
      case ShortPositionLimitRows::Fetch::kRow: AddShortPositionLimitRow(limits, symbol, shares); break;
      case ShortPositionLimitRows::Fetch::kNoMoreRows: return true;
      case ShortPositionLimitRows::Fetch::kError: limits.clear(); return false;
    }
  }
}

}  // namespace backoffice
