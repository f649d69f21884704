#pragma once
// The stand-in executor's order book: turns the desk's orders and cancels
// into reply lines (accept, execute in slices, cancel, reject) following
// ExecutorSimOptions. Not thread-safe; the owner locks.
//
// Every order belongs to the desk that sent it (its owner: the login of its
// connection): its executions due are handed out to that desk alone, so a
// fill never goes out on another desk's connection.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sim/exec_options.h"
#include "sim/exec_wire.h"

namespace sim {

using SimClock = std::chrono::steady_clock;

struct WorkingOrder {
  std::string executor_order_id;
  OrderPacket order;
  std::int64_t remaining = 0;
  std::int64_t filled = 0;
  std::string fill_price{};  // price of its automatic executions
  std::string owner{};       // the desk it belongs to
  bool open = true;        // false once filled, canceled or replaced
  bool auto_fill = false;  // executions are due at next_fill
  SimClock::time_point next_fill{};
};

class ExecBook {
 public:
  explicit ExecBook(const ExecutorSimOptions& options);

  // Each returns the reply lines in the order they are to be sent.
  std::vector<std::string> OnNewOrder(const OrderPacket& order, SimClock::time_point now,
                                      std::string_view owner = {});
  std::vector<std::string> OnCancel(const CancelPacket& cancel);
  // The executions due by now of the owner's orders.
  std::vector<std::string> DueFills(SimClock::time_point now, std::string_view owner = {});
  // One execution of an open order (price empty: its fill price); nullopt
  // when the order is unknown or has nothing left.
  std::optional<std::string> Execute(std::string_view executor_order_id, std::int64_t shares,
                                     std::string_view price);

  std::optional<SimClock::time_point> NextFillTime(std::string_view owner = {}) const;
  std::optional<WorkingOrder> Find(std::string_view executor_order_id) const;
  std::optional<std::string> ExecutorOrderIdFor(std::string_view client_id) const;

 private:
  std::string RejectReason(const OrderPacket& order) const;
  std::string MarketPrice(const OrderPacket& order) const;
  bool Marketable(const OrderPacket& order, std::string_view market_price) const;
  std::string NextExecutorOrderId();
  WorkingOrder* Open(std::string_view executor_order_id);
  std::string Reply(const WorkingOrder& working, std::string_view status, std::int64_t shares,
                    std::string_view price, std::string_view text = {}) const;
  std::int64_t SliceFor(const WorkingOrder& working) const;
  std::string FillSlice(WorkingOrder& working, std::int64_t shares, std::string_view price);
  void Close(WorkingOrder& working);
  void Schedule(const WorkingOrder& working);

  ExecutorSimOptions options_;
  std::int64_t next_id_;
  std::map<std::string, WorkingOrder, std::less<>> orders_;  // by executor order id
  // The open orders with executions due, by owner and due time: what
  // DueFills and NextFillTime need without walking every order the book has
  // seen.
  using DueFillTimes = std::set<std::pair<SimClock::time_point, std::string>>;
  std::map<std::string, DueFillTimes, std::less<>> due_fills_;
};

}  // namespace sim
