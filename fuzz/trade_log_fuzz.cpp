// Feeds arbitrary bytes to the trade log replay as the day's file: every
// line is read as the login's replay reads it. A Trade line the replay
// takes is written again and read back: it must give the same record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "backoffice/trade_log.h"

namespace {

bool Same(const backoffice::TradeRecord& a, const backoffice::TradeRecord& b) {
  return a.customer == b.customer && a.time == b.time && a.execSeq == b.execSeq && a.quantity == b.quantity &&
         a.side == b.side && a.symbol == b.symbol && a.price == b.price && a.network == b.network &&
         a.contra == b.contra && a.accountType == b.accountType && a.solicited == b.solicited;
}

class CheckingReader : public backoffice::TradeLogReader {
 public:
  void OnTrade(const backoffice::TradeRecord& trade) override {
    std::string line = backoffice::TradeLine(trade);
    line.resize(line.size() - 2);  // without CR LF, as the replay reads it
    const backoffice::TradeLogLine again = backoffice::ParseTradeLogLine(line);
    if (again.kind != backoffice::TradeLogLine::Kind::kTrade || !Same(again.trade, trade)) __builtin_trap();
  }
  void OnFee(std::string_view execSeq, std::string_view fee) override {
    if (execSeq.find('|') != std::string_view::npos || fee.find('|') != std::string_view::npos) __builtin_trap();
  }
  void OnDamagedLine(int lineNumber) override {
    if (lineNumber < 1) __builtin_trap();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckingReader reader;
  const backoffice::ReplaySummary summary = backoffice::ReplayTradeLogText(text, reader);
  if (summary.trades < 0 || summary.fees < 0 || summary.damaged < 0) __builtin_trap();
  return 0;
}
