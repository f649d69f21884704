/*
 * Keeps accepted orders by executor order id, closed ones included, and turns each packet into
 * finished reply lines. OnNewOrder checks and prices an order, then fills it at once or enters its
 * next fill time in its owner's set; DueFills takes due entries out, executes one slice of each
 * and enters what is left again. FillSlice does every execution, and Close ends every order and
 * removes its entry. An entry is found by the order's current next_fill, so that field may change
 * only while the order has no entry. The book has no timer: the caller passes in the time.
 */
#include "sim/exec_book.h"

#include <algorithm>

namespace sim {

namespace {

constexpr std::string_view kSent = "SENT";
constexpr std::string_view kExecuted = "EXECUTED";
constexpr std::string_view kCanceled = "CANCELED";
constexpr std::string_view kRejected = "REJECTED";
constexpr std::string_view kCancelReject = "CXLREJECT";

bool IsStopType(char type_code) { return type_code == '3' || type_code == '4'; }

}  // namespace

ExecBook::ExecBook(const ExecutorSimOptions& options)
    : options_(options),
      next_id_(options.first_executor_order_id) {}

// Rejected orders use up an id too, since OnNewOrder takes one before it checks the order.
std::string ExecBook::NextExecutorOrderId() { return std::to_string(next_id_++); }

// Null for unknown and closed orders alike. The pointer stays valid when orders are added, as a
// std::map does not move its elements.
WorkingOrder* ExecBook::Open(std::string_view executor_order_id) {
  const auto found = orders_.find(executor_order_id);
  if (found == orders_.end() || !found->second.open) return nullptr;
  return &found->second;
}

// The first failing check gives the reason; an empty result accepts the order. A price of "0"
// passes, as it marks a market order, but a missing price does not.
std::string ExecBook::RejectReason(const OrderPacket& order) const {
  if (order.symbol.empty()) return "Blank Symbol";
  const auto& networks = options_.networks;
  if (std::find(networks.begin(), networks.end(), order.network) == networks.end()) {
    return "Unknown Network " + order.network;
  }
  if (order.quantity <= 0) return "Invalid Quantity";
  if (order.price.empty()) return "Invalid Price";
  return {};
}

// The price an order trades at: the symbol's quote when the market gives
// one, the configured fill price otherwise.
std::string ExecBook::MarketPrice(const OrderPacket& order) const {
  if (options_.market_price) {
    if (auto quoted = options_.market_price(order.symbol, order.IsBuy())) return *std::move(quoted);
  }
  return options_.fill_price;
}

// Market orders fill when allowed; limit orders fill when they cross the
// market price; stop orders rest.
bool ExecBook::Marketable(const OrderPacket& order, std::string_view market_price) const {
  // A market price that cannot be parsed leaves the order resting instead of rejecting it.
  const auto market = ParseDecimal(market_price);
  if (!market || IsStopType(order.type_code)) return false;
  const auto price = ParseDecimal(order.price);
  if (!price) return false;
  if (price->IsZero()) return options_.fill_market_orders;
  // With the market at 10.00, a buy at 10.05 fills and a sell at 10.05 rests.
  return order.IsBuy() ? *price >= *market : *price <= *market;
}

std::string ExecBook::Reply(const WorkingOrder& working, std::string_view status,
                            std::int64_t shares, std::string_view price,
                            std::string_view text) const {
  ReplyFields fields = ReplyFieldsFor(working.order, working.executor_order_id, status);
  fields.shares = shares;
  fields.price = price;
  fields.text = text;
  return MakeReplyLine(fields);
}

std::int64_t ExecBook::SliceFor(const WorkingOrder& working) const {
  return options_.slice_shares > 0 ? options_.slice_shares : working.remaining;
}

std::string ExecBook::FillSlice(WorkingOrder& working, std::int64_t shares,
                                std::string_view price) {
  // With 250 left and slices of 100 the fills are 100, 100 and 50. The clamp needs at least 1
  // remaining, which holds for every open order.
  shares = std::clamp<std::int64_t>(shares, 1, working.remaining);
  working.remaining -= shares;
  working.filled += shares;
  if (working.remaining == 0) Close(working);
  return Reply(working, kExecuted, shares, price.empty() ? working.fill_price : price);
}

// An order that is filled, canceled or replaced has no executions due.
void ExecBook::Close(WorkingOrder& working) {
  working.open = false;
  const auto owner = due_fills_.find(working.owner);
  if (owner == due_fills_.end()) return;
  // Erasing needs the exact time the entry was made with. Nothing happens when there is no entry,
  // as for a resting order or one DueFills has just taken out.
  owner->second.erase({working.next_fill, working.executor_order_id});
  if (owner->second.empty()) due_fills_.erase(owner);
}

void ExecBook::Schedule(const WorkingOrder& working) {
  if (working.open && working.auto_fill) {
    due_fills_[working.owner].emplace(working.next_fill, working.executor_order_id);
  }
}

std::vector<std::string> ExecBook::OnNewOrder(const OrderPacket& order, SimClock::time_point now,
                                              std::string_view owner) {
  std::vector<std::string> lines;
  // A negative quantity counts as 0 shares, so the reject line never reports a negative number.
  WorkingOrder working{NextExecutorOrderId(), order, std::max<std::int64_t>(order.quantity, 0)};
  working.owner.assign(owner);
  // Rejected orders are not stored, so a later cancel of this id is answered with "Unknown Order".
  // A replacement refused here leaves the original open.
  if (const std::string reason = RejectReason(order); !reason.empty()) {
    lines.push_back(Reply(working, kRejected, working.remaining, order.price, reason));
    return lines;
  }
  if (order.IsReplace()) {
    WorkingOrder* original = Open(order.replaced_executor_order_id);
    if (original == nullptr) {
      lines.push_back(
          Reply(working, kRejected, working.remaining, order.price, "Replaced Order Not Open"));
      return lines;
    }
    lines.push_back(Reply(*original, kCanceled, original->remaining, original->order.price));
    Close(*original);
  }
  lines.push_back(Reply(working, kSent, working.remaining, order.price));
  const std::chrono::milliseconds interval(options_.slice_interval_ms);
  // The price is taken once, on arrival, and kept for all automatic slices; later quotes neither
  // change it nor wake a resting order.
  working.fill_price = MarketPrice(order);
  working.auto_fill = Marketable(order, working.fill_price);
  working.next_fill = now + interval;
  // Copied first because the emplace below moves working, and its id with it.
  const std::string id = working.executor_order_id;
  WorkingOrder& stored = orders_.emplace(id, std::move(working)).first->second;
  // Without an interval the whole order fills within this answer, right after its SENT line, and
  // Schedule then skips it as closed.
  if (stored.auto_fill && interval.count() <= 0) {
    while (stored.open) lines.push_back(FillSlice(stored, SliceFor(stored), {}));
  }
  Schedule(stored);
  return lines;
}

std::vector<std::string> ExecBook::OnCancel(const CancelPacket& cancel) {
  std::vector<std::string> lines;
  const auto found = orders_.find(cancel.executor_order_id);
  if (found == orders_.end()) {
    // There is no stored order to build the reply from, so the id and network come from the cancel
    // itself.
    ReplyFields fields;
    fields.executor_order_id = cancel.executor_order_id;
    fields.network = cancel.network;
    fields.status = kCancelReject;
    fields.text = "Unknown Order";
    lines.push_back(MakeReplyLine(fields));
    return lines;
  }
  WorkingOrder& working = found->second;
  if (!working.open) {
    lines.push_back(Reply(working, kCancelReject, 0, working.order.price, "Too Late To Cancel"));
    return lines;
  }
  Close(working);
  lines.push_back(Reply(working, kCanceled, working.remaining, working.order.price));
  return lines;
}

// Every order of the owner due by `now` gets one slice, in executor order
// id order.
std::vector<std::string> ExecBook::DueFills(SimClock::time_point now, std::string_view owner) {
  std::vector<std::string> due;
  if (const auto times = due_fills_.find(owner); times != due_fills_.end()) {
    DueFillTimes& pending = times->second;
    // The set is sorted by time, so the first entry later than now ends the search.
    while (!pending.empty() && pending.begin()->first <= now) {
      due.push_back(std::move(pending.extract(pending.begin()).value().second));
    }
    if (pending.empty()) due_fills_.erase(times);
  }
  std::sort(due.begin(), due.end());
  std::vector<std::string> lines;
  const std::chrono::milliseconds interval(options_.slice_interval_ms);
  for (const std::string& id : due) {
    // The lookup cannot miss: only stored orders are scheduled, and orders are never removed from
    // the map.
    WorkingOrder& working = orders_.find(id)->second;
    lines.push_back(FillSlice(working, SliceFor(working), {}));
    // Counted from now, not from the missed time: with a 100 ms interval, a fill due at 100 but
    // handled at 350 gives one slice, and the next is due at 450.
    working.next_fill = now + interval;
    Schedule(working);
  }
  return lines;
}

std::optional<std::string> ExecBook::Execute(std::string_view executor_order_id,
                                             std::int64_t shares, std::string_view price) {
  WorkingOrder* working = Open(executor_order_id);
  // Zero or negative shares are refused, while too many are cut to what remains. Resting orders
  // can be executed this way too, and a partial fill leaves any scheduled slice in place.
  if (working == nullptr || shares <= 0) return std::nullopt;
  return FillSlice(*working, shares, price);
}

std::optional<SimClock::time_point> ExecBook::NextFillTime(std::string_view owner) const {
  const auto times = due_fills_.find(owner);
  if (times == due_fills_.end() || times->second.empty()) return std::nullopt;
  return times->second.begin()->first;
}

std::optional<WorkingOrder> ExecBook::Find(std::string_view executor_order_id) const {
  const auto found = orders_.find(executor_order_id);
  if (found == orders_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> ExecBook::ExecutorOrderIdFor(std::string_view client_id) const {
  std::optional<std::string> latest;
  for (const auto& [id, working] : orders_) {
    if (working.order.client_id == client_id) latest = id;
  }
  return latest;
}

}  // namespace sim
