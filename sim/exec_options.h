#pragma once
// Settings of the stand-in executor.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct ExecutorSimOptions {
  std::uint16_t port = 0;       // 0 takes any free port
  int heartbeat_ms = 0;         // "PING" line period; 0 sends none
  std::string executor_id = "QSIMEXEC01";  // sent in the logon response (100-111)
  bool answer_logon = true;     // answer LOGON with the logon response
  bool auto_reply = true;       // answer orders and cancels; false leaves every reply to the caller
  // Price of the automatic executions when market_price gives none.
  std::string fill_price = "10.00";
  // The symbol's current market as a decimal text: the ask for a buy, the
  // bid for a sell; nullopt when the symbol has no quote. When it gives a
  // price, market orders fill at it and limit orders fill at it once their
  // limit reaches it (so at their limit or better); unset, every automatic
  // execution takes fill_price. Called with the executor's lock held.
  std::function<std::optional<std::string>(std::string_view symbol, bool buy)> market_price;
  std::int64_t slice_shares = 0;     // shares per execution; 0 fills the rest at once
  int slice_interval_ms = 0;    // pause before each execution; 0 sends them right after "SENT"
  bool fill_market_orders = true;
  std::vector<std::string> networks = {"ARCA", "NYSE", "ISLD", "BTRD",
                                       "ESSX", "SIZE", "CAES", "NSDQ"};
  std::int64_t first_executor_order_id = 1000000001;
  // Receives one line per packet read and line written (passwords masked);
  // called on the executor's thread and on any thread that scripts output,
  // so it must be safe to call concurrently.
  std::function<void(std::string_view)> log;
};

}  // namespace sim
