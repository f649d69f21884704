// Feeds arbitrary rows to the reading of the short position size limits:
// each input line is one row, its symbol and shares columns separated by a
// tab; a first byte 'E' makes the fetch fail after the last row. The map
// must hold no empty or blank-ended symbol, nothing it held before, and
// nothing after a failure.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "backoffice/database_rows.h"

namespace {

class InputRows : public backoffice::ShortPositionLimitRows {
 public:
  InputRows(std::string_view text, bool failAtEnd) : rest_(text), failAtEnd_(failAtEnd) {}
  Fetch Next(std::string_view& symbol, std::string_view& shares) override {
    if (rest_.empty()) return failAtEnd_ ? Fetch::kError : Fetch::kNoMoreRows;
    const std::size_t end = rest_.find('\n');
    const std::string_view row = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    const std::size_t tab = row.find('\t');
    symbol = row.substr(0, tab);
    shares = tab == std::string_view::npos ? std::string_view() : row.substr(tab + 1);
    return Fetch::kRow;
  }

 private:
  std::string_view rest_;
  bool failAtEnd_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool fail = !text.empty() && text.front() == 'E';
  if (!text.empty()) text.remove_prefix(1);
  InputRows rows(text, fail);
  // What the map held before; no row can bring a symbol ending in a blank.
  backoffice::ShortPositionLimits limits{{"LEFT ", 1}};
  const bool read = backoffice::ReadShortPositionLimits(rows, limits);
  if (read == fail) __builtin_trap();
  if (!read && !limits.empty()) __builtin_trap();
  for (const auto& [symbol, shares] : limits) {
    if (symbol.empty() || symbol.back() == ' ') __builtin_trap();
  }
  return 0;
}
